#include "protocol/QDPResponseGetForwardedPorts.h"

#include <charconv>

#include "messages/core/ByteReader.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

namespace {

// Every read is checked first, so the reader never throws here. False when the payload ends
// inside the entry.
bool readEntry(ByteReader& in, ForwardedPortEntry& entry) {
  if (!in.has(2)) return false;
  const size_t portCount = in.readUInt16BE();
  if (!in.has(2 * portCount)) return false;
  entry.ports.reserve(portCount);
  for (size_t i = 0; i < portCount; ++i) entry.ports.push_back(in.readUInt16BE());

  if (!in.has(2)) return false;
  const size_t pairCount = in.readUInt16BE();
  if (!in.has(4 * pairCount)) return false;
  entry.portPairs.reserve(pairCount);
  for (size_t i = 0; i < pairCount; ++i) {
    const uint16_t first = in.readUInt16BE();
    const uint16_t second = in.readUInt16BE();
    entry.portPairs.emplace_back(first, second);
  }

  for (std::string* text : {&entry.serialNumber, &entry.mbnr}) {
    if (!in.has(1)) return false;
    const size_t length = in.readUInt8();
    if (!in.has(length)) return false;
    *text = in.readString(length);
  }
  return true;
}

}  // namespace

std::optional<int32_t> ForwardedPortEntry::mbnrNumber() const {
  int32_t value = 0;
  const char* first = mbnr.data();
  const char* last = first + mbnr.size();
  const auto [end, error] = std::from_chars(first, last, value, 10);
  if (mbnr.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

QDPResponseGetForwardedPorts::QDPResponseGetForwardedPorts(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_FORWARDED_PORTS, status, data, length) {
  if (status != QDPSTATUS_OK) return;
  if (getPayloadSize() < 2) {
    setInvalid();
    return;
  }
  ByteReader in(getPayloadBytes().data(), getPayloadSize(), "forwarded ports");
  const size_t count = in.readUInt16BE();
  // The count is not trusted for allocation: each entry needs at least its own bytes.
  for (size_t i = 0; i < count && in.remaining() > 0; ++i) {
    ForwardedPortEntry entry;
    if (!readEntry(in, entry)) {
      setInvalid();
      return;
    }
    entries_.push_back(std::move(entry));
  }
}

QDPResponseGetForwardedPorts::QDPResponseGetForwardedPorts(std::vector<ForwardedPortEntry> entries)
    : QDPMessageResponse(QDPID_GET_FORWARDED_PORTS, QDPSTATUS_OK, nullptr, 0), entries_(std::move(entries)) {
  encodeEntries();
}

QDPResponseGetForwardedPorts::QDPResponseGetForwardedPorts(const QDPResponseGetForwardedPorts& other) = default;
QDPResponseGetForwardedPorts::~QDPResponseGetForwardedPorts() = default;

std::unique_ptr<MessageBase> QDPResponseGetForwardedPorts::clone() const {
  return std::make_unique<QDPResponseGetForwardedPorts>(*this);
}

std::ostream& QDPResponseGetForwardedPorts::print(std::ostream& os) const { return os << *this; }

std::vector<uint16_t> QDPResponseGetForwardedPorts::getPortsAt(size_t position) const {
  std::vector<uint16_t> ports;
  ports.reserve(entries_.size());
  for (const ForwardedPortEntry& entry : entries_) {
    const bool present = position < kPortPositions && position < entry.ports.size();
    ports.push_back(present ? entry.ports[position] : 0);
  }
  return ports;
}

std::vector<std::pair<uint16_t, uint16_t>> QDPResponseGetForwardedPorts::getPortPairsAt(size_t position) const {
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  pairs.reserve(entries_.size());
  for (const ForwardedPortEntry& entry : entries_) {
    const bool present = position < kPairPositions && position < entry.portPairs.size();
    pairs.push_back(present ? entry.portPairs[position] : std::pair<uint16_t, uint16_t>{0, 0});
  }
  return pairs;
}

void QDPResponseGetForwardedPorts::encodeEntries() {
  std::vector<uint8_t> block;
  appendCount16(block, entries_.size());
  for (const ForwardedPortEntry& entry : entries_) {
    appendCount16(block, entry.ports.size());
    for (uint16_t port : entry.ports) appendUInt16(block, port);
    appendCount16(block, entry.portPairs.size());
    for (const auto& [first, second] : entry.portPairs) {
      appendUInt16(block, first);
      appendUInt16(block, second);
    }
    appendString(block, entry.serialNumber);
    appendString(block, entry.mbnr);
  }
  appendResponseBlock(payload(), block);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetForwardedPorts& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  if (response.getEntries().empty()) return os << "[]";
  for (const ForwardedPortEntry& entry : response.getEntries()) {
    os << " [";
    for (uint16_t port : entry.ports) os << " " << port << ";";
    for (const auto& [first, second] : entry.portPairs) os << " {" << first << ":" << second << "};";
    os << " serialNumber: " << entry.serialNumber << " mbnr: " << entry.mbnr << "]";
  }
  return os;
}
