/*
 * Encodes, decodes and prints the USB client request. The constructor in the header lets the base
 * write the enable byte, stores the texts and then calls encodeTexts; decoding reads the texts
 * back from offset 1.
 */
#include "protocol/QDPRequestSetupUsbClient.h"

#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"

namespace {
// The value and two empty texts.
constexpr size_t kUsbClientFixedPart = 5;
}  // namespace

// Appends to the payload, so it must run once only, after the base has written the enable byte.
void QDPRequestSetupUsbClient::encodeTexts() {
  appendString16(payload(), text1_);
  appendString16(payload(), text2_);
  checkEncodedPayloadSize();
}

QDPRequestSetupUsbClient::QDPRequestSetupUsbClient(const uint8_t* data, size_t length) : Base(data, length) {
  QDPPayloadCursor in(getPayloadBytes(), 1);
  // The bytes 1, 0, 2, 'a', 'b' just reach the minimum of 5 and are valid with an empty text2.
  if (getPayloadSize() < kUsbClientFixedPart || !in.readPrefixedText<2>(text1_)) {
    setInvalid();
    return;
  }
  in.readPrefixedText<2>(text2_);
}

QDPRequestSetupUsbClient::QDPRequestSetupUsbClient(const QDPRequestSetupUsbClient& other) = default;
QDPRequestSetupUsbClient::~QDPRequestSetupUsbClient() = default;

std::unique_ptr<MessageBase> QDPRequestSetupUsbClient::clone() const {
  return std::make_unique<QDPRequestSetupUsbClient>(*this);
}

std::ostream& QDPRequestSetupUsbClient::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    if (getEnable() == 1) {
      os << "[ON," << text1_ << "," << text2_ << "]";
    } else {
      os << "[OFF" << "]";
    }
  });
}
