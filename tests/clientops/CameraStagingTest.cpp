// Camera blocks of the simulated logger staged by download, from a zipped offline data set and
// from an offline folder, joined into MP4 files that ffprobe reads; hostile rows (names that
// climb out or carry separators, lengths beyond the data, links) refused while the other
// blocks of the channel are still staged; the break rule of failed downloads.

#include "clientops/CameraStaging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "clientops/FFMPEGConversionProcess.h"
#include "common/DiskSpaceCheck.h"
#include "download/FileTransferConnectionStateListener.h"
#include "communication/logger/LoggerTestSupport.h"
#include "platform/Process.h"
#include "simlogger/SimCameraBlocks.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace camera_staging_test {

// The client's side as the staging sees it, recording what it is told.
class RecordingHost : public CameraStagingHost {
 public:
  void addConversionError(int32_t code, const std::string& detail) override { errors.emplace_back(code, detail); }
  bool isCancelled() override { return cancelled; }
  void setCancelled() override { cancelled = true; }
  void progressStep(CameraStagingProgress& progress, const std::string&, uint64_t&) override {
    progressSeen.push_back(progress.doneBytes);
    if (stopAfterSteps != 0 && progressSeen.size() >= stopAfterSteps) cancelled = true;
  }
  void reportDownloadFailed(const std::string& fileName) override { failedDownloads.push_back(fileName); }
  int32_t downloadFile(const std::string& module, const std::string& remote, const std::string& local) override {
    modules.push_back(module);
    return download ? download(remote, local) : 2;
  }
  IArchiveExtractListener* archiveListener() override { return nullptr; }
  void writeLog(LogLevel, std::string_view, std::string_view text) override { log += std::string(text) + "\n"; }

  std::vector<std::pair<int32_t, std::string>> errors;
  std::vector<uint64_t> progressSeen;
  std::vector<std::string> failedDownloads;
  std::vector<std::string> modules;
  std::function<int32_t(const std::string&, const std::string&)> download;
  size_t stopAfterSteps = 0;
  bool cancelled = false;
  std::string log;
};

RdbTraceBlock blockRow(const std::string& root, const std::string& folder, const simlogger::StoredCameraBlock& stored,
                       const std::string& module = "LOG1") {
  RdbTraceBlock block;
  block.setDataRootPath(root);
  block.FilePath = RdbText(folder);
  block.FileName = stored.fileName;
  block.DataFileSize = stored.fileSize;
  block.LoggerModuleName = RdbText(module);
  return block;
}

struct Probe {
  int frames = -1;
  double duration = -1;
  std::string text;
};

// Frame count and duration of the first video stream as ffprobe reads the file.
Probe probe(const std::string& file) {
  platform::ProcessOptions options;
  options.arguments = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                       "-show_entries", "stream=nb_read_frames:format=duration", "-of", "default=nw=1", file};
  options.timeout = std::chrono::seconds(60);
  const platform::ProcessResult result = platform::runProcess(options);
  Probe p;
  p.text = result.error + result.standardOutput + result.standardError;
  std::istringstream lines(result.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("nb_read_frames=", 0) == 0) p.frames = std::stoi(line.substr(15));
    if (line.rfind("duration=", 0) == 0) p.duration = std::stod(line.substr(9));
  }
  return p;
}

// Joins the staged blocks into one MP4 and checks it with ffprobe.
void expectMp4Of(const std::vector<RdbTraceBlock>& staged, const std::string& tempFolder, const std::string& out,
                 int frames) {
  FFMPEGConversionProcess process;
  for (const RdbTraceBlock& block : staged) {
    EXPECT_EQ(block.getDataRootPath(), "");
    EXPECT_EQ(std::string(block.getFilePath()), tempFolder);
    EXPECT_EQ(block.FileName.rfind("Camera", 0), 0u) << block.FileName << ": only names made by the staging";
    process.addInputFile(std::string(block.getFilePath()) + block.FileName);
  }
  process.setOutputFile(out);
  ASSERT_TRUE(process.concatVideoToMP4()) << process.getLastError();
  const Probe p = probe(out);
  EXPECT_EQ(p.frames, frames) << p.text;
  EXPECT_NEAR(p.duration, frames / 25.0, 0.05) << p.text;
}

// Three blocks of one camera channel: two plain, the middle one zipped; 25 frames a second.
const std::vector<simlogger::CameraBlockSpec> kChannel = {
    {"Cam1_0001.h264", 25, false}, {"Cam1_0002.h264", 50, true}, {"Cam1_0003.h264", 25, false}};
constexpr int kChannelFrames = 100;

void requireTools() {
  for (const char* tool : {"ffmpeg", "ffprobe", "zip"})
    ASSERT_TRUE(testsupport::haveProgram(tool)) << tool << " is needed (scripts/packages.txt)";
}

// Every way in ends in the same staged channel: the simulated logger's blocks over FTP, the
// blocks inside a zipped offline data set and in an offline folder become one MP4 with every
// frame; the zipped block is unpacked and both its archive and its video are listed.
TEST(CameraStaging, StagedBlocksOfEveryKindBecomeAnMp4) {
  requireTools();
  TempDir dir;
  const std::string setFolder = dir.file("set") + "/";
  const std::vector<simlogger::StoredCameraBlock> stored =
      simlogger::SimCameraBlocks::store(setFolder + "data/cam1/", kChannel);
  ASSERT_EQ(::system(("cd '" + setFolder + "' && zip -q -r ../set.zip data").c_str()), 0);

  simlogger::SimLoggerWithFtp sim("");
  const std::string remoteFolder = "/var/opt/ostrelin/data/cam1/";
  simlogger::SimCameraBlocks::store(sim.ftp().local(remoteFolder), kChannel);
  KRNXLoggerCommunication communication;
  const LoggerConnectionInfo info = loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
  ASSERT_TRUE(loggertest::connectFtpWithTestAccount(communication, info));
  struct : FileTransferConnectionStateListener {
  } state;
  const LogInstance log;

  struct Case {
    const char* name;
    std::string root;    // data root path (location prefix)
    std::string folder;  // FilePath
    int (*stage)(CameraStaging&, std::vector<RdbTraceBlock>&, std::vector<std::string>&, CameraStagingProgress&,
                 const std::string&);
  } cases[] = {
      {"download", "", remoteFolder,
       [](CameraStaging& s, auto& b, auto& t, auto& p, const std::string& f) { return s.downloadToTemp(b, t, p, 300, 100, f); }},
      {"zipped set", dir.file("set.zip") + "/", "data/cam1/",
       [](CameraStaging& s, auto& b, auto& t, auto& p, const std::string& f) { return s.extractToTemp(b, t, p, 300, 100, f); }},
      {"offline folder", setFolder, "data/cam1/",
       [](CameraStaging& s, auto& b, auto& t, auto& p, const std::string& f) { return s.copyToTemp(b, t, p, 300, 100, f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string temp = dir.file(std::string(c.name) + "/tmpcamfiles") + "/";
    fs::create_directories(temp);
    RecordingHost host;
    host.download = [&](const std::string& remote, const std::string& local) {
      return downloadCameraFile(communication, info, state, log, remote, local);
    };
    std::vector<RdbTraceBlock> blocks;
    for (const auto& s : stored) blocks.push_back(blockRow(c.root, c.folder, s));
    std::vector<std::string> tempFiles;
    CameraStagingProgress progress;
    CameraStaging staging(host);
    ASSERT_EQ(c.stage(staging, blocks, tempFiles, progress, temp), 1) << host.log;
    EXPECT_EQ(host.errors.size(), 0u) << host.log;
    EXPECT_EQ(host.progressSeen, (std::vector<uint64_t>{100, 200, 300}));
    ASSERT_EQ(blocks.size(), 3u);
    // Three staged files and the zipped block's unpacked video, all in the temporary folder.
    ASSERT_EQ(tempFiles.size(), 4u);
    for (const std::string& file : tempFiles) {
      EXPECT_EQ(file.rfind(temp, 0), 0u) << file;
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(fs::path(tempFiles[1]).extension(), ".zip");
    EXPECT_EQ(std::string(temp) + blocks[1].FileName, tempFiles[2]);
    expectMp4Of(blocks, temp, dir.file(std::string(c.name) + ".mp4"), kChannelFrames);
    EXPECT_EQ(std::set<std::string>(tempFiles.begin(), tempFiles.end()).size(), tempFiles.size());
  }
}

// Rows from the logger or a data set that would read or write outside their place, or state
// more bytes than their file holds, are refused with the reason; the channel's good block is
// still staged and nothing appears outside the temporary folder.
TEST(CameraStaging, HostileRowsAreRefusedAndTheOthersStaged) {
  requireTools();
  TempDir dir;
  const std::string setFolder = dir.file("set") + "/";
  const std::vector<simlogger::StoredCameraBlock> stored =
      simlogger::SimCameraBlocks::store(setFolder + "data/cam1/", {{"Cam1_0001.h264", 25, false}});
  // A video beside the data set that hostile rows aim at, and a link inside the set to it.
  simlogger::SimCameraBlocks::store(dir.file("outside"), {{"secret.h264", 25, false}});
  fs::create_symlink(dir.file("outside/secret.h264"), setFolder + "data/cam1/link.h264");
  const uint64_t size = stored[0].fileSize;

  struct Case {
    const char* name;
    std::string folder;
    std::string fileName;
    uint64_t fileSize;
    std::string reason;
  } cases[] = {
      {"name climbs out", "data/cam1/", "../../../outside/secret.h264", size, "file name holds a separator"},
      {"folder climbs out", "../outside/", "secret.h264", size, "folder climbs out"},
      {"backslash in the name", "data/cam1/", "..\\secret.h264", size, "file name holds a separator"},
      {"name is ..", "data/", "..", size, "no file name"},
      {"extension carries a pipe", "data/cam1/", "Cam1_0001.h264|x", size, "no plain extension"},
      {"line break in the name", "data/cam1/", "Cam1\n.h264", size, "control character"},
      {"length beyond the data", "data/cam1/", "Cam1_0001.h264", size + 1, "row states"},
      {"link to a file outside", "data/cam1/", "link.h264", size, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string temp = dir.file("tmp") + "/";
    fs::remove_all(temp);
    RecordingHost host;
    std::vector<RdbTraceBlock> blocks;
    simlogger::StoredCameraBlock hostile{c.fileName, c.fileSize, 25};
    blocks.push_back(blockRow(setFolder, c.folder, hostile));
    blocks.push_back(blockRow(setFolder, "data/cam1/", stored[0]));
    std::vector<std::string> tempFiles;
    CameraStagingProgress progress;
    CameraStaging staging(host);
    ASSERT_EQ(staging.copyToTemp(blocks, tempFiles, progress, 200, 100, temp), 1) << host.log;
    if (c.reason.empty()) {
      // Not a file of the set: as a failed copy, the row keeps pointing at it, nothing is read.
      ASSERT_EQ(blocks.size(), 2u);
      EXPECT_EQ(blocks[0].getDataRootPath(), setFolder);
      EXPECT_EQ(tempFiles.size(), 1u);
    } else {
      ASSERT_EQ(host.errors.size(), 1u) << host.log;
      EXPECT_EQ(host.errors[0].first, CameraStaging::kErrRefusedRow);
      EXPECT_NE(host.errors[0].second.find(c.reason), std::string::npos) << host.errors[0].second;
      ASSERT_EQ(blocks.size(), 1u);
    }
    EXPECT_EQ(blocks.back().getDataRootPath(), "");
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      const std::string path = entry.path().string();
      const bool known = path.rfind(temp, 0) == 0 || path.rfind(setFolder, 0) == 0 || entry.is_directory() ||
                         entry.path() == fs::path(dir.file("outside/secret.h264"));
      EXPECT_TRUE(known) << path << " appeared outside the temporary folder";
    }
    expectMp4Of({blocks.back()}, temp, temp + "good.mp4", 25);
  }
}

// Zipped blocks that are no plain video: an entry that climbs out is refused by the
// extraction, a link entry and an empty archive are not taken; each ends the channel with
// error 22 naming the archive, and nothing lands outside.
TEST(CameraStaging, ZippedBlocksThatAreNoVideoEndTheChannel) {
  requireTools();
  TempDir dir;
  const std::string data = dir.file("set/data") + "/";
  fs::create_directories(data);
  fs::create_directories(dir.file("outside"));
  const std::string script =
      "import zipfile,sys,stat\n"
      "d=sys.argv[1]\n"
      "with zipfile.ZipFile(d+'climb.zip','w') as z: z.writestr('../../outside/x.h264','video')\n"
      "i=zipfile.ZipInfo('link.h264'); i.external_attr=(stat.S_IFLNK|0o777)<<16\n"
      "with zipfile.ZipFile(d+'link.zip','w') as z: z.writestr(i,'/etc/passwd')\n"
      "with zipfile.ZipFile(d+'empty.zip','w') as z: z.writestr('folder/','')\n"
      "with zipfile.ZipFile(d+'noext.zip','w') as z: z.writestr('x.h264;rm','video')\n";
  platform::ProcessOptions options;
  options.arguments = {"/usr/bin/python3", "-c", script, data};
  ASSERT_TRUE(platform::runProcess(options).succeeded());
  for (const char* name : {"climb.zip", "link.zip", "empty.zip", "noext.zip"}) {
    SCOPED_TRACE(name);
    const std::string temp = dir.file("tmp") + "/";
    fs::remove_all(temp);
    RecordingHost host;
    std::vector<RdbTraceBlock> blocks{blockRow(dir.file("set") + "/", "data/", {name, fs::file_size(data + name), 0})};
    std::vector<std::string> tempFiles;
    CameraStagingProgress progress;
    CameraStaging staging(host);
    EXPECT_EQ(staging.copyToTemp(blocks, tempFiles, progress, 100, 100, temp), 0) << host.log;
    ASSERT_EQ(host.errors.size(), 1u) << host.log;
    EXPECT_EQ(host.errors[0].first, CameraStaging::kErrExtract);
    EXPECT_EQ(fs::path(host.errors[0].second).parent_path(), fs::path(temp).parent_path());
    EXPECT_TRUE(fs::is_empty(dir.file("outside")));
    // Only the staged archive stays; the private unpacking folder is gone.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 1u);
  }
}

// The break rule: connection failures stop the conversion, others drop the block unless the
// disk is short, in which case the disk error follows the download's.
TEST(CameraStaging, FailedDownloadsStopOrDropByTheRule) {
  struct Case {
    const char* name;
    int32_t code;
    int64_t freeBytes;
    int32_t result;
    size_t blocksLeft;
    std::vector<int32_t> errors;
    size_t failedMessages;
  } cases[] = {
      {"no connections", 3, 1 << 30, 0, 2, {3}, 0},
      {"transfer failed", 6, 1 << 30, 0, 2, {6}, 0},
      {"timed out", 7, 1 << 30, 0, 2, {7}, 0},
      {"could not connect", 8, 1 << 30, 0, 2, {8}, 0},
      {"other failure, 20 MiB free", 10, 20 << 20, 1, 1, {10}, 1},
      {"file not found, 20 MiB free", 9, 20 << 20, 1, 1, {9}, 1},
      {"no member", 2, 20 << 20, 1, 1, {2}, 1},
      {"other failure, 5 MiB free", 10, 5 << 20, 0, 2, {10, 57}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.file("tmp"));
    setFreeDiskSpaceFunction([&](const std::string&) { return c.freeBytes; });
    RecordingHost host;
    // The first block fails, the second arrives.
    host.download = [&](const std::string& remote, const std::string& local) {
      if (remote.find("0001") != std::string::npos) return c.code;
      testsupport::writeFile(local, "vid");
      return 0;
    };
    std::vector<RdbTraceBlock> blocks{blockRow("/data/", "cam/", {"B0001.h264", 3, 0}, "LOG|7"),
                                      blockRow("/data/", "cam/", {"B0002.h264", 3, 0})};
    std::vector<std::string> tempFiles;
    CameraStagingProgress progress;
    CameraStaging staging(host);
    EXPECT_EQ(staging.downloadToTemp(blocks, tempFiles, progress, 6, 3, dir.file("tmp")), c.result);
    setFreeDiskSpaceFunction({});
    EXPECT_EQ(blocks.size(), c.blocksLeft);
    std::vector<int32_t> codes;
    for (const auto& [code, detail] : host.errors) codes.push_back(code);
    EXPECT_EQ(codes, c.errors);
    if (c.errors.size() == 2) {
      EXPECT_EQ(host.errors[1].second.rfind(dir.file("tmp/Camera"), 0), 0u);
    }
    EXPECT_EQ(host.failedDownloads.size(), c.failedMessages);
    EXPECT_EQ(host.modules.front(), "LOG|7");
    if (c.result == 1) {
      EXPECT_EQ(blocks[0].FileName.rfind("Camera", 0), 0u);
    }
  }
}

// A file the logger does not have: the reconnect succeeds, the retry fails again, and the
// download gives up with code 9 even though the connection listener would wait on, because
// the connection works and waiting would never end; a file that is there comes in one round.
TEST(CameraStaging, DownloadOfAMissingFileEndsOnAWorkingConnection) {
  simlogger::SimLoggerWithFtp sim("");
  testsupport::writeFile(sim.ftp().local("/var/opt/ostrelin/data/there.h264"), "video bytes");
  KRNXLoggerCommunication communication;
  const LoggerConnectionInfo info = loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
  ASSERT_TRUE(loggertest::connectFtpWithTestAccount(communication, info));
  struct WaitsForever : FileTransferConnectionStateListener {
    bool onFileTransferConnectionBroken(const std::string&) override {
      ++asked;
      return true;
    }
    void onFileTransferConnectionStable(const std::string&) override { ++stable; }
    int asked = 0;
    int stable = 0;
  } state;
  const LogInstance log;
  TempDir dir;
  const loggertest::TestFtpAccount account;
  EXPECT_EQ(downloadCameraFile(communication, info, state, log, "/var/opt/ostrelin/data/missing.h264",
                               dir.file("a.h264")),
            9);
  EXPECT_EQ(state.asked, 1);
  EXPECT_EQ(downloadCameraFile(communication, info, state, log, "/var/opt/ostrelin/data/there.h264",
                               dir.file("b.h264")),
            0);
  EXPECT_EQ(testsupport::readFile(dir.file("b.h264")), "video bytes");
  EXPECT_EQ(state.stable, 1);
}

// A stop answer during progress cancels the rest of the channel.
TEST(CameraStaging, StopAnswerCancelsTheChannel) {
  TempDir dir;
  const std::string set = dir.file("set") + "/";
  for (const char* name : {"a.h264", "b.h264", "c.h264"}) testsupport::writeFile(set + name, "vid");
  RecordingHost host;
  host.stopAfterSteps = 1;
  std::vector<RdbTraceBlock> blocks;
  for (const char* name : {"a.h264", "b.h264", "c.h264"}) blocks.push_back(blockRow(set, "", {name, 3, 0}));
  std::vector<std::string> tempFiles;
  CameraStagingProgress progress;
  CameraStaging staging(host);
  EXPECT_EQ(staging.copyToTemp(blocks, tempFiles, progress, 9, 3, dir.file("tmp")), -1);
  EXPECT_EQ(tempFiles.size(), 1u);
  EXPECT_EQ(blocks[1].getDataRootPath(), set) << "the blocks after the stop stay as they were";
}

TEST(CameraStaging, NamesOfOutputsAndMembers) {
  struct PrefixCase {
    bool alternativeActive;
    const char* alternative;
    const char* logger;
    const char* tester;
    const char* prefix;
  } prefixes[] = {
      {false, "", "LOG1", "Smith", "Video_LOG1_Smith_"},
      {false, "ALT", "LOG1", "", "Video_LOG1_"},
      {true, "ALT", "LOG1", "Smith", "Video_ALT_Smith_"},
      {true, "", "LOG1", "", "Video_"},
      {true, "", "LOG1", "Smith", "Video_Smith_"},
      {false, "", "", "", "Video_"},
  };
  for (const PrefixCase& c : prefixes)
    EXPECT_EQ(CameraStaging::videoFileNamePrefix(c.alternativeActive, c.alternative, c.logger, c.tester), c.prefix);

  EXPECT_EQ(CameraStaging::worstCaseOutputPath("/t/", "1970-01-01_Thursday/", true, "Video_L_",
                                               {"front", "interior", "rear0000"}, true),
            "/t/1970-01-01_Thursday/Video_L_Cam1_20120425_034540_20120425_043836interior.mpeg4_Marker_1234_bis_5678");
  EXPECT_EQ(CameraStaging::worstCaseOutputPath("/t/", "", false, "Video_", {"ab", "cd"}, false), "/t/ab.mpeg4");

  struct MemberCase {
    const char* module;
    bool valid;
    int64_t number;
  } members[] = {{"LOG1", true, -1}, {"LOG1|7", true, 7}, {"LOG1|0", true, 0}, {"LOG1|", false, 0},
                 {"LOG1|7x", false, 0}, {"LOG1|-1", false, 0}, {"LOG1|99999999999", false, 0}};
  for (const MemberCase& c : members) {
    SCOPED_TRACE(c.module);
    int64_t number = 12345;
    EXPECT_EQ(CameraStaging::mainboardNumberOf(c.module, number), c.valid);
    if (c.valid) {
      EXPECT_EQ(number, c.number);
    }
  }
}

}  // namespace camera_staging_test
