#include "protocol/QDPResponseGetLVSignalConfig.h"

#include <bit>

#include "messages/core/StreamFormatGuard.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"

namespace {

// The fewest bytes that must remain before each length byte of an entry's texts, and before
// its fixed fields from bus to the value-text count.
constexpr size_t kBeforeName = 22;
constexpr size_t kBeforeWebappName = 22;
constexpr size_t kBeforeUserName = 21;
constexpr size_t kBeforeUnit = 20;
constexpr size_t kFixedFields = 22;
constexpr size_t kValueTextHead = 9;

bool readCheckedText(QDPPayloadCursor& in, size_t needed, std::string& text) {
  return in.has(needed) && in.readPrefixedText<1>(text);
}

// One entry, or false (and the entry is to be dropped) at the first check that fails.
bool decodeSignal(QDPPayloadCursor& in, QDPResponseGetLVSignalConfig::signalConfig_t& s) {
  if (!readCheckedText(in, kBeforeName, s.name) || !readCheckedText(in, kBeforeWebappName, s.webappName) ||
      !readCheckedText(in, kBeforeUserName, s.userName) || !readCheckedText(in, kBeforeUnit, s.unit) ||
      !in.has(kFixedFields)) {
    return false;
  }
  uint8_t bus = 0;
  uint64_t scaleBits = 0;
  uint64_t offsetBits = 0;
  uint16_t valueTextCount = 0;
  in.read(bus);
  s.bus = static_cast<busid_t>(bus);
  in.read(s.channel);
  in.read(s.qlxOffset);
  in.read(s.type);
  in.read(scaleBits);
  in.read(offsetBits);
  s.scale = std::bit_cast<double>(scaleBits);
  s.offset = std::bit_cast<double>(offsetBits);
  in.read(valueTextCount);
  for (size_t read = 0; read < valueTextCount && in.has(kValueTextHead); ++read) {
    uint64_t value = 0;
    uint8_t length = 0;
    std::string text;
    in.read(value);
    in.read(length);
    // A text that does not fit ends the value texts; its length byte stays consumed, so the next
    // entry starts right behind it.
    if (!in.readText(length, text)) break;
    s.valueTexts.emplace(value, std::move(text));  // a repeated value keeps its first text
  }
  return true;
}

}  // namespace

QDPResponseGetLVSignalConfig::QDPResponseGetLVSignalConfig(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_LV_SIGNAL_CONFIG, status, data, length) {
  QDPPayloadCursor in(getPayloadBytes());
  for (;;) {
    signalConfig_t signal;
    if (!decodeSignal(in, signal)) break;
    signals_.push_back(std::move(signal));
  }
  if (signals_.empty()) setInvalid();
}

QDPResponseGetLVSignalConfig::QDPResponseGetLVSignalConfig(const QDPResponseGetLVSignalConfig& other) = default;
QDPResponseGetLVSignalConfig::~QDPResponseGetLVSignalConfig() = default;

std::unique_ptr<MessageBase> QDPResponseGetLVSignalConfig::clone() const {
  return std::make_unique<QDPResponseGetLVSignalConfig>(*this);
}

std::ostream& QDPResponseGetLVSignalConfig::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetLVSignalConfig& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  for (const auto& s : response.getSignals()) {
    os << "[name=" << s.name << ",userName=" << s.userName << ",webappName=" << s.webappName << ",unit=" << s.unit
       << ",bus=";
    printBusTypeName(os, s.bus);
    os << ",channel=" << static_cast<unsigned>(s.channel) << ",qlxOffset=" << static_cast<unsigned>(s.qlxOffset)
       << ",type=" << static_cast<unsigned>(s.type) << ",scale=" << s.scale << ",offset=" << s.offset;
    if (!s.valueTexts.empty()) {
      os << ",";
      for (const auto& [value, text] : s.valueTexts) os << "(" << text << ")";
    }
    os << "] ";
  }
  return os;
}
