/*
 * Builds payload bytes for bus load, extended bus load and lost message records and checks the
 * text line that comes out. The helpers at the top lay the fields out in record order, and each
 * table row pairs such a payload with a message ID and the complete expected line. expectLines
 * takes the rows; a row may add a number of decimals and, after it, a time zone rule. The codes
 * for a bus differ from one record to the next, so a number must be read against the record its
 * helper builds.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "RecordLineCases.h"
#include "messages/core/MessageIds.h"

namespace {

using linecases::expectLines;
using linecases::kTime4;
using linecases::kTime6;
using msgtest::append16;
using msgtest::append32;
using msgtest::append64;
using msgtest::append8;
using msgtest::Bytes;

// The channel counts from 0 and the line prints one more, so 255 shows as bus 256. Load bytes up
// to 251 print as plain numbers; 252, 253, 254 and 255 are states and print as unknown, N/C, OFF
// and ERROR.
Bytes channelLoad(uint8_t source, uint8_t channel, uint8_t load) { return Bytes{source, channel, load}; }

// Appends the values in list order, four bytes each, so the length of the list decides how long
// the payload gets. That is how the MOST rows leave the packet counters out: four values give 16
// bytes, six give 24.
Bytes counters(std::vector<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) append32(b, v);
  return b;
}

// The two zero bytes after the status put the first counter at offset 4. Nothing is padded: with
// four counters the payload is 20 bytes long, with six it is 28, and the expected line gains
// numMEPMsg and bytesMEPMsg in the longer form.
Bytes mostLoad(uint8_t source, uint8_t status, const std::vector<uint32_t>& values) {
  Bytes b{source, status, 0, 0};
  const Bytes c = counters(values);
  b.insert(b.end(), c.begin(), c.end());
  return b;
}

// The kind picks the bracketed tag: 0 gives STD, 3 CCP/XCPonCAN and 4 XCPonETH. Kinds 1 and 2 lay
// out their bytes differently and have their own helpers below. On FlexRay (bus 4) the channel
// byte counts halves: the number is channel / 2 + 1, and even values are A, odd ones B, so 3
// prints as 2B and 4 as 3A.
Bytes singleValue(uint8_t kind, uint8_t bus, uint8_t channel, uint8_t unit, uint32_t value) {
  Bytes b{kind, bus, channel, unit};
  append32(b, value);
  return b;
}

// Kind 1, the EXT form. The byte that holds the unit in a single value record stays 0 here, and
// the expected lines show no unit.
Bytes fourValues(uint8_t bus, uint8_t channel, const std::vector<uint32_t>& values) {
  Bytes b{1, bus, channel, 0};
  const Bytes c = counters(values);
  b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Kind 2, the MOST form. The status sits in the byte where the other kinds keep the channel, so
// these lines name no channel.
Bytes mostState(uint8_t bus, uint8_t status, const std::vector<uint32_t>& values) {
  Bytes b{2, bus, status, 0};
  const Bytes c = counters(values);
  b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Start one second after the line's own time, stop two seconds after.
constexpr uint64_t kStart = linecases::kStamp + 1000000;
constexpr uint64_t kStop = linecases::kStamp + 2000000;

// The two 64-bit times follow the channel directly, without filler: 2 + 8 + 8 + 4 = 22 bytes.
Bytes lostExt(uint8_t bus, uint8_t channel, uint32_t count) {
  Bytes b{bus, channel};
  append64(b, kStart);
  append64(b, kStop);
  append32(b, count);
  return b;
}

// Unlike the extended record, two zero bytes stand between the kind and the times, so the start
// time begins at offset 4 and the payload is 24 bytes long.
Bytes lostSend(uint8_t bus, uint8_t kind, uint32_t count) {
  Bytes b{bus, kind};
  append16(b, 0);
  append64(b, kStart);
  append64(b, kStop);
  append32(b, count);
  return b;
}

// Sources 7 and 8 are MOST and replace the bus and load part with a status and counters. Counters
// print as signed 32-bit numbers, which turns 0xFFFFFFFF into -1. A source without a name falls
// back to its code in hexadecimal, so 11 becomes 0xb. The blank before the comma after the status
// belongs to the expected text.
TEST(BusLoadLinesTest, BusLoadLines) {
  const std::string tag = kTime4 + "  BUS LOAD    | source = ";
  expectLines({
      {"CAN load", MSGID_BUSLOAD, channelLoad(1, 0, 37), tag + "CAN, bus = 1, load = 37"},
      {"not connected", MSGID_BUSLOAD, channelLoad(1, 1, 253), tag + "CAN, bus = 2, load = N/C"},
      {"unknown", MSGID_BUSLOAD, channelLoad(0, 0, 252), tag + "none, bus = 1, load = unknown"},
      {"off", MSGID_BUSLOAD, channelLoad(2, 0, 254), tag + "Serial, bus = 1, load = OFF"},
      {"error", MSGID_BUSLOAD, channelLoad(3, 0, 255), tag + "LIN, bus = 1, load = ERROR"},
      {"highest load", MSGID_BUSLOAD, channelLoad(4, 255, 251), tag + "Camera, bus = 256, load = 251"},
      {"FlexRay", MSGID_BUSLOAD, channelLoad(5, 0, 0), tag + "FlexRay, bus = 1, load = 0"},
      {"Ethernet", MSGID_BUSLOAD, channelLoad(6, 0, 1), tag + "Ethernet, bus = 1, load = 1"},
      {"LSCAN", MSGID_BUSLOAD, channelLoad(9, 0, 2), tag + "LSCAN, bus = 1, load = 2"},
      {"HSCAN", MSGID_BUSLOAD, channelLoad(10, 0, 3), tag + "HSCAN, bus = 1, load = 3"},
      {"source without a name", MSGID_BUSLOAD, channelLoad(11, 0, 4), tag + "<unknown: 0xb>, bus = 1, load = 4"},
      {"MOST150 locked, with packet counters", MSGID_BUSLOAD, mostLoad(7, 1, {1, 2, 3, 4, 5, 0xFFFFFFFF}),
       tag + "MOST150, Status = 1 (MOST_LOCK) , numControlMsg = 1, bytesControlMsg = 2, numMDPMsg = 3, "
             "bytesMDPMsg = 4, numMEPMsg = 5, bytesMEPMsg = -1"},
      {"MOST50 without traffic, no packet counters", MSGID_BUSLOAD, mostLoad(8, 0, {10, 20, 30, 40}),
       tag + "MOST50, Status = 0 (No traffic) , numControlMsg = 10, bytesControlMsg = 20, numMDPMsg = 30, "
             "bytesMDPMsg = 40"},
      {"MOST50 unlocked", MSGID_BUSLOAD, mostLoad(8, 2, {0, 0, 0, 0}),
       tag + "MOST50, Status = 2 (MOST_UNLOCK) , numControlMsg = 0, bytesControlMsg = 0, numMDPMsg = 0, "
             "bytesMDPMsg = 0"},
      {"six decimals", MSGID_BUSLOAD, channelLoad(1, 0, 5),
       kTime6 + "  BUS LOAD    | source = CAN, bus = 1, load = 5", 6},
  });
}

// The top four 32-bit values are the states: 0xFFFFFFFC unknown, 0xFFFFFFFD N/C, 0xFFFFFFFE OFF
// and 0xFFFFFFFF ERROR. One below them, 0xFFFFFFFB, is a number again and prints signed as -5.
// MOST150 and MOST50 are 8 and 9 here but 7 and 8 in the plain record, and status 6 reads
// MOST_UNLOCK as 2 does there. The last row asks for six decimals and still expects four, unlike
// the plain line.
TEST(BusLoadLinesTest, ExtendedBusLoadLines) {
  const std::string tag = kTime4 + "  BUS LOAD    | ";
  expectLines({
      {"standard in percent", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 42),
       tag + "[STD] bus = CAN, channel = 1, [%] 42"},
      {"CCP/XCP on CAN", MSGID_BUSLOADEXT, singleValue(3, 1, 2, 6, 1000),
       tag + "[CCP/XCPonCAN] bus = CAN, channel = 3, [Frames/sec] 1000"},
      {"XCP on Ethernet", MSGID_BUSLOADEXT, singleValue(4, 6, 0, 3, 0xFFFFFFFD),
       tag + "[XCPonETH] bus = Ethernet, channel = 1, [kBytes/sec] N/C"},
      {"FlexRay half B", MSGID_BUSLOADEXT, singleValue(0, 4, 3, 0, 7),
       tag + "[STD] bus = FlexRay, channel = 2B, [-] 7"},
      {"FlexRay half A", MSGID_BUSLOADEXT, singleValue(0, 4, 4, 2, 8),
       tag + "[STD] bus = FlexRay, channel = 3A, [Bytes/sec] 8"},
      {"unit MBytes/sec", MSGID_BUSLOADEXT, singleValue(0, 5, 0, 4, 1),
       tag + "[STD] bus = LIN, channel = 1, [MBytes/sec] 1"},
      {"unit GBytes/sec", MSGID_BUSLOADEXT, singleValue(0, 5, 0, 5, 1),
       tag + "[STD] bus = LIN, channel = 1, [GBytes/sec] 1"},
      {"unit kFrames/sec", MSGID_BUSLOADEXT, singleValue(0, 5, 0, 7, 1),
       tag + "[STD] bus = LIN, channel = 1, [kFrames/sec] 1"},
      {"unit Bytes", MSGID_BUSLOADEXT, singleValue(0, 2, 0, 8, 1), tag + "[STD] bus = Serial, channel = 1, [Bytes] 1"},
      {"unit kBytes", MSGID_BUSLOADEXT, singleValue(0, 2, 0, 9, 1),
       tag + "[STD] bus = Serial, channel = 1, [kBytes] 1"},
      {"unit MBytes", MSGID_BUSLOADEXT, singleValue(0, 2, 0, 10, 1),
       tag + "[STD] bus = Serial, channel = 1, [MBytes] 1"},
      {"unit GBytes", MSGID_BUSLOADEXT, singleValue(0, 2, 0, 11, 1),
       tag + "[STD] bus = Serial, channel = 1, [GBytes] 1"},
      {"unit without a word", MSGID_BUSLOADEXT, singleValue(0, 2, 0, 12, 1),
       tag + "[STD] bus = Serial, channel = 1, [<unknown: 0xc>] 1"},
      {"value codes below the states are numbers", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 0xFFFFFFFB),
       tag + "[STD] bus = CAN, channel = 1, [%] -5"},
      {"four values with states", MSGID_BUSLOADEXT, fourValues(1, 1, {12, 0xFFFFFFFC, 0xFFFFFFFE, 0xFFFFFFFF}),
       tag + "[EXT] bus = CAN, channel = 2, values = 12, unknown, OFF, ERROR"},
      {"four values on FlexRay", MSGID_BUSLOADEXT, fourValues(4, 1, {1, 2, 3, 0xFFFFFFFD}),
       tag + "[EXT] bus = FlexRay, channel = 1B, values = 1, 2, 3, N/C"},
      {"MOST150 state with packet counters", MSGID_BUSLOADEXT, mostState(8, 1, {1, 2, 3, 4, 5, 6}),
       tag + "[MOST] bus = MOST150, Status = 1 (MOST_LOCK) , numControlMsg = 1, bytesControlMsg = 2, "
             "numMDPMsg = 3, bytesMDPMsg = 4, numMEPMsg = 5, bytesMEPMsg = 6"},
      {"MOST50 state unlocked", MSGID_BUSLOADEXT, mostState(9, 6, {9, 8, 7, 6}),
       tag + "[MOST] bus = MOST50, Status = 6 (MOST_UNLOCK) , numControlMsg = 9, bytesControlMsg = 8, "
             "numMDPMsg = 7, bytesMDPMsg = 6"},
      {"MOST25 without traffic", MSGID_BUSLOADEXT, mostState(3, 0, {0, 0, 0, 0}),
       tag + "[MOST] bus = MOST25, Status = 0 (No traffic) , numControlMsg = 0, bytesControlMsg = 0, "
             "numMDPMsg = 0, bytesMDPMsg = 0"},
      {"keeps four decimals when six are set", MSGID_BUSLOADEXT, singleValue(0, 1, 0, 1, 1),
       tag + "[STD] bus = CAN, channel = 1, [%] 1", 6},
  });
}

// The two records treat a bus without a name differently: the extended one prints "Unknown bus",
// the failed send one the code in hexadecimal. In the zone row the line's own time and both times
// inside the text move by one hour together. Code 16 means FLEX both as a bus and as a channel
// kind, which the last three rows exercise.
TEST(BusLoadLinesTest, LostMessageLines) {
  // The expected forms of kStart and kStop in UTC with four decimals. They lie one and two seconds
  // after the 14:07:09.0421 of the line itself.
  const std::string start = "05.03.2021 14:07:10.0421";
  const std::string stop = "05.03.2021 14:07:11.0421";
  expectLines({
      {"lost on CAN", MSGID_LOST_EXT, lostExt(1, 0, 17),
       kTime4 + "  LOST MSGS   | [CAN] [#1] Start time: " + start + " Stop time: " + stop + " Lost messages: 17"},
      {"lost on an unnamed bus", MSGID_LOST_EXT, lostExt(21, 255, 0xFFFFFFFF),
       kTime4 + "  LOST MSGS   | [Unknown bus] [#256] Start time: " + start + " Stop time: " + stop +
           " Lost messages: -1"},
      {"lost keeps four decimals in all three times", MSGID_LOST_EXT, lostExt(19, 1, 2),
       kTime4 + "  LOST MSGS   | [ETH SPY] [#2] Start time: " + start + " Stop time: " + stop + " Lost messages: 2", 6},
      {"lost times in the zone", MSGID_LOST_EXT, lostExt(6, 0, 1),
       "05.03.2021 15:07:09.0421  LOST MSGS   | [Ethernet] [#1] Start time: 05.03.2021 15:07:10.0421 Stop time: "
       "05.03.2021 15:07:11.0421 Lost messages: 1",
       4, linecases::kCentralEuropeRule},
      {"failed sends on FLEX MDP", MSGID_LOST, lostSend(16, 2, 3),
       kTime4 + "  LOST SEND   | [FLEX] [MDP] Start time: " + start + " Stop time: " + stop +
           " Number of failed Send-Msg: 3"},
      {"MOST150 control", MSGID_LOST, lostSend(0, 0, 1),
       kTime4 + "  LOST SEND   | [MOST150] [CTRL] Start time: " + start + " Stop time: " + stop +
           " Number of failed Send-Msg: 1"},
      {"MOST50 network", MSGID_LOST, lostSend(1, 1, 1),
       kTime4 + "  LOST SEND   | [MOST50] [NET] Start time: " + start + " Stop time: " + stop +
           " Number of failed Send-Msg: 1"},
      {"MOST25 packets over Ethernet", MSGID_LOST, lostSend(2, 3, 1),
       kTime4 + "  LOST SEND   | [MOST25] [MEP] Start time: " + start + " Stop time: " + stop +
           " Number of failed Send-Msg: 1"},
      {"codes without names", MSGID_LOST, lostSend(3, 16, 1),
       kTime4 + "  LOST SEND   | [<unknown: 0x3>] [FLEX] Start time: " + start + " Stop time: " + stop +
           " Number of failed Send-Msg: 1"},
      {"channel kind without a name, six decimals set", MSGID_LOST, lostSend(16, 4, 0),
       kTime4 + "  LOST SEND   | [FLEX] [<unknown: 0x4>] Start time: " + start + " Stop time: " + stop +
           " Number of failed Send-Msg: 0",
       6},
  });
}

}  // namespace
