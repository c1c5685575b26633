#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace ccp_xcp {

// A table that maps raw values to texts or numbers: the common part of the computation
// tables. A device configuration owns its tables and keys them by id; a table method names one.
class CompuTabBase {
 public:
  enum type_t : int32_t { VERBAL = 0, VERBAL_RANGE = 1, NUMERICAL = 2, UNKNOWN = 3 };

  CompuTabBase() { CompuTabBase::init(); }
  virtual ~CompuTabBase() = default;

  virtual std::unique_ptr<CompuTabBase> clone() const;
  virtual void init();
  // Same class, equal id, default text and rows.
  virtual bool isEqual(const CompuTabBase& other) const;

  type_t getType() const { return type; }

  std::string id;
  std::string defValue;  // default output text, as read
  type_t type;

 protected:
  void copyBaseFields(const CompuTabBase& other);
};

// "verbal", "verbal_range", "numerical"; "unknown" for any other value.
const char* typeToString(CompuTabBase::type_t type);
std::ostream& operator<<(std::ostream& os, CompuTabBase::type_t type);
// "[DEBUG] ccp_xcp::CompuTabBase", "\nid = " and "\ndefValue = "; no line end.
std::ostream& operator<<(std::ostream& os, const CompuTabBase& table);

}  // namespace ccp_xcp
