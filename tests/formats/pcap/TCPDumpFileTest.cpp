// The pcap writer: its global header and records byte by byte as the layout gives them, frames
// of several channels in arrival order, the messages it reports, passes over or tells as
// markers, and what tshark reads of each file.
#include "formats/pcap/TCPDumpFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PcapTestSupport.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace TCPDumpFileTest {

namespace {

using namespace pcaptest;
using testsupport::TempDir;

// The 24 bytes at the start of a pcap file. The magic number 0xA1B2C3D4 is spelled out low byte
// first, which tells a reader that the fields are little-endian and the fractions microseconds.
// Then come version 2.4, two zero fields, the snap length and link type 1, Ethernet.
Bytes globalHeader(uint32_t snapLength = 65535) {
  Bytes b = {0xD4, 0xC3, 0xB2, 0xA1};
  le(b, 2, 2);
  le(b, 4, 2);
  le(b, 0, 4);
  le(b, 0, 4);
  le(b, snapLength, 4);
  le(b, 1, 4);
  return b;
}

// A 16-byte record header, then the frame. kStamp, for example, splits into 1614953229 s and 42199
// µs. Both length fields get the full frame size, so this describes only frames that are not cut
// short.
Bytes record(uint64_t stamp, const Bytes& frame) {
  Bytes b;
  le(b, stamp / 1000000, 4);
  le(b, stamp % 1000000, 4);
  le(b, frame.size(), 4);
  le(b, frame.size(), 4);
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

TEST(TCPDumpFile, RecordsFollowTheLayoutInArrivalOrder) {
  // 1,500,000 µs is 1 s and 500000 µs; an empty frame is a record of length 0; a MOST150
  // packet of 20 data bytes a frame of 30; channels interleave, nothing tells them apart.
  const Bytes a = ethernetFrame(60, 0xA0);
  const Bytes b = ethernetFrame(75, 0xB0);
  Bytes data(20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xD0 + i);
  // The bytes begin 11 22 33 44 55 66, then D0 to E3, and end 89 AB CD EF. The packet body written
  // below has 38 bytes: its two length words, info word, PreAck and CACK must not reach the file.
  const Bytes mostFrame = most150Frame(0x665544332211ULL, data, 0x89ABCDEF);
  ASSERT_EQ(mostFrame.size(), 30u);
  TempDir dir;
  TCPDumpFile writer;
  Events events;
  writer.addListener(&events);
  const std::string path = dir.file("layout.pcap");
  ASSERT_TRUE(writer.open(path));
  writer.write(*ethernet(1500000, 0, a));
  writer.write(*mii(kStamp, 3, b));
  // MII is an accepted protocol here: the empty event list below proves that this frame is not
  // reported.
  writer.write(*ethernet(kStamp + 1, 1, {}, ETHPROTO_MII));
  writer.write(*most150Packet(kStamp + 2, 0x665544332211ULL, data, 0x89ABCDEF));
  writer.write(*ethernet(kStamp + 3, 0, b));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(hexOf(fileBytes(path)),
            hexOf(concat({globalHeader(), record(1500000, a), record(kStamp, b), record(kStamp + 1, {}),
                          record(kStamp + 2, mostFrame), record(kStamp + 3, b)})));
  EXPECT_EQ(writer.getFirstTimeStamp(), 1500000u);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 3);
  EXPECT_TRUE(events.seen.empty());
  // A complaint from tshark would add an "error" line, so equality also demands that both of its
  // runs succeed.
  EXPECT_EQ(readWithTshark(dir, path),
            (std::vector<std::string>{frameText(1500000, "", "", a), frameText(kStamp, "", "", b),
                                      frameText(kStamp + 1, "", "", {}), frameText(kStamp + 2, "", "", mostFrame),
                                      frameText(kStamp + 3, "", "", b)}));
}

TEST(TCPDumpFile, ReportsOnlyFramesOfOtherProtocolsAndTellsMarkers) {
  const Bytes frame = ethernetFrame(60, 0x30);
  const std::string serial = "line";
  const auto* serialBytes = reinterpret_cast<const uint8_t*>(serial.data());
  // 2^32 seconds: past what the record's seconds hold.
  const uint64_t after2106 = (uint64_t{1} << 32) * 1000000;
  TempDir dir;
  TCPDumpFile writer;
  Events events;
  writer.addListener(&events);
  const std::string path = dir.file("mixed.pcap");
  ASSERT_TRUE(writer.open(path));
  writer.write(MarkerMessage(1, kStamp - 3));  // before the first record: not told
  writer.write(*ethernet(kStamp - 2, 0, frame, ETHPROTO_RAW));
  writer.write(*sentEthernet(kStamp - 2, 0, frame));
  writer.write(SerialDataTraceMessage(kStamp - 2, 0, 0, 0, serialBytes, serialBytes + serial.size()));
  writer.write(*ethernet(after2106, 0, frame));
  writer.write(*ethernet(kStamp, 0, frame));
  writer.write(MarkerMessage(7, kStamp + 1));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  // The order counts too: both reports precede marker 7, which is told because the record at
  // kStamp came before it.
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid TCPDUMP 4", "invalid TCPDUMP 4", "marker 7"}));
  EXPECT_EQ(hexOf(fileBytes(path)), hexOf(concat({globalHeader(), record(kStamp, frame)})));
}

TEST(TCPDumpFile, FilterKeepsTheListedStationsAndAFileWithoutFramesStaysEmpty) {
  // The last argument ends the destination address, so this frame goes to 02:00:00:00:00:01, the
  // listed station, and the next one to 02:00:00:00:00:02.
  const Bytes kept = ethernetFrame(60, 0x01);
  const Bytes dropped = ethernetFrame(60, 0x02);
  EthernetConversionFilter filter;
  filter.addDestinationMac("02:00:00:00:00:01");
  struct Case {
    const char* name;
    // Shared pointers, because the braced lists below copy their elements and a unique_ptr cannot
    // be copied.
    std::vector<std::shared_ptr<MessageBase>> messages;
    Bytes expected;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"listed frames pass, the others are dropped quietly",
       {ethernet(kStamp, 0, dropped), ethernet(kStamp + 1, 2, kept), std::make_shared<MarkerMessage>(3, kStamp + 3)},
       concat({globalHeader(), record(kStamp + 1, kept)}),
       {"marker 3"}},
      {"filtered frames and markers alone leave an empty file",
       {std::make_shared<MarkerMessage>(1, kStamp), mii(kStamp + 1, 0, dropped)},
       {},
       {}},
  };
  // Writer, listener and directory are new for each case, since a record from an earlier case
  // would decide whether a marker is told.
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TempDir dir;
    TCPDumpFile writer;
    Events events;
    writer.addListener(&events);
    writer.setEthernetFilters(filter);
    const std::string path = dir.file("filtered.pcap");
    ASSERT_TRUE(writer.open(path));
    for (const auto& message : t.messages) writer.write(*message);
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    // In the second case not even the global header may be there: it takes a kept frame to bring
    // it into the file.
    EXPECT_EQ(hexOf(fileBytes(path)), hexOf(t.expected));
    EXPECT_EQ(events.seen, t.events);
  }
}

}  // namespace

}  // namespace TCPDumpFileTest
