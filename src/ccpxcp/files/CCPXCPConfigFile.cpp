#include "ccpxcp/files/CCPXCPConfigFile.h"

#include <utility>

#include "ccpxcp/OwnedMaps.h"
#include "ccpxcp/files/ProtocolVersionParser.h"
#include "ccpxcp/files/TransportVersionParser.h"
#include "common/ClientLogHandler.h"

namespace {

using Base = ConfigFileBase;
using namespace ccp_xcp;

constexpr const char* kConfigEndElement = "CCPXCPConfigFile::endElement";

constexpr EnumTextParser<xcp::addressGranularity_t>::Word kAddressGranularityWords[] = {
    {"BYTE", xcp::addressGranularity_t::BYTE},
    {"WORD", xcp::addressGranularity_t::WORD},
    {"DWORD", xcp::addressGranularity_t::DWORD}};
constexpr EnumTextParser<bool>::Word kByteOrderWords[] = {{"Intel", true}, {"Motorola", false}};
constexpr EnumTextParser<ipProtocolType_t>::Word kProtocolWords[] = {{"udp", IP_UDP}, {"tcp", IP_TCP}};

}  // namespace

CCPXCPConfigFile::AddressGranularityParser::AddressGranularityParser(xcp::addressGranularity_t* target,
                                                                     const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kAddressGranularityWords, xcp::addressGranularity_t::BYTE,
                     "CCPXCPConfigFile::AddressGranularityParser::parse",
                     "Read unknown address granularity: ", " -> set BYTE", reader) {}

CCPXCPConfigFile::EcuByteOrderParser::EcuByteOrderParser(bool* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kByteOrderWords, true, "CCPXCPConfigFile::EcuByteOrderParser::parse",
                     "Read unknown ecuByteOrder: ", " -> set Little Endian", reader) {}

CCPXCPConfigFile::ProtocolTypeParser::ProtocolTypeParser(ipProtocolType_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kProtocolWords, IP_UNKNOWN, "CCPXCPConfigFile::ProtocolTypeParser::parse",
                     "Read unknown protocol type: ", " -> set UNKNOWN", reader) {}

CCPXCPConfigFile::CCPXCPConfigFile(const LoggerConfigPaths* paths) : CCPXCPReaderBase(3, kRootElement, paths) {
  registerElements();
  readConfigFile();
}

CCPXCPConfigFile::CCPXCPConfigFile(const LoggerConfigPaths* paths, std::string_view text, const std::string& systemId)
    : CCPXCPReaderBase(3, kRootElement, paths) {
  registerElements();
  readConfigText(text, systemId);
}

CCPXCPConfigFile::~CCPXCPConfigFile() = default;

void CCPXCPConfigFile::registerElements() {
  const std::pair<const char*, parseptr_t> table[] = {
      {kRootElement, nullptr},
      {"General", nullptr},
      {"CCPConfig", nullptr},
      {"XCPConfig", nullptr},
      {"allActive", std::make_shared<Base::BoolParser>(&general.active)},
      {"transportID", std::make_shared<Base::IntParser<uint16_t>>(&transportId)},
      {"deviceID", std::make_shared<Base::IntParser<uint8_t>>(&deviceValues.deviceId)},
      {"active", std::make_shared<Base::BoolParser>(&deviceValues.active)},
      {"name", std::make_shared<Base::StringParser>(&deviceValues.name)},
      {"protocolVersion", std::make_shared<ProtocolVersionParser>(&deviceValues.protocolVersion, this)},
      {"busloadMax", std::make_shared<Base::IntParser<uint8_t>>(&deviceValues.busloadMax)},
      {"rxSlaveTimeout", std::make_shared<Base::IntParser<uint16_t>>(&deviceValues.rxSlaveTimeout)},
      {"commonByteOrder", std::make_shared<EcuByteOrderParser>(&deviceValues.commonByteOrderLE, this)},
      {"protocolByteOrder", std::make_shared<EcuByteOrderParser>(&deviceValues.protocolByteOrderLE, this)},
      {"seedAndKey", std::make_shared<Base::BoolParser>(&deviceValues.sakActive)},
      {"seedAndKeyFileName", std::make_shared<Base::StringParser>(&deviceValues.sakFilename)},
      {"seedAndKeyFunctionName", std::make_shared<Base::StringParser>(&deviceValues.sakFctName)},
      {"seedAndKeyFunctionType", std::make_shared<Base::IntParser<uint16_t>>(&deviceValues.sakFctType)},
      {"a2lInfo", nullptr},
      {"localPath", std::make_shared<Base::StringParser>(&deviceValues.a2lInfo.localPath)},
      {"checksum", std::make_shared<Base::StringParser>(&deviceValues.a2lInfo.checksum)},
      {"projectName", std::make_shared<Base::StringParser>(&deviceValues.a2lInfo.projectName)},
      {"moduleName", std::make_shared<Base::StringParser>(&deviceValues.a2lInfo.moduleName)},
      {"optCmd", std::make_shared<Base::HexParser<uint8_t>>(&optCmd)},
      {"autoConnectAfterTxNackError", std::make_shared<Base::BoolParser>(&deviceValues.autoReconnectOnError)},
      {"autoConnectRetries", std::make_shared<Base::IntParser<uint32_t>>(&deviceValues.autoConnectRetries)},
      {"daqResponseTimeout", std::make_shared<Base::IntParser<uint32_t>>(&deviceValues.daqResponseTimeout)},
      {"CCPDevice", nullptr},
      {"ecuAddress", std::make_shared<Base::IntParser<uint16_t>>(&ccpDeviceValues.ecuAddress)},
      {"XCPDevice", nullptr},
      {"t1", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t1)},
      {"t2", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t2)},
      {"t3", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t3)},
      {"t4", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t4)},
      {"t5", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t5)},
      {"t6", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t6)},
      {"t7", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.t7)},
      {"maxCTO", std::make_shared<Base::IntParser<uint8_t>>(&xcpDeviceValues.maxCto)},
      {"maxDTO", std::make_shared<Base::IntParser<uint16_t>>(&xcpDeviceValues.mMaxDto)},
      {"addressGranularity", std::make_shared<AddressGranularityParser>(&xcpDeviceValues.ag, this)},
      {"blockSupport", nullptr},
      {"slaveBlock", std::make_shared<Base::BoolParser>(&xcpDeviceValues.slaveBlock)},
      {"masterBlock", std::make_shared<Base::BoolParser>(&xcpDeviceValues.masterBlock)},
      {"maxBs", std::make_shared<Base::IntParser<uint8_t>>(&xcpDeviceValues.maxBs)},
      {"minSt", std::make_shared<Base::IntParser<uint8_t>>(&xcpDeviceValues.minSt)},
      {"transportVersion", std::make_shared<TransportVersionParser>(&transportValues.version, this)},
      {"CCPTransport", nullptr},
      {"channel", std::make_shared<Base::IntParser<uint8_t>>(&ccpTransportValues.channel)},
      {"idMaster", std::make_shared<Base::IntParser<uint32_t>>(&ccpTransportValues.idMaster)},
      {"idMasterType", std::make_shared<Base::CantypeParser>(&ccpTransportValues.idMasterType)},
      {"idSlave", std::make_shared<Base::IntParser<uint32_t>>(&ccpTransportValues.idSlave)},
      {"idSlaveType", std::make_shared<Base::CantypeParser>(&ccpTransportValues.idSlaveType)},
      {"a2lBaudrate", nullptr},
      {"CANTransport", nullptr},
      {"idBroadcast", std::make_shared<Base::IntParser<uint32_t>>(&canTransportValues.idBroadcast)},
      {"idBroadcastType", std::make_shared<Base::CantypeParser>(&canTransportValues.idBroadcastType)},
      {"idMasterIncremental", std::make_shared<Base::BoolParser>(&canTransportValues.idMasterInc)},
      {"maxDLC", std::make_shared<Base::BoolParser>(&canTransportValues.maxDlc)},
      {"EthernetTransport", nullptr},
      {"protocol", std::make_shared<ProtocolTypeParser>(&ethernetTransportValues.ipProtocolType, this)},
      {"device", std::make_shared<Base::StringParser>(&ethernetTransportValues.device)},
      {"targetIp", std::make_shared<Base::StringParser>(&ethernetTransportValues.targetIp)},
      {"targetPort", std::make_shared<Base::IntParser<uint16_t>>(&ethernetTransportValues.targetPort)},
      {"hostIp", std::make_shared<Base::StringParser>(&ethernetTransportValues.hostIp)},
      {"hostMask", std::make_shared<Base::StringParser>(&ethernetTransportValues.hostMask)},
      {"CANFDTransport", nullptr},
      {"maxDLCValue", std::make_shared<Base::IntParser<uint8_t>>(&canFdTransportValues.maxDLCValue)},
      {"maxDLCRequired", std::make_shared<Base::BoolParser>(&canFdTransportValues.maxDLCRequired)},
  };
  for (const auto& [name, parser] : table) parsers.emplace(name, parser);
}

template <class Device>
void CCPXCPConfigFile::completeDevice(Device& kindValues) {
  deviceValues.transportId = transportId;
  kindValues.copyBaseConfig(deviceValues);
  auto device = std::make_unique<Device>(kindValues);
  const uint8_t id = device->deviceId;
  storeReplacing(devices, id, std::move(device), "device", kConfigEndElement);
  deviceValues.init();
  kindValues.init();
}

template <class Transport>
void CCPXCPConfigFile::completeTransport(const Transport& values) {
  auto transport = std::make_unique<Transport>(values);
  const uint16_t id = transport->id;
  storeReplacing(transports, id, std::move(transport), "transport", kConfigEndElement);
}

void CCPXCPConfigFile::endTag(const std::string& name) {
  if (name == "CCPDevice") {
    completeDevice(ccpDeviceValues);
  } else if (name == "XCPDevice") {
    completeDevice(xcpDeviceValues);
  } else if (name == "CCPTransport") {
    transportValues.id = transportId;
    ccpTransportValues.assignTransportBase(transportValues);
    completeTransport(ccpTransportValues);
    transportValues.init();
    ccpTransportValues.init();
  } else if (name == "CANTransport") {
    transportValues.id = transportId;
    ccpTransportValues.assignTransportBase(transportValues);
    canTransportValues.assignCCPTransport(ccpTransportValues);
    completeTransport(canTransportValues);
    transportValues.init();
    ccpTransportValues.init();
    canTransportValues.init();
  } else if (name == "EthernetTransport") {
    transportValues.id = transportId;
    ethernetTransportValues.assignTransportBase(transportValues);
    completeTransport(ethernetTransportValues);
    transportValues.init();
    ethernetTransportValues.init();
  } else if (name == "CANFDTransport") {
    transportValues.id = transportId;
    ccpTransportValues.assignTransportBase(transportValues);
    canTransportValues.assignCCPTransport(ccpTransportValues);
    canFdTransportValues.assignCANTransport(canTransportValues);
    completeTransport(canFdTransportValues);
    transportValues.init();
    ccpTransportValues.init();
    canTransportValues.init();
    canFdTransportValues.init();
  } else if (name == "optCmd") {
    deviceValues.optCmdCodes.push_back(optCmd);
    optCmd = 0;
  }
}

void CCPXCPConfigFile::setDefaults() {
  general.active = false;
  transportId = 0;
  optCmd = 0;
  deviceValues.init();
  ccpDeviceValues.init();
  xcpDeviceValues.init();
  transportValues.init();
  ccpTransportValues.init();
  canTransportValues.init();
  canFdTransportValues.init();
  ethernetTransportValues.init();
  devices.clear();
  transports.clear();
}

const DeviceConfigBase* CCPXCPConfigFile::getDevice(uint8_t deviceId) const { return findOwned(devices, deviceId); }

const DeviceConfigBase* CCPXCPConfigFile::getDeviceByIndex(uint64_t index) const {
  if (index >= devices.size()) return nullptr;
  return std::next(devices.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

std::string CCPXCPConfigFile::getDeviceName(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->name : std::string();
}

int32_t CCPXCPConfigFile::getDeviceType(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->getDeviceType() : DeviceConfigBase::UNKNOWN;
}

protocolVersion_t CCPXCPConfigFile::getProtocolVersion(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->protocolVersion : VERSION_UNKNOWN;
}

uint16_t CCPXCPConfigFile::getRxSlaveTimeout(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->rxSlaveTimeout : 0;
}

uint16_t CCPXCPConfigFile::getTransportId(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->transportId : 0;
}

bool CCPXCPConfigFile::isDeviceActive(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->active : false;
}

bool CCPXCPConfigFile::isCommonByteOrderLE(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->commonByteOrderLE : true;
}

bool CCPXCPConfigFile::isProtocolByteOrderLE(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->protocolByteOrderLE : true;
}

bool CCPXCPConfigFile::isSeedAndKeyActive(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->sakActive : false;
}

std::string CCPXCPConfigFile::getSeedAndKeyFileName(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->sakFilename : std::string();
}

std::string CCPXCPConfigFile::getSeedAndKeyFunctionName(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->sakFctName : std::string();
}

uint16_t CCPXCPConfigFile::getSeedAndKeyFunctionType(uint8_t deviceId) const {
  const DeviceConfigBase* d = getDevice(deviceId);
  return d ? d->sakFctType : 0;
}

const TransportBase* CCPXCPConfigFile::getTransport(uint16_t id) const { return findOwned(transports, id); }

void CCPXCPConfigFile::printConfiguration(std::ostream& os) const {
  os << "[INFO] ==================== CCP XCP configuration ===================" << std::endl;
  os << "[INFO] backup archive: " << getBackupArchive() << std::endl;
  os << "[INFO] General:" << std::endl;
  os << general;
  os << "[INFO] All device items:" << std::endl;
  for (const auto& [id, device] : devices) {
    const bool printed = (device->getDeviceType() == DeviceConfigBase::CCP && printAs<CCPDeviceConfig>(os, *device)) ||
                         (device->getDeviceType() == DeviceConfigBase::XCP && printAs<XCPDeviceConfig>(os, *device));
    if (!printed) os << "[ERROR] Unknown device type";
    os << std::endl << "[INFO] *********************" << std::endl << std::endl;
  }
  os << "[INFO] CANTransport items:" << std::endl;
  for (const auto& [id, transport] : transports) {
    bool printed = false;
    switch (transport->getTransportType()) {
      case TK_CCP: printed = printAs<CCPTransport>(os, *transport); break;
      case TK_CAN: printed = printAs<CANTransport>(os, *transport); break;
      case TK_ETHERNET: printed = printAs<EthernetTransport>(os, *transport); break;
      case TK_CAN_FD: printed = printAs<CANFDTransport>(os, *transport); break;
      default: break;
    }
    if (!printed) os << "[ERROR] Unknown transport type";
    os << std::endl << "[INFO] *********************" << std::endl << std::endl;
  }
  os << "[INFO] ==================== End of CCP XCP configuration ====================" << std::endl;
}
