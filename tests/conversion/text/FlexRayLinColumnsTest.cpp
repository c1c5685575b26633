#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/flexray/FlexRayFrame.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace flexraylincolumns_test {
namespace {

using columncases::ColumnCase;
using columncases::Columns;
using columncases::expectColumns;
using msgtest::Bytes;
using msgtest::append16;

struct LinTimes {
  uint16_t bit, frame, brk, delimiter, header;
};

Bytes linFrame(uint8_t channel, uint8_t status, LinTimes t, uint8_t linId, const Bytes& bytes) {
  Bytes payload{channel, status};
  for (uint16_t time : {t.bit, t.frame, t.brk, t.delimiter, t.header}) append16(payload, time);
  payload.push_back(linId);
  payload.push_back(static_cast<uint8_t>(bytes.size()));
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  return payload;
}

// Status bit 0 marks a wake-up; the frame fields behind the pulse are zero.
Bytes linWakeUp(uint8_t channel, uint8_t status, uint16_t bitTime, uint16_t pulse) {
  Bytes payload{channel, status};
  append16(payload, bitTime);
  append16(payload, pulse);
  payload.insert(payload.end(), 8, 0);
  return payload;
}

struct FrameFields {
  uint8_t indicators;
  uint16_t slot;
  uint16_t headerCrc;
  uint8_t cycle;
  std::vector<uint16_t> words;
};

// A frame or symbol record: both carry the frame fields.
Bytes flexRay(uint8_t kind, uint8_t channelByte, const FrameFields& f) {
  Bytes payload{kind, channelByte};
  append16(payload, 0);
  payload.push_back(f.indicators);
  append16(payload, f.slot);
  payload.push_back(static_cast<uint8_t>(f.words.size()));
  append16(payload, f.headerCrc);
  payload.push_back(f.cycle);
  for (uint16_t word : f.words) append16(payload, word);
  payload.insert(payload.end(), {0x12, 0x34, 0x56});  // frame CRC
  return payload;
}

Bytes symbol(uint8_t kind, uint8_t channelByte) { return flexRay(kind, channelByte, {}); }

// An undecodable frame: the count of frame bytes, two leading bytes, then the frame bytes.
Bytes invalidFrame(uint8_t channelByte, uint16_t count, const Bytes& frameBytes) {
  Bytes payload{qdpFlexRayHeader_t::FR_INVALID, channelByte};
  append16(payload, count);
  payload.insert(payload.end(), {0xEE, 0xDD});
  payload.insert(payload.end(), frameBytes.begin(), frameBytes.end());
  return payload;
}

TEST(FlexRayLinColumnsTest, LinFramesAndWakeUps) {
  expectColumns({
      {"frame: identifier with parity bits, checksum not counted as payload", MSGID_LIN,
       linFrame(0, 0, {52, 1234, 700, 50, 2000}, 0xC1, {0x11, 0x22, 0x33}),
       Columns{{"FilterId", "1"},
               {"PayloadLength", "2"},
               {"PayloadOffset", "28"},
               {"ChannelIndex", "1"},
               {"Status", "0"},
               {"Bit Time", "   52"},
               {"Frame Time", " 1234"},
               {"Break Time", "  700"},
               {"Delimiter Time", "   50"},
               {"Header Time", " 2000"},
               {"LinId", "193"},
               {"DLC", "2"},
               {"Data", "11 22 33"}}},
      {"frame without bytes, widest fields", MSGID_LIN, linFrame(3, 0xF8, {65535, 65535, 65535, 65535, 65535}, 5, {}),
       Columns{{"FilterId", "5"},
               {"PayloadLength", "0"},
               {"PayloadOffset", "28"},
               {"ChannelIndex", "4"},
               {"Status", "248"},
               {"Bit Time", "65535"},
               {"Frame Time", "65535"},
               {"Break Time", "65535"},
               {"Delimiter Time", "65535"},
               {"Header Time", "65535"},
               {"LinId", "  5"},
               {"DLC", "0"},
               {"Data", ""}}},
      {"wake-up: the pulse, no identifier, length or bytes", MSGID_LIN, linWakeUp(255, 0x01, 104, 250),
       Columns{{"FilterId", "0"},
               {"PayloadLength", "0"},
               {"PayloadOffset", "28"},
               {"ChannelIndex", "256"},
               {"Status", "1"},
               {"Bit Time", "  104"},
               {"Wakeup Pulse", "  250"}}},
  });
}

TEST(FlexRayLinColumnsTest, FlexRayFramesAndSymbols) {
  const auto symbolColumns = [](const char* channel, const char* name) {
    return Columns{{"ChannelIndex", channel}, {"FrameType", name}};
  };
  expectColumns({
      {"static frame on the first channel's A", MSGID_FLEXRAY_EXT,
       flexRay(qdpFlexRayHeader_t::FR_STATIC, 2, {2, 17, 0x1F, 5, {0x1234, 0xABCD}}),
       Columns{{"FilterId", "17"},
               {"PayloadLength", "4"},
               {"PayloadOffset", "25"},
               {"ChannelIndex", "2A"},
               {"FrameType", "Frame Data"},
               {"Bits", "2"},
               {"Slot", "17"},
               {"Len", "2"},
               {"Header CRC", "0x001f"},
               {"CycleCount", "5"},
               {"Data", "1234 abcd"}}},
      {"dynamic frame on B without payload, widest fields", MSGID_FLEXRAY_EXT,
       flexRay(qdpFlexRayHeader_t::FR_DYNAMIC, 3, {0x0F, 2047, 0x7FF, 63, {}}),
       Columns{{"FilterId", "2047"},
               {"PayloadLength", "0"},
               {"PayloadOffset", "25"},
               {"ChannelIndex", "2B"},
               {"FrameType", "Frame Data"},
               {"Bits", "15"},
               {"Slot", "2047"},
               {"Len", "0"},
               {"Header CRC", "0x07ff"},
               {"CycleCount", "63"},
               {"Data", ""}}},
      {"wake-up symbol", MSGID_FLEXRAY_EXT, symbol(qdpFlexRayHeader_t::FR_WUS, 0), symbolColumns("1A", "WUS")},
      {"collision avoidance or test symbol", MSGID_FLEXRAY_EXT, symbol(qdpFlexRayHeader_t::FR_CAS_MTS, 1),
       symbolColumns("1B", "CAS/MTS")},
      {"either symbol", MSGID_FLEXRAY_EXT, symbol(qdpFlexRayHeader_t::FR_WUS_OR_CAS_MTS, 6),
       symbolColumns("4A", "WUS or CAS/MTS")},
      {"undefined low phase", MSGID_FLEXRAY_EXT, symbol(qdpFlexRayHeader_t::FR_UNDEFINED_LOW, 0),
       symbolColumns("1A", "Undefined Low")},
      {"collision avoidance symbol", MSGID_FLEXRAY_EXT, symbol(qdpFlexRayHeader_t::FR_CAS, 0),
       symbolColumns("1A", "CAS")},
      {"media access test symbol on the last channel", MSGID_FLEXRAY_EXT, symbol(qdpFlexRayHeader_t::FR_MTS, 0xFF),
       symbolColumns("128B", "MTS")},
  });

  // The decoder refuses kinds 6 to 15; a message made with one shows the symbol table's fallback.
  const FlexRayExtTraceMessage unnamed(linecases::kStamp, qdpFlexRayHeader_t(6, 0, 0), FlexRayFrame());
  const std::optional<Columns> columns = columncases::columnsOf(unnamed);
  ASSERT_TRUE(columns);
  EXPECT_EQ(columncases::afterCommonColumns(*columns, MSGID_FLEXRAY_EXT), symbolColumns("1A", "Invalid"));
}

TEST(FlexRayLinColumnsTest, UndecodableFlexRayFrames) {
  expectColumns({
      {"no counted byte: the bytes short of the last four are odd data", MSGID_FLEXRAY_EXT,
       invalidFrame(0, 0, {0x11, 0x22, 0x33, 0x44, 0x55}),
       Columns{{"ChannelIndex", "1A"}, {"FrameType", "Invalid"}, {"Data", ""}, {"Odd data bytes", "11"}}},
      {"four counted bytes: header fields up to the length, odd data from the fourth byte", MSGID_FLEXRAY_EXT,
       invalidFrame(3, 4, {0x2B, 0x45, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}),
       Columns{{"ChannelIndex", "2B"},
               {"FrameType", "Invalid"},
               {"Bits", "5"},
               {"Slot", "837"},
               {"Len", "3"},
               {"Data", ""},
               {"Odd data bytes", "11 22 33"}}},
      // The payload stops at its length before the count, so a blank follows its last byte.
      {"whole frame with trailer CRC and odd data", MSGID_FLEXRAY_EXT,
       invalidFrame(0, 11, {0x1A, 0x05, 0x02, 0x40, 0x87, 0xAB, 0xCD, 0x00, 0x01, 0x23, 0x99, 0x0E, 0x0F, 0xA1, 0xA2,
                            0xA3, 0xA4}),
       Columns{{"ChannelIndex", "1A"},
               {"FrameType", "Invalid"},
               {"Bits", "3"},
               {"Slot", "517"},
               {"Len", "1"},
               {"Header CRC", "0x0102"},
               {"Cycle", "7"},
               {"Data", "ab cd "},
               {"Trailer CRC", "0x123"},
               {"Odd data bytes", "0e 0f"}}},
      {"payload cut at the count", MSGID_FLEXRAY_EXT, invalidFrame(0, 6, {0x00, 0x00, 0x10, 0x00, 0x00, 0xAA}),
       Columns{{"ChannelIndex", "1A"},
               {"FrameType", "Invalid"},
               {"Bits", "0"},
               {"Slot", "0"},
               {"Len", "8"},
               {"Header CRC", "0x0000"},
               {"Cycle", "0"},
               {"Data", "aa"}}},
      // A count beyond the bytes held: every field whose bytes are missing is left out.
      {"count beyond the bytes held, header cut", MSGID_FLEXRAY_EXT, invalidFrame(0, 0xFFFF, {0x08, 0x01, 0x04}),
       Columns{{"ChannelIndex", "1A"}, {"FrameType", "Invalid"}, {"Bits", "1"}, {"Slot", "1"}, {"Len", "2"},
               {"Data", ""}}},
      {"count beyond the bytes held, payload cut", MSGID_FLEXRAY_EXT,
       invalidFrame(0, 20, {0x00, 0x00, 0x04, 0x00, 0x00, 0xAA, 0xBB}),
       Columns{{"ChannelIndex", "1A"},
               {"FrameType", "Invalid"},
               {"Bits", "0"},
               {"Slot", "0"},
               {"Len", "2"},
               {"Header CRC", "0x0000"},
               {"Cycle", "0"},
               {"Data", "aa bb "}}},
      {"count beyond the bytes held, trailer CRC held", MSGID_FLEXRAY_EXT,
       invalidFrame(0, 30, {0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56}),
       Columns{{"ChannelIndex", "1A"},
               {"FrameType", "Invalid"},
               {"Bits", "0"},
               {"Slot", "0"},
               {"Len", "0"},
               {"Header CRC", "0x0000"},
               {"Cycle", "0"},
               {"Data", ""},
               {"Trailer CRC", "0x123456"}}},
      {"only the two leading bytes", MSGID_FLEXRAY_EXT, invalidFrame(0, 12, {}),
       Columns{{"ChannelIndex", "1A"}, {"FrameType", "Invalid"}, {"Data", ""}}},
      {"no byte after the record's header", MSGID_FLEXRAY_EXT, Bytes{qdpFlexRayHeader_t::FR_INVALID, 0, 0, 12},
       Columns{{"ChannelIndex", "1A"}, {"FrameType", "Invalid"}, {"Data", ""}}},
  });
}

}  // namespace
}  // namespace flexraylincolumns_test
