#include <fmt/compile.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/TextAppend.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace linflexraylines {

constexpr size_t kLinRoom = 180;

// Kinds of LIN record the line tells apart.
constexpr int32_t kLinFrame = 0;
constexpr int32_t kLinFrameToo = 1;
constexpr int32_t kLinWakeUp = 2;
constexpr int32_t kLinBare = 14;

// The frame bytes of an undecodable FlexRay record as far as the logger's header reads them.
// Only bytes the record holds are read: a count of valid bytes beyond them counts as the bytes
// there are.
void appendInvalidFlexRayFrame(const FlexRayExtTraceMessage& message, TextLine& out) {
  const auto to = std::back_inserter(out);
  const std::vector<uint8_t>& raw = message.getInvalidData();
  // Two leading bytes come before the frame.
  const uint8_t* f = raw.size() > 2 ? raw.data() + 2 : nullptr;
  const size_t stored = raw.size() > 2 ? raw.size() - 2 : 0;
  const size_t n = std::min<size_t>(message.getHeader().getRawByteCount(), stored);

  fmt::format_to(to, FMT_COMPILE("type = Invalid"));
  if (n > 0) fmt::format_to(to, FMT_COMPILE(", bits={}"), f[0] >> 3);
  if (n > 1) fmt::format_to(to, FMT_COMPILE(", slot={}"), ((f[0] << 8) | f[1]) & 0x7FF);
  size_t payloadLength = 0;
  if (n > 2) {
    payloadLength = f[2] >> 1;
    fmt::format_to(to, FMT_COMPILE(", len={}"), payloadLength);
  }
  if (n > 4) {
    const uint32_t v = (uint32_t{f[1]} << 24) | (uint32_t{f[2]} << 16) | (uint32_t{f[3]} << 8) | f[4];
    fmt::format_to(to, FMT_COMPILE(", hCRC=0x{:04x}, cycle={}"), (v >> 6) & 0x7FFU, v & 0x3FU);
  }
  if (n > 5) {
    fmt::format_to(to, FMT_COMPILE(", payload: "));
    for (size_t i = 5; i < 5 + 2 * payloadLength && i < n; ++i) {
      fmt::format_to(to, FMT_COMPILE("{:02x}"), f[i]);
      if (i != n - 1) out.push_back(' ');
    }
  }
  if (n > 2 * payloadLength + 8) {
    const size_t at = 2 * payloadLength + 4;
    const uint32_t crc = (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
    fmt::format_to(to, FMT_COMPILE(" - trailerCRC=0x{:03x}"), crc);
  }
  // What follows the valid bytes, short of the last four.
  if (stored > 4 && stored - 4 > n) {
    const size_t end = stored - 4;
    fmt::format_to(to, FMT_COMPILE(" - following raw data: "));
    for (size_t i = n == 4 ? 3 : n; i < end; ++i) {
      if (i != (n == 4 ? 3 : n)) out.push_back(' ');
      fmt::format_to(to, FMT_COMPILE("{:02x}"), f[i]);
    }
  }
}

}  // namespace linflexraylines

void writeLinLine(MessageTextFormatter& formatter, const LINTraceMessage& message, TextLine& out) {
  using textappend::put;
  using textappend::putDecimal;
  // The time column, the tag and the fields in one room, the data bytes in the next; the numbers
  // right-aligned in their widths, as "{:5}" and "{:3}" give them.
  out.reserve(out.size() + MessageTextFormatter::kTimeRoom + 3 * message.size() + linflexraylines::kLinRoom);
  char* p = textappend::extend(out, MessageTextFormatter::kTimeRoom + linflexraylines::kLinRoom);
  p = formatter.putTime(p, message.getTimeStamp());
  p = put(p, "  LIN #");
  p = putDecimal(p, message.getChannel() + 1U);
  p = put(p, "      | [status=");
  p = putDecimal(p, message.getStatus());
  p = put(p, ", bitTime=");
  p = putDecimal(p, message.getBitTime(), 5);
  switch (message.getLinMessageType()) {
    case linflexraylines::kLinFrame:
    case linflexraylines::kLinFrameToo:
      p = put(p, ", frameTime=");
      p = putDecimal(p, message.getFrameTime(), 5);
      p = put(p, ", breakTime=");
      p = putDecimal(p, message.getBreakTime(), 5);
      p = put(p, ", delimiterTime=");
      p = putDecimal(p, message.getDelimiterTime(), 5);
      p = put(p, ", headerTime=");
      p = putDecimal(p, message.getFullHeaderTime(), 5);
      p = put(p, ", linId=");
      p = putDecimal(p, message.getLinId(), 3);
      p = put(p, ", len=");
      p = putDecimal(p, message.getDataLength());
      p = put(p, "] ");
      textappend::finish(out, p);
      textappend::appendHexBytes(out, message.data(), message.size(), false, ' ');
      return;
    case linflexraylines::kLinWakeUp:
      p = put(p, ", wakeUpPulse=");
      p = putDecimal(p, message.getFrameTime(), 5);
      p = put(p, "]");
      break;
    case linflexraylines::kLinBare:
      p = put(p, "]");
      break;
    default:
      p = put(p, ", UNKNOWN LIN FRAME]");
      break;
  }
  textappend::finish(out, p);
}

void writeFlexRayExtLine(MessageTextFormatter& formatter, const FlexRayExtTraceMessage& message, TextLine& out) {
  using textappend::put;
  using textappend::putDecimal;
  const std::vector<uint16_t>& words = message.getFrame().getWords();
  // The time column, the tag, the channel ("2B": the logger channel counted from 1 and the
  // FlexRay channel of bit 0) and the fields of a frame by hand in one room, "{:04x}" of the
  // 16-bit CRC being its four digits.
  constexpr std::string_view kTag = "  FLEXRAY #";
  constexpr std::string_view kFrameFields[] = {" | status= Frame Data , bits=", ", slot=", ", len=", ", hCRC=0x",
                                               ", cycle=", ", payload: "};
  constexpr size_t kHeadRoom = MessageTextFormatter::kTimeRoom + kTag.size() + 1 + 5 * textappend::roomFor(0) + 4 +
                               kFrameFields[0].size() +
                               kFrameFields[1].size() + kFrameFields[2].size() + kFrameFields[3].size() +
                               kFrameFields[4].size() + kFrameFields[5].size();
  const uint8_t channel = message.getChannel();
  char* p = textappend::extend(out, kHeadRoom + 6 * words.size());
  p = formatter.putTime(p, message.getTimeStamp());
  p = put(p, kTag);
  p = putDecimal(p, (channel >> 1) + 1U);
  *p++ = (channel & 1U) != 0 ? 'B' : 'A';
  const uint8_t kind = message.getFrameType();
  if (kind == qdpFlexRayHeader_t::FR_STATIC || kind == qdpFlexRayHeader_t::FR_DYNAMIC) {
    p = put(p, kFrameFields[0]);
    p = putDecimal(p, message.getIndicators());
    p = put(p, kFrameFields[1]);
    p = putDecimal(p, message.getFrameId());
    p = put(p, kFrameFields[2]);
    p = putDecimal(p, words.size());
    p = put(p, kFrameFields[3]);
    p = textappend::putHex(p, message.getHeaderCrc(), false, 4, '0');
    p = put(p, kFrameFields[4]);
    p = putDecimal(p, message.getCycle());
    p = put(p, kFrameFields[5]);
    p = textappend::putHexWordList(p, words.data(), words.size(), false);
    textappend::finish(out, p);
    return;
  }
  p = put(p, " | ");
  textappend::finish(out, p);
  if (kind == qdpFlexRayHeader_t::FR_INVALID) {
    linflexraylines::appendInvalidFlexRayFrame(message, out);
  } else {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("type = {}"), flexRaySymbolToString(kind));
  }
}

}  // namespace textlines
