// The ASC writer end to end: a CAN recording (classic frames with standard and extended
// identifiers, CAN FD frames of 12 to 64 bytes, markers) is written by the independent trace
// file writer, downloaded from the simulated logger into an offline data set, merged by the
// sequencer and converted by the writer manager into "CANOE", with the client's time-stamp and
// marker pseudo frames switched on. python-can's ASC reader reads the final file and must find
// every frame of the recording, each second's time-stamp frame and each marker's frame, with
// their channels, identifiers, flags, data and times counted from the span begin.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AscTestSupport.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace AscConversionTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint64_t kSecond = 1000000;
constexpr uint32_t kSeed = 20261218;

// The pseudo frames of the conversion: the time stamp (hour, minute, second in bytes 0 to 2)
// and the marker number (bytes 0 and 1), both on logger channel 3.
constexpr uint8_t kPseudoChannel = 3;
constexpr uint32_t kTimeStampId = 0x200;
constexpr uint32_t kMarkerId = 0x300;

// One record of the recording: a CAN frame on logger channel 0 or 1, or a marker.
struct Item {
  uint64_t time = 0;
  bool marker = false;
  uint8_t channel = 0;
  uint32_t id = 0;  // CAN identifier or marker number
  bool extended = false;
  bool fd = false;
  asctest::Bytes data;
};

std::vector<Item> recording(uint32_t seed) {
  static const size_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
  std::mt19937_64 rng(seed);
  std::vector<Item> items;
  uint64_t t = T0 + 1000;
  uint16_t markers = 0;
  for (int i = 0; i < 1500; ++i) {
    // A few milliseconds apart, now and then a pause of a second or more.
    t += rng() % 50 == 0 ? kSecond + rng() % (2 * kSecond) : 1 + rng() % 20000;
    Item& item = items.emplace_back();
    item.time = t;
    if (i == 400 || i == 800 || i == 1200) {
      item.marker = true;
      item.id = ++markers;
      continue;
    }
    item.channel = static_cast<uint8_t>(rng() % 2);
    item.fd = item.channel == 1 && rng() % 2 == 0;
    item.extended = rng() % 4 == 0;
    item.id = static_cast<uint32_t>(item.extended ? rng() % 0x20000000 : rng() % 0x800);
    const size_t size = item.fd ? kFdSizes[rng() % 7] : rng() % 9;
    for (size_t b = 0; b < size; ++b) item.data.push_back(static_cast<uint8_t>(rng()));
  }
  return items;
}

std::string hex(const asctest::Bytes& data, bool upper) {
  std::string out;
  char byte[3];
  for (const uint8_t b : data) {
    std::snprintf(byte, sizeof byte, upper ? "%02X" : "%02x", b);
    out += byte;
  }
  return out;
}

std::string recordOf(const Item& item) {
  if (item.marker) return seqtest::markerRecord(item.time, static_cast<int>(item.id));
  std::string record = seqtest::canRecord(item.time, item.channel, item.id, hex(item.data, false), item.fd);
  // The writer's record objects take further fields before their closing brace.
  record.insert(record.size() - 1, std::string(", \"extended\": ") + (item.extended ? "true" : "false"));
  return record;
}

// python-can's reading of one frame (see tests/support/ascread.py).
std::string frameLine(uint64_t time, uint64_t begin, uint8_t channel, uint32_t id, bool extended, bool fd,
                      const asctest::Bytes& data) {
  char text[96];
  const auto micros = static_cast<int64_t>(time - begin);
  std::snprintf(text, sizeof text, "msg %lld.%06lld %u %X %d %d 0 0 0 1 %zu ", static_cast<long long>(micros / 1000000),
                static_cast<long long>(micros % 1000000), static_cast<unsigned>(channel), static_cast<unsigned>(id),
                extended ? 1 : 0, fd ? 1 : 0, data.size());
  return text + (data.empty() ? std::string("-") : hex(data, true));
}

// What the reader must find: before each record of a new second (the first one among them)
// the time-stamp frame of that whole second in UTC, then the frame, or for a marker its frame.
std::vector<std::string> expectedFrames(const std::vector<Item>& items, uint64_t begin) {
  std::vector<std::string> out;
  uint64_t lastTimeStampFrame = 0;
  for (const Item& item : items) {
    if (item.time - lastTimeStampFrame >= kSecond) {
      lastTimeStampFrame = item.time / kSecond * kSecond;
      const auto seconds = static_cast<time_t>(item.time / kSecond);
      std::tm utc{};
      gmtime_r(&seconds, &utc);
      const asctest::Bytes clock = {static_cast<uint8_t>(utc.tm_hour), static_cast<uint8_t>(utc.tm_min),
                                    static_cast<uint8_t>(utc.tm_sec)};
      out.push_back(frameLine(lastTimeStampFrame, begin, kPseudoChannel, kTimeStampId, false, false, clock));
    }
    if (item.marker) {
      const asctest::Bytes number = {static_cast<uint8_t>(item.id), static_cast<uint8_t>(item.id >> 8)};
      out.push_back(frameLine(item.time, begin, kPseudoChannel, kMarkerId, false, false, number));
    } else {
      out.push_back(frameLine(item.time, begin, item.channel, item.id, item.extended, item.fd, item.data));
    }
  }
  return out;
}

using AscConversion = offlineset::ConversionOfSet;

TEST_F(AscConversion, ADownloadedSetConvertsIntoAnAscFileThatPythonCanReads) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const std::vector<Item> items = recording(kSeed);
  // The recording in two trace blocks of one module on the simulated logger.
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(offlineset::twoBlocks(items, items.size() / 2, recordOf), "can", &blocks));

  // Both CAN channels into one file; the span from the whole second of the first record.
  const uint64_t begin = items.front().time / kSecond * kSecond;
  // The logger as the manager sees it: its name and its two CAN channels.
  testsupport::LoggerImage image;
  image.version_ = "4.2.0";
  for (uint8_t index : {0, 1}) image.addChannel(CH_CAN, index, index == 0 ? "Powertrain" : "Chassis");
  ConversionSet set;
  for (uint8_t index : {0, 1}) set.addChannel(CH_CAN, index, "CANOE", 1, 1, 0, false, 0);
  ASSERT_TRUE(set.validate(image));
  set.addTimeSpan(begin, items.back().time, 0);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  settings.setCANPseudoMsgTimeStampProperties(1, kPseudoChannel, 3, kTimeStampId, 0, 8, 16, 24, 32, 40);
  settings.setCANPseudoMsgTriggerProperties(1, kPseudoChannel, 2, kMarkerId, 0);
  const std::string target = dir_.file("Converted");
  offlineset::Conversion conversion;
  conversion.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
  ASSERT_NO_FATAL_FAILURE(conversion.createFiles(set, target));
  ASSERT_EQ(conversion.files().size(), 1u);

  // The conversion's loop: each message to the writers of its channel, a marker to every writer.
  size_t delivered = 0;
  replay(blocks, [&](std::unique_ptr<MessageBase> message) {
    if (message->getMessageId() == MSGID_ENDOFFILE) return;
    ++delivered;
    conversion.write(*message);
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(delivered, items.size());
  std::vector<std::string> finalNames;
  ASSERT_NO_FATAL_FAILURE(conversion.finish(&finalNames));
  const std::string& finalName = finalNames.front();
  EXPECT_EQ(conversion.reports.invalid, std::vector<std::string>{});
  // The final file alone: no temporary file is left.
  EXPECT_EQ(fs::path(finalName).extension(), ".asc");
  EXPECT_EQ(testsupport::treeOf(target), std::set<std::string>{fs::path(finalName).filename().string()});

  // The header dates the span begin in the conversion's zone (UTC here).
  const auto beginSeconds = static_cast<time_t>(begin / kSecond);
  std::tm utc{};
  gmtime_r(&beginSeconds, &utc);
  char date[64];
  std::strftime(date, sizeof date, "date %a %b %e %H:%M:%S %Y", &utc);
  const std::vector<std::string> lines = asctest::linesOf(testsupport::readFile(finalName));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{date, "base hex timestamps absolute", "no internal events logged"}));

  std::string output;
  ASSERT_EQ(testsupport::runPython(dir_, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + finalName + "'", &output), 0)
      << output;
  std::vector<std::string> read;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) read.push_back(line);
  const std::vector<std::string> expected = expectedFrames(items, begin);
  size_t i = 0;
  while (i < read.size() && i < expected.size() && read[i] == expected[i]) ++i;
  EXPECT_TRUE(i == read.size() && i == expected.size())
      << "first difference at frame " << i << " of " << read.size() << " read, " << expected.size()
      << " expected:\n  read:     " << (i < read.size() ? read[i] : "<none>")
      << "\n  expected: " << (i < expected.size() ? expected[i] : "<none>");
}

}  // namespace AscConversionTest
