#include "protocol/QDPResponseGetNetworkConfig.h"

#include <array>

#include "messages/core/ByteReader.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

std::ostream& printDhcpMode(std::ostream& os, int32_t mode) {
  static constexpr const char* kNames[] = {"DHCP off", "DHCP client", "DHCP server", "QLX IP autoconf",
                                           "DHCP configuration error"};
  if (mode >= 0 && static_cast<size_t>(mode) < std::size(kNames)) os << kNames[mode];
  return os;
}

QDPResponseGetNetworkConfig::QDPResponseGetNetworkConfig(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_NETWORK_CONFIG, status, data, length) {
  if (status != QDPSTATUS_OK) return;
  if (getPayloadSize() < 1) {
    setInvalid();
    return;
  }
  // Every read below is checked first, so the reader never throws.
  ByteReader in(getPayloadBytes().data(), getPayloadSize(), "network configuration");
  dhcpMode_ = static_cast<dhcpMode_t>(in.readUInt8());
  std::array<std::string, 4> texts;
  for (std::string& text : texts) {
    if (!in.has(2)) {
      setInvalid();
      return;
    }
    const size_t textLength = in.readUInt16BE();
    if (!in.has(textLength)) {
      setInvalid();
      return;
    }
    text = in.readString(textLength);
  }
  ip0_ = std::move(texts[0]);
  mask0_ = std::move(texts[1]);
  ip1_ = std::move(texts[2]);
  mask1_ = std::move(texts[3]);
}

QDPResponseGetNetworkConfig::QDPResponseGetNetworkConfig(dhcpMode_t dhcpMode, std::string ip0, std::string mask0,
                                                         std::string ip1, std::string mask1)
    : QDPMessageResponse(QDPID_GET_NETWORK_CONFIG, QDPSTATUS_OK, nullptr, 0),
      dhcpMode_(dhcpMode),
      ip0_(std::move(ip0)),
      mask0_(std::move(mask0)),
      ip1_(std::move(ip1)),
      mask1_(std::move(mask1)) {
  encodePayload();
}

QDPResponseGetNetworkConfig::QDPResponseGetNetworkConfig(const QDPResponseGetNetworkConfig& other) = default;
QDPResponseGetNetworkConfig::~QDPResponseGetNetworkConfig() = default;

std::unique_ptr<MessageBase> QDPResponseGetNetworkConfig::clone() const {
  return std::make_unique<QDPResponseGetNetworkConfig>(*this);
}

std::ostream& QDPResponseGetNetworkConfig::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetNetworkConfig::encodePayload() {
  std::vector<uint8_t> block;
  appendUInt8(block, static_cast<uint8_t>(dhcpMode_));
  for (const std::string* text : {&ip0_, &mask0_, &ip1_, &mask1_}) appendString16(block, *text);
  appendResponseBlock(payload(), block);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetNetworkConfig& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  os << "[";
  printDhcpMode(os, response.getDhcpMode());
  os << "][IP0=" << response.getIp0() << "/" << response.getMask0() << "] [IP1=" << response.getIp1() << "/"
     << response.getMask1() << "]";
  return os;
}
