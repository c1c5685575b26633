#include "ccpxcp/DeviceConfigBase.h"

#include "ccpxcp/CANDAQTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/CcpEventChannel.h"
#include "ccpxcp/DebugText.h"
#include "ccpxcp/FormCompuMethod.h"
#include "ccpxcp/IdenticalCompuMethod.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/OwnedMaps.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XcpDaqList.h"
#include "ccpxcp/XcpEventChannel.h"

namespace ccp_xcp {

namespace {

// The source's objects cloned into the target, under the keys they were stored with.
template <class Map>
void cloneInto(Map& target, const Map& source) {
  target.clear();
  mergeClones(target, source);
}

template <class Map, class Equal>
bool mapsEqual(const Map& a, const Map& b, Equal&& equal) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(i->first == j->first)) return false;
    if (!equal(i->second, j->second)) return false;
  }
  return true;
}

template <class Pointer>
bool ownedEqual(const Pointer& a, const Pointer& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(*b);
}

void printDaqList(std::ostream& os, const DaqListBase& list) {
  const bool printed = (list.type == DaqListBase::CCP && printAs<CcpDaqList>(os, list)) ||
                       (list.type == DaqListBase::XCP && printAs<XcpDaqList>(os, list));
  if (!printed) os << "[ERROR] Unknown DAQ list type";
}

void printEventChannel(std::ostream& os, const EventChannelBase& channel) {
  const bool printed = (channel.type == EventChannelBase::CCP && printAs<CcpEventChannel>(os, channel)) ||
                       (channel.type == EventChannelBase::XCP && printAs<XcpEventChannel>(os, channel));
  if (!printed) os << "[ERROR] Unknown event channel type";
}

void printDaqTransport(std::ostream& os, const DAQTransportBase& transport) {
  const bool printed = (transport.type == DAQTransportBase::CCP && printAs<CCPDAQTransport>(os, transport)) ||
                       (transport.type == DAQTransportBase::CAN && printAs<CANDAQTransport>(os, transport));
  if (!printed) os << "[ERROR] Unknown DAQ transport type";
}

void printCompuMethod(std::ostream& os, const CompuMethodBase& method) {
  bool printed = false;
  switch (method.type) {
    case CompuMethodBase::IDENTICAL: printed = printAs<IdenticalCompuMethod>(os, method); break;
    case CompuMethodBase::FORM: printed = printAs<FormCompuMethod>(os, method); break;
    case CompuMethodBase::LINEAR: printed = printAs<LinearCompuMethod>(os, method); break;
    case CompuMethodBase::RAT_FUNC: printed = printAs<RatFuncCompuMethod>(os, method); break;
    case CompuMethodBase::TAB_VERB: printed = printAs<TabCompuMethod>(os, method); break;
    default: break;
  }
  if (!printed) os << "[ERROR] Unknown compu method type";
}

void printCompuTab(std::ostream& os, const CompuTabBase& table) {
  bool printed = false;
  switch (table.type) {
    case CompuTabBase::VERBAL: printed = printAs<VerbalCompuTab>(os, table); break;
    case CompuTabBase::VERBAL_RANGE: printed = printAs<VerbalRangeCompuTab>(os, table); break;
    case CompuTabBase::NUMERICAL: printed = printAs<NumCompuTab>(os, table); break;
    default: break;
  }
  if (!printed) os << "[ERROR] Unknown compu tab type";
}

}  // namespace

void DeviceConfigBase::init() {
  deviceType = UNKNOWN;
  deviceId = 0;
  name.clear();
  protocolVersion = VERSION_UNKNOWN;
  active = false;
  busloadMax = 0;
  rxSlaveTimeout = 0;
  transportId = 0;
  commonByteOrderLE = true;
  protocolByteOrderLE = true;
  sakActive = false;
  sakFilename.clear();
  sakFctName.clear();
  sakFctType = 0;
  a2lInfo.init();
  autoReconnectOnError = true;
  autoConnectRetries = 30;
  daqResponseTimeout = 2000;
  optCmdCodes.clear();
  startCondition.init();
  stopCondition.init();
  signals.clear();
  daqLists.clear();
  eventChannels.clear();
  daqTransports.clear();
  compuMethods.clear();
  mCompuTabs.clear();
}

void DeviceConfigBase::copyBaseConfig(const DeviceConfigBase& other) {
  if (this == &other) return;
  deviceId = other.deviceId;
  name = other.name;
  protocolVersion = other.protocolVersion;
  active = other.active;
  busloadMax = other.busloadMax;
  rxSlaveTimeout = other.rxSlaveTimeout;
  transportId = other.transportId;
  commonByteOrderLE = other.commonByteOrderLE;
  protocolByteOrderLE = other.protocolByteOrderLE;
  sakActive = other.sakActive;
  sakFilename = other.sakFilename;
  sakFctName = other.sakFctName;
  sakFctType = other.sakFctType;
  autoReconnectOnError = other.autoReconnectOnError;
  autoConnectRetries = other.autoConnectRetries;
  daqResponseTimeout = other.daqResponseTimeout;
  a2lInfo = other.a2lInfo;
  optCmdCodes = other.optCmdCodes;
  startCondition = other.startCondition;
  stopCondition = other.stopCondition;
  signals = other.signals;
  cloneInto(daqLists, other.daqLists);
  cloneInto(eventChannels, other.eventChannels);
  cloneInto(daqTransports, other.daqTransports);
  cloneInto(compuMethods, other.compuMethods);
  cloneInto(mCompuTabs, other.mCompuTabs);
}

DeviceConfigBase& DeviceConfigBase::operator=(const DeviceConfigBase& other) {
  if (this == &other) return *this;
  copyBaseConfig(other);
  deviceType = other.deviceType;
  return *this;
}

bool DeviceConfigBase::operator==(const DeviceConfigBase& other) const {
  if (deviceId != other.deviceId || name != other.name || protocolVersion != other.protocolVersion ||
      active != other.active || busloadMax != other.busloadMax || rxSlaveTimeout != other.rxSlaveTimeout ||
      transportId != other.transportId || commonByteOrderLE != other.commonByteOrderLE ||
      protocolByteOrderLE != other.protocolByteOrderLE || sakActive != other.sakActive ||
      sakFilename != other.sakFilename || sakFctName != other.sakFctName || sakFctType != other.sakFctType ||
      autoReconnectOnError != other.autoReconnectOnError || autoConnectRetries != other.autoConnectRetries ||
      daqResponseTimeout != other.daqResponseTimeout || !(a2lInfo == other.a2lInfo) ||
      optCmdCodes != other.optCmdCodes || startCondition != other.startCondition ||
      stopCondition != other.stopCondition || deviceType != other.deviceType)
    return false;
  const auto sameSignal = [](const MeasureSignal& a, const MeasureSignal& b) { return a == b; };
  const auto sameOwned = [](const auto& a, const auto& b) { return ownedEqual(a, b); };
  const auto sameChannel = [](const std::unique_ptr<EventChannelBase>& a, const std::unique_ptr<EventChannelBase>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
  };
  return mapsEqual(signals, other.signals, sameSignal) && mapsEqual(daqLists, other.daqLists, sameOwned) &&
         mapsEqual(eventChannels, other.eventChannels, sameChannel) &&
         mapsEqual(daqTransports, other.daqTransports, sameOwned) &&
         mapsEqual(compuMethods, other.compuMethods, sameOwned) && mapsEqual(mCompuTabs, other.mCompuTabs, sameOwned);
}

const CompuMethodBase* DeviceConfigBase::getCompuMethod(const std::string& id) const {
  return findOwned(compuMethods, id);
}
const CompuTabBase* DeviceConfigBase::getCompuTab(const std::string& id) const { return findOwned(mCompuTabs, id); }
const DAQTransportBase* DeviceConfigBase::getDaqTransport(uint16_t id) const { return findOwned(daqTransports, id); }
const DaqListBase* DeviceConfigBase::getDaqList(uint16_t daqNo) const { return findOwned(daqLists, daqNo); }
const EventChannelBase* DeviceConfigBase::getEventChannel(uint16_t channelNo) const {
  return findOwned(eventChannels, channelNo);
}

bool DeviceConfigBase::signalConversion(uint16_t signalNo, double& factor, double& offset) const {
  const auto it = signals.find(signalNo);
  if (it == signals.end() || it->second.mCompuMethodRef.empty()) return false;
  return linearConversion(getCompuMethod(it->second.mCompuMethodRef), factor, offset);
}

bool DeviceConfigBase::linearConversion(const CompuMethodBase* method, double& factor, double& offset) {
  if (method == nullptr) return false;
  if (const auto* linear = dynamic_cast<const LinearCompuMethod*>(method);
      linear != nullptr && method->type == CompuMethodBase::LINEAR) {
    factor = linear->factor;
    offset = linear->offset;
    return true;
  }
  if (const auto* rational = dynamic_cast<const RatFuncCompuMethod*>(method);
      rational != nullptr && method->type == CompuMethodBase::RAT_FUNC && rational->isLinear()) {
    factor = rational->getLinearFactor();
    offset = rational->getLinearOffset();
    return true;
  }
  return false;
}

double DeviceConfigBase::getSignalFactor(uint16_t signalNo) const {
  double factor = 1.0, offset = 0.0;
  return signalConversion(signalNo, factor, offset) ? factor : 1.0;
}

double DeviceConfigBase::getSignalOffset(uint16_t signalNo) const {
  double factor = 1.0, offset = 0.0;
  return signalConversion(signalNo, factor, offset) ? offset : 0.0;
}

std::string DeviceConfigBase::getSignalUnit(uint16_t signalNo) const {
  const auto it = signals.find(signalNo);
  if (it == signals.end()) return {};
  const MeasureSignal& signal = it->second;
  if (signal.mCompuMethodRef.empty() || !signal.physUnit.empty()) return signal.physUnit;
  const CompuMethodBase* method = getCompuMethod(signal.mCompuMethodRef);
  return method ? method->unit : std::string();
}

bool DeviceConfigBase::isOptCmdSupported(uint8_t commandCode) const {
  for (const uint8_t code : optCmdCodes)
    if (code == commandCode) return true;
  return false;
}

const char* getDeviceTypeName(int32_t deviceType) {
  switch (deviceType) {
    case DeviceConfigBase::CCP: return "ccp";
    case DeviceConfigBase::XCP: return "xcp";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, const DeviceConfigBase& device) {
  os << "[DEBUG] ccp_xcp::DeviceConfigBase" << std::endl;
  os << "deviceType=" << getDeviceTypeName(device.deviceType) << std::endl;
  os << "deviceId=" << unsigned{device.deviceId} << std::endl;
  os << "name=" << device.name << std::endl;
  os << "protocolVersion=";
  printProtocolVersion(os, device.protocolVersion) << std::endl;
  os << "active=" << boolText(device.active) << std::endl;
  os << "busloadMax=" << unsigned{device.busloadMax} << std::endl;
  os << "rxSlaveTimeout=" << device.rxSlaveTimeout << std::endl;
  os << "transportId=" << device.transportId << std::endl;
  os << "commonByteOrderLE=" << boolText(device.commonByteOrderLE) << std::endl;
  os << "protocolByteOrderLE=" << boolText(device.protocolByteOrderLE) << std::endl;
  os << "sakActive=" << boolText(device.sakActive) << std::endl;
  os << "sakFilename=" << device.sakFilename << std::endl;
  os << "sakFctName=" << device.sakFctName << std::endl;
  os << "sakFctType=" << device.sakFctType << std::endl;
  os << device.a2lInfo << std::endl;
  os << "autoReconnectOnError=" << int{device.autoReconnectOnError} << std::endl;
  os << "autoConnectRetries=" << device.autoConnectRetries << std::endl;
  os << "daqResponseTimeout=" << device.daqResponseTimeout << std::endl;
  for (size_t i = 0; i < device.optCmdCodes.size(); ++i)
    os << "\noptCmdCodes[" << i << "]=" << unsigned{device.optCmdCodes[i]};
  os << "\nstartCondition=" << std::endl << device.startCondition;
  os << "\nstopCondition=" << std::endl << device.stopCondition;
  os << "\nsignals.size()=" << device.signals.size() << std::endl;
  for (const auto& [number, signal] : device.signals) os << "########## next signal ##########\n" << signal << "\n";
  os << "daqLists.size()=" << device.daqLists.size() << "\n";
  for (const auto& [number, list] : device.daqLists) {
    if (!list) continue;
    os << "################### current DAQ list type = " << daqListTypeName(list->type) << std::endl;
    printDaqList(os, *list);
    os << "\n";
  }
  os << "eventChannels.size()=" << device.eventChannels.size() << "\n";
  for (const auto& [number, channel] : device.eventChannels) {
    if (!channel) continue;
    os << "################### current event channel type = ";
    printEventChannelType(os, channel->type) << std::endl;
    printEventChannel(os, *channel);
    os << "\n";
  }
  os << "daqTransports.size()=" << device.daqTransports.size() << "\n";
  for (const auto& [id, transport] : device.daqTransports) {
    if (!transport) continue;
    os << "################### current DAQ transport type = " << daqTransportTypeName(transport->type) << std::endl;
    printDaqTransport(os, *transport);
    os << "\n";
  }
  os << "compuMethods.size()=" << device.compuMethods.size() << "\n";
  for (const auto& [id, method] : device.compuMethods) {
    if (!method) continue;
    os << "################### current compu method type = " << method->type << std::endl;
    printCompuMethod(os, *method);
    os << "\n";
  }
  os << "mCompuTabs.size()=" << device.mCompuTabs.size() << std::endl;
  for (const auto& [id, table] : device.mCompuTabs) {
    if (!table) continue;
    os << "################### current compu tab type = " << table->type << "   id = " << table->id << std::endl;
    printCompuTab(os, *table);
    os << "\n";
  }
  return os;
}

}  // namespace ccp_xcp
