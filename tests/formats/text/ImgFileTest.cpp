// The MOST image writer: blocks by record count and time span, the size of the block still in
// memory, status-change records, ECL events, the time in the conversion's zone (and the host's
// without one), markers, stream channels cut into packets and pieces, frames whose counts do
// not fit, and split files; every file read back by the independent reader
// (tests/support/imgread.py).
#include "formats/text/ImgFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MostTestMessages.h"
#include "WriterTestSupport.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace ImgFileTest {

namespace {

using mosttest::Bytes;
using testsupport::TempDir;
using Messages = std::vector<std::shared_ptr<MessageBase>>;

// 05.03.2021 14:07:09.042199 UTC, and its time in the file with the zone UTC (by hand:
// 1614953229042199 µs * 10 + 116444736000000000).
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
// Written out as a literal, so that TimesInTheConversionsZone also checks ImgFile::kEpochOffset,
// which img() takes from the writer itself.
constexpr uint64_t kStampUtcImg = 132594268290421990ULL;
// 01.07.2021 12:00:00.500000 UTC.
constexpr uint64_t kSummerStamp = 1625140800ULL * 1000000ULL + 500000;
// File time runs in steps of 100 ns, ten to a microsecond, so an hour is 36,000,000,000 steps.
constexpr uint64_t kHourImg = 3600ULL * 10000000ULL;
// A POSIX zone rule, so the tests need no zone database. Its sign is reversed: CET-1 lies one hour
// ahead of UTC. Summer time lasts from the last Sunday of March to the last Sunday of October.
const std::string kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Refused messages and markers go into one list in the order the writer reports them, so a test
// checks the order as well as the content.
struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& m) override {
    // The id belongs to the message's class: an ECL message gives 10, and MOST25 control and data
    // frames both give 20.
    seen.push_back("invalid " + formatId + " " + std::to_string(m.getMessageId()));
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

// A control frame without data: its inner length of 7 plus 7 equals the frame length of 14, so the
// reader shows fs=00. Another frameLength would set bit 7 of that status and change the expected
// lines.
std::shared_ptr<MessageBase> control150(uint64_t t, uint8_t packet = 0) {
  mosttest::Most150Frame f;
  f.frameLength = 14;
  f.target = 0x0102;
  f.source = 0x0304;
  f.packet = packet;
  return mosttest::most150Control(t, f);
}

std::string toHex(const Bytes& bytes) {
  std::string text;
  char pair[3];
  for (const uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

// The file time for a writer whose zone is UTC, as writeAndRead sets it. Microseconds become 100
// ns steps, so stamps one microsecond apart differ by 10 here.
std::string img(uint64_t t) { return std::to_string(ImgFile::kEpochOffset + t * 10); }

struct Written {
  std::vector<std::string> lines;
  std::vector<std::string> events;
  uint64_t sizeBeforeClose = 0;
};

// Runs one writer through a whole file and returns what the independent reader prints. A failed
// open or close comes back as a single line in place of the records, so the caller's comparison
// fails and shows the reason.
Written writeAndRead(const Messages& messages, const std::function<void(ImgFile&)>& setUp = {}) {
  TempDir dir;
  ImgFile writer;
  writer.setTimeZone("UTC0");
  Events events;
  writer.addListener(&events);
  // Runs after the defaults and before open(), so a case can replace the zone or add settings that
  // hold from the first record on. An empty function is skipped.
  if (setUp) setUp(writer);
  Written out;
  if (!writer.open(dir.file("out.img"))) return {{"not opened"}, {}, 0};
  for (const auto& m : messages) writer.write(*m);
  out.sizeBeforeClose = writer.getFileSize();
  // The last block is still in memory here and reaches the file with close(), so the reader must
  // not run earlier.
  if (!writer.close()) return {{"not closed: " + writer.getLastError()}, {}, 0};
  out.lines = writertest::readWithPython(dir, KRNX_IMGREAD_SCRIPT, dir.file("out.img"));
  out.events = events.seen;
  return out;
}

// Drops the record lines. Lines that begin with "error" or "status" are kept beside the block
// lines, so that trouble in reading makes the comparison fail instead of being filtered away.
std::vector<std::string> blockLines(const std::vector<std::string>& lines) {
  std::vector<std::string> blocks;
  for (const auto& line : lines)
    if (line.rfind("block ", 0) == 0 || line.rfind("error", 0) == 0 || line.rfind("status", 0) == 0)
      blocks.push_back(line);
  return blocks;
}

TEST(ImgFile, BlocksCloseByCountAndSpan) {
  Messages many;
  // The last record lies 1001 * 900 = 900,900 µs after the first, within the second, so that the
  // count alone closes the block. The packet number wraps after 255, which does not matter here.
  for (uint64_t i = 0; i < 1002; ++i) many.push_back(control150(kStamp + i * 900, static_cast<uint8_t>(i)));
  struct Case {
    const char* name;
    Messages messages;
    std::vector<std::string> blocks;
  };
  // Both limits are inclusive: a block takes 1001 records and a span of exactly 1,000,000 µs. In
  // the fourth case the record at 1,200,000 opens a block and the one at 1,300,000 joins it.
  // Measured from the previous record, no gap would exceed 600,000 and all four would share one
  // block. A step back of 1 µs also opens a new block.
  const std::vector<Case> cases = {
      {"1002 frames within a second", many, {"block 1001", "block 1"}},
      {"one second after the first stays", {control150(kStamp), control150(kStamp + 1000000)}, {"block 2"}},
      {"more than a second after the first", {control150(kStamp), control150(kStamp + 1000001)}, {"block 1", "block 1"}},
      {"the span counts from the block's first record",
       {control150(kStamp), control150(kStamp + 600000), control150(kStamp + 1200000), control150(kStamp + 1300000)},
       {"block 2", "block 2"}},
      {"a record earlier than the block's first", {control150(kStamp), control150(kStamp - 1)}, {"block 1", "block 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = writeAndRead(c.messages);
    EXPECT_EQ(blockLines(written.lines), c.blocks);
    // One line for each message and one for each block: no record is lost at a block border, and
    // the reader prints nothing else.
    EXPECT_EQ(written.lines.size(), c.messages.size() + c.blocks.size());
  }
}

TEST(ImgFile, SizeCountsTheBlockInMemory) {
  TempDir dir;
  ImgFile writer;
  ASSERT_TRUE(writer.open(dir.file("s.img")));
  // An open file without records counts as empty: the 16 bytes of head and separator come with a
  // block's first record.
  EXPECT_EQ(writer.getFileSize(), 0u);
  writer.write(*control150(kStamp));
  writer.write(*control150(kStamp + 1));
  // Two index entries, two 41-byte records and the block's 16 bytes of head and separator.
  EXPECT_EQ(writer.getFileSize(), 2 * 12 + 2 * 41 + 16u);
  // Two seconds after the block's first record is beyond the span, so this record goes into a new
  // block. The size must then add the 122 bytes written to the 69 of the block in memory.
  writer.write(*control150(kStamp + 2000000));  // writes the first block
  EXPECT_EQ(writer.getFileSize(), 122u + 12 + 41 + 16);
  ASSERT_TRUE(writer.close());
  // The file has 191 bytes, just what getFileSize() gave before close(), so a caller may rely on
  // that number to decide when to split.
  EXPECT_EQ(testsupport::readFile(dir.file("s.img")).size(), 122u + 12 + 41 + 16);
}

TEST(ImgFile, RecordsReadBack) {
  MOSTPseudoMsgSettings pseudo;
  // With the default settings a marker is reported but gives no record, as the last case shows.
  pseudo.active = true;
  pseudo.sourceAddr = 0x0110;
  pseudo.targetAddr = 0x0220;
  pseudo.fktBlockId = 0x52;
  pseudo.fktId = 0x0A5;
  const auto withPseudo = [pseudo](ImgFile& w) { w.setMostPseudoMsgSettings(pseudo); };
  // The three times lie 1 µs apart, so that the records of a case stay in one block and the
  // "block" line gives their total number.
  const std::string t0 = img(kStamp);
  const std::string t1 = img(kStamp + 1);
  const std::string t2 = img(kStamp + 2);
  struct Case {
    const char* name;
    Messages messages;
    std::function<void(ImgFile&)> setUp;
    std::vector<std::string> expected;
    std::vector<std::string> events;
  };
  // Status records appear only for a change against the stored state, which starts with light and
  // lock off and the numbers at 0. Light gives 3 for on and 2 for off, lock 1 for on. Status-1 bit
  // 0 gives 12 when set and 13 when cleared, bit 1 gives 14 and 15. In the marker case the first
  // marker gives no frame, since no bus is known yet; the later ones follow the bus of the frame
  // before them. MOST25 frames are filled with zeros to 17 bytes.
  const std::vector<Case> cases = {
      {"the time of a record in the zone UTC",
       {mosttest::most25Control(kStamp, 0x1234, 0x5678, 0x9A, {1, 2}, 0xBEEF, 0x33)},
       {},
       {"block 1", "m25ctrl " + std::to_string(kStampUtcImg) +
                       " 216 src=1234 tgt=5678 rtype=9a data=0102000000000000000000000000000000 crc=beef ack=33"},
       {}},
      {"first MOST150 status: light and lock only, the same again nothing",
       {mosttest::most150Status(kStamp, true, true, 0, 0, 0, 0), mosttest::most150Status(kStamp + 1, true, true, 0, 0, 0, 0)},
       {},
       {"block 2", "light " + t0 + " 210 value=3", "lock " + t0 + " 210 value=1"},
       {}},
      {"every MOST150 status field, old and new values",
       {mosttest::most150Status(kStamp, false, false, 0x03, 0x0105, 0x0202, 7),
        mosttest::most150Status(kStamp + 1, false, false, 0x00, 0x0105, 0x0202, 7)},
       {},
       {"block 8", "lock " + t0 + " 210 value=12", "lock " + t0 + " 210 value=14", "sbc " + t0 + " 210 old=0 new=2",
        "mpr " + t0 + " 210 old=0 new=5", "nodepos " + t0 + " 210 old=0 new=7", "lock " + t1 + " 210 value=13",
        "lock " + t1 + " 210 value=15",
        // 0x0105 against the stored 5: a 16-bit value is compared whole.
        "mpr " + t1 + " 210 old=5 new=5"},
       {}},
      {"MOST25 status in its order, then a frame sets light and lock",
       {mosttest::most25Status(kStamp, true, true, 3, 4), mosttest::most25Data(kStamp + 1, 0x0A0B, 0x0C0D, {7, 8, 9}),
        mosttest::most25Status(kStamp + 2, false, true, 3, 4)},
       {},
       {"block 6", "light " + t0 + " 216 value=3", "lock " + t0 + " 216 value=1", "sbc " + t0 + " 216 old=0 new=4",
        "mpr " + t0 + " 216 old=0 new=3", "m25data " + t1 + " 216 tgt=0c0d src=0a0b data=070809",
        "light " + t2 + " 216 value=2"},
       {}},
      {"a MOST150 frame leaves light, lock and status-1 bit 0 set",
       {control150(kStamp), mosttest::most150Status(kStamp + 1, true, true, 0x01, 0, 0, 0)},
       {},
       {"block 1", "m150ctrl " + t0 + " 210 fs=00 prio=00 tgt=0102 preack=00 pkt=00 src=0304 crc=0000 cack=00 data="},
       {}},
      {"ECL events 0 to 5 are reported, 6 to 10 written",
       {std::make_shared<ECLMessage>(ECL_WAKEUP, 1, 2, kStamp), std::make_shared<ECLMessage>(ECL_RESULT, 1, 2, kStamp),
        std::make_shared<ECLMessage>(ECL_UNDEF_PULSE, 0, 9, kStamp + 1)},
       {},
       {"block 1", "ecl74 " + t1 + " 210 value=9 extra="},
       {"invalid IMG 10", "invalid IMG 10"}},
      {"markers are reported, before any record too, and become frames of the last bus",
       {std::make_shared<MarkerMessage>(1, kStamp), control150(kStamp + 1),
        std::make_shared<MarkerMessage>(0x0102, kStamp + 2),
        mosttest::most25Control(kStamp + 2, 1, 2, 3, {}), std::make_shared<MarkerMessage>(3, kStamp + 2)},
       withPseudo,
       {"block 4", "m150ctrl " + t1 + " 210 fs=00 prio=00 tgt=0102 preack=00 pkt=00 src=0304 crc=0000 cack=00 data=",
        // The function 0x0A5 shifted into the upper 12 bits of a big-endian word; the number
        // low byte first.
        "m150ctrl " + t2 + " 210 fs=80 prio=00 tgt=0220 preack=00 pkt=00 src=0110 crc=0000 cack=00 data=52000a50020201",
        "m25ctrl " + t2 + " 216 src=0001 tgt=0002 rtype=03 data=0000000000000000000000000000000000 crc=0000 ack=00",
        "m25ctrl " + t2 + " 216 src=0110 tgt=0220 rtype=00 data=52000a50020300" + std::string(20, '0') +
            " crc=0000 ack=00"},
       {"marker 1", "marker 258", "marker 3"}},
      {"markers without the pseudo message write nothing",
       {control150(kStamp), std::make_shared<MarkerMessage>(2, kStamp + 1)},
       {},
       {"block 1", "m150ctrl " + t0 + " 210 fs=00 prio=00 tgt=0102 preack=00 pkt=00 src=0304 crc=0000 cack=00 data="},
       {"marker 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = writeAndRead(c.messages, c.setUp);
    // The whole list is compared, so a status record too many fails the test just as a missing one
    // does.
    EXPECT_EQ(written.lines, c.expected);
    EXPECT_EQ(written.events, c.events);
  }
}

TEST(ImgFile, OnlyUnwrittenEclEventsLeaveNoData) {
  TempDir dir;
  ImgFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("e.img")));
  // Walks through the six event types that have no record, from ECL_WAKEUP to ECL_RESULT. Each
  // must reach the listener.
  for (int32_t type = ECL_WAKEUP; type <= ECL_RESULT; ++type) writer.write(ECLMessage(type, 0, 0, kStamp));
  // Refused events must not count as data. Closing then still succeeds and writes no empty block.
  EXPECT_FALSE(writer.hasData());
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(events.seen.size(), 6u);
  EXPECT_EQ(testsupport::readFile(dir.file("e.img")), "");
}

TEST(ImgFile, TimesInTheConversionsZone) {
  struct Case {
    const char* name;
    std::string zone;
    std::string hostZone;
    uint64_t timeStamp;
    uint64_t hoursAheadOfUtc;
  };
  // UTC-3 in POSIX notation is three hours ahead of UTC, hence the 3. Where a case names a zone,
  // the host is set to UTC, so the expected hours of Central Europe cannot come from the host.
  const std::vector<Case> cases = {
      {"UTC", "UTC0", "UTC0", kStamp, 0},
      {"Central Europe in winter", kCentralEurope, "UTC0", kStamp, 1},
      {"Central Europe in summer", kCentralEurope, "UTC0", kSummerStamp, 2},
      {"no zone: the host's", "", "UTC-3", kStamp, 3},
      {"no zone: the host's in summer", "", kCentralEurope, kSummerStamp, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the writer exists and put back at the end of each round, so that no case sees the
    // host zone of another.
    testsupport::ScopedTimeZone host(c.hostZone);
    ImgFile writer;
    writer.setTimeZone(c.zone);
    EXPECT_EQ(writer.imgTimeOf(c.timeStamp), ImgFile::kEpochOffset + c.timeStamp * 10 + c.hoursAheadOfUtc * kHourImg);
  }
  // The last second's conversion is not kept across a change of zone.
  ImgFile writer;
  // One writer and one time stamp throughout: a conversion kept from the previous zone would show
  // up as the old value.
  writer.setTimeZone("UTC0");
  EXPECT_EQ(writer.imgTimeOf(kStamp), kStampUtcImg);
  writer.setTimeZone(kCentralEurope);
  EXPECT_EQ(writer.imgTimeOf(kStamp), kStampUtcImg + kHourImg);
  // A text that is no zone rule is not treated like the empty one: the host's zone does not step
  // in, and the whole seconds count as 0.
  writer.setTimeZone("no zone");
  EXPECT_EQ(writer.imgTimeOf(kStamp), ImgFile::kEpochOffset + 42199 * 10);  // the sub-second part alone
}

// A packet stream of 7 packets of 188 bytes behind 3 bytes that are not part of it, and 2
// bytes after the last.
Bytes packetStream() {
  Bytes bytes{0x01, 0x02, 0x03};
  for (int p = 0; p < 7; ++p) {
    // Each packet is led by a 0xFD, which is not part of its 188 bytes, so the packets start 189
    // bytes apart.
    bytes.push_back(0xFD);
    // The values stay at or below 6 * 16 + 6 = 102, so no byte inside a packet can be taken for a
    // 0xFD. The upper half of each byte names the packet, which makes swapped or shifted packets
    // visible.
    for (int i = 0; i < 188; ++i) bytes.push_back(static_cast<uint8_t>(p * 16 + i % 7));
  }
  bytes.push_back(0x11);
  bytes.push_back(0x22);
  return bytes;
}

TEST(ImgFile, StreamChannelsAreCut) {
  const Bytes stream = packetStream();
  const std::string t1 = img(kStamp + 1);
  // Eight records: the allocation and seven packets. The two bytes behind the last packet give
  // none.
  std::vector<std::string> packets{"block 8", "alloc " + img(kStamp) + " 210 state=12 label=5 width=4 free=16"};
  for (int p = 0; p < 7; ++p) {
    // Skips the 3 leading bytes and the 0xFD, then whole packets: packet 0 starts at byte 4,
    // packet 1 at byte 193.
    const Bytes packet(stream.begin() + 4 + p * 189, stream.begin() + 4 + p * 189 + 188);
    packets.push_back("packet " + t1 + " 210 label=5 data=" + toHex(packet));
  }
  const Bytes raw{1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    Messages messages;
    std::function<void(ImgFile&)> setUp;
    std::vector<std::string> expected;
  };
  // The text "4" selects the channel by its width, since its label is 5. Its bytes hold no 0xFD
  // and are passed on as they came, one chunk for each message.
  const std::vector<Case> cases = {
      {"packets, the bytes before the first 0xFD dropped",
       {mosttest::most150Alloc(kStamp, 5, 4), mosttest::most150Sync(kStamp + 1, 5, 4, stream)},
       {},
       packets},
      {"an isochronous channel in pieces with their messages' times",
       {mosttest::most150Alloc(kStamp, 5, 4), mosttest::most150Sync(kStamp + 1, 5, 4, raw),
        mosttest::most150Sync(kStamp + 2, 5, 4, Bytes(raw.begin(), raw.begin() + 4))},
       [](ImgFile& w) { w.setIsochronousChannels("4"); },
       {"block 3", "alloc " + img(kStamp) + " 210 state=12 label=5 width=4 free=16",
        "chunk " + t1 + " 210 width=4 label=5 data=0102030405060708",
        "chunk " + img(kStamp + 2) + " 210 width=4 label=5 data=01020304"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeAndRead(c.messages, c.setUp).lines, c.expected);
  }
}

TEST(ImgFile, FramesThatDoNotFitAreRefusedNotCut) {
  // A control frame changed to a kind that has no record makes no index entry either.
  auto odd = std::make_shared<MOST150TraceControlMessage>();
  odd->setTimeStamp(kStamp);
  // The class still says control frame, but type 5 has no record. The writer passes over it
  // without a report, so the listener hears of the two MOST25 frames alone.
  odd->setMostMessageType(5);
  // 18 bytes exceed the 17 of a MOST25 control frame, and 1022 exceed what a data frame can state.
  // The short frame at the end shows that the writer carries on, and "block 1" that the refused
  // ones left no index entry.
  const Written written = writeAndRead({mosttest::most25Control(kStamp, 1, 2, 3, Bytes(18, 0xEE)),
                                        mosttest::most25Data(kStamp, 1, 2, Bytes(1022, 0xEE)), odd,
                                        mosttest::most25Data(kStamp + 1, 1, 2, {0x44})});
  EXPECT_EQ(written.lines,
            (std::vector<std::string>{"block 1", "m25data " + img(kStamp + 1) + " 216 tgt=0002 src=0001 data=44"}));
  EXPECT_EQ(written.events, (std::vector<std::string>{"invalid IMG 20", "invalid IMG 20"}));
}

// The stored status belongs to the writer and outlives close(), so a follow-up file holds changes
// only and does not repeat the state.
TEST(ImgFile, SplitFileContinuesTheStatus) {
  TempDir dir;
  ImgFile writer;
  writer.setTimeZone("UTC0");
  ASSERT_TRUE(writer.open(dir.file("1.img")));
  writer.write(*mosttest::most150Status(kStamp, true, true, 0, 0, 0, 0));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.img")));
  // Light and lock are the same as in the first file and only the node position differs. A fresh
  // writer would add a light and a lock record here.
  writer.write(*mosttest::most150Status(kStamp + 5, true, true, 0, 0, 0, 3));
  // The first time stamp, unlike the status, starts anew with each file.
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 5);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(writertest::readWithPython(dir, KRNX_IMGREAD_SCRIPT, dir.file("2.img")),
            (std::vector<std::string>{"block 1", "nodepos " + img(kStamp + 5) + " 210 old=0 new=3"}));
}

}  // namespace

}  // namespace ImgFileTest
