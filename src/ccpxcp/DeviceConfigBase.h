#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ccpxcp/A2LInfo.h"
#include "ccpxcp/CCPXCPCondition.h"
#include "ccpxcp/CompuMethodBase.h"
#include "ccpxcp/CompuTabBase.h"
#include "ccpxcp/DAQTransportBase.h"
#include "ccpxcp/DaqListBase.h"
#include "ccpxcp/EventChannelBase.h"
#include "ccpxcp/MeasureSignal.h"
#include "ccpxcp/MeasureSignalList.h"
#include "ccpxcp/TransportTypes.h"

namespace ccp_xcp {

// One ECU measured over CCP or XCP: identity, protocol settings, seed-and-key login, its A2L
// source, optional commands, start and stop conditions and everything measured on it. The part
// CCP and XCP devices share. Filled by the configuration and measurement files' readers, which
// combine a device of each file into one complete device.
//
// Ownership: the configuration owns the DAQ lists, event channels, DAQ transports, computation
// methods and tables of its maps (whoever puts one in hands it over); init, an assignment and
// the destructor delete them. Copies are deep: every owned object is cloned. Pointers from the
// lookups stay valid until init runs, the configuration is assigned to or destroyed.
class DeviceConfigBase {
 public:
  enum deviceType_t : int32_t { CCP = 0, XCP = 1, UNKNOWN = 2 };

  using SignalMap = MeasureSignalList;  // by signal number, ascending
  using DaqListMap = std::map<uint16_t, std::unique_ptr<DaqListBase>>;
  using EventChannelMap = std::map<uint16_t, std::unique_ptr<EventChannelBase>>;
  using DaqTransportMap = std::map<uint16_t, std::unique_ptr<DAQTransportBase>>;
  using CompuMethodMap = std::map<std::string, std::unique_ptr<CompuMethodBase>>;
  using CompuTabMap = std::map<std::string, std::unique_ptr<CompuTabBase>>;

  DeviceConfigBase() { DeviceConfigBase::init(); }
  DeviceConfigBase(const DeviceConfigBase& other) : DeviceConfigBase() { *this = other; }
  // Deep copy of every field, the kind included.
  DeviceConfigBase& operator=(const DeviceConfigBase& other);
  virtual ~DeviceConfigBase() = default;

  // Every field to its default; every owned object is deleted.
  virtual void init();
  // Every field, the maps element by element in key order; devices of different kinds are
  // unequal.
  virtual bool operator==(const DeviceConfigBase& other) const;
  bool operator!=(const DeviceConfigBase& other) const { return !(*this == other); }

  // The same deep copy of the common fields as the assignment; the kind stays.
  void copyBaseConfig(const DeviceConfigBase& other);

  deviceType_t getDeviceType() const { return deviceType; }
  const CompuMethodBase* getCompuMethod(const std::string& id) const;
  const CompuTabBase* getCompuTab(const std::string& id) const;
  const DAQTransportBase* getDaqTransport(uint16_t id) const;
  const DaqListBase* getDaqList(uint16_t daqNo) const;
  const EventChannelBase* getEventChannel(uint16_t channelNo) const;
  // Factor and offset of the signal's linear conversion (a linear method, or a rational
  // function that is linear); 1.0 and 0.0 when there is none.
  double getSignalFactor(uint16_t signalNo) const;
  double getSignalOffset(uint16_t signalNo) const;
  // Both from one look-up; false, outputs untouched, when the signal has no linear conversion.
  bool signalConversion(uint16_t signalNo, double& factor, double& offset) const;
  // The same for a signal's method found already (null for none).
  static bool linearConversion(const CompuMethodBase* method, double& factor, double& offset);
  // The signal's own unit, else its method's; empty when there is none.
  std::string getSignalUnit(uint16_t signalNo) const;
  bool isOptCmdSupported(uint8_t commandCode) const;

  uint8_t deviceId;
  std::string name;
  protocolVersion_t protocolVersion;
  bool active;
  uint8_t busloadMax;
  uint16_t rxSlaveTimeout;
  uint16_t transportId;
  bool commonByteOrderLE;    // the device's data are little-endian
  bool protocolByteOrderLE;  // the protocol's multi-byte values are little-endian
  bool sakActive;            // login with seed and key
  std::string sakFilename;
  std::string sakFctName;
  uint16_t sakFctType;
  A2LInfo a2lInfo;
  bool autoReconnectOnError;
  uint32_t autoConnectRetries;
  uint32_t daqResponseTimeout;
  std::vector<uint8_t> optCmdCodes;  // optional commands the ECU supports, in the order read
  CCPXCPCondition startCondition;
  CCPXCPCondition stopCondition;
  SignalMap signals;
  DaqListMap daqLists;
  EventChannelMap eventChannels;
  DaqTransportMap daqTransports;
  CompuMethodMap compuMethods;
  CompuTabMap mCompuTabs;
  deviceType_t deviceType;
};

// "ccp", "xcp"; "unknown" for any other value.
const char* getDeviceTypeName(int32_t deviceType);
// The device's debug text: the common fields one a line, then every signal, DAQ list, event
// channel, DAQ transport, computation method and table in key order.
std::ostream& operator<<(std::ostream& os, const DeviceConfigBase& device);

}  // namespace ccp_xcp
