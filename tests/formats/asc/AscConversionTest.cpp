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
#include "client/OutputFormatRegistration.h"
#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/IImage.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "download/UnsortedDownloadListener.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SimLoggerFixture.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/UnsortedSetSupport.h"

namespace AscConversionTest {

namespace fs = std::filesystem;

const std::string kRoot = "/var/opt/ostrelin/data/";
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

// The logger as the manager sees it: its name and its two CAN channels.
class Image final : public IImage {
 public:
  Image() {
    for (uint8_t index : {0, 1}) {
      Channel channel(chTypeToChannelType(CH_CAN), index, chTypeToSubKind(CH_CAN), index == 0 ? "Powertrain" : "Chassis");
      channel.setMainboardNumber(0, false);
      channelList.push_back(channel);
    }
  }
  uint32_t getMainboardNumber() const override { return 0; }
  const std::string& getEtcDir() const override { return empty_; }
  const std::string& getLoggerName() const override { return logger_; }
  const std::string& getDeviceSerialNumber() const override { return serial_; }
  const std::string& getVersionsText() const override { return empty_; }
  std::string getSystemSoftwareVersion() const override { return "4.2.0"; }
  int32_t getDeviceType() const override { return 1; }
  const ChannelMapping& getChannelMapping(uint32_t) const override { return mapping_; }
  ImageResult createOneRdbForAllZips(const std::string&) override { return {}; }

 private:
  std::string empty_;
  std::string logger_ = "Logger";
  std::string serial_ = "SN-4711";
  ChannelMapping mapping_;
};

class AscConversion : public SimLoggerFixture {
 protected:
  void SetUp() override {
    SimLoggerFixture::SetUp();
    registerOutputFormats();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    fs::create_directories(dir_.path() / "src");
    fs::create_directories(dir_.path() / "work");
  }

  // The recording in two trace blocks of one module on the simulated logger, downloaded into an
  // unsorted folder set; the blocks where the set keeps them.
  RdbTraceBlockTbl placeAndDownload(const std::vector<Item>& items) {
    const size_t half = items.size() / 2;
    std::vector<seqtest::FileSpec> files(2);
    for (size_t i = 0; i < items.size(); ++i) files[i < half ? 0 : 1].records.push_back(recordOf(items[i]));
    files[0].name = "src/t0.qdt";
    files[1].name = "src/t1.qdt";
    files[1].fileTime = items[half].time;
    seqtest::writeFiles(dir_, files);
    RdbTraceBlockTbl rows;
    for (int b = 0; b < 2; ++b) {
      const std::string name = "t" + std::to_string(b) + ".qdt";
      const std::string local = rig_.ftp().local(kRoot + "can/" + name);
      fs::create_directories(fs::path(local).parent_path());
      fs::copy_file(dir_.file("src/" + name), local);
      RdbTraceBlock r;
      r.DataBaseEntryId = static_cast<uint64_t>(b + 1);
      r.LoggerModuleName = "canLogger0";
      r.FilePath = "can/";
      r.FileName = name;
      r.DataFileSize = r.DataSize = fs::file_size(local);
      r.DataStartTimeUTC = b == 0 ? items.front().time : items[half].time;
      r.DataEndTimeUTC = b == 0 ? items[half - 1].time : items.back().time;
      r.TimeZone = "UTC";
      r.CfgBackupFile = "cfg.zip";
      r.setDataRootPath(kRoot);
      r.setLssFlag(true);
      rows.push_back(r);
    }
    const std::string part =
        unsortedtest::downloadIntoFolderSet(owner_, dir_.file("Set"), dir_.file("work"), rows, settings());
    RdbTraceBlockTbl local;
    for (RdbTraceBlock r : rows) {
      r.setDataRootPath(part + "/data/");
      r.setLssFlag(false);
      local.push_back(r);
    }
    return local;
  }

  LogInstance owner_{"logger1", "conversion"};
};

// Notes what the writer could not write.
struct InvalidMessages : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back(formatId + " id " + std::to_string(message.getMessageId()));
  }
  void onMarker(uint16_t) override {}
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

TEST_F(AscConversion, ADownloadedSetConvertsIntoAnAscFileThatPythonCanReads) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const std::vector<Item> items = recording(kSeed);
  const RdbTraceBlockTbl blocks = placeAndDownload(items);
  seqtest::RecordingListener sequencerErrors;
  TraceSequencer2 sequencer(&owner_, dir_.file("work"), &sequencerErrors, nullptr);
  ASSERT_TRUE(sequencer.initialise({blocks}, false, nullptr, FtpConnectionSettings()));

  // Both CAN channels into one file; the span from the whole second of the first record.
  const uint64_t begin = items.front().time / kSecond * kSecond;
  const Image image;
  ConversionSet set;
  for (uint8_t index : {0, 1}) set.addChannel(CH_CAN, index, "CANOE", 1, 1, 0, false, 0);
  ASSERT_TRUE(set.validate(image));
  set.addTimeSpan(begin, items.back().time, 0);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  settings.setCANPseudoMsgTimeStampProperties(1, kPseudoChannel, 3, kTimeStampId, 0, 8, 16, 24, 32, 40);
  settings.setCANPseudoMsgTriggerProperties(1, kPseudoChannel, 2, kMarkerId, 0);
  const std::string target = dir_.file("Converted");
  InvalidMessages invalid;
  TraceFileManager manager(&owner_, settings, &image, nullptr);
  ASSERT_TRUE(manager.createTraceFiles(set, target)) << manager.getLastError().second;
  ConversionFileContainer& wrappers = manager.getTraceFiles();
  ASSERT_EQ(wrappers.size(), 1u);
  ConversionFileWrapper* wrapper = wrappers.at(0);
  wrapper->addListener(&invalid);
  wrapper->setTimeZone("UTC0");

  // The conversion's loop: each message to the writers of its channel, a marker to every writer.
  bool headerChanged = false;
  size_t delivered = 0;
  while (!sequencer.isEmpty()) {
    std::unique_ptr<MessageBase> message = sequencer.getNextDecodedMessage(headerChanged);
    if (!message || message->getMessageId() == MSGID_ENDOFFILE) continue;
    ++delivered;
    const ConversionFileContainer* files = manager.findChannelFiles(0, static_cast<uint64_t>(message->getChannelKey()));
    const bool routed = files != nullptr && files->size() == 1 && files->at(0) == wrapper;
    if (!routed && message->getMessageId() != MSGID_MARKER) continue;
    if (!wrapper->isOpen()) {
      ASSERT_TRUE(wrapper->openTemporaryFile()) << wrapper->getLastError().second;
    }
    wrapper->write(*message);
  }
  EXPECT_TRUE(sequencerErrors.texts.empty());
  EXPECT_EQ(delivered, items.size());
  std::string finalName;
  ASSERT_TRUE(wrapper->renameToFinalName(finalName)) << wrapper->getLastError().second;
  EXPECT_EQ(invalid.seen, std::vector<std::string>{});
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
