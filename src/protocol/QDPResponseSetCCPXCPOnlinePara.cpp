#include "protocol/QDPResponseSetCCPXCPOnlinePara.h"

#include <stdexcept>

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPResponseTemplates.h"

QDPResponseSetCCPXCPOnlinePara::QDPResponseSetCCPXCPOnlinePara(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_SET_CCPXCP_ONLINE_PARA, status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  QDPPayloadCursor in(getPayloadBytes());
  uint8_t count = 0;
  if (!in.read(count)) {
    setInvalid();
    return;
  }
  // The decoded list is a copy of the received bytes; the payload itself stays as received,
  // trailing bytes and non-canonical activity bytes included, so writing it back loses nothing.
  for (size_t i = 0; i < count; ++i) {
    uint8_t active = 0;
    deviceConfig_t config;
    if (!in.read(active) || !in.readPrefixedText<1>(config.text1) || !in.readPrefixedText<1>(config.text2)) {
      setInvalid();
      return;
    }
    config.active = active != 0;
    deviceConfigs_.push_back(std::move(config));
  }
}

QDPResponseSetCCPXCPOnlinePara::QDPResponseSetCCPXCPOnlinePara(const QDPResponseSetCCPXCPOnlinePara& other) =
    default;
QDPResponseSetCCPXCPOnlinePara::~QDPResponseSetCCPXCPOnlinePara() = default;

std::unique_ptr<MessageBase> QDPResponseSetCCPXCPOnlinePara::clone() const {
  return std::make_unique<QDPResponseSetCCPXCPOnlinePara>(*this);
}

std::ostream& QDPResponseSetCCPXCPOnlinePara::print(std::ostream& os) const { return os << *this; }

void QDPResponseSetCCPXCPOnlinePara::addDeviceConfig(const deviceConfig_t& config) {
  if (deviceConfigs_.size() >= kMaxEntries) {
    throw std::length_error("QDPResponseSetCCPXCPOnlinePara: more than 255 device configurations");
  }
  std::vector<deviceConfig_t> configs = deviceConfigs_;
  configs.push_back(config);
  std::vector<uint8_t> bytes;
  appendUInt8(bytes, static_cast<uint8_t>(configs.size()));
  for (const deviceConfig_t& c : configs) {
    appendUInt8(bytes, c.active ? 1 : 0);
    appendString(bytes, c.text1);  // throws for texts over 255 bytes
    appendString(bytes, c.text2);
  }
  qdp_response_detail::checkResponsePayloadSize(bytes.size());
  deviceConfigs_ = std::move(configs);
  payload() = std::move(bytes);
}

void QDPResponseSetCCPXCPOnlinePara::addDeviceConfig(bool active, const std::string& text1, const std::string& text2) {
  addDeviceConfig(deviceConfig_t{active, text1, text2});
}

std::ostream& operator<<(std::ostream& os, const QDPResponseSetCCPXCPOnlinePara& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  for (const auto& config : response.getDeviceConfigs()) {
    os << "[" << (config.active ? "active, " : "not active, ") << config.text1 << ", " << config.text2 << "] ";
  }
  return os;
}
