#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace ccp_xcp {

// One DAQ list of a device: the ODTs the device sends when its event channel fires. The
// common part; a device configuration owns its lists and keys them by daqNo.
class DaqListBase {
 public:
  enum type_t : int32_t { CCP = 0, XCP = 1, UNKNOWN = 2 };

  DaqListBase() { DaqListBase::init(); }
  virtual ~DaqListBase() = default;

  virtual void init();
  virtual std::unique_ptr<DaqListBase> clone() const;
  // Same class and equal fields; the common fields, kind included, are compared first.
  virtual bool isEqual(const DaqListBase& other) const;

  bool operator==(const DaqListBase& other) const { return isEqual(other); }
  bool operator!=(const DaqListBase& other) const { return !isEqual(other); }
  // daqNo, name, transportId, daqLength, eventChNo and firstPid; the kind stays.
  void assignDaqListBase(const DaqListBase& other);

  uint16_t daqNo;
  std::string name;
  uint16_t transportId;  // the DAQ transport that carries the list's DTOs
  uint8_t daqLength;     // number of ODTs
  uint16_t eventChNo;    // the event channel that triggers the list
  uint8_t firstPid;      // PID of the first ODT
  type_t type;
};

// "CCP", "XCP", "UNKNOWN"; "invalid" for any other value.
const char* daqListTypeName(DaqListBase::type_t type);
// "[DEBUG] ccp_xcp::DaqListBase", then daqNo, type, name, transportId, daqLength, eventChNo and
// firstPid as "\nname=value"; no line end.
std::ostream& operator<<(std::ostream& os, const DaqListBase& list);

}  // namespace ccp_xcp
