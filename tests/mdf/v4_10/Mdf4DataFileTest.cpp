// A whole MDF 4.10 file composed from the data, list, zipped, event, attachment and hierarchy
// blocks, read by our independent Python reader (tests/support/mdf4data.py, written from the
// public block layouts): every data stream, event, attachment and hierarchy level comes back.

#include "Mdf4BlockBytes.h"

#include "support/TempDir.h"

#include "mdf/v4_10/ATBLOCK.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/CHBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"
#include "mdf/v4_10/DataZip.h"
#include "mdf/v4_10/EVBLOCK.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HLBLOCK.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/SDBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mdf4test {

namespace datafile {

// A data group block written out by hand (its class belongs to the channel blocks): only the
// next and data links matter to the data reader.
struct RawDataGroup {
  int64_t next = 0;
  int64_t data = 0;
  uint8_t padding = 0;
  // The header of 24, four links of 8 and eight more bytes. With calcLength, the padding pair and
  // operator<< this plain struct offers what placeBlock and writeBlockPadded ask of a block,
  // without a base class.
  uint64_t calcLength() const { return 64; }
  void setPaddingSize(uint8_t size) { padding = size; }
  uint8_t getPaddingSize() const { return padding; }
};

// Defined in the namespace of the struct so that argument-dependent lookup finds it from other
// namespaces. The number of bytes written must stay equal to calcLength, or the blocks behind it
// would not lie at their computed positions.
std::ostream& operator<<(std::ostream& out, const RawDataGroup& dg) {
  out << std::string("##DG") << std::string(4, '\0') << leBytes(64, 8) << leBytes(4, 8) << leBytes(dg.next, 8)
      << leBytes(0, 8) << leBytes(dg.data, 8) << leBytes(0, 8) << std::string(8, '\0');
  return out;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Unsigned, because a plain char may be negative from 0x80 up and would give a negative index
  // into the digits. 0xFF becomes "ff".
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Runs a reader script on the file and returns its output line by line. A failed run adds its
// status as a last line, so that a comparison with the expected lines fails and shows the reader's
// own output. The extra arguments are appended directly, so they must begin with a space.
std::vector<std::string> readerLines(const testsupport::TempDir& dir, const std::string& script, const std::string& file,
                                     const std::string& extra) {
  std::string output;
  const int status = testsupport::runPython(dir, "'" + script + "' '" + file + "'" + extra, &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  if (status != 0) {
    lines.push_back("status " + std::to_string(status));
  }
  return lines;
}

} // namespace datafile

// Works in three passes: place the blocks in file order to learn their positions, set the links to
// these positions, then write in the same order. The three data groups cover a plain data block,
// two chained lists, and a header list over zipped blocks.
TEST(Mdf4DataFile, TheIndependentReaderFindsEveryStreamEventAttachmentAndHierarchy) {
  using namespace std::string_literals;
  using mdf_v4_10::placeBlock;
  const std::string records = "\x01\x02\x03\x04\x05\x06\x07\x08\x09"s;
  const std::string zippedFirst = "ABCDEFGHIJKL";
  const std::string zippedLast = "MNOPQ";
  // Three values, each behind its 4-byte little-endian length: 2 and "hi", 0 and nothing, 3 and 00
  // FF 01. The s suffix keeps the zero bytes in the string.
  const std::string values = "\x02\x00\x00\x00hi\x00\x00\x00\x00\x03\x00\x00\x00\x00\xFF\x01"s;
  const std::string md5("\xD4\x1D\x8C\xD9\x8F\x00\xB2\x04\xE9\x80\x09\x98\xEC\xF8\x42\x7E", 16);

  mdf_v4_10::IDBLOCK id("TESTPRG ");
  mdf_v4_10::HDBLOCK hd(0, 0, 1700000000000000000ull, 60, 10);
  datafile::RawDataGroup dg1, dg2, dg3;
  mdf_v4_10::DTBLOCK plain(records.data(), records.size());
  mdf_v4_10::DLBLOCK firstList(false, 0), secondList(false, 0);
  mdf_v4_10::DTBLOCK part1("abc", 3), part2("defgh", 5), part3("ij", 2);
  mdf_v4_10::HLBLOCK zippedHead(0, true, 1);
  mdf_v4_10::DLBLOCK zippedList(true, 0);
  // Transposed with 4 columns, ABCD EFGH IJKL becomes AEIBFJCGKDHL before it is zipped. The second
  // block is not transposed, so the reader must go by the zip type in each DZ block.
  mdf_v4_10::DZBLOCK dz1 = mdf_v4_10::zipData("DT", zippedFirst.data(), zippedFirst.size(), 1, 4);
  mdf_v4_10::DZBLOCK dz2 = mdf_v4_10::zipData("DT", zippedLast.data(), zippedLast.size(), 0);
  mdf_v4_10::EVBLOCK ev1(6, 1, 0, 2), ev2(6, 1, 0, 2);
  mdf_v4_10::TXBLOCK ev1Name("Marker 1", 8), ev2Name("Marker 2", 8);
  mdf_v4_10::ATBLOCK at("note text", 9);
  mdf_v4_10::TXBLOCK atName("notes.txt", 9), atMime("text/plain", 10);
  mdf_v4_10::CHBLOCK root(0), child(2);
  mdf_v4_10::TXBLOCK rootName("Engine", 6), childName("Struct", 6);
  mdf_v4_10::SDBLOCK signalData(values.data(), values.size());

  // Positions first (lengths do not depend on links), then the links, then the bytes.
  uint64_t pos = 168;
  // Returns where the block starts and moves pos behind it and its padding. The block is taken by
  // reference because placeBlock stores the padding in it.
  auto place = [&pos](auto& block) {
    const int64_t at = static_cast<int64_t>(pos);
    pos = placeBlock(block, pos);
    return at;
  };
  // Lists and events get stand-in links before they are placed: their length depends on the
  // number of links, not on their values.
  firstList.addData(1, 0);
  firstList.addData(1, 0);
  secondList.addData(1, 0);
  zippedList.addData(1, 0);
  zippedList.addData(1, 0);
  const int64_t dg1Pos = place(dg1), dg2Pos = place(dg2), dg3Pos = place(dg3);
  const int64_t plainPos = place(plain), firstListPos = place(firstList);
  const int64_t part1Pos = place(part1), part2Pos = place(part2), secondListPos = place(secondList);
  const int64_t part3Pos = place(part3);
  const int64_t headPos = place(zippedHead), zippedListPos = place(zippedList);
  const int64_t dz1Pos = place(dz1), dz2Pos = place(dz2);
  ev1.addScope(dg1Pos);
  // The attachment is placed after the events, so its position is not known yet, while the data
  // group in the scope already has one.
  ev2.addAttachment(1);
  const int64_t ev1Pos = place(ev1), ev1NamePos = place(ev1Name), ev2Pos = place(ev2), ev2NamePos = place(ev2Name);
  const int64_t atPos = place(at), atNamePos = place(atName), atMimePos = place(atMime);
  root.addElement(dg1Pos, 0x1000, 0x2000);
  child.addElement(dg2Pos, 0x3000, 0x4000);
  child.addElement(dg3Pos, 0x5000, 0x6000);
  const int64_t rootPos = place(root), rootNamePos = place(rootName), childPos = place(child);
  const int64_t childNamePos = place(childName), sdPos = place(signalData);

  hd.setFirstDataGroupLink(dg1Pos);
  hd.setFirstEventLink(ev1Pos);
  hd.setFirstAttachmentLink(atPos);
  hd.setFirstChannelHierarchyLink(rootPos);
  dg1.next = dg2Pos;
  dg1.data = plainPos;
  dg2.next = dg3Pos;
  dg2.data = firstListPos;
  // dg3 keeps a next link of 0, which ends the chain. Its data is reached by way of the header
  // list, the data list and then the zipped blocks.
  dg3.data = headPos;
  zippedHead.setFirstDataListLink(zippedListPos);
  for (mdf_v4_10::DLBLOCK* list : {&firstList, &secondList, &zippedList}) {
    while (list->getDataCount() > 0) {
      list->removeData(0);
    }
  }
  // Offsets count from the start of the whole stream, across both lists: "abc" is 3 bytes and
  // "defgh" 5, so "ij" begins at 8.
  firstList.addData(part1Pos, 0);
  firstList.addData(part2Pos, 3);
  firstList.setNextLink(secondListPos);
  secondList.addData(part3Pos, 8);
  zippedList.setEqualLength(zippedFirst.size());
  zippedList.addData(dz1Pos, 0);
  zippedList.addData(dz2Pos, zippedFirst.size());
  ev1.setNextLink(ev2Pos);
  ev1.setNameLink(ev1NamePos);
  ev1.setSyncBaseValue(100);
  ev1.setSyncFactor(0.25);
  ev2.setNameLink(ev2NamePos);
  // One link goes and one comes, so the event keeps the length it was placed with.
  ev2.removeAttachment(0);
  ev2.addAttachment(atPos);
  at.setFileNameLink(atNamePos);
  at.setMimeTypeLink(atMimePos);
  at.setMd5(md5);
  at.setMd5Valid(true);
  at.setOriginalSize(9);
  root.setNameLink(rootNamePos);
  root.setFirstChildLink(childPos);
  child.setNameLink(childNamePos);

  std::ostringstream out;
  out << id << hd;
  auto write = [&out](const auto& block) { mdf_v4_10::writeBlockPadded(out, block); };
  // Same order as the calls of place, since the links hold those positions. The comma operator
  // runs the writes from left to right.
  write(dg1), write(dg2), write(dg3), write(plain);
  write(firstList), write(part1), write(part2), write(secondList), write(part3);
  write(zippedHead), write(zippedList), write(dz1), write(dz2);
  write(ev1), write(ev1Name), write(ev2), write(ev2Name), write(at), write(atName), write(atMime);
  write(root), write(rootName), write(child), write(childName), write(signalData);
  // The total shows a block left out or of a changed length. Two swapped blocks leave it unchanged
  // and show only in the reader's lines.
  ASSERT_EQ(out.str().size(), pos);

  testsupport::TempDir dir;
  const std::string file = dir.file("data.mf4");
  testsupport::writeFile(file, out.str());
  // The attachment flags of 5 are embedded (1) plus checksum valid (4). The second event has no
  // base, factor or scope set, so these come back as zeros and an empty field.
  const std::vector<std::string> expected = {
      "dg 0 data " + datafile::hex(records),
      "dg 1 data " + datafile::hex("abcdefghij"),
      "dg 2 data " + datafile::hex(zippedFirst + zippedLast),
      "ev 0 type=6 sync=1 range=0 cause=2 name=Marker 1 base=100 factor=0.25 scopes=" + std::to_string(dg1Pos) +
          " attachments=",
      "ev 1 type=6 sync=1 range=0 cause=2 name=Marker 2 base=0 factor=0.0 scopes= attachments=" + std::to_string(atPos),
      "at 0 name=notes.txt mime=text/plain flags=5 md5=" + datafile::hex(md5) + " size=9 data=" +
          datafile::hex("note text"),
      "ch 0 type=0 name=Engine elements=" + std::to_string(dg1Pos) + "/4096/8192",
      "ch 1 type=2 name=Struct elements=" + std::to_string(dg2Pos) + "/12288/16384," + std::to_string(dg3Pos) +
          "/20480/24576",
  };
  EXPECT_EQ(datafile::readerLines(dir, KRNX_MDF4DATA_SCRIPT, file, ""), expected);
  const std::vector<std::string> sdExpected = {"sd 6869", "sd ", "sd 00ff01"};
  EXPECT_EQ(datafile::readerLines(dir, KRNX_MDF4DATA_SCRIPT, file, " --sd " + std::to_string(sdPos)), sdExpected);
}

TEST(Mdf4DataFile, RecordsOfTwoChannelGroupsReadBackThroughZippedAndPlainDataBlocks) {
  // One data group with 1-byte record ids: "Speed" records (id 1, two bytes) and "Gear"
  // records (id 2, one byte), the stream cut across a zipped block and a plain one.
  using namespace std::string_literals;
  using mdf_v4_10::placeBlock;
  // The records are 01 with 10 00, 02 with 03, and 01 with 20 01. The cut after 5 bytes falls
  // between the second and the third.
  const std::string stream = "\x01\x10\x00\x02\x03\x01\x20\x01"s;
  const std::string zippedPart = stream.substr(0, 5), plainPart = stream.substr(5);

  mdf_v4_10::IDBLOCK id("TESTPRG ");
  mdf_v4_10::HDBLOCK hd(0, 0, 1700000000000000000ull, 0, 10);
  mdf_v4_10::DGBLOCK dg(0, 0, 0, 1);
  // The third argument is the record id, which must equal the byte in front of the group's records
  // in the stream.
  mdf_v4_10::CGBLOCK speedGroup(0, 0, 1, 0, 0, 0, 0, 2, 0, 2, 0), gearGroup(0, 0, 2, 0, 0, 0, 0, 1, 0, 1, 0);
  mdf_v4_10::CNBLOCK speed(0, 0, 0, 0, 0, 0), gear(0, 0, 0, 0, 0, 0);
  speed.setBitCount(16);
  gear.setBitCount(8);
  mdf_v4_10::TXBLOCK speedName("Speed", 5), gearName("Gear", 4);
  mdf_v4_10::HLBLOCK head(0, false, 0);
  mdf_v4_10::DLBLOCK list(false, 0);
  list.addData(1, 0);
  list.addData(1, 0);
  mdf_v4_10::DZBLOCK zipped = mdf_v4_10::zipData("DT", zippedPart.data(), zippedPart.size(), 0);
  mdf_v4_10::DTBLOCK plain(plainPart.data(), plainPart.size());

  uint64_t pos = 168;
  auto place = [&pos](auto& block) {
    const int64_t at = static_cast<int64_t>(pos);
    pos = placeBlock(block, pos);
    return at;
  };
  const int64_t dgPos = place(dg), speedGroupPos = place(speedGroup), gearGroupPos = place(gearGroup);
  const int64_t speedPos = place(speed), gearPos = place(gear), speedNamePos = place(speedName);
  const int64_t gearNamePos = place(gearName), headPos = place(head), listPos = place(list);
  const int64_t zippedPos = place(zipped), plainPos = place(plain);
  hd.setFirstDataGroupLink(dgPos);
  dg.setFirstChannelGroupLink(speedGroupPos);
  dg.setDataLink(headPos);
  speedGroup.setNextLink(gearGroupPos);
  speedGroup.setFirstChannelLink(speedPos);
  gearGroup.setFirstChannelLink(gearPos);
  speed.setNameLink(speedNamePos);
  gear.setNameLink(gearNamePos);
  head.setFirstDataListLink(listPos);
  list.removeData(1);
  list.removeData(0);
  list.addData(zippedPos, 0);
  // The plain block continues at 5, the unzipped size of the first part; its zipped size does not
  // count.
  list.addData(plainPos, zippedPart.size());

  std::ostringstream out;
  out << id << hd;
  auto write = [&out](const auto& block) { mdf_v4_10::writeBlockPadded(out, block); };
  write(dg), write(speedGroup), write(gearGroup), write(speed), write(gear), write(speedName), write(gearName);
  write(head), write(list), write(zipped), write(plain);
  ASSERT_EQ(out.str().size(), pos);

  testsupport::TempDir dir;
  const std::string file = dir.file("records.mf4");
  testsupport::writeFile(file, out.str());
  const std::vector<std::string> lines = datafile::readerLines(dir, KRNX_MDF4READ_SCRIPT, file, "");
  std::vector<std::string> dataLines;
  // Keeps the data group and record lines, and also status and error lines, so that a failed read
  // shows in the comparison instead of being filtered out.
  for (const std::string& line : lines) {
    if (line.rfind("dg ", 0) == 0 || line.rfind("  record", 0) == 0 || line.rfind("status", 0) == 0 ||
        line.rfind("error", 0) == 0) {
      dataLines.push_back(line);
    }
  }
  // The 8 bytes include the ids, 3 + 2 + 3, while the record lines show the values without them,
  // in stream order.
  const std::vector<std::string> expected = {
      "dg record_id_size=1 | data=##HL{equal=0, zip=0} | comment='-'",
      "  records bytes=8",
      "  record id=1 1000",
      "  record id=2 03",
      "  record id=1 2001",
  };
  EXPECT_EQ(dataLines, expected);
}

} // namespace mdf4test
