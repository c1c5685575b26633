// The pcapng writer: its blocks byte by byte as the layout gives them, one interface per channel
// (channels added twice, after the first frame, never added), the messages it reports, passes
// over or tells as markers, the Ethernet filter, and what tshark reads of each file.
#include "formats/pcap/PCAPNGFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PcapTestSupport.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "device/base/Channel.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace PCAPNGFileTest {

namespace {

using namespace pcaptest;
using testsupport::TempDir;

Channel ethernetChannel(uint8_t index, const std::string& name) { return Channel(BUSID_ETHERNET, index, 0, name); }
Channel miiChannel(uint8_t index, const std::string& name) { return Channel(BUSID_MII, index, 0, name); }
// The MOST150 channel differs in its third argument, the kind, which the Ethernet and MII helpers
// leave at 0; its index is fixed at 0, so a test can have just one.
Channel mostEthernetChannel(const std::string& name) { return Channel(BUSID_MOST150, 0, MOSTKIND_MEP, name); }

// ---- the blocks as the layout gives them (little-endian)

Bytes sectionHeader() {
  // The 28 bytes are 4 + 4 + 4 + 2 + 2 + 8 + 4. The length stands at both ends of the block, and
  // the section length of all ones means that it is not specified.
  Bytes b;
  le(b, 0x0A0D0D0A, 4);
  le(b, 28, 4);
  le(b, 0x1A2B3C4D, 4);
  le(b, 1, 2);
  le(b, 0, 2);
  le(b, ~uint64_t{0}, 8);
  le(b, 28, 4);
  return b;
}

// The fixed 36 bytes are 16 up to the snap length, 8 for the time resolution option, 4 for the
// head of the name option, 4 for the end of the options and 4 for the repeated length. "ABCDE"
// adds 5 bytes and 3 of padding, which gives 44. An empty name keeps its option, with length 0.
Bytes interfaceBlock(const std::string& name, uint32_t snapLength = 65535) {
  // The outer remainder turns a padding of 4 into 0, so a name of 4 bytes gets none.
  const size_t padding = (4 - name.size() % 4) % 4;
  const uint64_t total = 36 + name.size() + padding;
  Bytes b;
  le(b, 1, 4);
  le(b, total, 4);
  le(b, 1, 2);
  le(b, 0, 2);
  le(b, snapLength, 4);
  // The time resolution option has one byte of value, 6 for microseconds, and three bytes of
  // padding that its length of 1 does not count.
  le(b, 9, 2);
  le(b, 1, 2);
  b.insert(b.end(), {6, 0, 0, 0});
  le(b, 2, 2);
  // The length is that of the name without its padding. It has two bytes, so this helper can
  // describe names of up to 65535 bytes only.
  le(b, name.size(), 2);
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), padding, 0);
  le(b, 0, 4);
  le(b, total, 4);
  return b;
}

// The fixed 32 bytes are the type, both copies of the block length, the interface, the two halves
// of the time stamp and the two frame lengths, 4 bytes each. A frame of 61 bytes is padded to 64
// and makes a block of 96.
Bytes packetBlock(uint32_t interface, uint64_t stamp, const Bytes& frame) {
  const size_t padding = (4 - frame.size() % 4) % 4;
  const uint64_t total = 32 + frame.size() + padding;
  Bytes b;
  le(b, 6, 4);
  le(b, total, 4);
  le(b, interface, 4);
  // The upper half comes first although each half is little-endian in itself: 2^32 + 5 is stored
  // as 1, then 5.
  le(b, stamp >> 32, 4);
  le(b, stamp & 0xFFFFFFFF, 4);
  // The captured and the original length are equal because the frame is stored whole; neither
  // counts the padding.
  le(b, frame.size(), 4);
  le(b, frame.size(), 4);
  b.insert(b.end(), frame.begin(), frame.end());
  b.insert(b.end(), padding, 0);
  le(b, total, 4);
  return b;
}

TEST(PCAPNGFile, BlocksFollowTheLayout) {
  // Names of 4, 5 and 0 bytes: blocks of 40, 44 (3 pad bytes) and 36; frames of 60 and 61
  // bytes: blocks of 92 and 96; a time stamp past 32 bits in two halves; a MOST150 packet
  // without data is its address and CRC, 10 bytes and 2 pad bytes.
  const Bytes sixty = ethernetFrame(60, 0x10);
  const Bytes sixtyOne = ethernetFrame(61, 0x20);
  const uint64_t target = 0x0A0B0C0D0E0FULL;
  const Bytes empty;
  TempDir dir;
  PCAPNGFile writer;
  Events events;
  writer.addListener(&events);
  // The order of these calls gives the interface numbers 0, 1 and 2 that the expected packet
  // blocks name.
  writer.addChannel(ethernetChannel(0, "ABCD"));
  writer.addChannel(miiChannel(1, "ABCDE"));
  writer.addChannel(mostEthernetChannel(""));
  const std::string path = dir.file("layout.pcapng");
  ASSERT_TRUE(writer.open(path));
  const uint64_t past32 = (uint64_t{1} << 32) + 5;
  writer.write(*ethernet(kStamp, 0, sixty));
  writer.write(*mii(kStamp + 1, 1, sixtyOne));
  writer.write(*most150Packet(kStamp + 2, target, empty, 0xCAFEBABE));
  // Despite its MII protocol, this message must land in interface 0 of Ethernet channel 0, not in
  // the MII interface 1.
  writer.write(*ethernet(past32, 0, sixtyOne, ETHPROTO_MII));
  // The size is asked for before the close and must already count every block: 148 bytes of
  // headers and 328 of packets, 476 in all.
  EXPECT_EQ(writer.getFileSize(), 28u + 40 + 44 + 36 + 92 + 96 + 44 + 96);
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  const Bytes mostFrame = most150Frame(target, empty, 0xCAFEBABE);
  EXPECT_EQ(hexOf(fileBytes(path)),
            hexOf(concat({sectionHeader(), interfaceBlock("ABCD"), interfaceBlock("ABCDE"), interfaceBlock(""),
                          packetBlock(0, kStamp, sixty), packetBlock(1, kStamp + 1, sixtyOne),
                          packetBlock(2, kStamp + 2, mostFrame), packetBlock(0, past32, sixtyOne)})));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), past32);
  EXPECT_TRUE(events.seen.empty());
  EXPECT_EQ(readWithTshark(dir, path),
            (std::vector<std::string>{frameText(kStamp, "0", "ABCD", sixty), frameText(kStamp + 1, "1", "ABCDE", sixtyOne),
                                      frameText(kStamp + 2, "2", "", mostFrame),
                                      frameText(past32, "0", "ABCD", sixtyOne)}));
}

TEST(PCAPNGFile, EveryFrameNamesAnInterfaceOfItsChannel) {
  const Bytes a = ethernetFrame(64, 0xA0);
  const Bytes b = ethernetFrame(70, 0xB0);
  const Bytes c = ethernetFrame(80, 0xC0);
  const Bytes data = {1, 2, 3, 4, 5};
  const Bytes mostFrame = most150Frame(0x112233445566ULL, data, 0x01020304);
  struct Case {
    const char* name;
    std::vector<Channel> before;  // added before the first frame
    std::vector<Channel> after;   // added after it
    std::vector<std::string> expected;
  };
  // Every case sends the same four messages: Ethernet 0, Ethernet 1, a MOST150 packet, Ethernet 0
  // again. Only the adding of channels differs. In the last case "Rear" holds number 0, so the
  // first frame opens interface 1, the MOST150 packet opens 2, and the last frame must find 1
  // again instead of opening a fourth. The made-up name counts from one: index 0 is shown as
  // "Ethernet #1".
  const Case cases[] = {
      {"two channels and the MOST150 packets of a third",
       {ethernetChannel(0, "Front"), ethernetChannel(1, "Rear"), mostEthernetChannel("Ring")},
       {},
       {frameText(kStamp, "0", "Front", a), frameText(kStamp + 1, "1", "Rear", b),
        frameText(kStamp + 2, "2", "Ring", mostFrame), frameText(kStamp + 3, "0", "Front", c)}},
      {"a channel added twice: its frames name the later interface",
       {ethernetChannel(0, "Front"), ethernetChannel(1, "Rear"), ethernetChannel(0, "Front again"),
        mostEthernetChannel("Ring")},
       {},
       {frameText(kStamp, "2", "Front again", a), frameText(kStamp + 1, "1", "Rear", b),
        frameText(kStamp + 2, "3", "Ring", mostFrame), frameText(kStamp + 3, "2", "Front again", c)}},
      {"channels added after the first frame are described before their frames",
       {ethernetChannel(0, "Front")},
       {ethernetChannel(1, "Rear"), mostEthernetChannel("Ring")},
       {frameText(kStamp, "0", "Front", a), frameText(kStamp + 1, "1", "Rear", b),
        frameText(kStamp + 2, "2", "Ring", mostFrame), frameText(kStamp + 3, "0", "Front", c)}},
      {"channels never added get interfaces named as they are shown",
       {ethernetChannel(1, "Rear")},
       {},
       {frameText(kStamp, "1", "Ethernet #1", a), frameText(kStamp + 1, "0", "Rear", b),
        frameText(kStamp + 2, "2", "MOST150 MEP", mostFrame), frameText(kStamp + 3, "1", "Ethernet #1", c)}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TempDir dir;
    PCAPNGFile writer;
    Events events;
    writer.addListener(&events);
    for (const Channel& channel : t.before) writer.addChannel(channel);
    const std::string path = dir.file("interfaces.pcapng");
    ASSERT_TRUE(writer.open(path));
    writer.write(*ethernet(kStamp, 0, a));
    // The first frame is already written here, so these channels can only be described further
    // down the file, between packet blocks.
    for (const Channel& channel : t.after) writer.addChannel(channel);
    writer.write(*ethernet(kStamp + 1, 1, b));
    writer.write(*most150Packet(kStamp + 2, 0x112233445566ULL, data, 0x01020304));
    writer.write(*ethernet(kStamp + 3, 0, c));
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    EXPECT_EQ(readWithTshark(dir, path), t.expected);
    // A channel that was never added is no reason for a report.
    EXPECT_TRUE(events.seen.empty());
  }
}

TEST(PCAPNGFile, ReportsWhatItCannotWriteAndTellsMarkers) {
  const Bytes frame = ethernetFrame(60, 0x30);
  const std::string serial = "line";
  const auto* serialBytes = reinterpret_cast<const uint8_t*>(serial.data());
  TempDir dir;
  PCAPNGFile writer;
  Events events;
  writer.addListener(&events);
  writer.addChannel(ethernetChannel(0, "Spy"));
  const std::string path = dir.file("mixed.pcapng");
  ASSERT_TRUE(writer.open(path));
  writer.write(MarkerMessage(1, kStamp - 3));  // before the first frame: not told
  // The messages up to the first good frame are stamped before kStamp, so the time stamp checks at
  // the end would show if one of them had moved the range of the file.
  writer.write(*ethernet(kStamp - 2, 0, frame, ETHPROTO_RAW));
  writer.write(*sentEthernet(kStamp - 2, 0, frame));
  writer.write(SerialDataTraceMessage(kStamp - 2, 0, 0, 0, serialBytes, serialBytes + serial.size()));
  writer.write(*ethernet(kStamp - 1, 0, {}));
  writer.write(*mii(kStamp - 1, 0, {}));
  const Bytes statusBody(14, 0);
  writer.write(MOST150TraceStatusMessage(kStamp - 1, 0, statusBody.data(), statusBody.size()));
  writer.write(*ethernet(kStamp, 0, frame));
  writer.write(MarkerMessage(7, kStamp + 1));
  // The number 0 is told like any other marker number.
  writer.write(MarkerMessage(0, kStamp + 2));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  // The list is compared whole and in order. The six messages between the first marker and the
  // good frame give five reports, and marker 1 leaves no entry.
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid PCAPNG 4", "invalid PCAPNG 8", "invalid PCAPNG 3",
                                                   "invalid PCAPNG 4", "invalid PCAPNG 14", "marker 7", "marker 0"}));
  EXPECT_EQ(hexOf(fileBytes(path)),
            hexOf(concat({sectionHeader(), interfaceBlock("Spy"), packetBlock(0, kStamp, frame)})));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  // The later markers, up to kStamp + 2, do not extend the range either.
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp);
}

TEST(PCAPNGFile, FilterKeepsTheListedStationsAndAFileWithoutFramesStaysEmpty) {
  const Bytes kept = ethernetFrame(60, 0x01);     // source 02:00:00:00:01:01
  const Bytes dropped = ethernetFrame(60, 0x02);  // source 02:00:00:00:01:02
  EthernetConversionFilter filter;
  filter.addSourceMac("02:00:00:00:01:01");
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<MessageBase>> messages;
    std::vector<std::string> expected;
    std::vector<std::string> events;
  };
  // What counts for markers is a stored frame, not a frame offered: in the first case the marker
  // follows the kept MII frame and is told, in the second marker 2 follows only a dropped frame
  // and is not.
  const Case cases[] = {
      {"listed frames pass, the others are dropped quietly",
       {ethernet(kStamp, 0, dropped), mii(kStamp + 1, 0, kept), ethernet(kStamp + 2, 0, dropped),
        std::make_shared<MarkerMessage>(3, kStamp + 3)},
       {frameText(kStamp + 1, "0", "MII", kept)},
       {"marker 3"}},
      {"filtered frames and markers alone leave an empty file",
       {std::make_shared<MarkerMessage>(1, kStamp), ethernet(kStamp + 1, 0, dropped),
        std::make_shared<MarkerMessage>(2, kStamp + 2)},
       {},
       {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    TempDir dir;
    PCAPNGFile writer;
    Events events;
    writer.addListener(&events);
    writer.setEthernetFilters(filter);
    // Both channels have index 0, so only the bus type tells them apart. MII is added first and is
    // therefore interface 0.
    writer.addChannel(miiChannel(0, "MII"));
    writer.addChannel(ethernetChannel(0, "Spy"));
    const std::string path = dir.file("filtered.pcapng");
    ASSERT_TRUE(writer.open(path));
    for (const auto& message : t.messages) writer.write(*message);
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    // Without a stored frame not even the section header is written, so there is nothing for
    // tshark to read, yet the close succeeds.
    if (t.expected.empty()) {
      EXPECT_EQ(fileBytes(path).size(), 0u);
    } else {
      EXPECT_EQ(readWithTshark(dir, path), t.expected);
    }
    EXPECT_EQ(events.seen, t.events);
  }
}

TEST(PCAPNGFile, EachFileStartsItsOwnSection) {
  const Bytes first = ethernetFrame(60, 0x41);
  const Bytes second = ethernetFrame(62, 0x42);
  TempDir dir;
  PCAPNGFile writer;
  writer.addChannel(ethernetChannel(0, "Spy"));
  ASSERT_TRUE(writer.open(dir.file("one.pcapng")));
  writer.write(*ethernet(kStamp, 0, first));
  ASSERT_TRUE(writer.close());
  // The channel list outlives the close: "Spy" stays interface 0 in the second file and is
  // described there without having a frame, which makes "Later" number 1.
  writer.addChannel(ethernetChannel(1, "Later"));
  ASSERT_TRUE(writer.open(dir.file("two.pcapng")));
  writer.write(*ethernet(kStamp + 1, 1, second));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(hexOf(fileBytes(dir.file("two.pcapng"))),
            hexOf(concat({sectionHeader(), interfaceBlock("Spy"), interfaceBlock("Later"),
                          packetBlock(1, kStamp + 1, second)})));
}

TEST(PCAPNGFile, NameLongerThanItsOptionHoldsIsLeftOutNotCut) {
  const Bytes frame = ethernetFrame(60, 0x71);
  TempDir dir;
  PCAPNGFile writer;
  // 65536 is one more than the two-byte length can express; its lower 16 bits would read 0. The
  // expected block has an empty name, and the channel keeps its interface number 0.
  writer.addChannel(ethernetChannel(0, std::string(65536, 'x')));
  writer.addChannel(ethernetChannel(1, std::string(65535, 'y')));  // the longest that fits
  const std::string path = dir.file("names.pcapng");
  ASSERT_TRUE(writer.open(path));
  writer.write(*ethernet(kStamp, 0, frame));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(hexOf(fileBytes(path)), hexOf(concat({sectionHeader(), interfaceBlock(""),
                                                  interfaceBlock(std::string(65535, 'y')),
                                                  packetBlock(0, kStamp, frame)})));
}

TEST(PCAPNGFile, PacketBlockLengthFitsThirtyTwoBits) {
  struct Case {
    uint64_t frame;
    std::optional<uint32_t> block;
  };
  // 0xFFFFFFDC is a multiple of four, so adding 32 gives 0xFFFFFFFC. One byte more is padded to
  // 0xFFFFFFE0, and adding 32 reaches 2^32, which no longer fits. A frame of 2^40 bytes guards
  // against cutting the sum to 32 bits, which would leave a plausible 32.
  const Case cases[] = {
      {0, 32u},
      {60, 92u},
      {61, 96u},
      {0xFFFFFFDCULL, 0xFFFFFFFCu},  // the longest frame a block holds
      {0xFFFFFFDDULL, std::nullopt},
      {0xFFFFFFFFULL, std::nullopt},
      {uint64_t{1} << 40, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(PCAPNGFile::packetBlockLength(c.frame), c.block);
  }
}

}  // namespace

}  // namespace PCAPNGFileTest
