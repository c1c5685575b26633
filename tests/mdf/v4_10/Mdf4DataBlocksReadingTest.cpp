// Reading the data, list, attachment, event and hierarchy blocks back: what they wrote reads
// back to the same bytes, links are followed by index, and damaged blocks fail the stream.

#include "Mdf4DataTestSupport.h"

#include "mdf/v4_10/ATBLOCK.h"
#include "mdf/v4_10/CHBLOCK.h"
#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"
#include "mdf/v4_10/EVBLOCK.h"
#include "mdf/v4_10/HLBLOCK.h"
#include "mdf/v4_10/RDBLOCK.h"
#include "mdf/v4_10/SDBLOCK.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace mdf4test {

using mdf_v4_10::ATBLOCK;
using mdf_v4_10::CHBLOCK;
using mdf_v4_10::DLBLOCK;
using mdf_v4_10::DTBLOCK;
using mdf_v4_10::DZBLOCK;
using mdf_v4_10::EVBLOCK;
using mdf_v4_10::HLBLOCK;
using mdf_v4_10::RDBLOCK;
using mdf_v4_10::SDBLOCK;

namespace blockreading {

// Reads a block of the given type from bytes; the stream's state and the block written again.
template <typename Block>
std::pair<bool, std::string> readBack(const std::string& bytes) {
  // Reading and writing are chained so that one comparison of bytes covers all stored fields. The
  // block is written even after a failed read, which lets a test see what the failure left in it.
  std::istringstream in(bytes);
  const Block block(in);
  return {!in.fail(), bytesOf(block)};
}

using Reader = std::function<std::pair<bool, std::string>(const std::string&)>;

} // namespace blockreading

using blockreading::readBack;

TEST(Mdf4DataBlocksReading, EveryBlockReadsBackToTheSameBytes) {
  DLBLOCK offsets(false, 0x800);
  offsets.addData(0x100, 0);
  // The second offset is 2 to the power of 32, which becomes 0 if it passes through a 32-bit
  // variable on the way.
  offsets.addData(0x200, 0x100000000ull);
  DLBLOCK equal(true, 0);
  // Equal length is the other form of the list: one length is stored in place of an offset for
  // each entry.
  equal.setEqualLength(64);
  equal.addData(0x100, 0);
  equal.addData(0x140, 64);
  // The two bytes are not a compressed stream, so the round trip depends on the reader keeping the
  // data as it finds it.
  DZBLOCK zipped("DT", 1, "zz", 2);
  zipped.setZipParameter(8);
  zipped.setUnzippedLength(0x100000000ull);
  ATBLOCK attachment("file", 4);
  attachment.setFileNameLink(0x40);
  attachment.setMd5Valid(true);
  // The length of 16 is needed because the checksum contains zero bytes.
  attachment.setMd5(std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x08\x00", 16));
  attachment.setOriginalSize(99);
  EVBLOCK event(6, 1, 0, 2);
  // One scope and two attachments: the numbers differ, so a reader that mixed up the two counts or
  // split the links in the wrong place would not give the same bytes.
  event.addScope(0x300);
  event.addAttachment(0x400);
  event.addAttachment(0x500);
  event.setSyncFactor(1e-6);
  event.setSyncBaseValue(-77);
  CHBLOCK hierarchy(2);
  hierarchy.setNameLink(0x20);
  // An element is three links, so the two elements add six links behind the fixed four.
  hierarchy.addElement(1, 2, 3);
  hierarchy.addElement(4, 5, 6);
  struct Case {
    std::string name;
    std::string bytes;
    blockreading::Reader read;
  };
  const Case cases[] = {
      {"DT", bytesOf(DTBLOCK("records", 7)), readBack<DTBLOCK>},
      {"empty DT", bytesOf(DTBLOCK()), readBack<DTBLOCK>},
      {"SD", bytesOf(SDBLOCK("\x01\x00\x00\x00x", 5)), readBack<SDBLOCK>},
      {"RD", bytesOf(RDBLOCK("reduced", 7)), readBack<RDBLOCK>},
      {"DL with offsets", bytesOf(offsets), readBack<DLBLOCK>},
      {"DL with equal length", bytesOf(equal), readBack<DLBLOCK>},
      {"empty DL", bytesOf(DLBLOCK(false, 0)), readBack<DLBLOCK>},
      {"HL", bytesOf(HLBLOCK(0x40, true, 1)), readBack<HLBLOCK>},
      {"DZ", bytesOf(zipped), readBack<DZBLOCK>},
      {"AT", bytesOf(attachment), readBack<ATBLOCK>},
      {"EV", bytesOf(event), readBack<EVBLOCK>},
      {"CH", bytesOf(hierarchy), readBack<CHBLOCK>},
  };
  for (const Case& c : cases) {
    const auto [ok, again] = c.read(c.bytes);
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(again, c.bytes) << c.name;
  }
}

TEST(Mdf4DataBlocksReading, ReservedBytesAndUnknownFlagsComeBackUnchanged) {
  // Bytes a later writer may give a meaning keep their value through a read and a write.
  struct Case {
    std::string name;
    std::string bytes;
    blockreading::Reader read;
  };
  // The blocks are written out as raw bytes because the reserved ones hold values such as 0x01
  // 0x02 0x03. The lengths match the layouts exactly, for example DL with 24 + 8 + 4 + 4 = 40, so
  // that only the unusual content is tested.
  const Case cases[] = {
      {"DL", blockHeader("DL", 40, 1) + leBytes(0, 8) + "\xF0\x01\x02\x03" + leBytes(0, 4), readBack<DLBLOCK>},
      {"HL", blockHeader("HL", 40, 1) + leBytes(0x40, 8) + leBytes(0x8001, 2) + std::string(1, '\0') + "\x01\x02\x03\x04\x05",
       readBack<HLBLOCK>},
      {"DZ", blockHeader("DZ", 48, 0) + std::string("DT\x00\x09", 4) + leBytes(0, 4) + leBytes(0, 8) + leBytes(0, 8), readBack<DZBLOCK>},
      {"AT", blockHeader("AT", 96, 4) + std::string(32, '\0') + leBytes(0xF000, 2) + leBytes(0, 2) + "\x01\x02\x03\x04" +
                 std::string(16, '\0') + leBytes(0, 8) + leBytes(0, 8),
       readBack<ATBLOCK>},
      {"EV", blockHeader("EV", 96, 5) + std::string(40, '\0') + "\x01\x02\x03\x04\xFE\x07\x08\x09" + std::string(24, '\0'),
       readBack<EVBLOCK>},
      {"CH of a type it would clean up", blockHeader("CH", 88, 7) + leBytes(0, 8) + leBytes(0x18, 8) + leBytes(0x20, 8) +
                                             leBytes(0, 8) + leBytes(1, 8) + leBytes(2, 8) + leBytes(3, 8) +
                                             leBytes(1, 4) + "\x03\x0A\x0B\x0C",
       readBack<CHBLOCK>},
  };
  for (const Case& c : cases) {
    const auto [ok, again] = c.read(c.bytes);
    EXPECT_TRUE(ok) << c.name;
    // Comparing all bytes also shows that a flag bit without a meaning for the reader, such as
    // those in 0xF0 of the DL row, is not masked out.
    EXPECT_EQ(again, c.bytes) << c.name;
  }
}

// Each row breaks one rule: the identifier, the number of links, the block length, or a count
// against the space it needs. The block must then write the same bytes as a newly built one, which
// shows that no field was taken over before the checks were done.
TEST(Mdf4DataBlocksReading, DamagedBlocksFailTheStreamAndLeaveTheBlockAsBuilt) {
  struct Case {
    std::string name;
    std::string bytes;
    blockreading::Reader read;
    std::string asBuilt;
  };
  // The reference bytes for a failed read. The constructor arguments have to match the state a
  // block has when it is read from a stream.
  const std::string emptyDl = bytesOf(DLBLOCK(false, 0));
  const std::string emptyEv = bytesOf(EVBLOCK(0, 0, 0, 0));
  const std::string emptyCh = bytesOf(CHBLOCK(0));
  const std::string emptyAt = bytesOf(ATBLOCK());
  const std::string emptyDz = bytesOf(DZBLOCK("DT", 0, nullptr, 0));
  // Some sizes worked out: a DL with one data link and no equal length needs 24 + 16 + 8 + 8 = 56
  // bytes, so 48 leaves out its offset. An EV has five fixed links, so six links hold one extra
  // where its counts ask for two. A CH with two elements needs 4 + 6 = 10 links, not 7. Very large
  // counts and lengths have to be rejected by comparing them with the block or the stream, before
  // memory is reserved for them.
  const Case cases[] = {
      {"DT with a link", blockHeader("DT", 32, 1) + leBytes(8, 8), readBack<DTBLOCK>, bytesOf(DTBLOCK())},
      {"DT longer than the file", blockHeader("DT", 0x100000000ull, 0) + "abc", readBack<DTBLOCK>, bytesOf(DTBLOCK())},
      {"SD read as DT", bytesOf(SDBLOCK("x", 1)), readBack<DTBLOCK>, bytesOf(DTBLOCK())},
      {"DL count above its links", blockHeader("DL", 56, 2) + leBytes(0, 8) + leBytes(0x40, 8) + leBytes(0, 4) +
                                       leBytes(2, 4) + leBytes(0, 8),
       readBack<DLBLOCK>, emptyDl},
      {"DL count of four billion", blockHeader("DL", 40, 1) + leBytes(0, 8) + leBytes(0, 4) + leBytes(0xFFFFFFFF, 4),
       readBack<DLBLOCK>, emptyDl},
      {"DL offsets missing", blockHeader("DL", 48, 2) + leBytes(0, 8) + leBytes(0x40, 8) + leBytes(0, 4) + leBytes(1, 4),
       readBack<DLBLOCK>, emptyDl},
      {"DL equal length with offsets", blockHeader("DL", 64, 2) + leBytes(0, 8) + leBytes(0x40, 8) + "\x01" +
                                           std::string(3, '\0') + leBytes(1, 4) + leBytes(8, 8) + leBytes(8, 8),
       readBack<DLBLOCK>, emptyDl},
      {"HL with two links", blockHeader("HL", 48, 2) + std::string(16, '\0') + std::string(8, '\0'), readBack<HLBLOCK>,
       bytesOf(HLBLOCK(0, false, 0))},
      {"HL short", blockHeader("HL", 36, 1) + leBytes(0, 8) + std::string(4, '\0'), readBack<HLBLOCK>,
       bytesOf(HLBLOCK(0, false, 0))},
      {"DZ zipped length past its block", blockHeader("DZ", 50, 0) + std::string("DT\x00\x00", 4) + leBytes(0, 4) + leBytes(9, 8) +
                                              leBytes(0x7FFFFFFF, 8) + "ab",
       readBack<DZBLOCK>, emptyDz},
      {"DZ short", blockHeader("DZ", 40, 0) + std::string(16, '\0'), readBack<DZBLOCK>, emptyDz},
      {"AT embedded size past its block", blockHeader("AT", 97, 4) + std::string(32, '\0') + std::string(24, '\0') +
                                              leBytes(0, 8) + leBytes(1000, 8) + "x",
       readBack<ATBLOCK>, emptyAt},
      {"EV counts above its links", blockHeader("EV", 104, 6) + std::string(48, '\0') + std::string(8, '\0') +
                                        leBytes(1, 4) + leBytes(1, 2) + std::string(18, '\0'),
       readBack<EVBLOCK>, emptyEv},
      {"EV with extra data", blockHeader("EV", 104, 5) + std::string(40, '\0') + std::string(40, '\0'), readBack<EVBLOCK>,
       emptyEv},
      {"CH count above its links", blockHeader("CH", 88, 7) + std::string(56, '\0') + leBytes(2, 4) + std::string(4, '\0'),
       readBack<CHBLOCK>, emptyCh},
      {"CH cut inside its links", blockHeader("CH", 88, 7) + std::string(30, '\0'), readBack<CHBLOCK>, emptyCh},
  };
  for (const Case& c : cases) {
    const auto [ok, again] = c.read(c.bytes);
    // The stream carries the error; the reading constructors are not expected to throw.
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(again, c.asBuilt) << c.name;
  }
}

TEST(Mdf4DataBlocksReading, LinksAreFollowedByIndex) {
  // A file of a DL at 0 that lists a DT at 64 and an SD at 96, an EV at 128 with the DT as its
  // scope and the SD as its attachment.
  DLBLOCK list(false, 0);
  list.addData(64, 0);
  list.addData(96, 3);
  EVBLOCK event(6, 1, 0, 2);
  event.addScope(64);
  event.addAttachment(96);
  std::string file = bytesOf(list);
  file.resize(64, '\0');
  file += bytesOf(DTBLOCK("abc", 3));
  // The DT block ends at 64 + 27 = 91, so zeros fill the gap up to 96, where the list and the
  // event expect the SD block. The next resize does the same from 123 to 128.
  file.resize(96, '\0');
  file += bytesOf(SDBLOCK("xyz", 3));
  file.resize(128, '\0');
  file += bytesOf(event);

  std::istringstream in(file);
  const DLBLOCK read(in);
  ASSERT_TRUE(in.good());
  // The second entry is read first, so a seek that ignored its index or just continued forwards
  // would reach the wrong block.
  EXPECT_EQ(read.seekData(in, 1), 96);
  const SDBLOCK second(in);
  EXPECT_EQ(std::string(second.getData().begin(), second.getData().end()), "xyz");
  EXPECT_EQ(read.seekData(in, 0), 64);
  const DTBLOCK first(in);
  EXPECT_EQ(std::string(first.getData().begin(), first.getData().end()), "abc");
  // Remembered after a successful read, to compare with the position after the seek that must not
  // move.
  const auto position = in.tellg();
  EXPECT_EQ(read.seekData(in, 2), 0);
  EXPECT_EQ(in.tellg(), position) << "an index past the list leaves the stream where it was";

  in.seekg(128);
  const EVBLOCK ev(in);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(ev.seekAttachment(in, 0), 96);
  // The read stands left of the && so that the stream is checked after it, not before.
  EXPECT_TRUE(SDBLOCK(in).getDataSize() == 3 && in.good());
  EXPECT_EQ(ev.seekScope(in, 0), 64);
  EXPECT_TRUE(DTBLOCK(in).getDataSize() == 3 && in.good());
  EXPECT_EQ(ev.seekScope(in, 1), 0);
  EXPECT_EQ(ev.seekAttachment(in, 1), 0);
  // Asking for an index past the end is an ordinary answer of 0 and no stream error, unlike a
  // stored link that is itself 0.
  EXPECT_TRUE(in.good());
}

TEST(Mdf4DataBlocksReading, ALinkThatPointsNowhereFailsTheStream) {
  // A damaged list: a link of 0 would read the start of the file as a block.
  const std::string bytes = blockHeader("DL", 56, 2) + leBytes(0, 8) + leBytes(0, 8) + leBytes(0, 4) + leBytes(1, 4) +
                            leBytes(0, 8);
  std::istringstream in(bytes);
  const DLBLOCK list(in);
  // The list itself is well formed: 24 + 16 + 8 + 8 = 56 bytes, with a count of one that fits its
  // links. The empty link therefore comes to light only when it is followed.
  ASSERT_TRUE(in.good());
  // The result is 0 just as for an index past the end, so the fail state is what tells a caller
  // that the file is damaged.
  EXPECT_EQ(list.seekData(in, 0), 0);
  EXPECT_TRUE(in.fail());
}

} // namespace mdf4test
