/*
 * Checks the exact text line of test tool configuration records and of recording meta information.
 * The helpers lay out one payload each, byte by byte, and leave out the record header. The tables
 * pair a payload with its line; expectLines wraps it in a record stamped kStamp, decodes it
 * through the message factory and formats the result. Field order and width in a helper have to
 * match the decoder, since one misplaced byte shifts whatever follows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RecordLineCases.h"
#include "messages/core/MessageIds.h"
#include "messages/system/TraceFileMetaInfoMessage.h"

namespace {

using linecases::expectLines;
using linecases::kStamp;
using linecases::kTime4;
using linecases::kTime6;
using linecases::lineOf;
using msgtest::append16;
using msgtest::append32;
using msgtest::append64;
using msgtest::append8;
using msgtest::appendText;
using msgtest::Bytes;

// The length takes one byte, so a text of 256 characters would announce 0 and still append all its
// bytes. Keep texts to 255 characters; an empty one leaves just the zero length.
void appendShortText(Bytes& b, const std::string& text) {
  append8(b, static_cast<uint8_t>(text.size()));
  appendText(b, text);
}

// The channel byte counts from 0 and the line from 1, so channel 4 on interface 1 prints as "CAN
// #5". With type 0 and no extension, as for CAN and MOST150 here, the payload ends with the name.
Bytes testtool(uint8_t type, uint8_t interface, uint8_t channel, uint32_t containerId, const std::string& name,
               const Bytes& extension = {}) {
  Bytes b{type, interface, channel, 1};
  append32(b, containerId);
  appendShortText(b, name);
  // Type 1 has this extra 16-bit field ahead of the extension; without it the extension would
  // start two bytes early. The expected line does not show its value.
  if (type == 1) append16(b, 5000);
  b.insert(b.end(), extension.begin(), extension.end());
  return b;
}

// The debug level byte is written whatever the protocol, but the cases show it for protocol 0
// alone: protocol 3 is also given level 3, and its line goes straight on to the device address.
Bytes ethernetExtension(uint8_t protocol, uint8_t debugLevel, uint16_t port, const std::string& device,
                        const std::string& host) {
  Bytes b{protocol, debugLevel};
  append16(b, port);
  // Both lengths precede both texts, so appendShortText, which puts each length next to its text,
  // does not fit here.
  append8(b, static_cast<uint8_t>(device.size()));
  append8(b, static_cast<uint8_t>(host.size()));
  appendText(b, device);
  appendText(b, host);
  return b;
}

// Shared by the analog and GPIO cases. The line prints the CAN ID in lower-case hex without
// padding, 0x1A0 as 1a0.
Bytes pseudoCanExtension(uint32_t canId, uint8_t extended, uint32_t containerId, const std::string& name) {
  Bytes b;
  append32(b, canId);
  append8(b, extended);
  append32(b, containerId);
  appendShortText(b, name);
  return b;
}

TEST(RecordingInfoLinesTest, TestToolConfigurationLines) {
  const std::string tag = kTime4 + "  TTSDK CONF  | ";
  const std::string ips = ", device ip=192.168.0.2, devicePort=3490, host ip=10.0.0.1";
  // A serial extension is one protocol byte, and a value without a name prints as the number
  // itself. Container ID 4294967295 would read -1 if treated as signed. The last case spells out
  // its whole prefix because tag already holds the time with 4 decimals.
  expectLines({
      {"Ethernet with debug level", MSGID_TESTTOOLS,
       testtool(0, 6, 0, 7, "eth0", ethernetExtension(0, 3, 3490, "192.168.0.2", "10.0.0.1")),
       tag + "type=0, interface=Ethernet #1, name=eth0, containerId=7, protocol=RUVIREVI, debug level=3" + ips},
      {"DLT has no debug level", MSGID_TESTTOOLS,
       testtool(0, 6, 1, 8, "dlt", ethernetExtension(3, 3, 3490, "192.168.0.2", "10.0.0.1")),
       tag + "type=0, interface=Ethernet #2, name=dlt, containerId=8, protocol=DLT" + ips},
      {"streaming TCP server", MSGID_TESTTOOLS,
       testtool(1, 6, 0, 0, "tcp", ethernetExtension(9, 0, 1, "", "")),
       tag + "type=1, interface=Ethernet #1, name=tcp, containerId=0, protocol=TCPSERVER, device ip=, devicePort=1, "
             "host ip="},
      {"serial trace client", MSGID_TESTTOOLS, testtool(0, 2, 1, 4294967295U, "ser", Bytes{1}),
       tag + "type=0, interface=Serial #2, name=ser, containerId=4294967295, protocol=TRACE CLIENT"},
      {"serial DLT", MSGID_TESTTOOLS, testtool(0, 2, 0, 1, "s", Bytes{3}),
       tag + "type=0, interface=Serial #1, name=s, containerId=1, protocol=DLT_VRN"},
      {"serial protocol without a name", MSGID_TESTTOOLS, testtool(0, 2, 0, 1, "s", Bytes{7}),
       tag + "type=0, interface=Serial #1, name=s, containerId=1, protocol=7"},
      {"analog pseudo CAN, extended", MSGID_TESTTOOLS,
       testtool(0, 10, 2, 3, "ain", pseudoCanExtension(0x1A0, 1, 5, "AIN")),
       tag + "type=0, interface=Analog #3, name=ain, containerId=3, pseudo CANId=1a0 (extended), "
             "pseudo ContainerId=5, pseudo channel name=AIN"},
      {"GPIO pseudo CAN, standard", MSGID_TESTTOOLS, testtool(0, 12, 0, 3, "io", pseudoCanExtension(0x7FF, 0, 6, "")),
       tag + "type=0, interface=GPIO #1, name=io, containerId=3, pseudo CANId=7ff (standard), "
             "pseudo ContainerId=6, pseudo channel name="},
      {"MOST150 shows the first channel whatever its byte", MSGID_TESTTOOLS, testtool(0, 8, 3, 2, "most"),
       tag + "type=0, interface=MOST150 #1, name=most, containerId=2"},
      {"CAN ends after the container ID", MSGID_TESTTOOLS, testtool(0, 1, 4, 9, "can"),
       tag + "type=0, interface=CAN #5, name=can, containerId=9"},
      {"six decimals", MSGID_TESTTOOLS, testtool(0, 1, 0, 9, "can"),
       kTime6 + "  TTSDK CONF  | type=0, interface=CAN #1, name=can, containerId=9", 6},
  });
}

// Both times are microseconds since the epoch, so a start of 1 prints as 00:00:00.000001. They
// keep six decimals even when the line's own time has 4.
Bytes timeSpan(uint64_t start, uint64_t end) {
  Bytes b{0};
  append64(b, start);
  append64(b, end);
  return b;
}

Bytes metaText(uint8_t kind, const std::string& text) {
  Bytes b{kind};
  appendShortText(b, text);
  return b;
}

Bytes cascading(uint8_t role, uint64_t offset) {
  Bytes b{4, role};
  append64(b, offset);
  return b;
}

// Buses 3, 8 and 9 print the MOST frame kind instead of the channel number. Number 5 with kind 3
// on bus 8 reads "MOST150 MDP", while bus 6 ignores the same kind and reads "Ethernet #1".
Bytes channel(uint8_t bus, uint8_t number, uint8_t mostKind, uint8_t hasData, const std::string& name) {
  Bytes b{5, bus, number, mostKind, hasData};
  appendShortText(b, name);
  return b;
}

// The event time lies one second after kStamp, so a line that printed the record's time instead
// would fail. The index is written for each type, yet of the two events given 7 only the marker,
// type 3, shows it.
Bytes event(uint8_t type, uint32_t index, const std::string& text) {
  Bytes b{6, type};
  append64(b, kStamp + 1000000);
  append32(b, index);
  appendShortText(b, text);
  return b;
}

TEST(RecordingInfoLinesTest, MetaInfoLines) {
  const std::string tag = kTime4 + "  META INFO   | ";
  // The event's own time, one second after the line's.
  const std::string at = "05.03.2021 14:07:10.042199";
  Bytes mainboard{2};
  append32(mainboard, 4294967295U);
  // For type 13, a non-zero number after the second bar is replaced by a state name, and the text
  // is cut one character before the first bar, whatever that character is: "Member 2 |5|2" gives
  // "Member 2: QLX_OFFSET_ERR" and "ab|c|-1" gives "a: INVALID". State 0 or a missing second bar
  // leaves the text as it was. Blanks and a sign may precede the number and words may follow it,
  // so " +3 left" counts as 3.
  expectLines({
      {"time span ends with a comma", MSGID_METAINFO, timeSpan(1, kStamp),
       tag + "[TIME SPAN] start time = 01.01.1970 00:00:00.000001, end time = 05.03.2021 14:07:09.042199, "},
      {"time span in the zone", MSGID_METAINFO, timeSpan(kStamp, kStamp),
       "05.03.2021 15:07:09.0421  META INFO   | [TIME SPAN] start time = 05.03.2021 15:07:09.042199, "
       "end time = 05.03.2021 15:07:09.042199, ",
       4, linecases::kCentralEuropeRule},
      {"time zone", MSGID_METAINFO, metaText(1, "CET-1CEST"), tag + "[TIME ZONE] CET-1CEST"},
      {"mainboard", MSGID_METAINFO, mainboard, tag + "[MAINBOARD] 4294967295"},
      {"configuration backup", MSGID_METAINFO, metaText(3, "cfg_0001.zip"), tag + "[CFG_BCKP] cfg_0001.zip"},
      {"cascading master", MSGID_METAINFO, cascading(1, 18446744073709551615ULL),
       tag + "[CASCADING] type = MASTER, offset = 18446744073709551615"},
      {"cascading none", MSGID_METAINFO, cascading(0, 0), tag + "[CASCADING] type = NONE, offset = 0"},
      {"cascading slave", MSGID_METAINFO, cascading(2, 5), tag + "[CASCADING] type = SLAVE, offset = 5"},
      {"cascading merged", MSGID_METAINFO, cascading(3, 6), tag + "[CASCADING] type = MERGED, offset = 6"},
      {"MOST150 channel by its frame kind", MSGID_METAINFO, channel(8, 5, 3, 1, "ring"),
       tag + "[CHANNEL] MOST150 MDP (ring) : DATA"},
      {"MOST25 channel without data", MSGID_METAINFO, channel(3, 0, 1, 0, "m25"),
       tag + "[CHANNEL] MOST25 CTRL (m25) : NO DATA"},
      {"MOST50 frame kind without a name", MSGID_METAINFO, channel(9, 0, 9, 1, "m50"),
       tag + "[CHANNEL] MOST50 UNDEF (m50) : DATA"},
      {"Ethernet channel by number", MSGID_METAINFO, channel(6, 0, 3, 0, "eth"),
       tag + "[CHANNEL] Ethernet #1 (eth) : NO DATA"},
      {"CAN channel", MSGID_METAINFO, channel(1, 15, 0, 1, ""), tag + "[CHANNEL] CAN #16 () : DATA"},
      {"marker event with its number", MSGID_METAINFO, event(3, 7, ""), tag + "[EVENT] MARKER #7 " + at},
      {"event with text", MSGID_METAINFO, event(1, 7, "boot"), tag + "[EVENT] STARTUP " + at + " boot"},
      {"event type without a name", MSGID_METAINFO, event(20, 0, "x"), tag + "[EVENT] INVALID " + at + " x"},
      {"lost synchronisation with a state", MSGID_METAINFO, event(13, 0, "Member 2 |5|2"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " Member 2: QLX_OFFSET_ERR"},
      {"lost synchronisation with state 0", MSGID_METAINFO, event(13, 0, "Member 2 |5|0"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " Member 2 |5|0"},
      {"lost synchronisation with one bar", MSGID_METAINFO, event(13, 0, "Member 2 |5"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " Member 2 |5"},
      {"lost synchronisation without text", MSGID_METAINFO, event(13, 0, ""), tag + "[EVENT] QLX_SYNC_LOST " + at},
      {"state read like a number", MSGID_METAINFO, event(13, 0, "M |a| +3 left"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " M: QLX_SYSTEM_ERR"},
      {"text beginning with a bar stays whole before the state", MSGID_METAINFO, event(13, 0, "|x|1"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " |x|1: QLX_TIMEOUT"},
      {"state 4 and above, negative states", MSGID_METAINFO, event(13, 0, "ab|c|-1"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " a: INVALID"},
      {"state beyond the range of int", MSGID_METAINFO, event(13, 0, "ab|c|99999999999999999999"),
       tag + "[EVENT] QLX_SYNC_LOST " + at + " a: INVALID"},
      {"all data", MSGID_METAINFO, Bytes{7, 0}, tag + "[DATA_MIX_MODE] data mix mode: ALL_DATA"},
      {"filtered data", MSGID_METAINFO, Bytes{7, 1}, tag + "[DATA_MIX_MODE] data mix mode: FILTERED_DATA"},
      {"mix mode without a name", MSGID_METAINFO, Bytes{7, 5}, tag + "[DATA_MIX_MODE] data mix mode: UNDEF (5)"},
      {"six decimals in the line's own time", MSGID_METAINFO, metaText(1, "UTC0"),
       kTime6 + "  META INFO   | [TIME ZONE] UTC0", 6},
  });
  // The decoder refuses other item kinds; a message built with one shows the unknown-value form.
  EXPECT_EQ(lineOf(TraceFileMetaInfoMessage(kStamp, 8)), tag + "[<unknown: 0x8>] ");
}

}  // namespace
