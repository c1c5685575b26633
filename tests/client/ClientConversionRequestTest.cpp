// What a conversion set asks for, as a host asks it through the client: the channel of the
// number its offset gives (its data, its name), requests that cannot be met (no file, a code and a
// text that names them), outputs that got no record, rows of a logger that names no channels,
// and the headers of a range of ids. Outputs are read back by python-can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OfflineConversionFixture.h"
#include "device/base/ChannelTypeCodes.h"

namespace ClientConversionRequestTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261221;
using clienttest::kMainboard;
using clienttest::scriptLines;

// Classic CAN frames on the channels given, seeded, and each frame as python-can's BLF reader
// gives it: "channel ID data".
struct Recording {
  std::vector<std::string> records;
  std::vector<std::string> frames;
  uint64_t first = 0, last = 0;
  uint64_t firstFrame = 0;  // the time of the first frame (UTC µs)
};

Recording recording(int count, const std::vector<int>& channels) {
  std::mt19937 rng(kSeed);
  Recording r;
  uint64_t t = T0 + 1234567;
  r.first = t;
  for (int i = 0; i < count; ++i) {
    t += 1000 + rng() % 5000;
    if (i == 0) r.firstFrame = t;
    const int channel = channels[static_cast<size_t>(i) % channels.size()];
    const uint32_t id = rng() % 0x800;
    std::vector<uint8_t> data(1 + rng() % 8);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    r.records.push_back(R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": )" + std::to_string(channel) +
                        R"(, "can_id": )" + std::to_string(id) + R"(, "data": ")" + clienttest::hexOf(data, false) +
                        R"(", "fd": false, "extended": false})");
    char text[16];
    std::snprintf(text, sizeof text, "%X", id);
    r.frames.push_back(std::to_string(channel) + " " + text + " " + clienttest::hexOf(data, false));
  }
  r.last = t;
  return r;
}

class ClientConversionRequest : public clienttest::OfflineConversion {
 protected:
  // A logger with two named CAN channels: "Powertrain" (index 0) and "Chassis" (index 1).
  std::map<std::string, std::string> configuration() const override {
    return mixedrec::configurationFiles(mixedrec::Options{});
  }
  // The recording as the client's one block; rows that name the channels they recorded unless
  // told otherwise, as a logger that leaves the data columns empty.
  void offer(const Recording& r, bool rowsNameChannels = true) {
    offerBlocks({{r.records, r.first, r.last, 0}}, "can", nullptr, "", [rowsNameChannels](RdbTraceBlock& block) {
      if (rowsNameChannels) block.CAN_CANextData = RdbText("0,1");
    });
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (!fs::exists(target)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(target))
      if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), target).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> blfFiles() const {
    std::vector<std::string> found;
    for (const std::string& name : files())
      if (fs::path(name).extension() == ".blf") found.push_back(target + "/" + name);
    return found;
  }
  // python-can's frames of a BLF file as "channel ID data", and its header's start (ms).
  std::vector<std::string> framesOf(const std::string& file, uint64_t* startMs = nullptr) {
    std::vector<std::string> frames;
    for (const std::string& line : scriptLines(dir_, KRNX_BLFCANREAD_SCRIPT, file)) {
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      if (kind == "header") {
        std::string count, size, uncompressed, start;
        in >> count >> size >> uncompressed >> start;
        if (startMs != nullptr) *startMs = std::stoull(start);
      } else if (kind == "frame") {
        std::string time, channel, id, ext, fd, brs, esi, err, remote, rx, dlc, data;
        in >> time >> channel >> id >> ext >> fd >> brs >> esi >> err >> remote >> rx >> dlc >> data;
        frames.push_back(channel + " " + id + " " + data);
      }
    }
    return frames;
  }
  // A fresh target and a new registered set of everything recorded, which fill gives its
  // channels, converted; the channels the set holds afterwards go to channelsAfter.
  int32_t convertNewSet(const std::function<void(ConversionSet&)>& fill, size_t* channelsAfter = nullptr) {
    fs::remove_all(target);
    ConversionSet* set = ConversionSetRegistry::create();
    fill(*set);
    set->addRdbIdRange(0, ~uint64_t{0});
    const int32_t result = krnx().convertData(set, target.c_str());
    if (channelsAfter != nullptr) *channelsAfter = set->getNumChannels();
    ConversionSetRegistry::free(set);
    return result;
  }
  static std::vector<std::string> onChannel(const Recording& r, const std::string& channel) {
    std::vector<std::string> frames;
    for (const std::string& f : r.frames)
      if (f.rfind(channel + " ", 0) == 0) frames.push_back(f);
    return frames;
  }
};

// The number offset counts the client's channel numbers from the logger's first: index 0 with
// offset 2 is CAN #2, and its file holds that channel's frames under that channel's name.
TEST_F(ClientConversionRequest, TheOffsetNamesTheChannelWhoseDataTheFileHolds) {
  const Recording r = recording(200, {0, 1});
  ASSERT_NO_FATAL_FAILURE(offer(r));
  const struct {
    const char* what;
    uint8_t index;
    int32_t offset;
    const char* name;
    const char* channel;
  } cases[] = {
      {"offset 1: the first channel", 0, 1, "Powertrain", "0"},
      {"offset 2: CAN #2", 0, 2, "Chassis", "1"},
      {"offset 0 counts as 1", 0, 0, "Powertrain", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertNewSet([&c](ConversionSet& set) {
                set.addChannel(CH_CAN, c.index, "BLF", 1, c.offset, kMainboard, false, 0);
              }),
              1)
        << lastError();
    const std::vector<std::string> blf = blfFiles();
    ASSERT_EQ(blf.size(), 1u) << ::testing::PrintToString(files());
    EXPECT_EQ(fs::path(blf[0]).stem().string().substr(fs::path(blf[0]).stem().string().rfind('_') + 1), c.name);
    EXPECT_EQ(framesOf(blf[0]), onChannel(r, c.channel));
  }
}

// A request that cannot be met fails before anything is written, with a code and a text that
// names what was asked for; the caller's set stays as it was.
TEST_F(ClientConversionRequest, RequestsThatCannotBeMetFailWithNothingWritten) {
  const Recording r = recording(100, {0, 1});
  ASSERT_NO_FATAL_FAILURE(offer(r));
  const struct {
    const char* what;
    int32_t type;
    uint8_t index;
    const char* format;
    int32_t mainboard;
    int32_t code;
    const char* text;
  } cases[] = {
      {"an unknown format", CH_CAN, 0, "NO_SUCH_FORMAT", kMainboard, 43,
       "NO_SUCH_FORMAT: no such output format (for CAN #1 of mainboard 77)"},
      {"no format", CH_CAN, 0, "", kMainboard, 43, "An empty format id: no such output format (for CAN #1"},
      {"CAN into GPX", CH_CAN, 0, "GPX", kMainboard, 43, "GPX takes no CAN channels (CAN #1 of mainboard 77)"},
      {"MDF 3.3 signals without a database", CH_CAN, 1, "MDF_CAN_SIG", kMainboard, 43,
       "MDF_CAN_SIG needs a bus database for CAN #2 of mainboard 77 and none is assigned"},
      {"a channel the logger lacks", CH_CAN, 7, "BLF", kMainboard, 34,
       "CAN #8 of mainboard 77: no such channel in the data"},
      {"another logger's channel", CH_CAN, 0, "BLF", kMainboard + 1, 34,
       "CAN #1 of mainboard 78: no such channel in the data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t channels = 0;
    EXPECT_EQ(convertNewSet(
                  [&c](ConversionSet& set) {
                    set.addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
                    set.addChannel(c.type, c.index, c.format, 2, 1, c.mainboard, false, 0);
                  },
                  &channels),
              0);
    const ErrorInfo error = client().getLastError();
    EXPECT_EQ(error.code, c.code);
    EXPECT_NE(std::string(error.text).find(c.text), std::string::npos) << error.text;
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_EQ(channels, 2u);
  }
}

// A channel of which no file holds a record fails the run with 34 and a text that names it and
// its format; the other outputs are complete.
TEST_F(ClientConversionRequest, AChannelWithoutRecordsFailsNamingIt) {
  const Recording r = recording(100, {0});
  ASSERT_NO_FATAL_FAILURE(offer(r));
  set_->addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
  set_->addChannel(CH_CAN, 1, "BLF", 2, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
  const ErrorInfo error = client().getLastError();
  EXPECT_EQ(error.code, 34);
  EXPECT_EQ(std::string(error.text),
            "For selected channels no data for conversion available.\nCAN #2 of mainboard 77: no record of it was written "
            "(BLF)");
  const std::vector<std::string> blf = blfFiles();
  ASSERT_EQ(blf.size(), 1u);
  EXPECT_EQ(framesOf(blf[0]), onChannel(r, "0"));
}

// Rows that name no channel at all (a logger that leaves the data columns empty) still convert,
// with every record a sorted set of the same data gives; the outputs of a range of ids start at
// the second of their first record, not in 1970.
TEST_F(ClientConversionRequest, RowsThatNameNoChannelConvertAndIdRangesStartAtTheFirstRecord) {
  const Recording r = recording(150, {0, 1});
  ASSERT_NO_FATAL_FAILURE(offer(r, false));
  set_->addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
  set_->addChannel(CH_CAN, 1, "BLF", 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  const std::vector<std::string> blf = blfFiles();
  ASSERT_EQ(blf.size(), 1u) << ::testing::PrintToString(files());
  uint64_t startMs = 0;
  EXPECT_EQ(framesOf(blf[0], &startMs), r.frames);
  EXPECT_EQ(startMs, r.firstFrame / 1000000 * 1000);
}

}  // namespace ClientConversionRequestTest
