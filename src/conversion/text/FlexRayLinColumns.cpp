// Columns of LIN records and of extended FlexRay records: frames, bus symbols and frames the
// logger could not decode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

namespace textcolumns {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace flexraylincolumns {

// Keys that only these kinds use.
constexpr std::string_view kBits = "Bits";
constexpr std::string_view kLen = "Len";
constexpr std::string_view kHeaderCrc = "Header CRC";
// An undecodable frame names its cycle differently from a decoded one.
constexpr std::string_view kCycle = "Cycle";
constexpr std::string_view kTrailerCrc = "Trailer CRC";
constexpr std::string_view kOddDataBytes = "Odd data bytes";
constexpr std::string_view kBitTime = "Bit Time";
constexpr std::string_view kFrameTime = "Frame Time";
constexpr std::string_view kBreakTime = "Break Time";
constexpr std::string_view kDelimiterTime = "Delimiter Time";
constexpr std::string_view kHeaderTime = "Header Time";
constexpr std::string_view kWakeupPulse = "Wakeup Pulse";

// A host that cuts the payload out of the raw record finds it behind these many bytes: the record
// header and the frame fields of a FlexRay record, the timing fields and counts of a LIN record.
constexpr const char* kFlexRayPayloadOffset = "25";
constexpr const char* kLinPayloadOffset = "28";

// Kinds of LIN record that carry a whole frame, and the wake-up pulse.
constexpr int32_t kLinFrame = 0;
constexpr int32_t kLinFrameToo = 1;
constexpr int32_t kLinWakeUp = 2;

// "2B": the logger channel counted from 1 and the FlexRay channel of bit 0.
std::string flexRayChannelText(uint8_t channelByte) {
  return columntexts::madeText<textappend::roomFor(0) + 1>([channelByte](char* p) {
    p = textappend::putDecimal(p, (channelByte >> 1) + 1U);
    *p = (channelByte & 1U) != 0 ? 'B' : 'A';
    return p + 1;
  });
}

// Words as four lower-case digits, one blank between.
std::string wordList(const std::vector<uint16_t>& words) {
  if (words.empty()) return {};
  std::string out(5 * words.size() - 1, ' ');
  for (size_t i = 0; i < words.size(); ++i) textappend::putHexWord(out.data() + 5 * i, words[i], false);
  return out;
}

void addFrameColumns(const FlexRayExtTraceMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kFrameType, "Frame Data");
  addColumn(list, kBits, columntexts::decimalText(message.getIndicators()));
  addColumn(list, columnkeys::kSlot, columntexts::decimalText(message.getFrameId()));
  addColumn(list, kLen, columntexts::decimalText(message.getPayloadWordCount()));
  addColumn(list, kHeaderCrc, columntexts::hexText(message.getHeaderCrc(), false, 4, '0', "0x"));
  addColumn(list, columnkeys::kCycleCount, columntexts::decimalText(message.getCycle()));
  addColumn(list, columnkeys::kData, wordList(message.getFrame().getWords()));
}

// The frame bytes as received, decoded as far as the logger's count of frame bytes goes. That
// count is the logger's word: a field is shown only when the record also holds its bytes, and the
// byte lists stop at the last byte held.
void addInvalidFrameColumns(const FlexRayExtTraceMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kFrameType, "Invalid");
  const std::vector<uint8_t>& raw = message.getInvalidData();
  // Two bytes lead the frame.
  const uint8_t* b = raw.size() > 2 ? raw.data() + 2 : nullptr;
  const size_t held = raw.size() > 2 ? raw.size() - 2 : 0;
  const size_t count = message.getHeader().getRawByteCount();

  if (count > 0 && held > 0) addColumn(list, kBits, fmt::format("{}", b[0] >> 3));
  if (count > 1 && held > 1) addColumn(list, columnkeys::kSlot, fmt::format("{}", ((b[0] << 8) | b[1]) & 0x7FF));
  // The frame's payload length field counts 16-bit words.
  size_t payloadWords = 0;
  if (count > 2 && held > 2) {
    payloadWords = b[2] >> 1;
    addColumn(list, kLen, fmt::format("{}", payloadWords));
  }
  if (count > 4 && held > 4) {
    const uint32_t v = (uint32_t{b[1]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 8) | b[4];
    addColumn(list, kHeaderCrc, fmt::format("0x{:04x}", (v >> 6) & 0x7FFU));
    addColumn(list, kCycle, fmt::format("{}", v & 0x3FU));
  }
  std::string data;
  if (count > 5) {
    const auto to = std::back_inserter(data);
    for (size_t i = 5; i < 5 + 2 * payloadWords && i < count && i < held; ++i) {
      fmt::format_to(to, "{:02x}", b[i]);
      if (i + 1 != count) data.push_back(' ');
    }
  }
  addColumn(list, columnkeys::kData, std::move(data));
  // The 24-bit trailer CRC follows the payload.
  const size_t trailerAt = 2 * payloadWords + 5;
  if (trailerAt + 3 < count && trailerAt + 3 <= held) {
    addColumn(list, kTrailerCrc, fmt::format("0x{:03x}", (uint32_t{b[trailerAt]} << 16) |
                                                             (uint32_t{b[trailerAt + 1]} << 8) | b[trailerAt + 2]));
  }
  // What the record holds beyond the counted bytes, short of the last four.
  if (held > 4 && count < held - 4) {
    const size_t first = count == 4 ? 3 : count;
    std::string odd;
    odd.reserve(3 * (held - 4 - first));
    for (size_t j = first; j < held - 4; ++j) {
      if (j != first) odd.push_back(' ');
      fmt::format_to(std::back_inserter(odd), "{:02x}", b[j]);
    }
    addColumn(list, kOddDataBytes, std::move(odd));
  }
}

}  // namespace flexraylincolumns

bool columnizeFlexRayExt(const ColumnContext& /*context*/, const FlexRayExtTraceMessage& message, KeyValueList& list) {
  namespace local = flexraylincolumns;
  const uint8_t kind = message.getFrameType();
  const bool frame = kind == qdpFlexRayHeader_t::FR_STATIC || kind == qdpFlexRayHeader_t::FR_DYNAMIC;
  if (frame) {
    addColumn(list, columnkeys::kFilterId, columntexts::decimalText(message.getFrameId()));
    addColumn(list, columnkeys::kPayloadLength, columntexts::decimalText(message.getPayloadByteCount()));
    addColumn(list, columnkeys::kPayloadOffset, local::kFlexRayPayloadOffset);
  }
  addColumn(list, columnkeys::kChannelIndex, local::flexRayChannelText(message.getChannel()));
  if (frame) {
    local::addFrameColumns(message, list);
  } else if (kind == qdpFlexRayHeader_t::FR_INVALID) {
    local::addInvalidFrameColumns(message, list);
  } else {
    addColumn(list, columnkeys::kFrameType, flexRaySymbolToString(kind));
  }
  return true;
}

bool columnizeLin(const ColumnContext& /*context*/, const LINTraceMessage& message, KeyValueList& list) {
  namespace local = flexraylincolumns;
  // The last byte held is the checksum, not payload.
  const size_t payloadBytes = message.empty() ? 0 : message.size() - 1;
  using columntexts::decimalText;
  addColumn(list, columnkeys::kFilterId, decimalText(message.getId()));
  const std::string length = decimalText(payloadBytes);
  addColumn(list, columnkeys::kPayloadLength, length);
  addColumn(list, columnkeys::kPayloadOffset, local::kLinPayloadOffset);
  addColumn(list, columnkeys::kChannelIndex, decimalText(message.getChannel() + 1U));
  addColumn(list, columnkeys::kStatus, decimalText(message.getStatus()));
  addColumn(list, local::kBitTime, decimalText(message.getBitTime(), 5));
  const int32_t kind = message.getLinMessageType();
  if (kind == local::kLinFrame || kind == local::kLinFrameToo) {
    addColumn(list, local::kFrameTime, decimalText(message.getFrameTime(), 5));
    addColumn(list, local::kBreakTime, decimalText(message.getBreakTime(), 5));
    addColumn(list, local::kDelimiterTime, decimalText(message.getDelimiterTime(), 5));
    addColumn(list, local::kHeaderTime, decimalText(message.getFullHeaderTime(), 5));
    addColumn(list, columnkeys::kLinId, decimalText(message.getLinId(), 3));
    addColumn(list, columnkeys::kDlc, length);
    addColumn(list, columnkeys::kData, bytesToHexString(message));
  } else if (kind == local::kLinWakeUp) {
    addColumn(list, local::kWakeupPulse, decimalText(message.getFrameTime(), 5));
  }
  return true;
}

}  // namespace textcolumns
