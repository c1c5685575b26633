// Conversions through the client: a recording written on the simulated logger, downloaded into
// an offline data set, becomes the trace data of a client initialised from offline data and is
// converted by convertData into several formats in one pass. Every output is read back by a
// reader we did not write (python-can for BLF and ASC, the MDF 3 layout reader), and the run's
// result, last error, listeners and leftovers are checked, also for a cancel, a full disk and a
// resumed run.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OfflineConversionFixture.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/can/CANExtTraceMessage.h"

namespace ClientConversionTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261218;
using clienttest::hexOf;
using clienttest::kMainboard;
using clienttest::scriptLines;
// Two zones a logger's blocks can be recorded in: UTC+1 and UTC-5 in November.
const std::vector<std::string> kTwoZones = {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"};

struct Frame {
  uint64_t time;
  uint32_t id;
  bool extended;
  std::vector<uint8_t> data;
};

// Classic CAN frames on the image's first CAN channel at random gaps, seeded, with two markers.
struct Recording {
  std::vector<Frame> frames;
  std::vector<std::string> records;
  uint64_t first = 0, last = 0;
};

Recording recording(int count) {
  std::mt19937 rng(kSeed);
  Recording r;
  uint64_t t = T0 + 1000;
  for (int i = 0; i < count; ++i) {
    t += 1 + rng() % 5000;
    if (i == count / 3 || i == 2 * count / 3) {
      r.records.push_back(seqtest::markerRecord(t, i == count / 3 ? 1 : 2));
      continue;
    }
    Frame f{t, 0, rng() % 3 == 0, std::vector<uint8_t>(rng() % 9)};
    f.id = static_cast<uint32_t>(rng() % (f.extended ? 0x20000000 : 0x800));
    for (uint8_t& b : f.data) b = static_cast<uint8_t>(rng());
    r.records.push_back(R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": 0, "can_id": )" +
                        std::to_string(f.id) + R"(, "data": ")" + hexOf(f.data, false) + R"(", "fd": false, "extended": )" +
                        (f.extended ? "true" : "false") + "}");
    r.frames.push_back(f);
  }
  r.first = T0 + 1000;
  r.last = t;
  return r;
}

class ClientConversion : public clienttest::OfflineConversion {
 protected:
  // The recording on the logger, downloaded, as the client's trace blocks.
  void offerRecording(const Recording& r) {
    offerBlocks({{r.records, r.first, r.last, 0}}, "can", nullptr, "", onFirstCanChannel);
  }
  // The rows name the channel they recorded, the first CAN channel, as the logger's reference
  // database does: the client's selection of blocks goes by it.
  static void onFirstCanChannel(RdbTraceBlock& block) { block.CAN_CANextData = RdbText("0"); }
  // The recording as two blocks, the second from the middle frame on, in the two zones when
  // given (each block then names another configuration backup: the logger was set up anew
  // between them); the rows as the client has them.
  void offerTwoBlocks(const Recording& r, const std::vector<std::string>& zones, RdbTraceBlockTbl* rows = nullptr) {
    const size_t half = r.records.size() / 2;
    std::vector<offlineset::Block> onLogger(2);
    onLogger[0].records.assign(r.records.begin(), r.records.begin() + static_cast<long>(half));
    onLogger[1].records.assign(r.records.begin() + static_cast<long>(half), r.records.end());
    const uint64_t split = r.frames[r.frames.size() / 2].time;
    onLogger[0].first = r.first;
    onLogger[0].last = split - 1;
    onLogger[1].first = onLogger[1].fileTime = split;
    onLogger[1].last = r.last;
    RdbTraceBlockTbl blocks;
    ASSERT_NO_FATAL_FAILURE(offerBlocks(onLogger, "can", &blocks, "", onFirstCanChannel));
    for (size_t b = 0; b < zones.size() && b < blocks.size(); ++b) {
      blocks[b].TimeZone = RdbText(zones[b]);
      blocks[b].CfgBackupFile = "cfg" + std::to_string(b) + ".zip";
    }
    if (!zones.empty()) rdb().setTables(blocks, RdbEventTbl{});
    if (rows != nullptr) *rows = blocks;
  }

  // Files in the target by name, and those that are no temporary output.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (!fs::exists(target)) return names;
    for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string withExtension(const std::string& extension) const {
    for (const std::string& name : files())
      if (fs::path(name).extension() == extension) return target + "/" + name;
    return {};
  }
};

TEST_F(ClientConversion, OnePassWritesEveryChosenFormatReadBackByIndependentReaders) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  const Recording r = recording(600);
  ASSERT_NO_FATAL_FAILURE(offerRecording(r));
  for (const char* format : {"BLF", "CANOE", "MDF"}) set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});

  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  EXPECT_EQ(client().getLastError().code, 0);

  // Three outputs under final names, no temporary file and no conversion log (nothing refused).
  const std::vector<std::string> names = files();
  EXPECT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
  for (const std::string& name : names) {
    EXPECT_NE(name.rfind("tmp_krnx_trace_", 0), 0u) << name;
    EXPECT_NE(name.rfind("Conversion_", 0), 0u) << name;
  }

  std::vector<std::string> blf, asc;
  for (const Frame& f : r.frames) {
    char id[16];
    std::snprintf(id, sizeof id, "%X", f.id);
    // BLF keeps time in steps of 10 µs.
    blf.push_back("frame " + std::to_string(f.time / 10 * 10) + " 0 " + id + " " + (f.extended ? "1" : "0") + " 0 0 0 0 0 1 " +
                  std::to_string(f.data.size()) + " " + (f.data.empty() ? "-" : hexOf(f.data, false)));
    asc.push_back(std::string(id) + " " + (f.extended ? "1" : "0") + " " + std::to_string(f.data.size()) + " " +
                  (f.data.empty() ? "-" : hexOf(f.data, true)));
  }
  std::vector<std::string> readBlf = scriptLines(dir_, KRNX_BLFCANREAD_SCRIPT, withExtension(".blf"));
  ASSERT_FALSE(readBlf.empty());
  readBlf.erase(readBlf.begin());  // the header line
  // The markers become CAN pseudo frames of no channel in BLF; only bus frames are compared.
  readBlf.erase(std::remove_if(readBlf.begin(), readBlf.end(),
                               [](const std::string& l) { return l.find(" 0 ") != l.find(' ', 6); }),
                readBlf.end());
  EXPECT_EQ(readBlf, blf);

  // python-can's ASC lines: id, extended, dlc and data of every frame in order.
  std::vector<std::string> readAsc;
  for (const std::string& line : scriptLines(dir_, KRNX_ASCREAD_SCRIPT, withExtension(".asc"))) {
    std::istringstream in(line);
    std::string kind, time, channel, id, ext, fd, brs, esi, err, rx, dlc, data;
    in >> kind >> time >> channel >> id >> ext >> fd >> brs >> esi >> err >> rx >> dlc >> data;
    if (kind == "msg") readAsc.push_back(id + " " + ext + " " + dlc + " " + data);
  }
  EXPECT_EQ(readAsc, asc);

  // The MDF file (".log"): one record per frame in its CAN group, UTC offset of the block's zone.
  size_t records = 0;
  bool header = false;
  for (const std::string& line : scriptLines(dir_, KRNX_MDF3READ_SCRIPT, withExtension(".log"))) {
    if (line.rfind("header ", 0) == 0) header = line.find(" utc=0 ") != std::string::npos;
    const size_t at = line.find(" records=");
    if (line.rfind("cg ", 0) == 0 && at != std::string::npos) records += std::stoul(line.substr(at + 9));
  }
  EXPECT_TRUE(header);
  EXPECT_GE(records, r.frames.size());

  // The run told the host what it did.
  const std::vector<std::string> seen = events.lines();
  const auto has = [&seen](const std::string& text) {
    return std::any_of(seen.begin(), seen.end(), [&text](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("Conversion started"));
  EXPECT_TRUE(has("Conversion finished"));
  EXPECT_TRUE(has("onProgressText 100"));
}

TEST_F(ClientConversion, PreconditionsThroughTheClient) {
  // A client before initialize: 29, and the target is not made.
  clienttest::ClientHandle fresh;
  const std::string other = dir_.str() + "/never";
  EXPECT_EQ(fresh->convertData(set_, other.c_str()), 0);
  EXPECT_EQ(fresh.client().getLastError().code, 29);
  EXPECT_FALSE(fs::exists(other));
  // A released set: 33 after the folder was made.
  ConversionSet* released = ConversionSetRegistry::create();
  ConversionSetRegistry::free(released);
  EXPECT_EQ(krnx().convertData(released, target.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 33);
  EXPECT_TRUE(fs::is_directory(target));
  // Nothing selected: 34 and status text 16.
  set_->addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 34);
  const std::vector<std::string> seen = events.lines();
  EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                         [](const std::string& l) {
                           return l.find("For selected channels no data for conversion available.") != std::string::npos;
                         }),
            seen.end());
}

// A cancel while the data is written leaves no output under a final name and no temporary
// file; the result is -1 and the last error says whose answer it was.
TEST_F(ClientConversion, CancelMidwayLeavesNoFinalOutput) {
  const Recording r = recording(400);
  ASSERT_NO_FATAL_FAILURE(offerRecording(r));
  for (const char* format : {"BLF", "CANOE"}) set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  listener.answers["onProgressText"] = "0";
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), -1);
  const ErrorInfo error = client().getLastError();
  EXPECT_EQ(error.code, 49);
  EXPECT_EQ(std::string(error.text), "Aborted by user\nConversion cancelled by a listener's answer");
  for (const std::string& name : files()) {
    const std::string ext = fs::path(name).extension().string();
    EXPECT_TRUE(ext != ".blf" && ext != ".asc") << name;
    EXPECT_NE(name.rfind("tmp_krnx_trace_", 0), 0u) << name;
  }
}

// A disk that has no room for the conversion stops it when the host says so: -1 with the code of
// a cancel that names the folder, and the error list holds 57 with the target folder.
TEST_F(ClientConversion, FullDiskStopsTheRunWithItsEntry) {
  const Recording r = recording(200);
  ASSERT_NO_FATAL_FAILURE(offerRecording(r));
  set_->addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  setFreeDiskSpaceFunction([](const std::string&) -> int64_t { return 4096; });
  listener.answers["onLowDiskSpace"] = "0";
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), -1);
  const ErrorInfo error = client().getLastError();
  EXPECT_EQ(error.code, 49);
  EXPECT_NE(std::string(error.text).find("104857600 bytes free at " + fs::path(target).lexically_normal().string()),
            std::string::npos)
      << error.text;
  ASSERT_GE(krnx().getNumConversionErrors(), 1u);
  const ErrorInfo last = krnx().getConversionError(static_cast<int32_t>(krnx().getNumConversionErrors() - 1));
  EXPECT_EQ(last.code, 57);
  EXPECT_NE(std::string(last.text).find(fs::path(target).lexically_normal().string()), std::string::npos);
  EXPECT_EQ(withExtension(".blf"), "");
}

// A resumed run writes only what came after the message it resumes from.
TEST_F(ClientConversion, ResumeSkipsEverythingUpToTheGivenMessage) {
  const Recording r = recording(300);
  ASSERT_NO_FATAL_FAILURE(offerRecording(r));
  set_->addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  const Frame& from = r.frames[r.frames.size() / 2];
  const CANExtTraceMessage message(from.time, 0, CAN_FRAME_RX, 0, from.extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD,
                                   static_cast<uint8_t>(from.data.size()), from.id, from.data.data());
  std::vector<uint8_t> bytes;
  ASSERT_GT(message.serialize(bytes, false, false), 0u);
  ASSERT_EQ(krnx().resumeConversion(set_, target.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())), 1)
      << lastError();
  std::vector<std::string> read = scriptLines(dir_, KRNX_BLFCANREAD_SCRIPT, withExtension(".blf"));
  ASSERT_GT(read.size(), 1u);
  read.erase(read.begin());
  size_t frames = 0;
  for (const std::string& line : read) {
    std::istringstream in(line);
    std::string kind;
    uint64_t time = 0;
    in >> kind >> time;
    EXPECT_GT(time, from.time) << line;
    ++frames;
  }
  EXPECT_GE(frames, r.frames.size() - r.frames.size() / 2 - 1);
}

// A trace file of the set that cannot be read is reported and skipped: the run converts what
// the other files hold into both spans' outputs, names the file in the error list and ends
// with 0 (error 32); no temporary file stays.
TEST_F(ClientConversion, UnreadableTraceFileIsReportedAndTheRestConverted) {
  const Recording r = recording(300);
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(offerTwoBlocks(r, {}, &blocks));
  const uint64_t split = r.frames[r.frames.size() / 2].time;
  const std::string second = blocks[1].getDataRootPath() + blocks[1].FilePath.str() + blocks[1].FileName;
  ASSERT_TRUE(fs::exists(second));
  std::ofstream(second, std::ios::binary | std::ios::trunc) << std::string(4096, '\x5a');

  set_->addChannel(CH_CAN, 0, "BLF", 1, 1, kMainboard, false, 0);
  const uint64_t quarter = r.frames[r.frames.size() / 4].time;
  set_->addTimeSpan(r.first, quarter, 0);
  set_->addTimeSpan(quarter + 1, r.last, 0);
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 32);
  ASSERT_EQ(krnx().getNumConversionErrors(), 1u);
  const ErrorInfo entry = krnx().getConversionError(0);
  EXPECT_NE(std::string(entry.text).find(second), std::string::npos) << entry.text;

  size_t frames = 0;
  for (const std::string& name : files()) {
    ASSERT_NE(name.rfind("tmp_krnx_trace_", 0), 0u) << name;
    if (fs::path(name).extension() == ".blf")
      frames += scriptLines(dir_, KRNX_BLFCANREAD_SCRIPT, target + "/" + name).size() - 1;
  }
  // Every frame of the first file once, in the two spans' files.
  size_t inFirst = 0;
  for (const Frame& f : r.frames) inFirst += f.time < split ? 1 : 0;
  EXPECT_EQ(frames, inFirst);
}

// A block recorded in another time zone starts new output files, and each file tells its own
// zone's UTC offset (read from the MDF header by the layout reader) and holds its own frames.
TEST_F(ClientConversion, TimeZoneChangeSplitsTheOutputsAndEachCarriesItsZone) {
  const Recording r = recording(300);
  ASSERT_NO_FATAL_FAILURE(offerTwoBlocks(r, kTwoZones));
  for (const char* format : {"MDF", "CANOE"}) set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();

  std::vector<std::string> mdf, asc;
  for (const std::string& name : files()) {
    if (fs::path(name).extension() == ".log") mdf.push_back(name);
    if (fs::path(name).extension() == ".asc") asc.push_back(name);
  }
  ASSERT_EQ(mdf.size(), 2u) << ::testing::PrintToString(files());
  ASSERT_EQ(asc.size(), 2u) << ::testing::PrintToString(files());
  std::vector<std::string> offsets;
  size_t records = 0;
  for (const std::string& name : mdf)
    for (const std::string& line : scriptLines(dir_, KRNX_MDF3READ_SCRIPT, target + "/" + name)) {
      const size_t at = line.find(" utc=");
      if (line.rfind("header ", 0) == 0 && at != std::string::npos)
        offsets.push_back(line.substr(at + 5, line.find(' ', at + 5) - at - 5));
      const size_t recs = line.find(" records=");
      if (line.rfind("cg ", 0) == 0 && recs != std::string::npos) records += std::stoul(line.substr(recs + 9));
    }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, (std::vector<std::string>{"-5", "1"}));
  EXPECT_GE(records, r.frames.size());
  // The ASC files split the frames at the change: together every frame once.
  size_t ascFrames = 0;
  for (const std::string& name : asc)
    for (const std::string& line : scriptLines(dir_, KRNX_ASCREAD_SCRIPT, target + "/" + name))
      ascFrames += line.rfind("msg ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(ascFrames, r.frames.size());
}

// An XQDT output carries the configuration backup its data was recorded with: the backup named
// by the blocks is fetched for it and listed in its meta information (read back by the
// independent trace reader). A block that names no backup leaves the output without one: the run
// stops with error 60 and leaves no XQDT file.
TEST_F(ClientConversion, XqdtOutputsCarryTheRecordedConfigurationBackup) {
  const Recording r = recording(200);
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(offerBlocks({{r.records, r.first, r.last, 0}}, "can", &blocks, "", onFirstCanChannel));
  set_->addChannel(CH_CAN, 0, "XQDT", 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  const struct Case {
    const char* backup;
    int32_t result;
    int32_t code;
  } cases[] = {{"Config[77]_20261218.zip", 1, 0}, {"", 0, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("backup '") + c.backup + "'");
    for (RdbTraceBlock& block : blocks) block.CfgBackupFile = c.backup;
    rdb().setTables(blocks, RdbEventTbl{});
    target = dir_.str() + "/out" + std::to_string(c.code);
    EXPECT_EQ(krnx().convertData(set_, target.c_str()), c.result);
    EXPECT_EQ(client().getLastError().code, c.code);
    const std::string xqdt = withExtension(".xqdt");
    if (c.code != 0) {
      EXPECT_EQ(xqdt, "");
      continue;
    }
    ASSERT_NE(xqdt, "") << ::testing::PrintToString(files());
    const std::vector<std::string> lines = scriptLines(dir_, KRNX_QDTREAD_SCRIPT, xqdt);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("meta cfgbackup ") + c.backup), lines.end())
        << ::testing::PrintToString(lines);
  }
}

// A disk that fills up while the outputs are finished (a file size limit for the process: a write
// beyond it fails as on a full disk): the MDF 4.1 and MDF 3.3 signal files and the conversion log,
// which takes the frames the database does not know, are lost. The run fails with 32; its error
// list names the conversion log and each lost output by its final name, never a temporary one;
// no file of the run is left; and the warning about the frames that were not converted names no
// conversion log, as none was stored.
TEST_F(ClientConversion, AFullDiskNamesEveryLostOutputByItsFinalName) {
  const Recording r = recording(600);
  ASSERT_NO_FATAL_FAILURE(offerRecording(r));
  // The database knows the messages of the first 20 frames: the others go to the conversion log.
  std::string dbc = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
  std::set<uint32_t> known;
  for (size_t i = 0; i < 20; ++i) {
    const uint32_t id = r.frames[i].id | (r.frames[i].extended ? 0x80000000u : 0u);
    if (known.insert(id).second)
      dbc += "BO_ " + std::to_string(id) + " M" + std::to_string(i) + ": 8 ECU\n SG_ S" + std::to_string(i) +
             " : 0|8@1+ (1,0) [0|255] \"\" ECU\n\n";
  }
  testsupport::writeFile(dir_.file("known.dbc"), dbc);
  krnx().assignDatabaseFile(CH_CAN, 0, dir_.file("known.dbc").c_str());
  for (const char* format : {"MDF_SIG_LOG_4_10", "MDF_CAN_SIG"})
    set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  int32_t result = 0;
  {
    // Every output and the conversion log are larger than this.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The soft limit only: the hard one could not be raised again.
    const rlimit small{2048, before.rlim_max};
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    result = krnx().convertData(set_, target.c_str());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(client().getLastError().code, 32);
  std::vector<std::string> lost, list;
  for (size_t i = 0; i < krnx().getNumConversionErrors(); ++i) {
    const ErrorInfo e = krnx().getConversionError(static_cast<int32_t>(i));
    const std::string text = e.text;
    list.push_back(std::to_string(e.code) + " " + text);
    EXPECT_EQ(text.find("tmp_krnx_trace_"), std::string::npos) << text;
    const size_t slash = text.rfind('/');
    if (e.code == 23 && slash != std::string::npos) lost.push_back(text.substr(slash + 1));
  }
  ASSERT_EQ(lost.size(), 3u) << ::testing::PrintToString(list);
  std::sort(lost.begin(), lost.end());
  EXPECT_EQ(lost[0].rfind("Conversion_", 0), 0u) << lost[0];
  for (size_t i = 1; i < lost.size(); ++i) EXPECT_EQ(lost[i].rfind("Trace_", 0), 0u) << lost[i];
  EXPECT_EQ((std::set<std::string>{fs::path(lost[1]).extension().string(), fs::path(lost[2]).extension().string()}),
            (std::set<std::string>{".mdf", ".mf4"}));
  EXPECT_TRUE(files().empty()) << ::testing::PrintToString(files());
  bool warned = false;
  for (const std::string& line : events.lines()) {
    if (line.find("onMessage 2 ") == std::string::npos) continue;
    warned = true;
    EXPECT_EQ(line.find("Conversion_"), std::string::npos) << line;
    EXPECT_EQ(line.find("conversion log"), std::string::npos) << line;
  }
  EXPECT_TRUE(warned) << ::testing::PrintToString(events.lines());
}

// A database that loads with a signal left out (its name is no identifier): the conversion runs
// with the rest of it, and its warning names the signal, the channel and the file once, however
// many writers loaded the database.
TEST_F(ClientConversion, ASignalTheDatabaseLeftOutIsNamedInTheWarning) {
  const Recording r = recording(60);
  ASSERT_NO_FATAL_FAILURE(offerRecording(r));
  const uint32_t id = r.frames[0].id | (r.frames[0].extended ? 0x80000000u : 0u);
  const std::string path = dir_.file("odd.dbc");
  testsupport::writeFile(path, "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\nBO_ " + std::to_string(id) +
                                   " M: 8 ECU\n SG_ Good : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
                                   " SG_ 2nd_speed : 8|8@1+ (1,0) [0|255] \"\" ECU\n\n");
  krnx().assignDatabaseFile(CH_CAN, 0, path.c_str());
  for (const char* format : {"MDF_SIG_LOG_4_10", "MDF_CAN_SIG"})
    set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 1) << client().getLastError().text;
  const std::string named = path + ": line 11: signal \"2nd_speed\" skipped: signal name expected";
  std::vector<std::string> warnings;
  for (const std::string& line : events.lines())
    if (line.find("onMessage 2 ") != std::string::npos) warnings.push_back(line);
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(events.lines());
  const size_t at = warnings[0].find(named);
  ASSERT_NE(at, std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[0].find(named, at + 1), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("CAN #1, " + named), std::string::npos) << warnings[0];
}

// The two zones' blocks of a recording, converted into BLF and ASC, split at the change of zone.
class ClientConversionOfTwoZones : public ClientConversion {
 protected:
  void SetUp() override {
    ClientConversion::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(offerTwoBlocks(recording(300), kTwoZones));
    for (const char* format : {"BLF", "CANOE"}) set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
    set_->addRdbIdRange(0, ~uint64_t{0});
  }

  // The entries of the conversion error list, "CODE TEXT" (the text as the host reads it: the
  // code's text, then the entry's own).
  std::vector<std::string> errorList() {
    std::vector<std::string> list;
    for (size_t i = 0; i < krnx().getNumConversionErrors(); ++i) {
      const ErrorInfo e = krnx().getConversionError(static_cast<int32_t>(i));
      list.push_back(std::to_string(e.code) + " " + e.text);
    }
    return list;
  }
  // The file names an entry lists after "Complete outputs:", each checked to be a file.
  static std::vector<std::string> listedOutputs(const std::string& entry) {
    std::vector<std::string> names;
    const size_t at = entry.find("Complete outputs:\n");
    if (at == std::string::npos) return names;
    std::istringstream in(entry.substr(at + 18));
    for (std::string line; std::getline(in, line);) {
      names.push_back(fs::path(line).filename().string());
      EXPECT_TRUE(fs::is_regular_file(line)) << line;
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A run that fails in the middle (the first part of the BLF output cannot take its final name
// when the time zone changes) gives no final name to the other outputs it had open: their data
// is incomplete. The result is 0 with the writer's error.
TEST_F(ClientConversionOfTwoZones, FailedRunGivesUnfinishedOutputsNoFinalName) {
  // A first run names the parts; the BLF part of the first zone is the one to block.
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  std::vector<std::string> blfs;
  for (const std::string& name : files())
    if (fs::path(name).extension() == ".blf") blfs.push_back(name);
  ASSERT_EQ(blfs.size(), 2u);
  // Named in local time: the first zone's part (UTC+1) reads later than the second's (UTC-5).
  std::sort(blfs.begin(), blfs.end());

  target = dir_.str() + "/again";
  fs::create_directories(target + "/" + blfs.back());
  listener.answers["onFileExists"] = "1";
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 23);
  for (const std::string& name : files()) EXPECT_NE(fs::path(name).extension(), ".asc") << name;
}

// A run that fails at its end (the BLF part of the second zone cannot take its final name)
// says which outputs it left complete: the failure comes first in the error list, then the
// complete outputs, which are there under their final names.
TEST_F(ClientConversionOfTwoZones, FailedRunNamesTheOutputsItLeftComplete) {
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  std::vector<std::string> blfs, ascs;
  for (const std::string& name : files()) (fs::path(name).extension() == ".blf" ? blfs : ascs).push_back(name);
  ASSERT_EQ(blfs.size(), 2u);
  ASSERT_EQ(ascs.size(), 2u) << ::testing::PrintToString(ascs);
  // Named in local time: the second zone's part (UTC-5) reads earlier than the first's (UTC+1).
  std::sort(blfs.begin(), blfs.end());

  target = dir_.str() + "/again";
  fs::create_directories(target + "/" + blfs.front());
  listener.answers["onFileExists"] = "1";
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 32);
  const std::vector<std::string> list = errorList();
  ASSERT_EQ(list.size(), 2u) << ::testing::PrintToString(list);
  EXPECT_EQ(list[0].rfind("23 ", 0), 0u) << list[0];
  EXPECT_NE(list[0].find(blfs.front()), std::string::npos) << list[0];
  std::vector<std::string> complete = {blfs.back()};
  complete.insert(complete.end(), ascs.begin(), ascs.end());
  std::sort(complete.begin(), complete.end());
  EXPECT_EQ(list[1].rfind("32 ", 0), 0u) << list[1];
  EXPECT_EQ(listedOutputs(list[1]), complete) << list[1];
}

// A cancel after the outputs were split at the change of zone: the part finished before it is
// complete and named in the error list; the open parts are discarded; the result is -1 with the
// code of a cancel.
TEST_F(ClientConversionOfTwoZones, CancelledRunNamesThePartsFinishedBeforeIt) {
  listener.during = [this](const std::string& operation) {
    const std::vector<std::string> seen = events.lines();
    if (operation == "onStatusText" && seen.back().find("Close and rename converted file") != std::string::npos)
      krnx().setConversionAborted();
  };
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), -1);
  listener.during = nullptr;
  EXPECT_EQ(client().getLastError().code, 49);
  std::vector<std::string> outputs;
  for (const std::string& name : files()) {
    EXPECT_NE(name.rfind("tmp_krnx_trace_", 0), 0u) << name;
    if (fs::path(name).extension() == ".blf" || fs::path(name).extension() == ".asc") outputs.push_back(name);
  }
  // The first part to close was the first zone's BLF file; closed after the cancel, the ASC
  // part was discarded with the open ones.
  ASSERT_EQ(outputs.size(), 1u) << ::testing::PrintToString(outputs);
  EXPECT_EQ(fs::path(outputs[0]).extension(), ".blf");
  const std::vector<std::string> list = errorList();
  ASSERT_EQ(list.size(), 1u) << ::testing::PrintToString(list);
  EXPECT_EQ(list[0].rfind("32 ", 0), 0u) << list[0];
  EXPECT_EQ(listedOutputs(list[0]), outputs);
}

}  // namespace ClientConversionTest
