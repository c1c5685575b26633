#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPMessageResponse.h"

// What the logger read from an XCP device (CONNECT and GET_DAQ_PROCESSOR_INFO); field names are
// the labels of the text form.
struct XcpEcuConfig {
  uint8_t ag = 0;       // address granularity
  uint8_t maxCto = 0;   // maximum CTO size
  uint16_t maxDto = 0;  // maximum DTO size
  uint8_t daqConfigType = 0;
  uint8_t overloadIndicationType = 0;
  uint16_t maxDaq = 0;           // maximum number of DAQ lists
  uint16_t maxEventChannel = 0;  // number of event channels
  uint8_t minDaq = 0;            // number of predefined DAQ lists
  uint8_t odtOptimisationType = 0;
  uint8_t daqAddressExtension = 0;
  uint8_t identFieldType = 0;
  bool slaveBlock = false;          // flags bit 0
  bool prescalerSupported = false;  // flags bit 1
  bool resumeSupported = false;     // flags bit 2
  bool timestampSupported = false;  // flags bit 3
  bool pidOffSupported = false;     // flags bit 4
  bool operator==(const XcpEcuConfig& other) const = default;
};

// One DAQ event channel of an XCP device (GET_DAQ_EVENT_INFO).
struct XcpEventChannelInfo {
  uint16_t ChNo = 0;  // event channel number
  uint8_t maxDaq = 0;
  uint8_t tCycle = 0;
  uint8_t tUnit = 0;
  uint8_t prio = 0;
  bool operator==(const XcpEventChannelInfo& other) const = default;
};

// Answer to QDPID_XCP_DEVICE_ANALYSIS. The logger sends one progress response of type
// EVENTCHANNEL per event channel of the device, then a final CONFIG response.
//
// Payload (big-endian):
//   0   1  type (CONFIG 0, EVENTCHANNEL 1; anything else carries nothing)
//   CONFIG, status OK only:
//   1   1  ag               2  1  maxCto            3  2  maxDto
//   5   1  daqConfigType    6  1  overloadIndicationType
//   7   2  maxDaq           9  2  maxEventChannel   11 1  minDaq
//   12  1  odtOptimisationType  13 1  daqAddressExtension  14 1  identFieldType
//   15  1  flags: bit 0 slaveBlock, 1 prescalerSupported, 2 resumeSupported,
//          3 timestampSupported, 4 pidOffSupported
//   CONFIG, any status (after the configuration, or right after the type byte):
//   2 + L1  text1 behind a 16-bit length;  2 + L2  text2 behind a 16-bit length
//   EVENTCHANNEL, any status:
//   1   2  ChNo   3  1  maxDaq   4  1  tCycle   5  1  tUnit   6  1  prio
//
// Decoded whatever the status. An empty payload, or one that ends before the fields its type
// (and status) call for, is invalid; fields read before the shortfall keep their values.
class QDPResponseXCPDeviceAnalysis : public QDPMessageResponse {
 public:
  enum XcpAnalysisResultType : uint32_t {
    CONFIG = 0,
    EVENTCHANNEL = 1,
  };
  // The type of a response whose payload holds no type byte.
  static constexpr uint32_t kNoType = 0xFFFFFFFF;

  QDPResponseXCPDeviceAnalysis(uint8_t status, const uint8_t* data, size_t length);
  // Status PROGRESS, type EVENTCHANNEL, payload the type byte and the six channel bytes.
  explicit QDPResponseXCPDeviceAnalysis(const XcpEventChannelInfo& channel);
  QDPResponseXCPDeviceAnalysis(uint16_t chNo, uint8_t maxDaq, uint8_t tCycle, uint8_t tUnit, uint8_t prio);
  // The given status and type with the type byte alone as payload, for the setters below.
  QDPResponseXCPDeviceAnalysis(uint8_t status, XcpAnalysisResultType type);
  QDPResponseXCPDeviceAnalysis(const QDPResponseXCPDeviceAnalysis& other);
  ~QDPResponseXCPDeviceAnalysis() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Each setter works on its own type only and changes nothing on a response of another type.
  // They store the fields and append their bytes to the stored payload.
  void setEventChannel(const XcpEventChannelInfo& channel);
  void setEcuConfig(const XcpEcuConfig& config);
  // A text over 65535 bytes, or a payload too long for the record, throws std::length_error
  // and changes nothing.
  void setTexts(const std::string& text1, const std::string& text2);
  // Status ERROR, then as setTexts.
  void setErrorTexts(const std::string& text1, const std::string& text2);

  const uint32_t& getType() const { return type_; }
  const XcpEcuConfig& getEcuConfig() const { return ecuConfig_; }
  const XcpEventChannelInfo& getEventChannel() const { return eventChannel_; }
  const std::string& getText1() const { return text1_; }
  const std::string& getText2() const { return text2_; }

 private:
  void decode();
  // Refuses before anything changes, so a refused text leaves the response as it was.
  void appendTexts(const std::string& text1, const std::string& text2, bool asError);

  XcpEcuConfig ecuConfig_;
  std::string text1_;
  std::string text2_;
  XcpEventChannelInfo eventChannel_;
  uint32_t type_ = kNoType;
};

// Common response line, "  XCP Device Analysis\t| ", "[CONFIG] ", "[EVENTCHANNEL] " or
// "[INVALID_TYPE] ", then the configuration (status OK) and both texts, or the event channel.
std::ostream& operator<<(std::ostream& os, const QDPResponseXCPDeviceAnalysis& response);
