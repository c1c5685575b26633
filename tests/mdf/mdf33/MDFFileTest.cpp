// The MDF 3.3 CAN logging writer: its fixed layout byte by byte, every frame read back by the
// independent reader with its fields, data bytes and time, markers, splitting at the time and
// record-count limits, and a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Mdf33TestSupport.h"
#include "mdf/mdf33/MDFFile.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"

namespace MDFFileTest {

namespace fs = std::filesystem;
using mdf33test::Bytes;
using mdf33test::Events;
using mdf33test::frame;
using mdf33test::kStamp;

constexpr uint64_t kMs = 1000;
// File comment 38 bytes: data group at 310, channel group at 338, channels from 368, the time
// conversion at 368 + 71 x 228 = 16556, records from 16618.
constexpr size_t kChannelGroupAt = 338;
constexpr size_t kFirstChannelAt = 368;
constexpr size_t kRecordsAt = 16618;

uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A writer on dir/name whose listener keeps each finished file as dir/part-N.log.
struct Fixture {
  explicit Fixture(const testsupport::TempDir& d) : dir(d), path(d.file("frames.log")) {
    writer.setTimeZone("UTC0");
    writer.addListener(&events);
    events.onNewFile = [this] {
      EXPECT_TRUE(writer.close());
      parts.push_back(dir.file("part-" + std::to_string(parts.size()) + ".log"));
      fs::rename(path, parts.back());
      EXPECT_TRUE(writer.open(path));
    };
    EXPECT_TRUE(writer.open(path));
  }
  std::vector<std::string> finish() {
    EXPECT_TRUE(writer.close());
    parts.push_back(path);
    return parts;
  }
  const testsupport::TempDir& dir;
  std::string path;
  Events events;
  MDFFile writer;
  std::vector<std::string> parts;
};

Bytes counting(size_t n, uint8_t from) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(from + i));
  return b;
}

TEST(MDFFile, FramesReadBackWithEveryFieldAndTheirTime) {
  testsupport::TempDir dir;
  Fixture f(dir);
  f.writer.write(MarkerMessage(8, kStamp - 1));  // before the first frame: ignored
  f.writer.write(frame(kStamp, 0, 0x123, {1, 2, 3}));
  f.writer.write(MarkerMessage(2, kStamp + 1));
  f.writer.write(frame(kStamp + kMs, 2, 0x123, counting(64, 1), true, true));
  f.writer.write(frame(kStamp + 2 * kMs + 5, 1, 0x1FFFFFFF, counting(8, 0xF0), true));
  const std::string file = f.finish().back();
  EXPECT_EQ(f.events.seen, std::vector<std::string>{"marker 2"});

  const std::string bytes = testsupport::readFile(file);
  ASSERT_EQ(bytes.size(), kRecordsAt + 3 * 79);
  EXPECT_EQ(le32(bytes, kChannelGroupAt + 22), 3u);
  // The first record: ID 0, type 0, can 1, id 0x123, dir 0, rtr 0, dlc 3, data, zeros, time 0.
  Bytes first = {0, 0, 1, 0, 0x23, 0x01, 0, 0, 0, 0, 3, 1, 2, 3};
  first.resize(79, 0);
  EXPECT_EQ(bytes.substr(kRecordsAt, 79), std::string(first.begin(), first.end()));

  const std::vector<std::string> read = mdf33test::readMdf(dir, file);
  ASSERT_GE(read.size(), 2u);
  EXPECT_EQ(read[0], "id ZE_RIZ version 330");
  EXPECT_EQ(read[1],
            "header dgs=1 date=05:03:2021 time=14:07:09 author=Harvold_Ostrelin_GmbH org=Tavrelo project=Tavrelo "
            "subject='' ts=1614953229042190000 utc=0 quality=10 timer=FERROWYN_logger_time");
  EXPECT_EQ(mdf33test::linesWith(read, "cg "), std::vector<std::string>{"cg 0.0 id=0 channels=71 recsize=78 records=3"});
  const std::vector<std::string> channels = mdf33test::linesWith(read, "cn ");
  ASSERT_EQ(channels.size(), 71u);
  const std::vector<std::string> some = {
      channels[0], channels[1], channels[2], channels[5], channels[6], channels[69], channels[70]};
  EXPECT_EQ(some, (std::vector<std::string>{
                      "cn 0.0.0 name=type type=data start=0 bits=8 dtype=0 unit='' conv=none ce=none",
                      "cn 0.0.1 name=can type=data start=8 bits=16 dtype=1 unit='' conv=none ce=none",
                      "cn 0.0.2 name=id type=data start=24 bits=32 dtype=1 unit='' conv=none ce=none",
                      "cn 0.0.5 name=dlc type=data start=72 bits=8 dtype=0 unit='' conv=none ce=none",
                      "cn 0.0.6 name=msg[0] type=data start=80 bits=8 dtype=0 unit='' conv=none ce=none",
                      "cn 0.0.69 name=msg[63] type=data start=584 bits=8 dtype=0 unit='' conv=none ce=none",
                      "cn 0.0.70 name=msgTime type=time start=592 bits=32 dtype=0 unit=sec conv=linear(0,1e-05) "
                      "ce=none",
                  }));
  const std::vector<std::string> values = mdf33test::linesWith(read, "values ");
  ASSERT_EQ(values.size(), 71u);
  const std::vector<std::string> fields = {values[0], values[1], values[2], values[3], values[4], values[5],
                                           values[6], values[9], values[13], values[69], values[70]};
  // A standard and an extended frame of the same number give the same id; the type tells them
  // apart.
  EXPECT_EQ(fields, (std::vector<std::string>{
                        "values 0.0.0 0 3 1", "values 0.0.1 1 3 2", "values 0.0.2 291 291 536870911",
                        "values 0.0.3 0 0 0", "values 0.0.4 0 0 0", "values 0.0.5 3 64 8", "values 0.0.6 1 1 240",
                        "values 0.0.9 0 4 243", "values 0.0.13 0 8 247", "values 0.0.69 0 64 0",
                        "values 0.0.70 0 0.001 0.002",
                    }));
}

// Type and direction of every frame kind, read back by the independent reader: type bit 0
// extended identifier, bit 1 CAN FD, bit 2 bit-rate switch, bit 3 error state indicator, bit 7
// error frame; dir 0 received, 1 transmitted, 2 transmit request; an error frame has id 0 and no
// data.
TEST(MDFFile, TypeAndDirectionOfEveryFrameKind) {
  struct Case {
    const char* name;
    int32_t kind;
    uint8_t state;
    int32_t format;
    const char* type;
    const char* dir;
    const char* id;
    const char* dlc;
  };
  const Case cases[] = {
      {"received standard", CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, "0", "0", "291", "2"},
      {"transmitted extended", CAN_FRAME_TX, 0, CAN_FORMAT_EXTENDED, "1", "1", "291", "2"},
      {"transmit request", CAN_FRAME_TXRQ, 0, CAN_FORMAT_STANDARD, "0", "2", "291", "2"},
      {"FD with bit-rate switch", CAN_FRAME_RX, CAN_STATE_BRS, CAN_FORMAT_FD_STD, "6", "0", "291", "2"},
      {"FD extended, error state", CAN_FRAME_TX, CAN_STATE_ESI, CAN_FORMAT_FD_EXT, "11", "1", "291", "2"},
      {"error frame", CAN_FRAME_ERROR, CAN_ERR_CRC, CAN_FORMAT_STANDARD, "128", "0", "0", "0"},
  };
  testsupport::TempDir dir;
  Fixture f(dir);
  uint64_t t = kStamp;
  for (const Case& c : cases) {
    const uint8_t data[] = {0xAB, 0xCD};
    f.writer.write(CANExtTraceMessage(t++, 0, c.kind, c.state, c.format, 2, 0x123, data));
  }
  const std::vector<std::string> read = mdf33test::readMdf(dir, f.finish().back());
  const auto column = [&read](const std::string& channel) {
    const std::vector<std::string> line = mdf33test::linesWith(read, "values 0.0." + channel + " ");
    std::vector<std::string> values;
    if (line.size() != 1) return values;
    std::istringstream in(line[0].substr(line[0].find(' ', 7) + 1));
    for (std::string v; in >> v;) values.push_back(v);
    return values;
  };
  const std::vector<std::string> type = column("0"), id = column("2"), dir_ = column("3"), rtr = column("4"),
                                 dlc = column("5");
  ASSERT_EQ(type.size(), std::size(cases)) << mdf33test::joined(read);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(type[i], cases[i].type);
    EXPECT_EQ(dir_[i], cases[i].dir);
    EXPECT_EQ(id[i], cases[i].id);
    EXPECT_EQ(dlc[i], cases[i].dlc);
    EXPECT_EQ(rtr[i], "0");
  }
}

// The header's UTC offset is the zone's at the first frame, daylight saving included, so that the
// header's local date and time less the offset is its UTC time stamp; the header holds whole
// hours only, so a zone with minutes is cut to its hours with a warning.
TEST(MDFFile, HeaderOffsetIsTheZonesAtTheFirstFrame) {
  constexpr uint64_t kJuly = 1625061600ULL * 1000000ULL;  // 2021-06-30 14:00:00 UTC
  struct Case {
    const char* name;
    const char* zone;
    uint64_t start;
    const char* time;
    int utc;
    bool warned;
  };
  const Case cases[] = {
      {"UTC", "", kStamp, "14:07:09", 0, false},
      {"central Europe in winter", "CET-1CEST,M3.5.0,M10.5.0/3", kStamp, "15:07:09", 1, false},
      {"central Europe in summer", "CET-1CEST,M3.5.0,M10.5.0/3", kJuly, "16:00:00", 2, false},
      {"eastern America in summer", "EST5EDT,M3.2.0,M11.1.0", kJuly, "10:00:00", -4, false},
      {"India", "IST-5:30", kJuly, "19:30:00", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    Fixture f(dir);
    f.writer.setTimeZone(c.zone);
    f.writer.write(frame(c.start, 0, 0x123, {1}));
    const std::vector<std::string> header = mdf33test::linesWith(mdf33test::readMdf(dir, f.finish().back()), "header");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_NE(header[0].find(" time=" + std::string(c.time) + " "), std::string::npos) << header[0];
    EXPECT_NE(header[0].find(" utc=" + std::to_string(c.utc) + " "), std::string::npos) << header[0];
    EXPECT_EQ(log.count("has no whole hours"), c.warned ? 1u : 0u);
  }
}

TEST(MDFFile, WithoutFramesTheFileIsEmpty) {
  testsupport::TempDir dir;
  Fixture f(dir);
  f.writer.write(MarkerMessage(3, kStamp));
  EXPECT_FALSE(f.writer.hasData());
  const std::string file = f.finish().back();
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_TRUE(f.events.seen.empty());
}

// The file ends where the 32-bit time or record count ends; the next one starts with that frame.
TEST(MDFFile, TimeAndRecordLimitsContinueInANewFile) {
  struct Case {
    const char* name;
    uint32_t mostRecords;
    std::vector<uint64_t> times;
    std::vector<std::string> counts;  // records of each file
  };
  const uint64_t late = kStamp + mdf33test::kLongestSpan;
  const Case cases[] = {
      {"time", MDFFile::kMostRecords, {kStamp, late, late + 10, late + 20, kStamp}, {"2", "2", "1"}},
      {"record count", 2, {kStamp, kStamp + 1, kStamp + 2, kStamp + 3, kStamp + 4}, {"2", "2", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    Fixture f(dir);
    f.writer.setMostRecords(c.mostRecords);
    for (size_t i = 0; i < c.times.size(); ++i)
      f.writer.write(frame(c.times[i], 0, 0x10, {static_cast<uint8_t>(i)}));
    const std::vector<std::string> files = f.finish();
    ASSERT_EQ(files.size(), c.counts.size());
    size_t next = 0;
    for (size_t k = 0; k < files.size(); ++k) {
      const std::vector<std::string> read = mdf33test::readMdf(dir, files[k]);
      EXPECT_EQ(mdf33test::linesWith(read, "cg "),
                std::vector<std::string>{"cg 0.0 id=0 channels=71 recsize=78 records=" + c.counts[k]});
      // Each file starts its time at its first frame, and no frame is lost or repeated.
      EXPECT_NE(mdf33test::joined(read).find(" ts=" + std::to_string(c.times[next] * 1000) + " "), std::string::npos);
      const std::vector<std::string> data = mdf33test::linesWith(read, "values 0.0.6 ");
      ASSERT_EQ(data.size(), 1u);
      std::string expected = "values 0.0.6";
      for (size_t r = 0; r < std::stoul(c.counts[k]); ++r) expected += " " + std::to_string(next++);
      EXPECT_EQ(data[0], expected);
    }
    EXPECT_EQ(next, c.times.size());
  }
}

TEST(MDFFile, WithoutListenerAFrameBeyondTheTimeIsDropped) {
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  Fixture f(dir);
  f.writer.removeListener(&f.events);
  f.writer.write(frame(kStamp, 0, 0x10, {1}));
  f.writer.write(frame(kStamp + mdf33test::kLongestSpan + 10, 0, 0x10, {2}));
  f.writer.write(frame(kStamp + 10, 0, 0x10, {3}));
  const std::vector<std::string> read = mdf33test::readMdf(dir, f.finish().back());
  EXPECT_EQ(mdf33test::linesWith(read, "values 0.0.6 "), std::vector<std::string>{"values 0.0.6 1 3"});
  EXPECT_EQ(log.count("No listener to continue in a new file"), 1u);
}

bool fullDiskLeavesNoFile(const std::string& folder) {
  const std::string path = folder + "/frames.log";
  MDFFile writer;
  if (!writer.open(path)) return false;
  for (int i = 0; i < 5000; ++i) writer.write(frame(kStamp + i * kMs, 0, 0x10, counting(8, static_cast<uint8_t>(i))));
  return !writer.close() && !fs::exists(path);
}

TEST(MDFFile, FullDiskFailsTheCloseAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, &fullDiskLeavesNoFile);
}

}  // namespace MDFFileTest
