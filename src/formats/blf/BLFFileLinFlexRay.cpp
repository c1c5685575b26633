// The LIN and FlexRay objects of BLFFile: LIN frames, wake-ups and errors; FlexRay frames and
// symbols of the full FlexRay record, with the look-behind that tells a wake-up pattern from
// single CAS symbols; the FlexRay marker pseudo frame.

#include <algorithm>
#include <cstring>

#include "formats/blf/BLFFile.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/flexray/FlexRayFrame.h"
#include "messages/lin/LINTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace blffilelinflexray {

// LIN status bits of a record.
constexpr uint8_t kLinFramingError = 0x08;
constexpr uint8_t kLinSyncError1 = 0x10;
constexpr uint8_t kLinSyncError2 = 0x20;
constexpr uint8_t kLinIdTimeout = 0x40;
// Receive error state reasons.
constexpr uint8_t kReasonFraming = 32;
constexpr uint8_t kReasonSync1 = 1;
constexpr uint8_t kReasonSync2 = 2;
constexpr uint8_t kReasonIdTimeout = 3;
// Given for a record with no bytes at all, not even a checksum, when none of the status bits above
// is set.
constexpr uint8_t kReasonNoData = 68;
constexpr uint8_t kReasonParity = 19;
constexpr uint8_t kReasonOther = 0;
constexpr uint8_t kStateMachineIdle = 0xFF;
constexpr uint8_t kChecksumClassic = 0;
// Used for the frames of a channel that is not set to LIN 1.3.
constexpr uint8_t kChecksumEither = 1;
constexpr uint8_t kChecksumUnknown = 0xFF;

// FlexRay object values.
constexpr uint16_t kFlexRayVersion = 2;
constexpr uint32_t kFlexRayTagInvalid = 5;
// The two CRC bits are combined with OR, so a frame with both CRCs wrong carries 0x300.
constexpr uint32_t kHeaderCrcInvalid = 0x100;
constexpr uint32_t kFrameCrcInvalid = 0x200;
// Status kinds of a symbol's status object.
constexpr uint16_t kSymbolWus = 3;
constexpr uint16_t kSymbolCas = 1;
constexpr uint16_t kSymbolMts = 2;
// A CAS symbol 6 to 25 µs after another one ends a wake-up pattern.
constexpr uint32_t kPatternMinGap = 6;
// Both bounds are inclusive: gaps of 6 and of 25 count as part of a pattern.
constexpr uint32_t kPatternMaxGap = 25;
// Indicator bits of the marker pseudo frame: a frame that is not a null frame.
constexpr uint8_t kPseudoIndicators = 0x04;

// A bit count of a duration, rounded, as the one-byte field holds it.
uint8_t bitCount(uint16_t duration, uint16_t bitTime) {
  // A record without a bit time gives 0 instead of a division by zero.
  if (bitTime == 0) return 0;
  // Adding 0.5 before the truncating cast rounds to the nearest bit: 1000 / 52 is 19.23, plus 0.5
  // is 19.73, stored as 19.
  const double bits = static_cast<double>(duration) / bitTime + 0.5;
  // Limited before the cast, because a larger value does not fit the byte: 14000 / 52 is about 269
  // bits and is stored as 255.
  return static_cast<uint8_t>(std::min(bits, 255.0));
}

// BLF frame flags from the five header bits (startup, sync, null-frame indicator, payload
// preamble, reserved, from bit 0 up).
uint32_t frameFlags(uint8_t bits) {
  uint32_t flags = blf::kFlexRayValidData;
  // This indicator works the other way round from the rest: a clear bit marks a null frame. Bits
  // 0x07 give valid data, sync and startup; bits 0x03 add the null frame flag.
  if ((bits & 0x04) == 0) flags |= blf::kFlexRayNullFrame;
  if ((bits & 0x02) != 0) flags |= blf::kFlexRaySync;
  if ((bits & 0x01) != 0) flags |= blf::kFlexRayStartup;
  if ((bits & 0x08) != 0) flags |= blf::kFlexRayPayloadPreamble;
  if ((bits & 0x10) != 0) flags |= blf::kFlexRayReserved;
  return flags;
}

}  // namespace blffilelinflexray

// A channel beyond the configured list counts as not 1.3, and so does any other spelling of the
// version, since the text is compared exactly.
bool BLFFile::isLin13(uint8_t channel) const { return channel < linVersions_.size() && linVersions_[channel] == "1.3"; }

bool BLFFile::writeLin(const MessageBase& message) {
  namespace l = blffilelinflexray;
  const auto* lin = dynamic_cast<const LINTraceMessage*>(&message);
  // A LIN frame has at most 8 data bytes and its checksum.
  if (lin == nullptr || lin->getDataLength() > LINTraceMessage::kMaxFrameBytes) {
    notifyInvalidMessage(message);
    return false;
  }
  const uint64_t timeStamp = message.getTimeStamp();
  // The count includes the checksum, which is the last byte. With n = 9 the dlc is 8 and the
  // checksum is data[8]; with n = 1 the dlc is 0 and the only byte is the checksum.
  const size_t n = lin->getDataLength();
  const uint8_t* data = lin->data();
  const auto channel = static_cast<uint16_t>(lin->getChannel() + 1U);
  const uint8_t status = lin->getStatus();
  const auto dlc = static_cast<uint8_t>(n == 0 ? 0 : n - 1);
  const uint8_t crc = n == 0 ? 0 : data[n - 1];
  const uint8_t headerBits = l::bitCount(lin->getFullHeaderTime(), lin->getBitTime());
  const uint8_t fullBits = l::bitCount(lin->getFrameTime(), lin->getBitTime());
  const bool parityWrong = !lin->hasValidProtectedId();

  bool filled = false;
  // Tested first, because a wake-up without data bytes would otherwise be taken for a reception
  // error by the n == 0 test below.
  if (lin->isWakeUpEvent()) {
    blf::LinWakeup object{};
    filled = initHeader(object, blf::kLinWakeup, timeStamp);
    object.channel = channel;
    if (filled) writeObject(object.header.base);
  } else if (parityWrong || (status & LINTraceMessage::kReceptionErrorBits) != 0 || n == 0) {
    blf::LinReceiveError object{};
    filled = initHeader(object, blf::kLinReceiveError, timeStamp);
    object.channel = channel;
    object.id = lin->getId();
    object.dlc = dlc;
    object.fsmState = l::kStateMachineIdle;
    object.headerTime = headerBits;
    object.fullTime = fullBits;
    // One object holds one reason, so the order of the tests is a ranking: status 0x18 is reported
    // as framing, and a timeout without data as a timeout. A wrong parity is named only when none
    // of the four status bits is set and there are bytes.
    if ((status & l::kLinFramingError) != 0) {
      object.stateReason = l::kReasonFraming;
      object.offendingByte = n > 0 ? data[0] : 0;
    } else if ((status & l::kLinSyncError1) != 0) {
      object.stateReason = l::kReasonSync1;
    } else if ((status & l::kLinSyncError2) != 0) {
      object.stateReason = l::kReasonSync2;
    } else if ((status & l::kLinIdTimeout) != 0) {
      object.stateReason = l::kReasonIdTimeout;
    } else if (n == 0) {
      object.stateReason = l::kReasonNoData;
    } else if (parityWrong) {
      object.stateReason = l::kReasonParity;
      object.offendingByte = lin->getLinId();
    } else {
      // Reached when the reception error mask matched a bit that none of the tests above names.
      object.stateReason = l::kReasonOther;
    }
    if (filled) writeObject(object.header.base);
  } else if (lin->getChecksumModel(isLin13(lin->getChannel())) != LINTraceMessage::kChecksumError) {
    blf::LinMessage2 object{};
    filled = initHeader(object, blf::kLinMessage2, timeStamp);
    // The frame began frameTime before its end, which the time stamp marks; not before the start.
    const uint64_t sinceStart = timeStamp - measurementStart_;
    // Counted from the measurement start and scaled from microseconds to nanoseconds. At 10000 µs
    // with a frame time of 4000 µs the result is 6000000; with a frame time of 12000 µs the
    // subtraction stops at 0 instead of wrapping.
    object.startOfFrame = (sinceStart - std::min<uint64_t>(sinceStart, lin->getFrameTime())) * 1000U;
    // The bit time is in microseconds, so 52 gives 19230 baud by integer division; an unknown bit
    // time of 0 gives 0.
    object.baudRate = lin->getBitTime() == 0 ? 0 : 1000000U / lin->getBitTime();
    object.channel = channel;
    object.breakLength = uint64_t{lin->getBreakTime()} * 1000U;
    object.delimiterLength = uint64_t{lin->getDelimiterTime()} * 1000U;
    object.id = lin->getId();
    object.dlc = dlc;
    object.checksumModel = n == 0                        ? l::kChecksumUnknown
                           : isLin13(lin->getChannel()) ? l::kChecksumClassic
                                                        : l::kChecksumEither;
    // The checksum byte follows the data as it came; in a frame of 8 data bytes the CRC field
    // holds it.
    std::memcpy(object.data, data, std::min(n, sizeof object.data));
    object.crc = crc;
    object.fsmState = l::kStateMachineIdle;
    if (filled) writeObject(object.header.base);
  } else {
    blf::LinCrcError object{};
    filled = initHeader(object, blf::kLinCrcError, timeStamp);
    object.channel = channel;
    object.id = lin->getId();
    object.dlc = dlc;
    // Copies only the dlc data bytes; unlike in the LinMessage2 branch, the checksum goes into its
    // own field alone.
    std::memcpy(object.data, data, std::min<size_t>(dlc, sizeof object.data));
    object.fsmState = l::kStateMachineIdle;
    object.headerTime = headerBits;
    object.fullTime = fullBits;
    object.crc = crc;
    if (filled) writeObject(object.header.base);
  }
  // Moves on only when an object was written, since other writers compare their times with it to
  // keep the file in time order.
  if (filled) lastTimeStamp_ = timeStamp;
  return filled;
}

bool BLFFile::writeFlexRayExt(const MessageBase& message) {
  const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message);
  if (flexRay != nullptr) return writeFlexRayExtRecord(*flexRay);
  notifyInvalidMessage(message);
  return false;
}

// Builds the complete object first, then decides when it is written. A CAS symbol is held back in
// pendingFlexRay_, since only the next record shows whether it belonged to a wake-up pattern;
// everything else is written at once, after the held symbol. The result says whether this call
// wrote an object, so false for a first CAS means it is waiting, not lost.
bool BLFFile::writeFlexRayExtRecord(const FlexRayExtTraceMessage& message) {
  namespace l = blffilelinflexray;
  const uint8_t kind = message.getFrameType();
  const uint8_t channelByte = message.getChannel();
  // Bit 0 selects the channel mask and the bits above it the channel pair: byte 3 gives channel 2,
  // mask 2 and cluster 1; byte 0 gives channel 1, mask 1 and cluster 0.
  const auto channel = static_cast<uint16_t>((channelByte >> 1) + 1U);
  const auto channelMask = static_cast<uint16_t>((channelByte & 1U) + 1U);
  const uint32_t cluster = channel - 1U;

  PendingFlexRay record;
  record.active = true;
  record.time = message.getTimeStamp();
  uint16_t symbol = 0;
  if (kind == qdpFlexRayHeader_t::FR_WUS || kind == qdpFlexRayHeader_t::FR_CAS ||
      kind == qdpFlexRayHeader_t::FR_MTS) {
    record.isStatus = true;
    symbol = kind == qdpFlexRayHeader_t::FR_WUS ? l::kSymbolWus
             : kind == qdpFlexRayHeader_t::FR_CAS ? l::kSymbolCas
                                                  : l::kSymbolMts;
    blf::FlexRayStatus& object = record.status;
    // Leaving here does not touch the pending symbol, which keeps waiting for the next record.
    if (!initHeader(object, blf::kFlexRayStatus, record.time)) return false;
    object.channel = channel;
    object.version = l::kFlexRayVersion;
    object.channelMask = channelMask;
    object.cycle = message.getCycle();
    object.clusterNumber = cluster;
    // Holds the symbol kind. For a held CAS it is changed to WUS later, if the following record
    // confirms a pattern.
    object.reserved2[0] = symbol;
  } else if (kind == qdpFlexRayHeader_t::FR_STATIC || kind == qdpFlexRayHeader_t::FR_DYNAMIC) {
    const FlexRayFrame& frame = message.getFrame();
    const bool headerCrcValid = message.isHeaderCrcValid();
    const bool frameCrcValid = message.isFrameCrcValid();
    const std::vector<uint8_t>& payload = frame.getPayloadBytes();
    const std::vector<uint8_t>& trailer = frame.getTrailerCrc();
    blf::FlexRayReceiveMessageEx& object = record.frame;
    if (!initHeader(object, blf::kFlexRayReceiveMessageEx, record.time)) return false;
    object.channel = channel;
    object.version = l::kFlexRayVersion;
    object.channelMask = channelMask;
    object.clusterNumber = cluster;
    object.frameId = frame.getFrameId();
    object.headerCrc1 = frame.getHeaderCrc();
    object.headerCrc2 = frame.getHeaderCrc();
    // A payload longer than the object's array is cut, and both counts below give the length after
    // the cut.
    const size_t bytes = std::min(payload.size(), sizeof object.payload);
    object.byteCount = static_cast<uint16_t>(bytes);
    object.dataCount = static_cast<uint16_t>(bytes);
    object.cycle = frame.getCycle();
    object.tag = headerCrcValid && frameCrcValid ? 0 : l::kFlexRayTagInvalid;
    object.data = (headerCrcValid ? 0 : l::kHeaderCrcInvalid) | (frameCrcValid ? 0 : l::kFrameCrcInvalid);
    object.frameFlags =
        l::frameFlags(frame.getIndicators()) | (kind == qdpFlexRayHeader_t::FR_DYNAMIC ? blf::kFlexRayDynamicSegment : 0);
    // The three trailer bytes are joined with the highest first: 12 34 56 (hex) becomes 0x123456.
    // A trailer of another length gives 0.
    object.frameCrc = trailer.size() == 3 ? (uint32_t{trailer[0]} << 16 | uint32_t{trailer[1]} << 8 | trailer[2]) : 0;
    std::memcpy(object.payload, payload.data(), bytes);
  } else {
    notifyInvalidMessage(message);
    return false;
  }

  PendingFlexRay& pending = pendingFlexRay_;
  const auto gapTo = [&pending](uint64_t time) { return static_cast<uint32_t>(time - pending.time); };
  if (record.isStatus && symbol == l::kSymbolCas) {
    // A CAS waits for what follows it; the one before it is decided now.
    bool written = false;
    if (pending.active) {
      const uint32_t gap = gapTo(record.time);
      // Traced with CAS symbols at 100, 115, 130 and 200 µs: the gaps of 15 turn the first two
      // into WUS and chain the next one each time. The gap of 70 is too long to chain, but the
      // symbol at 130 is already chained, so it becomes WUS as the end of the pattern, and the one
      // at 200 starts afresh.
      if (gap >= l::kPatternMinGap && (gap <= l::kPatternMaxGap || pending.chained)) {
        pending.status.reserved2[0] = l::kSymbolWus;
        if (gap <= l::kPatternMaxGap) record.chained = true;
      }
      written = writePendingFlexRay();
    }
    // Must follow the write above, as it overwrites the only slot for a held symbol.
    pending = record;
    return written;
  }
  if (pending.active) {
    // A chained CAS is the last of its pattern and becomes WUS; one that never had a close
    // predecessor stays a CAS.
    if (gapTo(record.time) >= l::kPatternMinGap && pending.isStatus && pending.chained)
      pending.status.reserved2[0] = l::kSymbolWus;
    writePendingFlexRay();
  }
  if (record.isStatus)
    writeObject(record.status.header.base);
  else
    writeObject(record.frame.header.base);
  lastTimeStamp_ = record.time;
  return true;
}

// Writes the held record, if there is one, and empties the slot, so a second call writes nothing
// and returns false. A CAS that no other record follows stays held until this is called, so that
// has to happen before the file is closed.
bool BLFFile::writePendingFlexRay() {
  PendingFlexRay& pending = pendingFlexRay_;
  if (!pending.active) return false;
  if (pending.isStatus)
    writeObject(pending.status.header.base);
  else
    writeObject(pending.frame.header.base);
  lastTimeStamp_ = pending.time;
  pending.active = false;
  return true;
}

void BLFFile::writeFlexRayMarkerPseudo(uint16_t number, uint64_t timeStamp) {
  namespace l = blffilelinflexray;
  const FlexRayPseudoMsgSettings& s = flexRayPseudo_;
  const uint16_t word = number;
  // The masks keep the settings within 11 bits for the slot and 6 for the cycle: slot 2049 becomes
  // 1 and cycle 64 becomes 0. The payload is the single word with the marker number.
  const FlexRayFrame frame(l::kPseudoIndicators, static_cast<uint16_t>(s.slotId & 0x7FF), 1, 0,
                           static_cast<uint8_t>(s.cycleCount & 0x3F), &word, nullptr);
  const qdpFlexRayHeader_t header(s.dynamicType ? qdpFlexRayHeader_t::FR_DYNAMIC : qdpFlexRayHeader_t::FR_STATIC,
                                  s.channel, 0);
  // Takes the same path as a recorded frame, so a held CAS is decided and written ahead of the
  // marker.
  writeFlexRayExtRecord(FlexRayExtTraceMessage(timeStamp, header, frame));
}
