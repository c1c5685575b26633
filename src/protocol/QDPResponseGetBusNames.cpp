/*
 * Translates between a response payload and two lists, the bus names and the channel mapping, and
 * prints both. One constructor decodes received bytes; the other takes finished lists and builds
 * the payload from them through encodePayload. The mapping comes directly after the names with no
 * offset of its own, so it can be found only once every announced name has been read.
 */
#include "protocol/QDPResponseGetBusNames.h"

#include "messages/core/ByteReader.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

namespace {
// One byte each for busId, number1 and number2, plus the 2-byte name length. A single check for
// this size covers the four reads that start an entry.
constexpr size_t kBusNameHeader = 5;
constexpr size_t kMappingEntry = 3;
}  // namespace

QDPResponseGetBusNames::QDPResponseGetBusNames(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_BUSNAMES, status, data, length) {
  if (status != QDPSTATUS_OK) return;
  if (getPayloadSize() < 2) {
    setInvalid();
    return;
  }
  // Every read below is checked first, so the reader never throws.
  ByteReader in(getPayloadBytes().data(), getPayloadSize(), "bus names");
  const size_t count = in.readUInt16BE();
  while (busNames_.size() < count && in.has(kBusNameHeader)) {
    busName_t entry;
    entry.busId = static_cast<busid_t>(in.readUInt8());
    entry.number1 = in.readUInt8();
    entry.number2 = in.readUInt8();
    const size_t nameLength = in.readUInt16BE();
    // The header is already consumed at this point, so an entry with a cut name is dropped and the
    // loop cannot go on; the count comparison below then reports the shortfall.
    if (!in.has(nameLength)) break;
    entry.name = in.readString(nameLength);
    busNames_.push_back(std::move(entry));
  }
  // Stopping here matters: after a shortfall the reader may stand inside an entry, and the next
  // two bytes would be misread as the mapping count.
  if (busNames_.size() != count) {
    setInvalid();
    return;
  }
  // With no byte or a single one left there is no mapping, and the response stays valid.
  if (!in.has(2)) return;
  const size_t mappingCount = in.readUInt16BE();
  while (channelMapping_.size() < mappingCount && in.has(kMappingEntry)) {
    const auto busId = static_cast<busid_t>(in.readUInt8());
    const uint8_t number1 = in.readUInt8();
    const uint8_t number2 = in.readUInt8();
    channelMapping_.push_back({busId, {number1, number2}});
  }
  // A count of 2 followed by 4 bytes yields one entry and a leftover byte, so the response is
  // invalid but keeps that entry.
  if (channelMapping_.size() != mappingCount) setInvalid();
}

QDPResponseGetBusNames::QDPResponseGetBusNames(std::vector<busName_t> busNames,
                                               std::vector<ChannelMappingEntry> channelMapping)
    : QDPMessageResponse(QDPID_GET_BUSNAMES, QDPSTATUS_OK, nullptr, 0),
      busNames_(std::move(busNames)),
      channelMapping_(std::move(channelMapping)) {
  // The base starts with an empty payload and the lists are already moved into the members, so the
  // appended block becomes the whole payload.
  encodePayload();
}

QDPResponseGetBusNames::QDPResponseGetBusNames(const QDPResponseGetBusNames& other) = default;
QDPResponseGetBusNames::~QDPResponseGetBusNames() = default;

std::unique_ptr<MessageBase> QDPResponseGetBusNames::clone() const {
  return std::make_unique<QDPResponseGetBusNames>(*this);
}

std::ostream& QDPResponseGetBusNames::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetBusNames::encodePayload() {
  // The encoding grows in a local block, so a list or name that is too long throws while the
  // payload is still untouched. Two empty lists encode as four zero bytes, one 2-byte count each.
  std::vector<uint8_t> block;
  appendCount16(block, busNames_.size());
  for (const busName_t& entry : busNames_) {
    appendUInt8(block, static_cast<uint8_t>(entry.busId));
    appendUInt8(block, entry.number1);
    appendUInt8(block, entry.number2);
    appendString16(block, entry.name);
  }
  appendCount16(block, channelMapping_.size());
  for (const auto& [busId, numbers] : channelMapping_) {
    appendUInt8(block, static_cast<uint8_t>(busId));
    appendUInt8(block, numbers.first);
    appendUInt8(block, numbers.second);
  }
  appendResponseBlock(payload(), block);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetBusNames& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() == QDPSTATUS_OK) {
    if (response.getBusNames().empty()) os << "[empty]";
    for (const QDPResponseGetBusNames::busName_t& entry : response.getBusNames()) {
      os << "[";
      printBusTypeName(os, entry.busId);
      // The casts make the stream print numbers; a uint8_t would come out as a character.
      os << "," << static_cast<unsigned>(entry.number1) << "," << static_cast<unsigned>(entry.number2) << ","
         << entry.name << "] ";
    }
  }
  if (!response.getChannelMapping().empty()) {
    os << "Channel Mapping ";
    for (const auto& [busId, numbers] : response.getChannelMapping()) {
      os << "[";
      printBusTypeName(os, busId);
      os << "," << static_cast<unsigned>(numbers.first) << "," << static_cast<unsigned>(numbers.second) << "] ";
    }
  }
  return os;
}
