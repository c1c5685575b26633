// Zipped data streams: bus-logging CAN and CAN FD files written with DZ blocks read back by the
// independent reader with exactly the records of the same frames written plain; zipped streams
// of records, signal values and incompressible bytes come back whole through data lists of
// several DZ blocks; block positions beyond 4 GiB stay right; damaged streams give clear errors.
#include "BusLoggingCanFile.h"

#include "support/TempDir.h"

#include "common/LogInstance.h"
#include "mdf/mdf41/MDFDataStream.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingCan_4_10.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DataZip.h"
#include "messages/can/CANExtTraceMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <random>
#include <streambuf>

namespace dztest {

using buslogtest::BusLogFile;
using buslogtest::fieldsOf;
using buslogtest::hexOf;
using buslogtest::linesOf;

CANExtTraceMessage frame(uint8_t channel, int32_t format, uint32_t id, const std::vector<uint8_t>& data) {
  return CANExtTraceMessage(0, channel, CAN_FRAME_RX, 0, format, static_cast<uint8_t>(data.size()), id,
                            data.empty() ? nullptr : data.data());
}

// The DZ blocks found in a file's bytes, read from the block layout: what they hold, zip type,
// parameter and unzipped length.
struct ZipBlock {
  std::string of;
  int type;
  uint32_t parameter;
  uint64_t size;
};

std::vector<ZipBlock> zipBlocks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ZipBlock> found;
  for (size_t at = 0; at + 48 <= bytes.size(); at += 8) {
    if (bytes.compare(at, 4, "##DZ") != 0) continue;
    ZipBlock block{bytes.substr(at + 24, 2), static_cast<uint8_t>(bytes[at + 26]), 0, 0};
    std::memcpy(&block.parameter, bytes.data() + at + 28, 4);
    std::memcpy(&block.size, bytes.data() + at + 32, 8);
    found.push_back(block);
  }
  return found;
}

// Ten thousand mixed CAN and CAN FD frames, seeded, into a CAN and a CAN FD group of one file.
std::vector<std::string> logFrames(const testsupport::TempDir& dir, bool zipped, std::vector<ZipBlock>* blocks) {
  BusLogFile file(dir);
  LogInstance manager("test", "dz");
  MDFMsgDGBlockBusLoggingCan_4_10 can(frame(1, CAN_FORMAT_STANDARD, 1, {}), "Body",
                                      MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager, file.sink(), 4096);
  MDFMsgDGBlockBusLoggingCanFD_4_10 fd(frame(1, CAN_FORMAT_FD_STD, 1, {}), "Body", &manager, file.sink(), 4096);
  can.getRecords().setZipped(zipped);
  fd.getRecords().setZipped(zipped);
  fd.getDataBytesChannel()->getSignalData().setZipped(zipped);
  std::mt19937 random(37);
  const uint8_t fdLengths[] = {8, 12, 16, 20, 24, 32, 48, 64};
  uint64_t time = 0;
  for (int i = 0; i < 10000; ++i) {
    time += random() % 2000000;
    const bool isFd = random() % 3 == 0;
    const uint32_t id = 0x100 + random() % 16;
    std::vector<uint8_t> data(isFd ? fdLengths[random() % 8] : random() % 9);
    // Signals that change slowly, as on a real bus.
    for (size_t b = 0; b < data.size(); ++b) data[b] = static_cast<uint8_t>((i / (b + 1)) + id);
    if (isFd) {
      EXPECT_NE(0u, fd.addData(frame(1, CAN_FORMAT_FD_STD, id, data), time));
    } else {
      EXPECT_NE(0u, can.addData(frame(1, CAN_FORMAT_STANDARD, id, data), time));
    }
  }
  EXPECT_GT(can.getRecords().writtenBlockCount(), 3u);
  EXPECT_GT(fd.getDataBytesChannel()->getSignalData().writtenBlockCount(), 3u);
  const std::vector<std::string> lines = file.close({&can, &fd});
  if (blocks != nullptr) *blocks = zipBlocks(file.path());
  return lines;
}

TEST(DataStreamDz, ZippedBusLoggingReadsBackAsTheSameRecordsAsPlain) {
  testsupport::TempDir plainDir, zippedDir;
  const std::vector<std::string> plain = logFrames(plainDir, false, nullptr);
  std::vector<ZipBlock> blocks;
  const std::vector<std::string> zipped = logFrames(zippedDir, true, &blocks);
  ASSERT_TRUE(linesOf(zipped, "error").empty()) << ::testing::PrintToString(linesOf(zipped, "error"));
  ASSERT_EQ(10000u, linesOf(plain, "busrec").size());
  EXPECT_EQ(linesOf(plain, "busrec"), linesOf(zipped, "busrec"));
  // Both groups' records and the payload values reach their data through lists of DZ blocks.
  const std::vector<std::string> groups = linesOf(zipped, "dg ");
  ASSERT_EQ(2u, groups.size());
  for (const std::string& group : groups) EXPECT_EQ("##DL", fieldsOf(group)["data"].substr(0, 4)) << group;
  std::map<std::string, int> kinds;
  for (const ZipBlock& block : blocks) {
    // Records are transposed by their length (24 bytes for CAN and CAN FD alike); signal values
    // are not.
    if (block.of == "DT") {
      EXPECT_EQ(1, block.type);
      EXPECT_EQ(24u, block.parameter);
      EXPECT_EQ(0u, block.size % block.parameter);
    } else {
      EXPECT_EQ("SD", block.of);
      EXPECT_EQ(0, block.type);
      EXPECT_EQ(0u, block.parameter);
    }
    ++kinds[block.of + std::to_string(block.parameter)];
  }
  EXPECT_GT(kinds["DT24"], 6);
  EXPECT_GT(kinds["SD0"], 3);
}

// A file with one data group whose data link names the stream, read by the independent reader.
class StreamFile {
public:
  explicit StreamFile(const testsupport::TempDir& dir) : path_(dir.file("stream.mf4")) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
    out_ << mdf_v4_10::IDBLOCK("KRNXTEST") << header(0);
  }
  std::ostream* sink() { return &out_; }
  // Places and writes the stream behind its DG; the link the DG got.
  int64_t close(mdf41::MDFDataStream& stream) {
    int64_t position = static_cast<int64_t>(out_.tellp());
    const uint8_t gap = mdf_v4_10::calcPadding(static_cast<uint64_t>(position));
    mdf_v4_10::writePadding(out_, gap);
    position += gap;
    const int64_t group = position;
    position += 64;
    // Placing is repeatable: a second placement gives the same blocks.
    int64_t firstEnd = position;
    const int64_t firstLink = stream.place(firstEnd);
    const int64_t link = stream.place(position);
    EXPECT_EQ(firstLink, link);
    EXPECT_EQ(firstEnd, position);
    out_ << mdf_v4_10::DGBLOCK(0, 0, link, 0);
    stream.write(out_);
    out_.seekp(64);
    out_ << header(group);
    out_.close();
    return link;
  }
  // The stream's bytes as hex, or the reader's complaint.
  std::string read(const testsupport::TempDir& dir) const {
    std::string output;
    const int status =
        testsupport::runPython(dir, std::string("'") + KRNX_MDF4DATA_SCRIPT + "' '" + path_ + "' 2>&1", &output);
    if (status != 0 || output.rfind("dg 0 data ", 0) != 0) return "status " + std::to_string(status) + " " + output;
    return output.substr(10, output.find('\n') - 10);
  }
  const std::string& path() const { return path_; }

private:
  static mdf_v4_10::HDBLOCK header(int64_t group) { return mdf_v4_10::HDBLOCK(0, group, 0, 0, 0); }
  std::string path_;
  std::ofstream out_;
};

struct StreamCase {
  const char* name;
  const char* letters;
  bool streamed;        // a sink attached, so full blocks go out as they fill
  size_t blockLimit;
  size_t items;
  size_t (*itemLength)(size_t);
  uint8_t (*byte)(size_t item, size_t at);
  const char* top;      // the block the data link names
  std::vector<std::pair<int, uint32_t>> zips;  // zip type and parameter of every DZ block, in any order, once each
  size_t listCount;     // DL blocks of the stream
};

TEST(DataStreamDz, ZippedStreamsComeBackWholeThroughTheirDataLists) {
  auto fixed = [](size_t) -> size_t { return 20; };
  auto varying = [](size_t i) -> size_t { return 4 + (i * 7) % 61; };
  auto slow = [](size_t i, size_t at) -> uint8_t { return static_cast<uint8_t>(i / 16 + at); };
  auto noise = [](size_t i, size_t at) -> uint8_t {
    uint32_t x = static_cast<uint32_t>(i * 131 + at) * 2654435761u;
    x ^= x >> 15;
    return static_cast<uint8_t>((x * 2246822519u) >> 24);
  };
  const std::vector<StreamCase> cases = {
      {"records in several zipped blocks", "DT", true, 1000, 400, fixed, slow, "DL", {{1, 20}}, 1},
      {"records held in memory: one zipped block behind a list", "DT", false, 1000, 400, fixed, slow, "DL",
       {{1, 20}}, 1},
      {"signal values of varying length are deflated only", "SD", true, 1000, 300, varying, slow, "DL", {{0, 0}}, 1},
      {"records of varying length are deflated only", "DT", true, 1000, 300, varying, slow, "DL", {{0, 0}}, 1},
      {"records of varying length held in memory", "DT", false, 1000, 300, varying, slow, "DL", {{0, 0}}, 1},
      {"incompressible blocks stay plain in the list", "DT", true, 1000, 300, fixed, noise, "DL", {}, 1},
      {"more blocks than one list holds", "DT", true, 100, 5 * 4096 + 10, fixed, slow, "DL", {{1, 20}}, 2},
      {"an empty stream is one empty block", "DT", true, 1000, 0, fixed, slow, "DT", {}, 0},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    StreamFile file(dir);
    mdf41::MDFDataStream stream(c.letters, c.streamed ? file.sink() : nullptr, c.blockLimit);
    stream.setZipped(true);
    std::vector<uint8_t> all;
    for (size_t i = 0; i < c.items; ++i) {
      stream.startItem();
      for (size_t at = 0; at < c.itemLength(i); ++at) {
        all.push_back(c.byte(i, at));
        stream.appendByte(all.back());
      }
    }
    const int64_t link = file.close(stream);
    EXPECT_EQ(hexOf(all), file.read(dir));
    std::ifstream in(file.path(), std::ios::binary);
    in.seekg(link);
    char id[4] = {};
    in.read(id, 4);
    const std::string top(id, 4);
    std::vector<ZipBlock> blocks = zipBlocks(file.path());
    std::set<std::pair<int, uint32_t>> zips;
    uint64_t zippedBytes = 0;
    for (const ZipBlock& block : blocks) {
      EXPECT_EQ(c.letters, block.of);
      zips.insert({block.type, block.parameter});
      zippedBytes += block.size;
    }
    EXPECT_EQ(std::string("##") + c.top, top);
    const std::set<std::pair<int, uint32_t>> expectedZips(c.zips.begin(), c.zips.end());
    EXPECT_EQ(expectedZips, zips);
    if (!c.zips.empty()) {
      // Every block is zipped, but for a short last one that zipping would not make smaller.
      EXPECT_GE(zippedBytes + c.blockLimit, all.size());
    }
    std::ifstream raw(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    size_t lists = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 8) lists += bytes.compare(at, 4, "##DL") == 0;
    EXPECT_EQ(c.listCount, lists);
    // Our own reading of the stream agrees.
    std::ifstream again(file.path(), std::ios::binary);
    EXPECT_EQ(all, mdf41::readDataStream(again, link, c.letters, all.size()));
  }
}

// An output that starts far into a file, holding only what is written from there on: block
// positions above 4 GiB without writing 4 GiB. Reading seeks in the same terms.
class FarBuffer : public std::streambuf {
public:
  explicit FarBuffer(uint64_t base) : base_(base) {}
  std::string bytes;
  uint64_t base() const { return base_; }

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bytes.append(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) bytes.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const uint64_t at = read_ - base_;
    if (read_ < base_ || at >= bytes.size()) return 0;
    const size_t count = std::min<size_t>(static_cast<size_t>(n), bytes.size() - at);
    std::memcpy(s, bytes.data() + at, count);
    read_ += count;
    return static_cast<std::streamsize>(count);
  }
  int_type underflow() override { return traits_type::eof(); }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode mode) override {
    if (mode & std::ios_base::out) return static_cast<off_type>(base_ + bytes.size());
    if (dir == std::ios_base::beg) read_ = static_cast<uint64_t>(off);
    return static_cast<off_type>(read_);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(pos, std::ios_base::beg, mode);
  }

private:
  uint64_t base_;
  uint64_t read_ = 0;
};

TEST(DataStreamDz, BlocksBeyondFourGibibytesKeepTheirPositionsInTheList) {
  FarBuffer buffer((uint64_t{5} << 30) + 8);
  std::ostream out(&buffer);
  mdf41::MDFDataStream stream("DT", &out, 2000);
  stream.setZipped(true);
  std::vector<uint8_t> all;
  for (size_t i = 0; i < 1000; ++i) {
    stream.startItem();
    for (size_t at = 0; at < 24; ++at) {
      all.push_back(static_cast<uint8_t>(i / 10 + at));
      stream.appendByte(all.back());
    }
  }
  ASSERT_FALSE(stream.failed());
  ASSERT_GT(stream.writtenBlockCount(), 5u);
  int64_t position = static_cast<int64_t>(buffer.base() + buffer.bytes.size());
  position += mdf_v4_10::calcPadding(static_cast<uint64_t>(position));
  mdf_v4_10::writePadding(out, mdf_v4_10::calcPadding(buffer.base() + buffer.bytes.size()));
  const int64_t link = stream.place(position);
  stream.write(out);
  EXPECT_EQ(static_cast<uint64_t>(position), buffer.base() + buffer.bytes.size());
  // The list's links, read from its layout: every one past 4 GiB, the first where the stream began.
  const size_t list = static_cast<size_t>(static_cast<uint64_t>(link) - buffer.base());
  ASSERT_EQ(0, buffer.bytes.compare(list, 4, "##DL"));
  uint64_t links = 0;
  std::memcpy(&links, buffer.bytes.data() + list + 16, 8);
  ASSERT_EQ(stream.writtenBlockCount() + 2, links);
  for (uint64_t i = 1; i < links; ++i) {
    int64_t block = 0;
    std::memcpy(&block, buffer.bytes.data() + list + 24 + 8 * i, 8);
    EXPECT_GT(block, int64_t{1} << 32);
    EXPECT_EQ(0, buffer.bytes.compare(static_cast<size_t>(static_cast<uint64_t>(block) - buffer.base()), 4, "##DZ"));
  }
  std::istream in(&buffer);
  EXPECT_EQ(all, mdf41::readDataStream(in, link, "DT", all.size()));
}

// Damaged streams: each names what is wrong and reads nothing more.
TEST(DataStreamDz, DamagedStreamsGiveClearErrors) {
  const std::vector<uint8_t> records = [] {
    std::vector<uint8_t> bytes(4000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 50);
    return bytes;
  }();
  struct Case {
    const char* name;
    std::string (*damage)(std::string file, int64_t link);
    const char* letters;
    uint64_t limit;
    const char* error;
  };
  // Offsets into the file: the stream starts at 8 with its first DL (one list, then DZ blocks).
  const std::vector<Case> cases = {
      {"intact", [](std::string f, int64_t) { return f; }, "DT", 4000, ""},
      {"more data than allowed", [](std::string f, int64_t) { return f; }, "DT", 3999, "more than the"},
      {"wrong letters", [](std::string f, int64_t) { return f; }, "SD", 4000, "holds DT data, not SD"},
      {"a list that names itself next",
       [](std::string f, int64_t link) {
         std::memcpy(f.data() + link + 24, &link, 8);
         return f;
       },
       "DT", 1 << 20, "comes round again"},
      {"an offset that skips data",
       [](std::string f, int64_t link) {
         uint64_t count = 0;
         std::memcpy(&count, f.data() + link + 16, 8);
         const uint64_t offset = 1;
         std::memcpy(f.data() + link + 24 + 8 * count + 8 + 8 * 1, &offset, 8);
         return f;
       },
       "DT", 1 << 20, "entry 1 at offset 1"},
      {"a data link into nowhere",
       [](std::string f, int64_t link) {
         const int64_t nowhere = 1 << 20;
         std::memcpy(f.data() + link + 32, &nowhere, 8);
         return f;
       },
       "DT", 1 << 20, "does not reach a block"},
  };
  std::ostringstream out;
  out << std::string(8, '\0');
  mdf41::MDFDataStream stream("DT", &out, 1000);
  stream.setZipped(true);
  for (size_t i = 0; i < records.size(); i += 20) {
    stream.startItem();
    stream.append(records.data() + i, 20);
  }
  int64_t position = static_cast<int64_t>(out.tellp());
  position += mdf_v4_10::calcPadding(static_cast<uint64_t>(position));
  mdf_v4_10::writePadding(out, mdf_v4_10::calcPadding(out.str().size()));
  const int64_t link = stream.place(position);
  stream.write(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.damage(out.str(), link));
    std::string error;
    std::vector<uint8_t> read;
    try {
      read = mdf41::readDataStream(in, link, c.letters, c.limit);
    } catch (const mdf41::DataStreamError& e) {
      error = e.what();
    }
    if (*c.error == '\0') {
      EXPECT_EQ(records, read);
      EXPECT_EQ("", error);
    } else {
      EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
  }
}

} // namespace dztest
