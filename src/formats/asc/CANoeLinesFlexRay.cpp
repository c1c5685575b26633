// ASC lines of FlexRay records: an event head ("Fr RMSG" for a frame, "Fr SE" for a symbol or a
// status event) and the frame's or symbol's fields behind it.
//
// A collision-avoidance symbol (CAS) is held back by one record: two CAS 6 to 25 µs apart are a
// wake-up pattern and both are written with symbol number 3, a lone CAS with 1. Wake-up and
// media-test symbols and frames are written at once and release a held line first.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "formats/asc/CANoeFile.h"
#include "conversion/text/MessageCast.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

// Named, not anonymous: the library builds in unity mode beside the other families' files.
namespace canoelinesflexray {

constexpr int32_t kWus = qdpFlexRayHeader_t::FR_WUS;
constexpr int32_t kCas = qdpFlexRayHeader_t::FR_CAS;
constexpr int32_t kMts = qdpFlexRayHeader_t::FR_MTS;
constexpr int32_t kStatic = qdpFlexRayHeader_t::FR_STATIC;
constexpr int32_t kDynamic = qdpFlexRayHeader_t::FR_DYNAMIC;

// Symbol numbers of a held CAS line.
constexpr int32_t kSymbolCas = 1;
constexpr int32_t kSymbolWakeUp = 3;
// Two CAS this close (µs, both ends included) form a wake-up pattern; closer ones are one
// symbol seen twice.
constexpr uint64_t kWakeUpMin = 6;
constexpr uint64_t kWakeUpMax = 25;

// Line flags of the five indicator bits (bit 0 startup, 1 sync, 2 null frame, 3 payload
// preamble, 4 reserved).
uint32_t flagsOf(unsigned indicators, bool dynamic) {
  uint32_t flags = 2;
  if ((indicators & 0x04) == 0) flags += 1;
  if ((indicators & 0x02) != 0) flags += 4;
  if ((indicators & 0x01) != 0) flags += 8;
  if ((indicators & 0x08) != 0) flags += 0x10;
  if ((indicators & 0x10) != 0) flags += 0x20;
  if (dynamic) flags += 0x100000;
  return flags;
}

// " H L" per payload word: high byte, then low byte, in hex without leading zeros.
std::string payloadText(const uint16_t* words, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) fmt::format_to(std::back_inserter(text), " {:X} {:X}", words[i] >> 8, words[i] & 0xFF);
  return text;
}

// The event head. channelField: FlexRay channel in bit 0, logger channel (from 0) above it.
std::string eventHead(const std::string& time, const char* eventType, unsigned channelField) {
  const unsigned channelNumber = ((channelField >> 1) & 0x7F) + 1;
  return fmt::format("{Timestamp} Fr {EventType} {Clusternr:d} {ClientID:d} {Channelnr:d} {ChannelMask:d}",
                     fmt::arg("Timestamp", time), fmt::arg("EventType", eventType),
                     fmt::arg("Clusternr", channelNumber), fmt::arg("ClientID", 0),
                     fmt::arg("Channelnr", channelNumber), fmt::arg("ChannelMask", (channelField & 1) + 1));
}

struct FrameFields {
  unsigned slotId;
  unsigned cycle;
  uint32_t flags;
  unsigned ccType;
  unsigned ccData;
  unsigned headerCrc;
  const uint16_t* words;
  size_t wordCount;
  uint32_t frameCrc;  // 24 bits as recorded; 0 where the record has none
};

// The frame CRC as the record holds it, most significant byte first.
uint32_t recordedFrameCrc(const FlexRayExtTraceMessage& message) {
  uint32_t crc = 0;
  for (const uint8_t byte : message.getFrame().getTrailerCrc()) crc = (crc << 8) | byte;
  return crc & 0xFFFFFF;
}

std::string frameLine(const std::string& head, const FrameFields& f) {
  return fmt::format(
      "{Header} {SlotID:X} {CycleNo:X} {Direction} {AppParam:d} {Flags:X} {CCType:X} {CCData:X} {HeaderCRC:X} "
      "{Name} {PayloadLength:X} {BufferLength:X}{Data} {FrameCRC:X} {SpyFlag:d} {FrameLengthNS:d}",
      fmt::arg("Header", head), fmt::arg("SlotID", f.slotId), fmt::arg("CycleNo", f.cycle),
      fmt::arg("Direction", "Rx"), fmt::arg("AppParam", 0), fmt::arg("Flags", f.flags), fmt::arg("CCType", f.ccType),
      fmt::arg("CCData", f.ccData), fmt::arg("HeaderCRC", f.headerCrc), fmt::arg("Name", "x"),
      fmt::arg("PayloadLength", 2 * f.wordCount), fmt::arg("BufferLength", 2 * f.wordCount),
      fmt::arg("Data", payloadText(f.words, f.wordCount)), fmt::arg("FrameCRC", f.frameCrc), fmt::arg("SpyFlag", 0),
      fmt::arg("FrameLengthNS", 0));
}

std::string symbolLine(const std::string& head, unsigned cycle) {
  return fmt::format("{Header} {CycleNo:X} {CCType:d} {SyncState:d} {CCData1:X} {CCData2:X}", fmt::arg("Header", head),
                     fmt::arg("CycleNo", cycle), fmt::arg("CCType", 0), fmt::arg("SyncState", 0),
                     fmt::arg("CCData1", 0), fmt::arg("CCData2", 0));
}

}  // namespace canoelinesflexray

std::string CANoeFile::formatFlexRayLine(const MessageBase& record) {
  const auto* flexRay = messageAs<FlexRayExtTraceMessage>(record);
  return flexRay == nullptr ? std::string() : formatFlexRayExtLine(*flexRay);
}

std::string CANoeFile::formatFlexRayExtLine(const FlexRayExtTraceMessage& message) {
  namespace fr = canoelinesflexray;
  const int32_t kind = message.getFrameType();
  const bool frame = kind == fr::kStatic || kind == fr::kDynamic;
  // Other kinds have no line; the writer reports them before they come here.
  if (!frame && kind != fr::kWus && kind != fr::kCas && kind != fr::kMts) return {};

  const std::string time = formatTime(message.getTimeStamp());
  std::string own;
  if (frame) {
    const bool headerCrcValid = message.isHeaderCrcValid();
    const bool frameCrcValid = message.isFrameCrcValid();
    const unsigned ccData = (headerCrcValid ? 0U : 0x100U) + (frameCrcValid ? 0U : 0x200U);
    own = fr::frameLine(fr::eventHead(time, "RMSG", message.getChannel()),
                        {message.getFrameId(), message.getCycle(), fr::flagsOf(message.getIndicators(), kind == fr::kDynamic),
                         ccData == 0 ? 0U : 5U, ccData, message.getHeaderCrc(), message.getPayloadWords(),
                         message.getPayloadWordCount(), fr::recordedFrameCrc(message)});
  } else {
    own = fr::symbolLine(fr::eventHead(time, "SE", message.getChannel()), message.getCycle());
  }

  const uint64_t now = message.getTimeStamp();
  // A held line is never empty; its time may be 0 like any record's. The distance keeps all
  // 64 bits: cut to 32, symbols a multiple of 2^32 µs apart would pass for a wake-up pattern.
  const bool waiting = !pendingFlexRay_.line.empty();
  const uint64_t d = now - pendingFlexRay_.timeStamp;
  std::string out;
  if (kind == fr::kCas) {
    bool wakeUp = false;
    if (waiting) {
      int32_t symbol = fr::kSymbolCas;
      if (d >= fr::kWakeUpMin && d <= fr::kWakeUpMax) {
        symbol = fr::kSymbolWakeUp;
        wakeUp = true;
      } else if (d > fr::kWakeUpMax && pendingFlexRay_.wakeUp) {
        symbol = fr::kSymbolWakeUp;
      }
      out = withSymbolSuffix(pendingFlexRay_.line, symbol);
    }
    pendingFlexRay_ = {now, std::move(own), kind, wakeUp};
    return out;
  }
  if (waiting) {
    const int32_t symbol = d >= fr::kWakeUpMin && pendingFlexRay_.wakeUp ? fr::kSymbolWakeUp : fr::kSymbolCas;
    out = withSymbolSuffix(pendingFlexRay_.line, symbol);
    out += '\n';
    pendingFlexRay_ = {};
  }
  out += own;
  return out;
}

std::string CANoeFile::formatFlexRayCompactLine(uint64_t timeStamp, const uint16_t* words, size_t wordCount) {
  namespace fr = canoelinesflexray;
  // Three header words: kind and header CRC; indicators and slot; channel field and cycle.
  if (words == nullptr || wordCount < 3) return {};
  const unsigned kind = words[0] >> 11;
  const unsigned channelField = words[2] >> 13;
  const unsigned cycle = (words[2] >> 7) & 0x3F;
  if (kind == 1) {
    return fr::frameLine(fr::eventHead(formatTime(timeStamp), "RMSG", channelField),
                         {words[1] & 0x7FFU, cycle, fr::flagsOf(words[1] >> 11, false), 0, 0, words[0] & 0x7FFU,
                          words + 3, wordCount - 3, 0});
  }
  // Status events: error, sync, no sync, startup.
  static constexpr unsigned kStatusData[] = {4, 2, 3, 0x20};
  if (kind < 4 || kind > 7) return {};
  return fmt::format("{Header} {CycleNo:X} {CCType:d} {SyncState:d} {CCData1:X} {CCData2:X} {Symbol:d} "
                     "{WakeUpState:d} {SpyFlag:d}",
                     fmt::arg("Header", fr::eventHead(formatTime(timeStamp), "SE", channelField)),
                     fmt::arg("CycleNo", cycle), fmt::arg("CCType", 0), fmt::arg("SyncState", 0),
                     fmt::arg("CCData1", kStatusData[kind - 4]), fmt::arg("CCData2", 0x40), fmt::arg("Symbol", 4),
                     fmt::arg("WakeUpState", 0), fmt::arg("SpyFlag", 0));
}
