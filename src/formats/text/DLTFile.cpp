#include "formats/text/DLTFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "common/TimeStampTexts.h"
#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace dltfile {

constexpr char kSerialHeader[] = {'D', 'L', 'S', 0x01};
constexpr char kStorageHeader[] = {'D', 'L', 'T', 0x01};
constexpr size_t kSerialHeaderSize = sizeof kSerialHeader;
constexpr std::string_view kSerialHeaderText(kSerialHeader, kSerialHeaderSize);
constexpr size_t kStandardHeaderSize = 4;
constexpr size_t kStorageHeaderSize = 16;
constexpr size_t kEcuIdSize = 4;

// High byte of a channel key: the bus the bytes came on.
constexpr uint16_t kSerialBus = 2;
constexpr uint16_t kEthernetBus = 6;

// Flags of the standard header's first byte that add header fields before the payload.
constexpr uint8_t kWithExtendedHeader = 0x01;  // 10 bytes
constexpr uint8_t kWithEcuId = 0x04;           // 4 bytes
constexpr uint8_t kWithSessionId = 0x08;       // 4 bytes
constexpr uint8_t kWithTimeStamp = 0x10;       // 4 bytes

uint16_t lengthField(std::string_view message) {
  return static_cast<uint16_t>((static_cast<uint8_t>(message[2]) << 8) | static_cast<uint8_t>(message[3]));
}

size_t announcedHeaderSize(uint8_t headerType) {
  size_t size = kStandardHeaderSize;
  if ((headerType & kWithEcuId) != 0) size += 4;
  if ((headerType & kWithSessionId) != 0) size += 4;
  if ((headerType & kWithTimeStamp) != 0) size += 4;
  if ((headerType & kWithExtendedHeader) != 0) size += 10;
  return size;
}

void putLittleEndian32(char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

// The storage header holds whole seconds in 32 bits; later times cannot be stored.
bool timeFitsStorageHeader(uint64_t timeStamp) {
  return timeStamp == MAX_TIME || timeStamp / 1000000U <= std::numeric_limits<uint32_t>::max();
}

}  // namespace dltfile

const FormatInfo& DLTFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".dlt");
    info.setId("DLT_VRN");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "DLT Logging Format"}, {"en", "DLT Logging Format"}});
    info.setSupportedChannels({CH_SERIAL, CH_ETHERNET});
    return info;
  }();
  return description;
}

DLTFile::DLTFile(const LogInstance* parent) : LogInstance(parent) {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_SERIAL, MSGID_ETHERNET_RX, MSGID_ETHERNET_TX, MSGID_MARKER};
}

void DLTFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  reported_ = nullptr;
  switch (message.getMessageId()) {
    case MSGID_SERIAL: {
      const auto* serial = messageAs<SerialDataTraceMessage>(message);
      if (serial != nullptr && serial->getProtocol() == SERIAL_PROTO_DLT)
        addSerialRecord(*serial);
      else
        notifyInvalidMessage(message);
      break;
    }
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* ethernet = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(message);
      if (ethernet != nullptr && ethernet->getProtocol() == ETHPROTO_DLT)
        addEthernetRecord(*ethernet);
      else
        notifyInvalidMessage(message);
      break;
    }
    default:  // a marker: told whether or not the file has started; nothing is written
      if (const auto* marker = messageAs<MarkerMessage>(message)) notifyMarker(marker->getMarkerNumber());
      break;
  }
  reported_ = nullptr;
  flushCompleteMessages();
}

void DLTFile::reportOnce(const MessageBase& record) {
  if (reported_ == &record) return;
  reported_ = &record;
  notifyInvalidMessage(record);
}

uint16_t DLTFile::getDLTMessageLengthFromDLTPayload(std::string_view bytes) const {
  if (bytes.size() > 3) return dltfile::lengthField(bytes);
  logError("DLTFile::getDLTMessageLengthFromDLTPayload", "failed");
  return 0;
}

bool DLTFile::endsWithPartialSerialHeader(std::string_view bytes, std::string* match) {
  for (const std::string_view start : {"D", "DL", "DLS"}) {
    if (bytes.size() >= start.size() && bytes.substr(bytes.size() - start.size()) == start) {
      if (match != nullptr) *match = std::string(start);
      return true;
    }
  }
  return false;
}

bool DLTFile::isFramedMessage(std::string_view data) {
  if (data.size() < dltfile::kStandardHeaderSize) return false;
  const size_t length = dltfile::lengthField(data);
  return length == data.size() && length >= dltfile::announcedHeaderSize(static_cast<uint8_t>(data[0]));
}

void DLTFile::addSerialRecord(const SerialDataTraceMessage& record) {
  using dltfile::kSerialHeaderSize;
  const ChannelKey key = static_cast<ChannelKey>(dltfile::kSerialBus * 256 + record.getChannel());
  // The channel's entry stays from record to record (empty when nothing is held), so that
  // its buffer is reused.
  DLTMessage& pending = pendingFor(key);
  const bool held = !pending.data.empty();
  // The record's bytes are cut in place unless bytes of earlier records come first.
  std::string_view rest = record.getData();
  const uint64_t heldTime = pending.timeStamp;
  const std::string heldEcuId = held ? pending.ecuId : std::string();
  if (held) {
    joined_.assign(pending.data);
    joined_ += record.getData();
    pending.data.clear();
    rest = joined_;
  }
  for (bool firstPass = true;; firstPass = false) {
    // A message begun in an earlier record keeps that record's time and ECU id.
    const bool fromHeld = firstPass && held;
    const uint64_t timeStamp = fromHeld ? heldTime : record.getTimeStamp();
    const std::string& ecuId = fromHeld ? heldEcuId : record.getEcuId();
    const auto keep = [&](std::string_view bytes) {
      pending.timeStamp = timeStamp;
      pending.ecuId = ecuId;
      pending.data.assign(bytes.data(), bytes.size());
      pending.expectedLength = 0;
      pending.complete = false;
    };
    if (rest.size() < kSerialHeaderSize) {
      keep(endsWithPartialSerialHeader(rest) ? rest : std::string_view());
      return;
    }
    const size_t header = rest.find(dltfile::kSerialHeaderText);
    if (header == std::string_view::npos) {
      std::string partial;
      endsWithPartialSerialHeader(rest, &partial);
      keep(rest.substr(rest.size() - partial.size()));
      reportOnce(record);
      return;
    }
    rest.remove_prefix(header);
    if (rest.size() < kSerialHeaderSize + dltfile::kStandardHeaderSize) {
      keep(rest);
      return;
    }
    const size_t length = getDLTMessageLengthFromDLTPayload(rest.substr(kSerialHeaderSize));
    const size_t framed = kSerialHeaderSize + length;
    if (rest.size() < framed) {
      keep(rest);
      return;
    }
    // A header inside the announced length: the message was cut short; go on at the header.
    const size_t next = rest.substr(0, framed + kSerialHeaderSize - 1).find(dltfile::kSerialHeaderText, 1);
    if (next != std::string_view::npos && next < framed) {
      rest.remove_prefix(next);
      continue;
    }
    // The message's last bytes may begin the next header: wait for the next record.
    std::string partial;
    if (rest.size() <= framed + kSerialHeaderSize && endsWithPartialSerialHeader(rest, &partial) &&
        rest.size() - partial.size() < framed) {
      keep(rest);
      return;
    }
    completeMessage(timeStamp, ecuId, rest.substr(kSerialHeaderSize, length), record);
    rest.remove_prefix(framed);
  }
}

void DLTFile::addEthernetRecord(const EthernetTraceMessage& record) {
  using dltfile::kStandardHeaderSize;
  const ChannelKey key = static_cast<ChannelKey>(dltfile::kEthernetBus * 256 + record.getChannel());
  std::string_view rest(reinterpret_cast<const char*>(record.data()), record.size());

  // The rest of a message that a close gave up on belongs to no message of this file.
  if (const auto over = bytesToPassOver_.find(key); over != bytesToPassOver_.end()) {
    const size_t skipped = std::min<size_t>(over->second, rest.size());
    rest.remove_prefix(skipped);
    over->second -= static_cast<uint32_t>(skipped);
    if (over->second == 0) bytesToPassOver_.erase(over);
  }

  // The channel's entry stays from record to record (empty when nothing is held).
  DLTMessage& pending = pendingFor(key);
  if (!pending.data.empty()) {
    if (pending.data.size() < kStandardHeaderSize) {
      const size_t take = std::min(kStandardHeaderSize - pending.data.size(), rest.size());
      pending.data.append(rest.data(), take);
      rest.remove_prefix(take);
      if (pending.data.size() < kStandardHeaderSize) return;
      pending.expectedLength = std::max<uint16_t>(getDLTMessageLengthFromDLTPayload(pending.data),
                                                  static_cast<uint16_t>(kStandardHeaderSize));
    }
    const size_t take = std::min(static_cast<size_t>(pending.expectedLength) - pending.data.size(), rest.size());
    pending.data.append(rest.data(), take);
    rest.remove_prefix(take);
    if (!pending.isComplete()) return;
    // Out of the entry before it goes on: an entry with bytes holds the queue back.
    completed_.swap(pending.data);
    pending.data.clear();
    completeMessage(pending.timeStamp, pending.ecuId, completed_, record);
  }

  // The messages cut from the record's own bytes share its time and ECU id and meet the same
  // queue: nothing they do changes whether the queue lets the next one out at once.
  const uint64_t timeStamp = record.getTimeStamp();
  const std::string& ecuId = record.getEcuId();
  const bool timeFits = dltfile::timeFitsStorageHeader(timeStamp);
  const bool through = queueHead_ == queue_.size() && oldestPendingTime() >= timeStamp;
  bool written = false;
  while (rest.size() >= kStandardHeaderSize) {
    // A length below the standard header still moves on by the header.
    const size_t length = std::max<size_t>(dltfile::lengthField(rest), kStandardHeaderSize);
    if (rest.size() < length) break;
    const std::string_view message = rest.substr(0, length);
    const size_t readable = rest.size();
    rest.remove_prefix(length);
    // What a reader could not frame would cost it every later entry; a time past the storage
    // header's seconds field would come out as another time.
    if (!timeFits || !isFramedMessage(message)) {
      reportOnce(record);
    } else if (through) {
      writeEntry(timeStamp, ecuId, message, readable);
      written = true;
    } else {
      queueEntry(timeStamp, ecuId, message, readable);
    }
  }
  if (written) noteWritten(timeStamp);
  if (!rest.empty()) {
    pending.timeStamp = timeStamp;
    pending.ecuId = ecuId;
    pending.data.assign(rest.data(), rest.size());
    pending.expectedLength = static_cast<uint16_t>(
        rest.size() < kStandardHeaderSize ? 0 : std::max<size_t>(dltfile::lengthField(rest), kStandardHeaderSize));
    pending.complete = false;
    pending.recordId = record.getMessageId();
  }
}

void DLTFile::completeMessage(uint64_t timeStamp, const std::string& ecuId, std::string_view data,
                              const MessageBase& record) {
  // What a reader could not frame would cost it every later entry; a time past the storage
  // header's seconds field would come out as another time.
  if (!isFramedMessage(data) || !dltfile::timeFitsStorageHeader(timeStamp)) {
    reportOnce(record);
    return;
  }
  // Nothing queued and nothing older incomplete: the queue would let it out at once. (The
  // record's own channel holds no bytes while its record is cut.)
  if (queueHead_ == queue_.size() && oldestPendingTime() >= timeStamp) {
    writeEntry(timeStamp, ecuId, data);
    noteWritten(timeStamp);
    return;
  }
  queueEntry(timeStamp, ecuId, data);
}

void DLTFile::queueEntry(uint64_t timeStamp, const std::string& ecuId, std::string_view data, size_t readable) {
  // It waits where it lies: behind the entries written or waiting before it.
  writeEntry(timeStamp, ecuId, data, readable);
  if (queueHead_ < queue_.size() && queue_.back().timeStamp == timeStamp) {
    ++queue_.back().count;
    queue_.back().bytes += data.size();
  } else {
    queue_.push_back(QueuedMessages{timeStamp, 1, data.size()});
  }
  // Framed: its LEN, 16 bits, is its size.
  queuedSizes_.push_back(static_cast<uint16_t>(data.size()));
  queuedBytes_ += data.size();
  // Until the output fails, every byte of an entry is in it; after, its size counts nothing.
  heldBytes_ += dltfile::kStorageHeaderSize + data.size();
}

DLTFile::DLTMessage& DLTFile::pendingFor(ChannelKey key) {
  auto at = std::lower_bound(pendingMessages_.begin(), pendingMessages_.end(), key,
                             [](const auto& entry, ChannelKey k) { return entry.first < k; });
  if (at == pendingMessages_.end() || at->first != key) at = pendingMessages_.emplace(at, key, DLTMessage{});
  return at->second;
}

uint64_t DLTFile::oldestPendingTime() const {
  uint64_t oldest = std::numeric_limits<uint64_t>::max();
  for (const auto& [key, pending] : pendingMessages_)
    if (!pending.data.empty()) oldest = std::min(oldest, pending.timeStamp);
  return oldest;
}

void DLTFile::flushCompleteMessages() {
  if (queueHead_ == queue_.size()) return;
  // Letting messages out changes no pending message.
  const uint64_t oldestPending = oldestPendingTime();
  while (queueHead_ < queue_.size()) {
    QueuedMessages& first = queue_[queueHead_];
    if (oldestPending >= first.timeStamp) {
      noteWritten(first.timeStamp);
      queuedBytes_ -= first.bytes;
      heldBytes_ -= first.bytes + first.count * dltfile::kStorageHeaderSize;
      queuedSizesHead_ += first.count;
      ++queueHead_;
      continue;
    }
    // An older message of some channel is still incomplete: wait for it, within bounds. Beyond
    // them the messages go out one by one until what waits is within them again.
    while (first.count > 0 && queuedBytes_ > kQueueLimitBytes) {
      const size_t size = queuedSizes_[queuedSizesHead_++];
      noteWritten(first.timeStamp);
      queuedBytes_ -= size;
      heldBytes_ -= size + dltfile::kStorageHeaderSize;
      first.bytes -= size;
      --first.count;
    }
    if (first.count > 0) break;
    ++queueHead_;
  }
  if (queueHead_ == queue_.size()) {
    queue_.clear();
    queueHead_ = 0;
    queuedSizes_.clear();
    queuedSizesHead_ = 0;
    return;
  }
  // Most of the queue has gone out: move what waits to the front (amortised over the messages
  // let out since).
  if (queueHead_ >= 1024 && queueHead_ * 2 >= queue_.size()) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(queueHead_));
    queueHead_ = 0;
  }
  if (queuedSizesHead_ >= 1024 && queuedSizesHead_ * 2 >= queuedSizes_.size()) {
    queuedSizes_.erase(queuedSizes_.begin(), queuedSizes_.begin() + static_cast<std::ptrdiff_t>(queuedSizesHead_));
    queuedSizesHead_ = 0;
  }
}

uint64_t DLTFile::getFileSize() const {
  const uint64_t size = TraceFileBase::getFileSize();
  return size > heldBytes_ ? size - heldBytes_ : 0;
}

void DLTFile::noteWritten(uint64_t timeStamp) {
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp;
    hasWrittenData_ = true;
  }
  lastTimeStamp_ = timeStamp;
}

bool DLTFile::writeToOutfile(const DLTMessage& message) {
  if (!dltfile::timeFitsStorageHeader(message.timeStamp)) {
    logError("DLTFile::writeToOutfile",
             "Time stamp " + std::to_string(message.timeStamp) + " does not fit the storage header; not written.");
    return false;
  }
  writeEntry(message.timeStamp, message.ecuId, message.data);
  return true;
}

void DLTFile::writeEntry(uint64_t timeStamp, const std::string& ecuId, std::string_view data, size_t readable) {
  const size_t size = dltfile::kStorageHeaderSize + data.size();
  // Most messages are short and of lengths that vary from one to the next: where the bytes
  // behind them can be read too, a copy of fixed length, of which only the message counts,
  // costs less than the length dispatch of memcpy.
  constexpr size_t kFixedCopy = 256;
  if (data.size() <= kFixedCopy && readable >= kFixedCopy) {
    if (uint8_t* const out = room(dltfile::kStorageHeaderSize + kFixedCopy)) {
      putStorageHeader(reinterpret_cast<char*>(out), timeStamp, ecuId);
      if (data.size() <= kFixedCopy / 2)
        std::memcpy(out + dltfile::kStorageHeaderSize, data.data(), kFixedCopy / 2);
      else
        std::memcpy(out + dltfile::kStorageHeaderSize, data.data(), kFixedCopy);
      commitRoom(size);
      return;
    }
  }
  // Header and message assembled in place where the output buffer has room for both.
  if (uint8_t* const out = room(size)) {
    putStorageHeader(reinterpret_cast<char*>(out), timeStamp, ecuId);
    std::memcpy(out + dltfile::kStorageHeaderSize, data.data(), data.size());
    commitRoom(size);
    return;
  }
  char header[dltfile::kStorageHeaderSize];
  putStorageHeader(header, timeStamp, ecuId);
  writeBytes(reinterpret_cast<const uint8_t*>(header), sizeof header);
  writeBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void DLTFile::putStorageHeader(char* header, uint64_t timeStamp, const std::string& ecuId) {
  const bool noTime = timeStamp == MAX_TIME;
  const uint32_t seconds = noTime ? 0 : static_cast<uint32_t>(timeStamp / 1000000U);
  const uint32_t micros = noTime ? 0 : static_cast<uint32_t>(timeStamp % 1000000U);
  if constexpr (std::endian::native == std::endian::little) {
    // Whole words: stores of single bytes that wider loads read back stall.
    const uint64_t first = uint64_t{0x01544C44} | static_cast<uint64_t>(seconds) << 32;  // "DLT" 0x01
    std::memcpy(header, &first, sizeof first);
    std::memcpy(header + 8, &micros, sizeof micros);
  } else {
    std::copy(std::begin(dltfile::kStorageHeader), std::end(dltfile::kStorageHeader), header);
    dltfile::putLittleEndian32(header + 4, seconds);
    dltfile::putLittleEndian32(header + 8, micros);
  }
  if (ecuId.size() == dltfile::kEcuIdSize)
    std::memcpy(header + 12, ecuId.data(), dltfile::kEcuIdSize);
  else
    putUnknownEcuId(header + 12, ecuId);
}

void DLTFile::putUnknownEcuId(char* field, const std::string& ecuId) {
  logError("DLTFile::writeToOutfile",
           "Invalid ecuId for DLT: " + std::to_string(ecuId.size()) + "; Will change to UNKN.");
  std::copy_n("UNKN", dltfile::kEcuIdSize, field);
}

void DLTFile::resolvePending(ChannelKey key, DLTMessage& pending) {
  const uint8_t channel = static_cast<uint8_t>(key & 0xFF);
  if (key >> 8 == dltfile::kSerialBus) {
    // No further bytes will come into this file: a message held only because its last bytes
    // might begin a header is complete.
    std::string_view rest = pending.data;
    const size_t header = rest.find(dltfile::kSerialHeaderText);
    if (header == std::string_view::npos) return;  // at most the start of a header
    rest.remove_prefix(header);
    const size_t framed =
        rest.size() >= dltfile::kSerialHeaderSize + dltfile::kStandardHeaderSize
            ? dltfile::kSerialHeaderSize + dltfile::lengthField(rest.substr(dltfile::kSerialHeaderSize))
            : std::string_view::npos;
    const SerialDataTraceMessage record(pending.timeStamp, channel, SERIAL_PROTO_DLT, 0, pending.ecuId,
                                        reinterpret_cast<const uint8_t*>(rest.data()),
                                        reinterpret_cast<const uint8_t*>(rest.data() + rest.size()));
    reported_ = nullptr;
    if (framed != std::string_view::npos && rest.size() >= framed) {
      completeMessage(pending.timeStamp, pending.ecuId,
                      rest.substr(dltfile::kSerialHeaderSize, framed - dltfile::kSerialHeaderSize), record);
      rest.remove_prefix(framed);
      if (rest.find(dltfile::kSerialHeaderText) == std::string_view::npos) return;
    }
    // A begun message that the file ends before.
    reportOnce(record);
    return;
  }
  // Ethernet: a message whose rest has not come. Written as it is, it would make a reader
  // take the next entries for its missing bytes; its rest is passed over when it comes.
  const uint8_t* first = reinterpret_cast<const uint8_t*>(pending.data.data());
  const uint8_t* last = first + pending.data.size();
  const char* ecuId = pending.ecuId.c_str();
  if (pending.recordId == MSGID_ETHERNET_TX)
    notifyInvalidMessage(EthernetTraceMessage_TX(pending.timeStamp, channel, ETHPROTO_DLT, ecuId, first, last));
  else
    notifyInvalidMessage(EthernetTraceMessage_RX(pending.timeStamp, channel, ETHPROTO_DLT, ecuId, first, last));
  if (pending.expectedLength > pending.data.size())
    bytesToPassOver_[key] = static_cast<uint32_t>(pending.expectedLength - pending.data.size());
  logError("DLTFile::close", "DLT message of " + std::to_string(pending.data.size()) + " bytes of " +
                                 std::to_string(pending.expectedLength) + " on Ethernet channel " +
                                 std::to_string(channel + 1) + " not complete; not written.");
}

bool DLTFile::close() {
  for (;;) {
    // The oldest entry holding bytes first; of equal times the greater key.
    auto oldest = pendingMessages_.end();
    for (auto it = pendingMessages_.begin(); it != pendingMessages_.end(); ++it)
      if (!it->second.data.empty() &&
          (oldest == pendingMessages_.end() || it->second.timeStamp <= oldest->second.timeStamp))
        oldest = it;
    if (oldest == pendingMessages_.end()) break;
    DLTMessage pending = std::move(oldest->second);
    oldest->second.data.clear();
    resolvePending(oldest->first, pending);
    flushCompleteMessages();
  }
  pendingMessages_.clear();
  flushCompleteMessages();
  heldBytes_ = 0;
  reported_ = nullptr;
  return TraceFileBase::close();
}
