/*
 * Encodes, decodes and prints the WLAN request. The base class handles the enable and mode bytes;
 * the four texts follow from offset 2, appended by encodeTexts once the header's constructor has
 * stored them.
 */
#include "protocol/QDPRequestSetupWlan.h"

#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"

namespace {
// The values and four empty texts.
constexpr size_t kWlanFixedPart = 10;
}  // namespace

void QDPRequestSetupWlan::encodeTexts() {
  // The order of this list is the wire order, and the decoding constructor must read in the same
  // one.
  for (const std::string* text : {&ssid_, &ip_, &mask_, &pw_}) appendString16(payload(), *text);
  checkEncodedPayloadSize();
}

QDPRequestSetupWlan::QDPRequestSetupWlan(const uint8_t* data, size_t length) : Base(data, length) {
  QDPPayloadCursor in(getPayloadBytes(), 2);
  // An ssid of six bytes alone reaches 2 + 2 + 6 = 10 and is valid; a shorter one needs more bytes
  // behind it.
  if (getPayloadSize() < kWlanFixedPart || !in.readPrefixedText<2>(ssid_)) {
    setInvalid();
    return;
  }
  for (std::string* text : {&ip_, &mask_, &pw_}) {
    if (!in.readPrefixedText<2>(*text)) break;
  }
}

QDPRequestSetupWlan::QDPRequestSetupWlan(const QDPRequestSetupWlan& other) = default;
QDPRequestSetupWlan::~QDPRequestSetupWlan() = default;

std::unique_ptr<MessageBase> QDPRequestSetupWlan::clone() const { return std::make_unique<QDPRequestSetupWlan>(*this); }

std::ostream& QDPRequestSetupWlan::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    if (getEnable() != 1) {
      os << "[OFF]";
      return;
    }
    static const char* const kModes[] = {"[WIFI_OP_UNKNOWN]", "[WIFI_OP_MODE_MANAGED]", "[WIFI_OP_MODE_MASTER]"};
    // The comparison keeps modes from 3 up away from the three-entry table.
    os << "[ON]" << (getOpMode() < 3 ? kModes[getOpMode()] : "[unknown]") << "[ssid=" << ssid_ << "][ip=" << ip_
       << "][mask=" << mask_ << "][pw=" << kQdpHiddenText << "]";
  });
}
