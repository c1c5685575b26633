#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"

namespace busloadcolumns_test {

using columncases::Columns;
using columncases::expectColumns;
using columncases::kStampColumn;
using msgtest::append16;
using msgtest::append32;
using msgtest::append8;
using msgtest::Bytes;

// One analog entry: port, direction (in), raw value, power of ten, unit.
Bytes analogEntry(uint16_t port, int32_t value, int8_t exponent, uint8_t unit) {
  Bytes b;
  append16(b, port);
  append8(b, 0x01);
  append32(b, static_cast<uint32_t>(value));
  append8(b, static_cast<uint8_t>(exponent));
  append8(b, unit);
  return b;
}

Bytes singleValue(uint8_t kind, uint8_t bus, uint8_t channel, uint8_t unit, uint32_t value) {
  Bytes b{kind, bus, channel, unit};
  append32(b, value);
  return b;
}

Bytes withWords(Bytes b, const std::vector<uint32_t>& words) {
  for (uint32_t w : words) append32(b, w);
  return b;
}

Bytes fourValues(uint8_t bus, uint8_t channel, const std::vector<uint32_t>& values) {
  return withWords(Bytes{1, bus, channel, 0}, values);
}

Bytes mostState(uint8_t bus, uint8_t status, const std::vector<uint32_t>& counters) {
  return withWords(Bytes{2, bus, status, 0}, counters);
}

Columns described(const std::string& text) { return Columns{{"", text}}; }

TEST(BusLoadColumnsTest, AnalogColumnsShowTheFirstEntry) {
  Bytes twoEntries = analogEntry(4, 10, 0, 3);
  const Bytes second = analogEntry(9, 99, 0, 2);
  twoEntries.insert(twoEntries.end(), second.begin(), second.end());
  expectColumns({
      {"millivolts, whole list",
       MSGID_ANALOG,
       analogEntry(0, 1200, -3, 2),
       Columns{{"MsgId", "18"},
               {"MsgType", "ANALOG"},
               {"TimeStamp", kStampColumn},
               {"ChannelIndex", "1"},
               {"Data", "1200mV"}},
       true},
      {"number without prefix or unit", MSGID_ANALOG, analogEntry(2, 7, 0, 1),
       Columns{{"ChannelIndex", "3"}, {"Data", "7"}}},
      {"raw unit in hexadecimal, exponent unused", MSGID_ANALOG, analogEntry(0, 255, 3, 0),
       Columns{{"ChannelIndex", "1"}, {"Data", "ff"}}},
      {"negative microvolts", MSGID_ANALOG, analogEntry(1, -5, -6, 2), Columns{{"ChannelIndex", "2"}, {"Data", "-5uV"}}},
      {"the micro sign belongs to -8", MSGID_ANALOG, analogEntry(1, 3, -8, 3),
       Columns{{"ChannelIndex", "2"}, {"Data", "3\xC2\xB5" "A"}}},
      {"highest port", MSGID_ANALOG, analogEntry(65535, 1, 3, 2), Columns{{"ChannelIndex", "65536"}, {"Data", "1kV"}}},
      {"second entry not shown", MSGID_ANALOG, twoEntries, Columns{{"ChannelIndex", "5"}, {"Data", "10A"}}},
  });
}

TEST(BusLoadColumnsTest, AnalogRecordWithoutEntriesKeepsTheCommonColumns) {
  // The factory refuses such a record; a message built in memory can still be empty.
  const AnalogTraceMessage empty(linecases::kStamp);
  EXPECT_EQ(columncases::columnsOf(empty),
            (Columns{{"MsgId", "18"}, {"MsgType", "ANALOG"}, {"TimeStamp", kStampColumn}}));
}

TEST(BusLoadColumnsTest, PlainBusLoadGivesNoList) {
  expectColumns({
      {"CAN load", MSGID_BUSLOAD, Bytes{1, 0, 37}, std::nullopt},
      {"MOST50 ring", MSGID_BUSLOAD, withWords(Bytes{8, 1, 0, 0}, {1, 2, 3, 4}), std::nullopt},
  });
}

TEST(BusLoadColumnsTest, ExtendedBusLoadUnits) {
  expectColumns({
      {"percent, whole list",
       MSGID_BUSLOADEXT,
       singleValue(0, 1, 0, 1, 42),
       Columns{{"MsgId", "32804"},
               {"MsgType", "BUS LOAD"},
               {"TimeStamp", kStampColumn},
               {"", "bus = CAN, channel = 1, [%] 42"}},
       true},
      {"no unit", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 0, 1), described("bus = CAN, channel = 1, [-] 1")},
      {"bytes per second", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 2, 1),
       described("bus = CAN, channel = 1, [Bytes/sec] 1")},
      {"kilobytes per second", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 3, 1),
       described("bus = CAN, channel = 1, [kBytes/sec] 1")},
      {"megabytes per second", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 4, 1),
       described("bus = CAN, channel = 1, [MBytes/sec] 1")},
      {"gigabytes per second", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 5, 1),
       described("bus = CAN, channel = 1, [GBytes/sec] 1")},
      {"frames per second", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 6, 1),
       described("bus = CAN, channel = 1, [Frames/sec] 1")},
      {"kiloframes per second", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 7, 1),
       described("bus = CAN, channel = 1, [kFrames/sec] 1")},
      {"bytes", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 8, 1), described("bus = CAN, channel = 1, [Bytes] 1")},
      {"kilobytes", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 9, 1), described("bus = CAN, channel = 1, [kBytes] 1")},
      {"megabytes", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 10, 1), described("bus = CAN, channel = 1, [MBytes] 1")},
      {"gigabytes", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 11, 1), described("bus = CAN, channel = 1, [GBytes] 1")},
      {"unit without a word", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 12, 1),
       described("bus = CAN, channel = 1, [<unknown: 0xc>] 1")},
  });
}

TEST(BusLoadColumnsTest, ExtendedBusLoadValuesChannelsAndKinds) {
  expectColumns({
      {"unknown", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 0xFFFFFFFC),
       described("bus = CAN, channel = 1, [%] unknown")},
      {"not connected", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 0xFFFFFFFD),
       described("bus = CAN, channel = 1, [%] N/C")},
      {"off", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 0xFFFFFFFE), described("bus = CAN, channel = 1, [%] OFF")},
      {"error", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 0xFFFFFFFF), described("bus = CAN, channel = 1, [%] ERROR")},
      {"the word below the states is a number", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 0xFFFFFFFB),
       described("bus = CAN, channel = 1, [%] -5")},
      {"CCP/XCP on CAN", MSGID_BUSLOADEXT, singleValue(3, 1, 2, 6, 1000),
       described("bus = CAN, channel = 3, [Frames/sec] 1000")},
      {"XCP on Ethernet", MSGID_BUSLOADEXT, singleValue(4, 6, 0, 3, 7),
       described("bus = Ethernet, channel = 1, [kBytes/sec] 7")},
      {"FlexRay half B", MSGID_BUSLOADEXT, singleValue(0, 4, 3, 1, 7),
       described("bus = FlexRay, channel = 2B, [%] 7")},
      {"FlexRay half A", MSGID_BUSLOADEXT, singleValue(0, 4, 4, 1, 8),
       described("bus = FlexRay, channel = 3A, [%] 8")},
      {"last channel", MSGID_BUSLOADEXT, singleValue(0, 5, 255, 1, 0), described("bus = LIN, channel = 256, [%] 0")},
      {"bus 0", MSGID_BUSLOADEXT, singleValue(0, 0, 0, 1, 0), described("bus = Unknown bus, channel = 1, [%] 0")},
      {"bus 19", MSGID_BUSLOADEXT, singleValue(0, 19, 0, 1, 0), described("bus = ETH SPY, channel = 1, [%] 0")},
      {"bus 20 has no text name", MSGID_BUSLOADEXT, singleValue(0, 20, 0, 1, 0),
       described("bus = Unknown bus, channel = 1, [%] 0")},
      {"four values with every state", MSGID_BUSLOADEXT,
       fourValues(1, 1, {12, 0xFFFFFFFC, 0xFFFFFFFE, 0xFFFFFFFF}),
       described("bus = CAN, channel = 2, values = 12, unknown, OFF, ERROR")},
      {"four values on FlexRay", MSGID_BUSLOADEXT, fourValues(4, 1, {1, 2, 3, 0xFFFFFFFD}),
       described("bus = FlexRay, channel = 1B, values = 1, 2, 3, N/C")},
      {"MOST150 locked with its packet counters", MSGID_BUSLOADEXT, mostState(8, 1, {1, 2, 3, 4, 5, 6}),
       described("bus = MOST150, Status = 1 (MOST_LOCK) , numControlMsg = 1, bytesControlMsg = 2, numMDPMsg = 3, "
                 "bytesMDPMsg = 4, numMEPMsg = 5, bytesMEPMsg = 6")},
      {"MOST50 unlocked", MSGID_BUSLOADEXT, mostState(9, 6, {9, 8, 7, 6}),
       described("bus = MOST50, Status = 6 (MOST_UNLOCK) , numControlMsg = 9, bytesControlMsg = 8, numMDPMsg = 7, "
                 "bytesMDPMsg = 6")},
      {"MOST25 without traffic; counters are numbers, never states", MSGID_BUSLOADEXT,
       mostState(3, 0, {0, 0xFFFFFFFC, 0, 0}),
       described("bus = MOST25, Status = 0 (No traffic) , numControlMsg = 0, bytesControlMsg = -4, numMDPMsg = 0, "
                 "bytesMDPMsg = 0")},
  });
}

TEST(BusLoadColumnsTest, ExtendedBusLoadOfAnotherKindShowsTheBusAlone) {
  // The factory refuses kinds above 4; a message built in memory may still carry one.
  const BusLoadExtMessage message(linecases::kStamp, 1, 0, 1, 42, 5);
  EXPECT_EQ(columncases::columnsOf(message),
            (Columns{{"MsgId", "32804"}, {"MsgType", "BUS LOAD"}, {"TimeStamp", kStampColumn}, {"", "bus = CAN"}}));
}

}  // namespace busloadcolumns_test
