#include "formats/text/ImgFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "common/TimeStampTexts.h"
#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/text/ImgRecords.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace imgfile {

constexpr uint32_t kBlockTag = 0x00020000;
constexpr uint32_t kSeparator = 0x0B0B0B0B;
constexpr size_t kIndexEntryBytes = 12;
// About a second of traffic.
constexpr size_t kDataReserve = 1200000;
// The records of a block start behind room for the block's head, the largest index and the
// separator with the record area's length, which go there when the block is written: the block
// then reaches the file in one piece.
constexpr size_t kRecordsStart = 8 + ImgFile::kMaxBlockRecords * kIndexEntryBytes + 8;
constexpr uint64_t kMicros = 1000000;

void littleBytes(uint8_t* out, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, sizeof value);
  } else {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The time stamp of the stretch of stream bytes that holds the offset; fallback when the index
// has none at or before it.
uint64_t stretchTime(const std::map<uint64_t, uint64_t>& timeIndex, uint64_t offset, uint64_t fallback) {
  auto it = timeIndex.upper_bound(offset);
  if (it == timeIndex.begin()) return fallback;
  return std::prev(it)->second;
}

// The control data of a marker's pseudo message: function block, 0, the function shifted into
// the upper 12 bits of a big-endian word, the operation type 2 and the marker number, low byte
// first.
std::vector<uint8_t> markerControlData(const MOSTPseudoMsgSettings& settings, uint16_t number) {
  const uint16_t function = static_cast<uint16_t>(static_cast<uint32_t>(settings.fktId) << 4);
  return {static_cast<uint8_t>(settings.fktBlockId),
          0,
          static_cast<uint8_t>(function >> 8),
          static_cast<uint8_t>(function),
          2,
          static_cast<uint8_t>(number),
          static_cast<uint8_t>(number >> 8)};
}

// The MOST bases of the classes the message factory makes, found without a class-tree search.
const MOST25TraceMessageBase* asMost25(const MessageBase& message) {
  return messageAs<MOST25TraceMessageBase, MOST25TraceControlMessage, MOST25TraceDataMessage, MOST25TraceCutDataMessage,
                   MOST25TraceStatusMessage>(message);
}

const MOST150TraceMessageBase* asMost150(const MessageBase& message) {
  return messageAs<MOST150TraceMessageBase, MOST150TraceControlMessage, MOST150TraceDataMessage,
                   MOST150TraceCutDataMessage, MOST150TraceEthernetMessage, MOST150TraceCutEthernetMessage,
                   MOST150TraceSyncAllocMessage, MOST150TraceSyncMessage, MOST150TraceStatusMessage>(message);
}

}  // namespace imgfile

const FormatInfo& ImgFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".img");
    info.setId("IMG");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "MOST Data Analyser Format"}, {"en", "MOST Data Analyser Format"}});
    info.setSupportedChannels({CH_MOST25_CTRL, CH_MOST25_MDP, CH_MOST150_CTRL, CH_MOST150_MDP, CH_MOST150_MEP,
                               CH_MOST150_STREAM, CH_ECL});
    return info;
  }();
  return description;
}

ImgFile::ImgFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_MOST25, MSGID_MOST50, MSGID_MOST150, MSGID_MARKER, MSGID_ECL};
  // Room made once: an entry is written in place, and the record area grows only past a
  // second of busy traffic.
  index_.assign(static_cast<size_t>(kMaxBlockRecords) * imgfile::kIndexEntryBytes, 0);
  data_.reserve(imgfile::kRecordsStart + imgfile::kDataReserve);
  data_.resize(imgfile::kRecordsStart);
}

bool ImgFile::close() {
  if (hasWrittenData_ && blockRecordCount_ != 0) writeBlock();
  resetBlock();
  return TraceFileBase::close();
}

uint64_t ImgFile::getFileSize() const {
  const uint64_t pending =
      blockRecordCount_ == 0 ? 0
                             : uint64_t{blockRecordCount_} * imgfile::kIndexEntryBytes + 16 +
                                   (data_.size() - imgfile::kRecordsStart);
  return TraceFileBase::getFileSize() + pending;
}

void ImgFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  cachedTimeValid_ = false;
}

uint64_t ImgFile::imgTimeOf(uint64_t timeStamp) {
  const uint64_t second = timeStamp / imgfile::kMicros;
  if (!cachedTimeValid_ || second != cachedSecond_) {
    // The wall-clock second of the zone read back as if it were UTC: 0 when it cannot be.
    cachedLocalMicros_ =
        isoStringToTimestamp(timestampToFileNameString(second * imgfile::kMicros, false, getTimeZone()));
    cachedSecond_ = second;
    cachedTimeValid_ = true;
  }
  return (cachedLocalMicros_ + timeStamp % imgfile::kMicros) * 10 + kEpochOffset;
}

uint64_t ImgFile::beginRecord(uint64_t timeStamp) {
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp;
    hasWrittenData_ = true;
    blockStartTime_ = timeStamp;
  }
  // Unsigned: a record earlier than the block's first one also closes the block.
  // The count, not the record bytes, bounds the entries written into the index's room.
  if (blockRecordCount_ != 0 && (blockRecordCount_ >= kMaxBlockRecords || timeStamp - blockStartTime_ > kMaxBlockSpan)) {
    blockStartTime_ = timeStamp;
    writeBlock();
    resetBlock();
  }
  const uint64_t imgTime = imgTimeOf(timeStamp);
  uint8_t* const entry = index_.data() + size_t{blockRecordCount_} * imgfile::kIndexEntryBytes;
  imgfile::littleBytes(entry, static_cast<uint32_t>(data_.size() - imgfile::kRecordsStart));
  imgfile::littleBytes(entry + 4, static_cast<uint32_t>(imgTime));
  imgfile::littleBytes(entry + 8, static_cast<uint32_t>(imgTime >> 32));
  ++blockRecordCount_;
  return imgTime;
}

void ImgFile::writeBlock() {
  const size_t indexBytes = size_t{blockRecordCount_} * imgfile::kIndexEntryBytes;
  uint8_t* const head = data_.data() + imgfile::kRecordsStart - 16 - indexBytes;
  imgfile::littleBytes(head, imgfile::kBlockTag);
  imgfile::littleBytes(head + 4, blockRecordCount_);
  std::memcpy(head + 8, index_.data(), indexBytes);
  uint8_t* const middle = head + 8 + indexBytes;
  imgfile::littleBytes(middle, imgfile::kSeparator);
  imgfile::littleBytes(middle + 4, static_cast<uint32_t>(data_.size() - imgfile::kRecordsStart));
  writeBytes(head, static_cast<size_t>(data_.data() + data_.size() - head));
}

void ImgFile::resetBlock() {
  data_.resize(imgfile::kRecordsStart);
  blockRecordCount_ = 0;
}

void ImgFile::write(const MessageBase& message) {
  // The IDs of the switch are the accepted set; every other ID is dropped without notice.
  currentTimeStamp_ = message.getTimeStamp();
  switch (message.getMessageId()) {
    case MSGID_MOST25:
      mostSpeed_ = 25;
      if (const auto* most25 = imgfile::asMost25(message)) {
        if (writeMost25Message(*most25)) lastTimeStamp_ = message.getTimeStamp();
      }
      break;
    case MSGID_MOST50:
      // No MOST50 record reaches a writer decoded: nothing to take its fields from.
      notifyInvalidMessage(message);
      break;
    case MSGID_MOST150:
      mostSpeed_ = 150;
      if (const auto* most150 = imgfile::asMost150(message)) writeMost150Message(*most150);
      break;
    case MSGID_MARKER:
      if (const auto* marker = messageAs<MarkerMessage>(message)) writeMarker(*marker);
      break;
    case MSGID_ECL:
      if (const auto* ecl = messageAs<ECLMessage>(message)) {
        if (writeEclMessage(*ecl)) lastTimeStamp_ = message.getTimeStamp();
      }
      break;
    default:
      break;
  }
}

bool ImgFile::writeMost25Message(const MOST25TraceMessageBase& message) {
  const uint64_t t = message.getTimeStamp();
  switch (message.getMostMessageType()) {
    case MOSTMSG_CTRL: {
      const auto* control = messageAs<MOST25TraceControlMessage>(message);
      if (control == nullptr) return false;
      // The record has 17 bytes of control data: more is refused, not cut.
      if (!ImgRecords::fitsMost25Control(control->getDataLength())) {
        notifyInvalidMessage(message);
        return false;
      }
      const uint64_t imgTime = beginRecord(t);
      ImgRecords::appendMost25Control(data_, imgTime, *control);
      break;
    }
    case MOSTMSG_DATA:
    case MOSTMSG_CUT_DATA: {
      uint16_t target = 0;
      uint16_t source = 0;
      const std::vector<uint8_t>* bytes = nullptr;
      if (const auto* data = messageAs<MOST25TraceDataMessage>(message)) {
        target = data->getTargetAddress();
        source = data->getSourceAddress();
        bytes = &data->getDataBytes();
      } else if (const auto* cut = messageAs<MOST25TraceCutDataMessage>(message)) {
        target = cut->getTargetAddress();
        source = cut->getSourceAddress();
        bytes = &cut->getDataBytes();
      } else {
        return false;
      }
      // The record counts the data in quadlets in one byte: a longer frame is refused.
      if (!ImgRecords::fitsMost25Data(bytes->size())) {
        notifyInvalidMessage(message);
        return false;
      }
      const uint64_t imgTime = beginRecord(t);
      ImgRecords::appendMost25Data(data_, imgTime, target, source, bytes->data(), bytes->size());
      break;
    }
    case MOSTMSG_STATUS:
      return writeMost25Status(message);
    default:
      return false;
  }
  most25_.light = 1;
  most25_.lock = 1;
  return true;
}

bool ImgFile::writeMost25Status(const MessageBase& message) {
  const auto* status = messageAs<MOST25TraceStatusMessage>(message);
  if (status == nullptr) return false;
  const uint64_t t = message.getTimeStamp();
  constexpr uint8_t bus = ImgRecords::kBusMost25;
  bool wrote = false;
  const uint8_t light = status->isLightOn() ? 1 : 0;
  if (light != most25_.light) {
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendLightChange(data_, imgTime, bus, light != 0);
    most25_.light = light;
    wrote = true;
  }
  const uint8_t lock = status->isLocked() ? 1 : 0;
  if (lock != most25_.lock) {
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendLockChange(data_, imgTime, bus, ImgRecords::LockKind::Lock, lock != 0);
    most25_.lock = lock;
    wrote = true;
  }
  if (status->getSbc() != most25_.sbc) {
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendValueChange(data_, imgTime, bus, ImgRecords::ValueKind::Sbc, most25_.sbc, status->getSbc());
    most25_.sbc = status->getSbc();
    wrote = true;
  }
  if (status->getMpr() != most25_.mpr) {
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendValueChange(data_, imgTime, bus, ImgRecords::ValueKind::Mpr, most25_.mpr, status->getMpr());
    most25_.mpr = status->getMpr();
    wrote = true;
  }
  return wrote;
}

bool ImgFile::writeMost150Status(const MessageBase& message) {
  const auto* status = messageAs<MOST150TraceStatusMessage>(message);
  if (status == nullptr) return false;
  const uint64_t t = message.getTimeStamp();
  constexpr uint8_t bus = ImgRecords::kBusMost150;
  bool wrote = false;
  auto flag = [&](uint8_t current, uint8_t& stored, auto append) {
    if (current == stored) return;
    const uint64_t imgTime = beginRecord(t);
    append(imgTime, current != 0);
    stored = current;
    wrote = true;
  };
  flag(status->isLightOn() ? 1 : 0, most150_.light,
       [&](uint64_t imgTime, bool on) { ImgRecords::appendLightChange(data_, imgTime, bus, on); });
  flag(status->isLocked() ? 1 : 0, most150_.lock, [&](uint64_t imgTime, bool on) {
    ImgRecords::appendLockChange(data_, imgTime, bus, ImgRecords::LockKind::Lock, on);
  });
  flag(status->getStatus1() & 0x01, most150_.status1Bit0, [&](uint64_t imgTime, bool on) {
    ImgRecords::appendLockChange(data_, imgTime, bus, ImgRecords::LockKind::Status1Bit0, on);
  });
  flag((status->getStatus1() >> 1) & 0x01, most150_.status1Bit1, [&](uint64_t imgTime, bool on) {
    ImgRecords::appendLockChange(data_, imgTime, bus, ImgRecords::LockKind::Status1Bit1, on);
  });
  // The stored values are bytes; the bus reports 16 bits, compared whole and recorded by their
  // low byte.
  auto value = [&](uint16_t current, uint8_t& stored, ImgRecords::ValueKind kind) {
    if (current == stored) return;
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendValueChange(data_, imgTime, bus, kind, stored, static_cast<uint8_t>(current));
    stored = static_cast<uint8_t>(current);
    wrote = true;
  };
  value(static_cast<uint8_t>(status->getMdc()), most150_.mdc, ImgRecords::ValueKind::Sbc);
  value(status->getMpr(), most150_.mpr, ImgRecords::ValueKind::Mpr);
  value(status->getNodePos(), most150_.nodePosition, ImgRecords::ValueKind::NodePosition);
  return wrote;
}

void ImgFile::writeMost150Message(const MOST150TraceMessageBase& message) {
  const uint64_t t = message.getTimeStamp();
  const uint8_t kind = message.getMostMessageType();
  if (kind == MOSTMSG_STATUS) {
    if (writeMost150Status(message)) lastTimeStamp_ = t;
    return;
  }
  // Opens a record only for a frame that makes one, so that every index entry has its record.
  auto frame = [&](const auto* record, auto fits, auto append) {
    if (record == nullptr) return;
    if (!fits(*record)) {
      notifyInvalidMessage(message);
      return;
    }
    const uint64_t imgTime = beginRecord(t);
    append(imgTime, *record);
  };
  switch (kind) {
    case MOSTMSG_CTRL:
      frame(
          messageAs<MOST150TraceControlMessage>(message),
          [](const MOST150TraceControlMessage& m) { return ImgRecords::fitsMost150Control(m.getDataLength()); },
          [&](uint64_t imgTime, const MOST150TraceControlMessage& m) {
            ImgRecords::appendMost150Control(data_, imgTime, m);
          });
      break;
    case MOSTMSG_DATA:
      frame(
          messageAs<MOST150TraceDataMessage>(message),
          [](const MOST150TraceDataMessage& m) { return ImgRecords::fitsThirdCode(m.getDataLength()); },
          [&](uint64_t imgTime, const MOST150TraceDataMessage& m) { ImgRecords::appendMost150Data(data_, imgTime, m); });
      break;
    case MOSTMSG_CUT_DATA:
      frame(
          messageAs<MOST150TraceCutDataMessage>(message),
          [](const MOST150TraceCutDataMessage& m) { return ImgRecords::fitsThirdCode(m.getDataLength()); },
          [&](uint64_t imgTime, const MOST150TraceCutDataMessage& m) {
            ImgRecords::appendMost150CutData(data_, imgTime, m);
          });
      break;
    case MOSTMSG_ETHERNET:
      frame(
          messageAs<MOST150TraceEthernetMessage>(message),
          [](const MOST150TraceEthernetMessage& m) { return ImgRecords::fitsThirdCode(m.getDataLength()); },
          [&](uint64_t imgTime, const MOST150TraceEthernetMessage& m) {
            ImgRecords::appendMost150Ethernet(data_, imgTime, m);
          });
      break;
    case MOSTMSG_CUT_ETHERNET:
      frame(
          messageAs<MOST150TraceCutEthernetMessage>(message),
          [](const MOST150TraceCutEthernetMessage& m) { return ImgRecords::fitsThirdCode(m.getDataLength()); },
          [&](uint64_t imgTime, const MOST150TraceCutEthernetMessage& m) {
            ImgRecords::appendMost150CutEthernet(data_, imgTime, m);
          });
      break;
    case MOSTMSG_SYNC_ALLOC:
      if (const auto* alloc = messageAs<MOST150TraceSyncAllocMessage>(message)) {
        const uint64_t imgTime = beginRecord(t);
        ImgRecords::appendStreamAlloc(data_, imgTime, *alloc);
        analyser_.onSyncAlloc(*alloc);
      }
      break;
    case MOSTMSG_SYNC:
      if (const auto* sync = messageAs<MOST150TraceSyncMessage>(message)) writeStream(*sync);
      break;
    default:
      break;
  }
  most150_.light = 1;
  most150_.lock = 1;
  most150_.status1Bit0 = 1;
  lastTimeStamp_ = t;
}

void ImgFile::writeStream(const MOST150TraceSyncMessage& message) {
  analyser_.addMessage(message);
  while (StreamingChannel* channel = analyser_.getNextReadyChannel()) {
    if (channel->state == StreamingDataAnalyser::kStateNoPackets) {
      cutChunks(*channel);
    } else if (channel->state == StreamingDataAnalyser::kStatePackets) {
      cutPackets(*channel);
    }
    // Every cutting leaves its channel not ready; one that still is would be cut forever.
    if (channel->isReady()) break;
  }
  currentTimeStamp_ = message.getTimeStamp();
}

void ImgFile::cutChunks(StreamingChannel& channel) {
  const std::vector<uint8_t>& bytes = channel.data;
  const size_t size = bytes.size();
  const uint16_t width = channel.width;
  // The record counts a chunk's bytes in 16 bits: a longer stretch goes into several records,
  // each a whole number of frames.
  const size_t maxPiece = width == 0 ? ImgRecords::kMaxThirdCode : ImgRecords::kMaxThirdCode / width * width;
  auto writePieces = [&](size_t begin, size_t end, uint64_t timeStamp) {
    do {
      const size_t piece = std::min(end - begin, maxPiece);
      const uint64_t imgTime = beginRecord(timeStamp);
      currentTimeStamp_ = timeStamp;
      ImgRecords::appendStreamChunk(data_, imgTime, channel.label, width, bytes.data() + begin, piece);
      begin += piece;
    } while (begin < end);
  };
  if (channel.timeIndex.empty()) {
    writePieces(0, size, currentTimeStamp_);
  } else {
    for (auto it = channel.timeIndex.begin(); it != channel.timeIndex.end(); ++it) {
      const auto next = std::next(it);
      // Bytes before the first stretch belong to it.
      const size_t begin = it == channel.timeIndex.begin() ? 0 : std::min<uint64_t>(it->first, size);
      const size_t end = next == channel.timeIndex.end() ? size : std::min<uint64_t>(next->first, size);
      writePieces(begin, std::max(begin, end), it->second);
    }
  }
  channel.data.clear();
  analyser_.clearTimeIndex(channel);
}

void ImgFile::cutPackets(StreamingChannel& channel) {
  std::vector<uint8_t>& bytes = channel.data;
  const size_t packetSize = channel.packetSize;
  constexpr uint64_t none = StreamingDataAnalyser::kNoOffset;
  auto findMarker = [&bytes](uint64_t from) -> uint64_t {
    if (from >= bytes.size()) return none;
    const auto* found = static_cast<const uint8_t*>(
        std::memchr(bytes.data() + from, StreamingDataAnalyser::kMarker, bytes.size() - static_cast<size_t>(from)));
    return found == nullptr ? none : static_cast<uint64_t>(found - bytes.data());
  };
  const uint64_t messageTime = currentTimeStamp_;
  bool searched = false;
  bool wrote = false;
  uint64_t start = channel.syncOffset;
  if (start == none) {
    searched = true;
    start = findMarker(0);
  }
  while (start != none && bytes.size() >= start + packetSize + 1) {
    const uint64_t timeStamp = imgfile::stretchTime(channel.timeIndex, start + packetSize + 1, messageTime);
    currentTimeStamp_ = timeStamp;
    const uint64_t imgTime = beginRecord(timeStamp);
    ImgRecords::appendStreamPacket(data_, imgTime, channel.label, bytes.data() + start + 1, packetSize);
    wrote = true;
    start = findMarker(start + packetSize + 1);
  }
  if (!wrote && !searched) return;
  if (start == none) {
    channel.syncOffset = none;
    bytes.clear();
    analyser_.clearTimeIndex(channel);
  } else {
    const uint64_t timeStamp = imgfile::stretchTime(channel.timeIndex, start, messageTime);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    channel.syncOffset = 0;
    // One entry is left: the node of the first is reused rather than a new one allocated.
    if (channel.timeIndex.empty()) {
      channel.timeIndex[0] = timeStamp;
    } else {
      auto node = channel.timeIndex.extract(channel.timeIndex.begin());
      analyser_.clearTimeIndex(channel);
      node.key() = 0;
      node.mapped() = timeStamp;
      channel.timeIndex.insert(std::move(node));
    }
  }
}

bool ImgFile::writeEclMessage(const ECLMessage& message) {
  if (ImgRecords::eclRecordSize(message.getEclMsgType()) == 0) {
    notifyInvalidMessage(message);
    return false;
  }
  const uint64_t imgTime = beginRecord(message.getTimeStamp());
  ImgRecords::appendEcl(data_, imgTime, message);
  return true;
}

void ImgFile::writeMarker(const MarkerMessage& marker) {
  notifyMarker(marker.getMarkerNumber());
  // A marker alone does not start a file; and it needs a bus to become a frame of.
  if (!pseudoSettings_.active || !hasWrittenData_) return;
  const uint64_t t = marker.getTimeStamp();
  const std::vector<uint8_t> controlData = imgfile::markerControlData(pseudoSettings_, marker.getMarkerNumber());
  if (mostSpeed_ == 25) {
    MOST25TraceControlMessage frame;
    frame.setTimeStamp(t);
    frame.setStatus(3);
    frame.setTargetAddress(static_cast<uint16_t>(pseudoSettings_.targetAddr));
    frame.setSourceAddress(static_cast<uint16_t>(pseudoSettings_.sourceAddr));
    frame.setData(controlData.data(), controlData.size());
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendMost25Control(data_, imgTime, frame);
  } else if (mostSpeed_ == 150) {
    // Built from its frame bytes: frame length 0, priority 0, target (little-endian), PreAck
    // 0, length word, packet 0, source, the data, CRC 0, CACK 0.
    const uint16_t target = static_cast<uint16_t>(pseudoSettings_.targetAddr);
    const uint16_t source = static_cast<uint16_t>(pseudoSettings_.sourceAddr);
    std::vector<uint8_t> body = {0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 static_cast<uint8_t>(target),
                                 static_cast<uint8_t>(target >> 8),
                                 0,
                                 0,
                                 static_cast<uint8_t>(controlData.size() + 7),
                                 0,
                                 static_cast<uint8_t>(source >> 8),
                                 static_cast<uint8_t>(source)};
    body.insert(body.end(), controlData.begin(), controlData.end());
    body.insert(body.end(), {0, 0, 0});
    const MOST150TraceControlMessage frame(t, 0, body.data(), body.size());
    const uint64_t imgTime = beginRecord(t);
    ImgRecords::appendMost150Control(data_, imgTime, frame);
  } else {
    return;
  }
  lastTimeStamp_ = t;
}
