#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

namespace ccp_xcp {

// The CAN identifier on which a device sends the data of one or more DAQ lists: the common
// part. A device configuration owns its DAQ transports and keys them by id.
class DAQTransportBase {
 public:
  enum type_t : int32_t { CCP = 0, CAN = 1, UNKNOWN = 2 };

  DAQTransportBase() { DAQTransportBase::init(); }
  virtual ~DAQTransportBase() = default;

  virtual void init();
  // A new object of the same class with the same fields, owned by the caller.
  virtual std::unique_ptr<DAQTransportBase> clone() const;
  // Same class and equal fields; the common fields, kind included, are compared first.
  virtual bool isEqual(const DAQTransportBase& other) const;

  bool operator==(const DAQTransportBase& other) const { return isEqual(other); }
  bool operator!=(const DAQTransportBase& other) const { return !isEqual(other); }
  type_t getType() const { return type; }
  // id only; the kind stays.
  void assignDAQTransportBase(const DAQTransportBase& other) { id = other.id; }

  uint16_t id;
  type_t type;
};

// "CCP", "CAN", "UNKNOWN"; "invalid" for any other value.
const char* daqTransportTypeName(DAQTransportBase::type_t type);
// "[DEBUG] ccp_xcp::DAQTransportBase", "\nid=" and "\ntype="; no line end.
std::ostream& operator<<(std::ostream& os, const DAQTransportBase& transport);

}  // namespace ccp_xcp
