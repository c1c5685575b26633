#include "streaming/OnlineStreamingConfigMessage.h"

#include <sstream>

#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/StreamFormatGuard.h"

OnlineStreamingConfigMessage::OnlineStreamingConfigMessage(uint16_t port, std::vector<StreamingChannelEntry> entries,
                                                           uint64_t timeStamp)
    : MessageBase(MSGID_ONLINESTREAMINGCONFIG, timeStamp), port_(port), entries_(std::move(entries)) {}

std::unique_ptr<MessageBase> OnlineStreamingConfigMessage::create(const uint8_t* record, size_t size) {
  if (record == nullptr || size < kFixedBytes)
    throw InvalidMessageException(InvalidMessageException::kInvalidLength,
                                  "destination buffer too small, found " + std::to_string(size) +
                                      " bytes, expected at least " + std::to_string(kFixedBytes) + " bytes");
  const size_t count = readUInt16BE(record + 16);
  const size_t needed = kFixedBytes + kEntryBytes * count;
  if (size < needed)
    throw InvalidMessageException(InvalidMessageException::kInvalidLength,
                                  "destination buffer too small, found " + std::to_string(size) + " bytes, expected " +
                                      std::to_string(needed) + " bytes");
  std::vector<StreamingChannelEntry> entries(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* entry = record + kFixedBytes + kEntryBytes * k;
    entries[k] = {entry[0], entry[1], entry[2] != 0};
  }
  auto message =
      std::make_unique<OnlineStreamingConfigMessage>(readUInt16BE(record + 14), std::move(entries), readUInt64BE(record + 6));
  message->setFlagWord(readUInt16BE(record + 4));
  return message;
}

std::unique_ptr<MessageBase> OnlineStreamingConfigMessage::clone() const {
  return std::make_unique<OnlineStreamingConfigMessage>(*this);
}

uint32_t OnlineStreamingConfigMessage::getLength() const {
  return static_cast<uint32_t>(kFixedBytes - 2 + kEntryBytes * entries_.size());
}

uint32_t OnlineStreamingConfigMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // The count and the length word are 16 bits: a list they cannot say is not written.
  if (getLength() > 0xFFFF) return 0;
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(port_);
    out.writeUInt16BE(static_cast<uint16_t>(entries_.size()));
    for (const StreamingChannelEntry& entry : entries_) {
      out.writeUInt8(static_cast<uint8_t>(entry.busType));
      out.writeUInt8(entry.channelNumber);
      out.writeUInt8(entry.enabled ? 1 : 0);
    }
  });
}

bool OnlineStreamingConfigMessage::equals(const MessageBase& other) const {
  const auto* config = dynamic_cast<const OnlineStreamingConfigMessage*>(&other);
  return config != nullptr && config->port_ == port_ && config->entries_ == entries_;
}

std::ostream& OnlineStreamingConfigMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << std::dec << "  STREAM CFG  | TCP/IP port: " << port_;
  for (const StreamingChannelEntry& entry : entries_) {
    os << ", " << getBusTypeName(entry.busType) << " ch #" << static_cast<unsigned>(entry.channelNumber) << ' '
       << (entry.enabled ? "enabled" : "disabled");
  }
  return os;
}

std::string OnlineStreamingConfigMessage::toString() const { return printedLine(); }
