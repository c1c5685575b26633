#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "ccpxcp/CANFDTransport.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/Condition.h"
#include "ccpxcp/EthernetTransport.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/files/CCPXCPReaderBase.h"
#include "ccpxcp/files/ExactTextParser.h"

// Reader of the CCP/XCP configuration file "CCPXCPConfiguration.xml": the ECUs measured over
// CCP or XCP (devices, keyed by device id) and how each is reached (transports, keyed by
// transport id). The measured signals come from the measurement file (CCPXCPMeasurement).
//
// Constructed means read: the constructor parses and validates the file at once. Afterwards the
// object is either filled from a valid file or, after an invalid one, empty (isValid tells
// which); it is read-only for its users and owns every device and transport it hands out.
//
// Values are element texts matched by local name in one flat table. A device's or transport's
// values go into working objects, which its end tag turns into a new table entry before they
// are reset. The transport id is the one value kept across elements: a device or transport
// without a "transportID" of its own takes the last one read, as stored files expect.
class CCPXCPConfigFile : public CCPXCPReaderBase {
 public:
  class AddressGranularityParser;
  class EcuByteOrderParser;
  class ProtocolTypeParser;

  static constexpr const char* kRootElement = "CCPXCPConfiguration";
  static constexpr const char* kFileName = "CCPXCPConfiguration.xml";
  static constexpr const char* kSchemaName = "CCPXCPConfiguration.xsd";

  // Reads the file the path record names (not owned; it must outlive the construction).
  explicit CCPXCPConfigFile(const LoggerConfigPaths* paths);
  // Reads the document text; systemId names it in the error lines.
  CCPXCPConfigFile(const LoggerConfigPaths* paths, std::string_view text, const std::string& systemId);
  ~CCPXCPConfigFile() override;

  void printConfiguration(std::ostream& os) const;
  void dump(std::ostream& os) const override { printConfiguration(os); }
  void setDefaults() override;

  // Lookups; pointers stay valid as long as the reader.
  const ccp_xcp::DeviceConfigBase* getDevice(uint8_t deviceId) const;
  // In ascending device id; null for an index not below the number of devices.
  const ccp_xcp::DeviceConfigBase* getDeviceByIndex(uint64_t index) const;
  uint64_t getNumberOfDevices() const { return devices.size(); }
  std::string getDeviceName(uint8_t deviceId) const;
  int32_t getDeviceType(uint8_t deviceId) const;
  ccp_xcp::protocolVersion_t getProtocolVersion(uint8_t deviceId) const;
  uint16_t getRxSlaveTimeout(uint8_t deviceId) const;
  uint16_t getTransportId(uint8_t deviceId) const;
  bool isDeviceActive(uint8_t deviceId) const;
  bool isCommonByteOrderLE(uint8_t deviceId) const;
  bool isProtocolByteOrderLE(uint8_t deviceId) const;
  bool isSeedAndKeyActive(uint8_t deviceId) const;
  std::string getSeedAndKeyFileName(uint8_t deviceId) const;
  std::string getSeedAndKeyFunctionName(uint8_t deviceId) const;
  uint16_t getSeedAndKeyFunctionType(uint8_t deviceId) const;
  const TransportBase* getTransport(uint16_t transportId) const;
  // The "allActive" flag.
  bool isAllActive() const { return general.active; }

 private:
  void endTag(const std::string& name) override;
  void registerElements();
  template <class Device>
  void completeDevice(Device& kindValues);
  template <class Transport>
  void completeTransport(const Transport& values);

  ccp_xcp::Condition general;
  uint16_t transportId = 0;
  uint8_t optCmd = 0;
  ccp_xcp::DeviceConfigBase deviceValues;
  ccp_xcp::CCPDeviceConfig ccpDeviceValues;
  ccp_xcp::XCPDeviceConfig xcpDeviceValues;
  std::map<uint8_t, std::unique_ptr<ccp_xcp::DeviceConfigBase>> devices;
  TransportBase transportValues;
  ccp_xcp::CCPTransport ccpTransportValues;
  ccp_xcp::CANTransport canTransportValues;
  ccp_xcp::CANFDTransport canFdTransportValues;
  ccp_xcp::EthernetTransport ethernetTransportValues;
  std::map<uint16_t, std::unique_ptr<TransportBase>> transports;
};

// "BYTE" 1, "WORD" 2, "DWORD" 4; any other text stores 1.
class CCPXCPConfigFile::AddressGranularityParser : public EnumTextParser<xcp::addressGranularity_t> {
 public:
  explicit AddressGranularityParser(xcp::addressGranularity_t* target, const CCPXCPReaderBase* reader = nullptr);
};

// "Intel" little endian (true), "Motorola" big endian (false); any other text stores true.
class CCPXCPConfigFile::EcuByteOrderParser : public EnumTextParser<bool> {
 public:
  explicit EcuByteOrderParser(bool* target, const CCPXCPReaderBase* reader = nullptr);
};

// "udp" 0, "tcp" 1; any other text stores 2 (unknown).
class CCPXCPConfigFile::ProtocolTypeParser : public EnumTextParser<ccp_xcp::ipProtocolType_t> {
 public:
  explicit ProtocolTypeParser(ccp_xcp::ipProtocolType_t* target, const CCPXCPReaderBase* reader = nullptr);
};
