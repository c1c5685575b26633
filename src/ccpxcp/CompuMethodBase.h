#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace ccp_xcp {

// How a raw value becomes a physical one: the common part of the computation methods. A
// device configuration owns its methods and keys them by id; a measure signal names its method.
class CompuMethodBase {
 public:
  enum type_t : int32_t { IDENTICAL = 0, FORM = 1, LINEAR = 2, RAT_FUNC = 3, TAB_VERB = 4, UNKNOWN = 5 };

  CompuMethodBase() { CompuMethodBase::init(); }
  virtual ~CompuMethodBase() = default;

  virtual std::unique_ptr<CompuMethodBase> clone() const;
  virtual void init();
  // Same class and equal fields; doubles compare with ==, so a NaN is never equal.
  virtual bool isEqual(const CompuMethodBase& other) const;

  type_t getType() const { return type; }

  std::string id;
  std::string format;  // display format of the physical value, as read
  std::string unit;    // physical unit
  type_t type;

 protected:
  void copyBaseFields(const CompuMethodBase& other);
};

// "identical", "form", "linear", "rat_func", "tab_verb"; "unknown" for any other value.
const char* typeToString(CompuMethodBase::type_t type);
std::ostream& operator<<(std::ostream& os, CompuMethodBase::type_t type);
// "[DEBUG] ccp_xcp::CompuMethodBase", "\nid = ", "\nformat = " and "\nunit = "; no line end.
std::ostream& operator<<(std::ostream& os, const CompuMethodBase& method);

}  // namespace ccp_xcp
