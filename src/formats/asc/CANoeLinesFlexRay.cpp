// ASC lines of FlexRay records: an event head ("Fr RMSG" for a frame, "Fr SE" for a symbol or a
// status event) and the frame's or symbol's fields behind it.
//
// A collision-avoidance symbol (CAS) is held back by one record: two CAS 6 to 25 µs apart are a
// wake-up pattern and both are written with symbol number 3, a lone CAS with 1. Wake-up and
// media-test symbols and frames are written at once and release a held line first.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "formats/asc/CANoeFile.h"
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
void appendPayload(TextLine& out, const uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out.push_back(' ');
    textappend::appendHex(out, words[i] >> 8, true);
    out.push_back(' ');
    textappend::appendHex(out, words[i] & 0xFFU, true);
  }
}

// The event head after the time: "Fr", the event type, cluster, client (0), channel and channel
// mask. channelField: FlexRay channel in bit 0, logger channel (from 0) above it.
void appendEventHead(TextLine& out, const char* eventType, unsigned channelField) {
  const unsigned channelNumber = ((channelField >> 1) & 0x7F) + 1;
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" Fr {} {} 0 {} {}"), eventType, channelNumber, channelNumber,
                 (channelField & 1) + 1);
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

// After the head: slot, cycle, direction, application parameter (0), flags, controller type and
// data, header CRC, name ("x"), payload and buffer length, payload, frame CRC, spy flag (0),
// frame length (0).
void appendFrameFields(TextLine& out, const FrameFields& f) {
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" {:X} {:X} Rx 0 {:X} {:X} {:X} {:X} x {:X} {:X}"), f.slotId, f.cycle,
                 f.flags, f.ccType, f.ccData, f.headerCrc, 2 * f.wordCount, 2 * f.wordCount);
  appendPayload(out, f.words, f.wordCount);
  out.push_back(' ');
  textappend::appendHex(out, f.frameCrc, true);
  textappend::append(out, " 0 0");
}

// After the head of a symbol: cycle, controller type, sync state and the two data fields (0).
void appendSymbolFields(TextLine& out, unsigned cycle) {
  out.push_back(' ');
  textappend::appendHex(out, cycle, true);
  textappend::append(out, " 0 0 0 0");
}

}  // namespace canoelinesflexray

void CANoeFile::appendFlexRayLine(const MessageBase& record, TextLine& out) {
  if (const auto* flexRay = messageAs<FlexRayExtTraceMessage>(record)) appendFlexRayExtLine(*flexRay, out);
}

void CANoeFile::appendFlexRayExtLine(const FlexRayExtTraceMessage& message, TextLine& out) {
  namespace fr = canoelinesflexray;
  const int32_t kind = message.getFrameType();
  const bool frame = kind == fr::kStatic || kind == fr::kDynamic;
  // Other kinds have no line; the writer reports them before they come here.
  if (!frame && kind != fr::kWus && kind != fr::kCas && kind != fr::kMts) return;

  const uint64_t now = message.getTimeStamp();
  // A held line is never empty; its time may be 0 like any record's. The distance keeps all
  // 64 bits: cut to 32, symbols a multiple of 2^32 µs apart would pass for a wake-up pattern.
  const bool waiting = !pendingFlexRay_.line.empty();
  const uint64_t d = now - pendingFlexRay_.timeStamp;
  if (kind == fr::kCas) {
    // The CAS's own line is held; the line that waited, if any, comes out now.
    const size_t start = out.size();
    appendTime(out, now);
    fr::appendEventHead(out, "SE", message.getChannel());
    fr::appendSymbolFields(out, message.getCycle());
    flexRayOwnLine_.assign(out.data() + start, out.size() - start);
    out.resize(start);
    bool wakeUp = false;
    if (waiting) {
      int32_t symbol = fr::kSymbolCas;
      if (d >= fr::kWakeUpMin && d <= fr::kWakeUpMax) {
        symbol = fr::kSymbolWakeUp;
        wakeUp = true;
      } else if (d > fr::kWakeUpMax && pendingFlexRay_.wakeUp) {
        symbol = fr::kSymbolWakeUp;
      }
      textappend::append(out, pendingFlexRay_.line);
      appendSymbolSuffix(out, symbol);
    }
    // Swapped, not copied: both texts keep their room for the next CAS.
    pendingFlexRay_.line.swap(flexRayOwnLine_);
    pendingFlexRay_.timeStamp = now;
    pendingFlexRay_.kind = kind;
    pendingFlexRay_.wakeUp = wakeUp;
    return;
  }
  if (waiting) {
    const int32_t symbol = d >= fr::kWakeUpMin && pendingFlexRay_.wakeUp ? fr::kSymbolWakeUp : fr::kSymbolCas;
    textappend::append(out, pendingFlexRay_.line);
    appendSymbolSuffix(out, symbol);
    out.push_back('\n');
    pendingFlexRay_.timeStamp = 0;
    pendingFlexRay_.line.clear();
    pendingFlexRay_.kind = 0;
    pendingFlexRay_.wakeUp = false;
  }
  appendTime(out, now);
  if (frame) {
    const bool headerCrcValid = message.isHeaderCrcValid();
    const bool frameCrcValid = message.isFrameCrcValid();
    const unsigned ccData = (headerCrcValid ? 0U : 0x100U) + (frameCrcValid ? 0U : 0x200U);
    fr::appendEventHead(out, "RMSG", message.getChannel());
    fr::appendFrameFields(out, {message.getFrameId(), message.getCycle(),
                                fr::flagsOf(message.getIndicators(), kind == fr::kDynamic), ccData == 0 ? 0U : 5U,
                                ccData, message.getHeaderCrc(), message.getPayloadWords(),
                                message.getPayloadWordCount(), fr::recordedFrameCrc(message)});
  } else {
    fr::appendEventHead(out, "SE", message.getChannel());
    fr::appendSymbolFields(out, message.getCycle());
  }
}

std::string CANoeFile::formatFlexRayCompactLine(uint64_t timeStamp, const uint16_t* words, size_t wordCount) {
  namespace fr = canoelinesflexray;
  // Three header words: kind and header CRC; indicators and slot; channel field and cycle.
  if (words == nullptr || wordCount < 3) return {};
  const unsigned kind = words[0] >> 11;
  const unsigned channelField = words[2] >> 13;
  const unsigned cycle = (words[2] >> 7) & 0x3F;
  TextLine out;
  if (kind == 1) {
    appendTime(out, timeStamp);
    fr::appendEventHead(out, "RMSG", channelField);
    fr::appendFrameFields(out, {words[1] & 0x7FFU, cycle, fr::flagsOf(words[1] >> 11, false), 0, 0, words[0] & 0x7FFU,
                                words + 3, wordCount - 3, 0});
    return fmt::to_string(out);
  }
  // Status events: error, sync, no sync, startup: symbol fields, their data, symbol 4.
  static constexpr unsigned kStatusData[] = {4, 2, 3, 0x20};
  if (kind < 4 || kind > 7) return {};
  appendTime(out, timeStamp);
  fr::appendEventHead(out, "SE", channelField);
  fmt::format_to(fmt::appender(out), FMT_COMPILE(" {:X} 0 0 {:X} 40 4 0 0"), cycle, kStatusData[kind - 4]);
  return fmt::to_string(out);
}
