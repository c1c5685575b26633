// Camera blocks of the simulated logger's offline data set turned into joined MP4 parts (read
// back by ffprobe), per-block copies and JPEG copies (read back by file(1)); the part ends at
// midnight and at a zone change; block folders of several days; names built from the data set's
// texts stay inside the target; failures of the converter and of the fetch.

#include "clientops/CameraSpanConversion.h"

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "clientops/FFMPEGConversionProcess.h"
#include "common/CommonFunc.h"
#include "common/TimeStampTexts.h"
#include "platform/Process.h"
#include "simlogger/SimCameraBlocks.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace camera_span_conversion_test {

constexpr uint64_t kSec = 1000000;
// 2024-03-01 10:00:00 UTC.
constexpr uint64_t kT0 = 1709287200ULL * kSec;
const std::string kCet = "CET-1CEST,M3.5.0,M10.5.0/3";

std::string runText(const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::seconds(60);
  const platform::ProcessResult result = platform::runProcess(options);
  return result.standardOutput + result.standardError;
}

struct Probe {
  int frames = -1;
  double duration = -1;
};

Probe probe(const std::string& file) {
  const std::string text = runText({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames:format=duration", "-of",
                                    "default=nw=1", file});
  Probe p;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("nb_read_frames=", 0) == 0) p.frames = std::stoi(line.substr(15));
    if (line.rfind("duration=", 0) == 0) p.duration = std::stod(line.substr(9));
  }
  return p;
}

// The client as the camera conversion sees it: an offline data set in a folder.
class FakeHost : public CameraSpanConversionHost, public CameraStagingHost {
 public:
  // ---- CameraSpanConversionHost
  bool isInitialisedOnline() override { return false; }
  bool checkConnection() override { return true; }
  bool isImageZip() override { return false; }
  bool memberChannelOffset(int64_t mainboardNumber, int32_t& offset) override {
    const auto found = offsets.find(mainboardNumber);
    if (found == offsets.end()) return false;
    offset = found->second;
    return true;
  }
  std::string cameraChannelName(uint8_t, int32_t) override { return channelName; }
  bool checkOutputPathLength(const std::string&, bool) override { return true; }
  int32_t fetchToTemp(Fetch way, std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                      CameraStagingProgress& progress, uint64_t totalBytes, uint64_t weight,
                      const std::string& tempFolder) override {
    EXPECT_EQ(way, Fetch::Copy);
    if (failFetch) return 0;
    return CameraStaging(*this).copyToTemp(blocks, tempFiles, progress, totalBytes, weight, tempFolder);
  }
  std::string outputDirectory(const std::string& target, uint64_t timeUs, const std::string& zone) override {
    std::string folder = target;
    if (subDirs) folder += timestampToDateString(timeUs, false, zone) + "/";
    CommonFunc::createDirectories(folder);
    return folder;
  }
  std::string videoPrefix() override { return "Video_SIM_"; }
  void appendMarkerNumbers(std::ostringstream& name, const std::string& ending,
                           const std::vector<RdbEvent>& markers) override {
    for (const RdbEvent& m : markers) name << "_M" << m.TypeIndex;
    name << ending;
  }
  void appendBlockMarkerNumbers(std::ostringstream& name, const std::string& ending, const RdbTraceBlock& block,
                                const std::vector<RdbEvent>& markers) override {
    for (const RdbEvent& m : markers)
      if (m.EventTimeUTC >= block.DataStartTimeUTC && m.EventTimeUTC <= block.DataEndTimeUTC)
        name << "_M" << m.TypeIndex;
    name << ending;
  }
  std::unique_ptr<FFMPEGConversionProcess> createVideoProcess() override {
    return std::make_unique<FFMPEGConversionProcess>(nullptr, converter);
  }
  int32_t downloadBlock(const RdbTraceBlock&, const std::string&) override { return 2; }
  bool breakOnDownloadError(int32_t, const std::string&, const std::string&, const std::string&) override {
    return true;
  }
  int32_t extractArchive(const std::string& archive, const std::string& folder) override {
    bool aborted = false;
    return CommonFunc::extractArchive(archive, folder, aborted, 0) ? 1 : 0;
  }
  void reportProgress(uint64_t done, uint64_t, uint64_t&, const std::string&) override { progress.push_back(done); }
  bool isCancelled() override { return cancelled; }
  void setCancelled() override { cancelled = true; }
  void addConversionError(int32_t code, const std::string& detail) override { errors.emplace_back(code, detail); }
  void showStatusText(const std::string& text) override { status.push_back(text); }
  std::string clientText(int32_t number) override { return "text " + std::to_string(number); }
  void writeLog(LogLevel, std::string_view, std::string_view text) override { log += std::string(text) + "\n"; }

  // ---- CameraStagingHost
  void progressStep(CameraStagingProgress&, const std::string&, uint64_t&) override {}
  void reportDownloadFailed(const std::string&) override {}
  int32_t downloadFile(const std::string&, const std::string&, const std::string&) override { return 2; }
  IArchiveExtractListener* archiveListener() override { return nullptr; }

  std::map<int64_t, int32_t> offsets;
  std::string channelName = "Front";
  std::string converter;
  bool subDirs = false;
  bool failFetch = false;
  bool cancelled = false;
  std::vector<uint64_t> progress;
  std::vector<std::pair<int32_t, std::string>> errors;
  std::vector<std::string> status;
  std::string log;
};

// Blocks of one camera in a data set folder, one per BlockSpec, each lasting its frames at 25 a second.
struct BlockSpec {
  uint64_t start;
  int frames;
  std::string zone = kCet;
  std::string camera = "0";
  std::string module = "LOG1";
};

std::vector<RdbTraceBlock> storeBlocks(const std::string& setFolder, const std::vector<BlockSpec>& specs,
                                       const std::string& folder = "data/cam1/") {
  std::vector<simlogger::CameraBlockSpec> files;
  for (size_t i = 0; i < specs.size(); ++i)
    files.push_back({"Cam" + specs[i].camera + "_" + std::to_string(i) + ".h264", specs[i].frames, false});
  const auto stored = simlogger::SimCameraBlocks::store(setFolder + folder, files);
  std::vector<RdbTraceBlock> blocks;
  for (size_t i = 0; i < specs.size(); ++i) {
    RdbTraceBlock block;
    block.setDataRootPath(setFolder);
    block.FilePath = RdbText(folder);
    block.FileName = stored[i].fileName;
    block.DataFileSize = stored[i].fileSize;
    block.DataStartTimeUTC = specs[i].start;
    block.DataEndTimeUTC = specs[i].start + static_cast<uint64_t>(specs[i].frames) * kSec / 25;
    block.TimeZone = RdbText(specs[i].zone);
    block.CameraData = RdbText(specs[i].camera);
    block.LoggerModuleName = RdbText(specs[i].module);
    blocks.push_back(block);
  }
  return blocks;
}

// A one-picture JPEG block made by ffmpeg.
RdbTraceBlock jpegBlock(const std::string& setFolder, const std::string& name, uint64_t start) {
  fs::create_directories(setFolder + "data/cam1");
  const std::string path = setFolder + "data/cam1/" + name;
  runText({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48",
           "-frames:v", "1", "-f", "image2", path});
  RdbTraceBlock block;
  block.setDataRootPath(setFolder);
  block.FilePath = RdbText("data/cam1/");
  block.FileName = name;
  block.DataFileSize = static_cast<uint64_t>(fs::file_size(path));
  block.DataStartTimeUTC = start;
  block.DataEndTimeUTC = start + kSec;
  block.TimeZone = RdbText(kCet);
  block.CameraData = RdbText("0");
  block.LoggerModuleName = RdbText("LOG1");
  return block;
}

std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

void requireTools() {
  for (const char* tool : {"ffmpeg", "ffprobe", "file"})
    ASSERT_TRUE(testsupport::haveProgram(tool)) << tool << " is needed (scripts/packages.txt)";
}

std::string local(uint64_t t) { return timestampToFileNameString(t, false, kCet); }

// Three blocks of a day, 2 s each; the span starts 1 s into the first and ends 1 s before the
// end of the last: one MP4 of 4 s (100 frames), named after the cut span in local time, with
// the marker of the last block; the JPEG block of the camera is copied beside it as a JPEG.
TEST(CameraSpanConversion, JoinedPartIsCutToTheSpanAndJpegsAreCopiedBeside) {
  requireTools();
  TempDir dir;
  const std::string set = dir.file("set") + "/";
  std::vector<RdbTraceBlock> blocks =
      storeBlocks(set, {{kT0, 50}, {kT0 + 2 * kSec, 50}, {kT0 + 4 * kSec, 50}});
  blocks.push_back(jpegBlock(set, "Snap_0.jpeg", kT0 + 7 * kSec));
  RdbEvent marker;
  marker.EventTimeUTC = kT0 + 5 * kSec;
  marker.TypeIndex = 3;
  FakeHost host;
  CameraSpanConversion conversion(host, {});
  bool critical = false;
  const std::string target = dir.file("out") + "/";
  const uint64_t spanStart = kT0 + kSec;
  const uint64_t spanEnd = kT0 + 5 * kSec;
  ASSERT_TRUE(conversion.convert(blocks, {{0, 1, false, 0, "MPEG4_JOINED"}}, {marker}, spanStart, spanEnd, target,
                                 1000, 100000, critical))
      << host.log;
  const std::string mp4 = "Video_SIM_Cam1_" + local(spanStart) + "_" + local(spanEnd) + "_Front_M3.mp4";
  const std::string jpeg = "Video_SIM_Cam1_" + local(kT0 + 7 * kSec) + "_" + local(kT0 + 8 * kSec) + "_Front.jpeg";
  EXPECT_EQ(filesBelow(target), (std::vector<std::string>{mp4, jpeg})) << host.log;
  EXPECT_EQ(local(spanStart), "20240301_110001");
  const Probe p = probe(target + mp4);
  EXPECT_EQ(p.frames, 100);
  EXPECT_NEAR(p.duration, 4.0, 0.1);
  EXPECT_NE(runText({"file", "-b", target + jpeg}).find("JPEG image data"), std::string::npos);
  EXPECT_FALSE(critical);
  EXPECT_EQ(host.status, std::vector<std::string>{"text 40: " + target + mp4});
  EXPECT_FALSE(fs::exists(target + "tmpcamfiles"));
  ASSERT_FALSE(host.progress.empty());
  uint64_t bytes = 0;
  for (const RdbTraceBlock& block : blocks) bytes += block.DataFileSize;
  // Copied out of a folder, the blocks are not counted twice: three joined, one copied.
  EXPECT_EQ(host.progress.back(), 1000 + bytes / 4 * 4)
      << "every fetch and join step counted once";
}

// Where a part ends: at the block that reaches past local midnight only with midnight
// splitting; at a zone change always. Blocks of 2 s; the second block reaches past midnight.
TEST(CameraSpanConversion, PartsEndAtMidnightWhenAskedAndAtEveryZoneChange) {
  requireTools();
  // 2024-03-01 22:59:58 UTC = 23:59:58 CET.
  const uint64_t beforeMidnight = 1709333998ULL * kSec;
  struct Case {
    const char* name;
    bool midnight;
    std::vector<std::string> zones;
    std::vector<int> framesPerFile;
  } cases[] = {
      {"midnight splitting on", true, {kCet, kCet, kCet}, {100, 50}},
      {"midnight splitting off", false, {kCet, kCet, kCet}, {150}},
      {"zone change, splitting off", false, {kCet, kCet, "UTC0"}, {100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string set = dir.file("set") + "/";
    // The first block begins the day; the second reaches past midnight.
    const std::vector<RdbTraceBlock> blocks =
        storeBlocks(set, {{beforeMidnight - 2 * kSec, 50, c.zones[0]},
                          {beforeMidnight, 50, c.zones[1]},
                          {beforeMidnight + 2 * kSec, 50, c.zones[2]}});
    FakeHost host;
    CameraSpanOptions options;
    options.midnightSplitting = c.midnight;
    CameraSpanConversion conversion(host, options);
    bool critical = false;
    const std::string target = dir.file("out") + "/";
    ASSERT_TRUE(conversion.convert(blocks, {{0, 1, false, 0, "MPEG4_JOINED"}}, {}, 0, UINT64_MAX - 1, target, 0,
                                   1, critical))
        << host.log;
    const std::vector<std::string> files = filesBelow(target);
    ASSERT_EQ(files.size(), c.framesPerFile.size()) << host.log;
    // The parts begin at the first block and, after a split, at the third.
    const size_t partStarts[] = {0, 2};
    for (size_t part = 0; part < c.framesPerFile.size(); ++part) {
      const RdbTraceBlock& first = blocks[partStarts[part]];
      const std::string prefix =
          "Video_SIM_Cam1_" + timestampToFileNameString(first.DataStartTimeUTC, false, first.getTimeZone());
      const auto found = std::find_if(files.begin(), files.end(),
                                      [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
      ASSERT_NE(found, files.end()) << prefix;
      EXPECT_EQ(probe(target + *found).frames, c.framesPerFile[part]) << *found;
    }
  }
}

// Per-block copies of three days with day folders: three folders, each named after its first
// start and last end; an existing folder of that name leads to "_(2)", then "_(3)".
TEST(CameraSpanConversion, BlockCopiesOfThreeDaysGoIntoThreeFinishedFolders) {
  requireTools();
  TempDir dir;
  const std::string set = dir.file("set") + "/";
  const uint64_t day = 86400 * kSec;
  const std::vector<RdbTraceBlock> blocks =
      storeBlocks(set, {{kT0, 25}, {kT0 + kSec, 25}, {kT0 + day, 25}, {kT0 + 2 * day, 25}});
  const std::string target = dir.file("out") + "/";
  // The first day's final folder exists twice already.
  const std::string day1 = target + "20240301/Video_SIM_Cam1_" + local(kT0) + "_" + local(kT0 + 2 * kSec);
  fs::create_directories(day1);
  fs::create_directories(day1 + "_(2)");
  FakeHost host;
  host.subDirs = true;
  CameraSpanOptions options;
  options.convertedFilesInSubDirs = true;
  CameraSpanConversion conversion(host, options);
  bool critical = false;
  ASSERT_TRUE(conversion.convert(blocks, {{0, 1, false, 0, "MPEG4_BLOCKS"}}, {}, 0, UINT64_MAX - 1, target, 0, 1,
                                 critical))
      << host.log;
  const std::vector<std::string> expected = {
      "20240301/Video_SIM_Cam1_" + local(kT0) + "_" + local(kT0 + 2 * kSec) + "_(3)/Video_Cam1_" + local(kT0) + "_" +
          local(kT0 + kSec) + "_Front.h264",
      "20240301/Video_SIM_Cam1_" + local(kT0) + "_" + local(kT0 + 2 * kSec) + "_(3)/Video_Cam1_" + local(kT0 + kSec) +
          "_" + local(kT0 + 2 * kSec) + "_Front.h264",
      "20240302/Video_SIM_Cam1_" + local(kT0 + day) + "_" + local(kT0 + day + kSec) + "/Video_Cam1_" +
          local(kT0 + day) + "_" + local(kT0 + day + kSec) + "_Front.h264",
      "20240303/Video_SIM_Cam1_" + local(kT0 + 2 * day) + "_" + local(kT0 + 2 * day + kSec) + "/Video_Cam1_" +
          local(kT0 + 2 * day) + "_" + local(kT0 + 2 * day + kSec) + "_Front.h264",
  };
  EXPECT_EQ(filesBelow(target), expected) << host.log;
  for (const std::string& file : expected)
    EXPECT_EQ(fs::file_size(target + file), blocks[0].DataFileSize) << file;
}

// Texts of the data set that end up in names cannot lead out of the target: a channel name
// with separators stays one name piece, a block whose name or folder climbs out is refused
// (59) while the camera's other blocks are converted.
TEST(CameraSpanConversion, NamesFromTheDataSetStayInsideTheTarget) {
  requireTools();
  TempDir dir;
  const std::string set = dir.file("set") + "/";
  std::vector<RdbTraceBlock> blocks = storeBlocks(set, {{kT0, 25}, {kT0 + kSec, 25}});
  RdbTraceBlock climbing = blocks[1];
  climbing.FilePath = RdbText("../../");
  climbing.FileName = "x.jpeg";
  RdbTraceBlock badExtension = blocks[1];
  badExtension.FileName = "Cam0_1.h264/../../../x";
  blocks.push_back(climbing);
  blocks.push_back(badExtension);
  FakeHost host;
  host.channelName = "../../../evil\nname";
  CameraSpanConversion conversion(host, {});
  bool critical = false;
  const std::string target = dir.file("deep/out") + "/";
  ASSERT_TRUE(conversion.convert(blocks, {{0, 1, false, 0, "MPEG4_BLOCKS"}}, {}, 0, UINT64_MAX - 1, target, 0, 1,
                                 critical))
      << host.log;
  ASSERT_EQ(host.errors.size(), 2u) << host.log;
  for (const auto& [code, detail] : host.errors) EXPECT_EQ(code, CameraSpanConversion::kErrRefusedRow) << detail;
  const std::vector<std::string> files = filesBelow(target);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) EXPECT_NE(file.find("_.._.._evil_name.h264"), std::string::npos) << file;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    const std::string path = entry.path().string();
    EXPECT_TRUE(path.rfind(dir.file("set"), 0) == 0 || path.rfind(dir.file("deep"), 0) == 0) << path << " outside the target";
  }
}

// A cluster of three whose cameras all have the local number 0: the members' channel offsets
// give three keys, and each channel of the set gets its own camera's MP4 only.
TEST(CameraSpanConversion, ClusterMembersWithOneLocalNumberGiveSeparateOutputs) {
  requireTools();
  TempDir dir;
  const std::string set = dir.file("set") + "/";
  std::vector<RdbTraceBlock> blocks;
  const int frames[] = {25, 50, 75};
  for (int member = 1; member <= 3; ++member) {
    const std::string module = "LOG|" + std::to_string(member);
    for (RdbTraceBlock& b : storeBlocks(set, {{kT0, frames[member - 1], kCet, "0", module}},
                                       "data/m" + std::to_string(member) + "/"))
      blocks.push_back(b);
  }
  FakeHost host;
  host.offsets = {{1, 1}, {2, 2}, {3, 3}};
  CameraSpanConversion conversion(host, {});
  bool critical = false;
  const std::string target = dir.file("out") + "/";
  ASSERT_TRUE(conversion.convert(blocks,
                                 {{0, 1, false, 0, "MPEG4_JOINED"}, {0, 2, false, 0, "MPEG4_JOINED"},
                                  {0, 3, false, 0, "MPEG4_JOINED"}},
                                 {}, 0, UINT64_MAX - 1, target, 0, 1, critical))
      << host.log;
  const std::string times = local(kT0) + "_";
  const std::vector<std::string> files = filesBelow(target);
  ASSERT_EQ(files.size(), 3u) << host.log;
  for (int member = 1; member <= 3; ++member) {
    SCOPED_TRACE(member);
    const std::string& file = files[member - 1];
    EXPECT_EQ(file.rfind("Video_SIM_Cam" + std::to_string(member) + "_" + times, 0), 0u) << file;
    EXPECT_EQ(probe(target + file).frames, frames[member - 1]);
  }
}

// Any other format copies only the camera's JPEG blocks: a "jpeg.zip" block is copied, unpacked
// beside the copies and its archive removed. A camera with JPEG blocks only yields nothing.
TEST(CameraSpanConversion, JpegCopiesAndZippedJpegs) {
  requireTools();
  ASSERT_TRUE(testsupport::haveProgram("zip"));
  struct Case {
    const char* name;
    bool withVideo;
    size_t files;
  } cases[] = {{"video and JPEG blocks", true, 2}, {"JPEG blocks only", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string set = dir.file("set") + "/";
    std::vector<RdbTraceBlock> blocks;
    if (c.withVideo) blocks = storeBlocks(set, {{kT0, 25}});
    blocks.push_back(jpegBlock(set, "Snap_0.jpeg", kT0 + 2 * kSec));
    RdbTraceBlock zipped = jpegBlock(set, "Inner_1.jpeg", kT0 + 4 * kSec);
    runText({"zip", "-q", "-j", set + "data/cam1/Snap_1.jpeg.zip", set + "data/cam1/Inner_1.jpeg"});
    fs::remove(set + "data/cam1/Inner_1.jpeg");
    zipped.FileName = "Snap_1.jpeg.zip";
    zipped.DataFileSize = fs::file_size(set + "data/cam1/Snap_1.jpeg.zip");
    blocks.push_back(zipped);
    FakeHost host;
    CameraSpanConversion conversion(host, {});
    bool critical = false;
    const std::string target = dir.file("out") + "/";
    ASSERT_TRUE(conversion.convert(blocks, {{0, 1, false, 0, "MJPEG"}}, {}, 0, UINT64_MAX - 1, target, 0, 1,
                                   critical))
        << host.log;
    const std::vector<std::string> files = filesBelow(target);
    ASSERT_EQ(files.size(), c.files) << ::testing::PrintToString(files) << host.log;
    if (c.files == 0) continue;
    EXPECT_EQ(files[0], "Inner_1.jpeg");
    EXPECT_EQ(files[1], "Video_SIM_Cam1_" + local(kT0 + 2 * kSec) + "_" + local(kT0 + 3 * kSec) + "_Front.jpeg");
    for (const std::string& file : files)
      EXPECT_NE(runText({"file", "-b", target + file}).find("JPEG image data"), std::string::npos) << file;
    EXPECT_TRUE(host.errors.empty()) << host.log;
  }
}

// A converter that fails makes no part and the result false; a failed fetch ends the call
// before anything is written and leaves no temporary folder.
TEST(CameraSpanConversion, ConverterOrFetchFailureEndsTheCallWithFalse) {
  requireTools();
  struct Case {
    const char* name;
    std::string converter;
    bool failFetch;
  } cases[] = {{"converter fails", "false", false}, {"fetch fails", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string set = dir.file("set") + "/";
    const std::vector<RdbTraceBlock> blocks = storeBlocks(set, {{kT0, 25}, {kT0 + kSec, 25}});
    FakeHost host;
    host.converter = c.converter;
    host.failFetch = c.failFetch;
    CameraSpanConversion conversion(host, {});
    bool critical = false;
    const std::string target = dir.file("out") + "/";
    EXPECT_FALSE(conversion.convert(blocks, {{0, 1, false, 0, "MPEG4_JOINED"}}, {}, 0, UINT64_MAX - 1, target, 0,
                                    1, critical));
    EXPECT_EQ(filesBelow(target), std::vector<std::string>{}) << host.log;
    EXPECT_FALSE(fs::exists(target + "tmpcamfiles"));
  }
}

// Cluster members whose cameras share a local number but differ in channel offset give
// separate keys; the key text has at least two digits.
TEST(CameraSpanConversion, CameraKeys) {
  EXPECT_EQ(CameraSpanConversion::keyText(7), "07");
  EXPECT_EQ(CameraSpanConversion::keyText(12), "12");
  EXPECT_EQ(CameraSpanConversion::channelKey({0, 5, false, 0, "x"}), "04");
  EXPECT_EQ(CameraSpanConversion::channelKey({0, 5, true, 9, "x"}), "09");
  EXPECT_EQ(CameraSpanConversion::startOfLocalDay(kT0, kCet), 1709247600ULL * kSec);  // 2024-03-01 00:00 CET
}

}  // namespace camera_span_conversion_test
