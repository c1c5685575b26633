// The client stages the camera blocks of a cluster of three simulated loggers: each block is
// fetched from the member its row names, a row naming no member is dropped with code 2, and
// the staged channel becomes an MP4 that ffprobe reads; the output path check and prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ClientTestSupport.h"
#include "clientops/CameraStaging.h"
#include "clientops/FFMPEGConversionProcess.h"
#include "platform/Process.h"
#include "rdb/RdbTraceBlock.h"
#include "simlogger/SimCameraBlocks.h"

namespace ClientCameraDownloadTest {

namespace fs = std::filesystem;
using clienttest::ClientHandle;

// Decoded frame count of the first video stream, as ffprobe reads the file.
int framesOf(const std::string& file, std::string& text) {
  platform::ProcessOptions options;
  options.arguments = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                       "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1", file};
  options.timeout = std::chrono::seconds(60);
  const platform::ProcessResult result = platform::runProcess(options);
  text = result.error + result.standardOutput + result.standardError;
  std::istringstream lines(result.standardOutput);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("nb_read_frames=", 0) == 0) return std::stoi(line.substr(15));
  return -1;
}

class ClientCameraDownload : public clienttest::ClientTest {};

TEST_F(ClientCameraDownload, ClusterBlocksComeFromTheMemberTheirRowNames) {
  for (const char* tool : {"ffmpeg", "ffprobe"}) ASSERT_TRUE(testsupport::haveProgram(tool)) << tool;
  clienttest::SimLoggers loggers(clienttest::threeSpecs());
  // The same file name on every logger, with a different length of video on each.
  const std::string folder = "/var/opt/ostrelin/data/cam1/";
  std::vector<simlogger::StoredCameraBlock> stored;
  for (size_t i = 0; i < loggers.size(); ++i)
    stored.push_back(simlogger::SimCameraBlocks::store(loggers.ftp(i).local(folder),
                                                       {{"Cam1_0001.h264", 25 * static_cast<int>(i + 1), i == 2}})[0]);
  ClientHandle client("", "L", "S");
  std::vector<OnlineLoggerInfo> plain = loggers.plain();
  const QLXClusterList cluster{3, plain.data()};
  client.client().setQLXCluster(&cluster);
  ASSERT_EQ(client.functions().connectLoggerKA(0), 1) << clienttest::lastError(client.client());

  struct Row {
    const char* module;
    size_t logger;
  } rows[] = {{"QLX", 0}, {"QLX|103", 2}, {"QLX|999", 0}, {"QLX|102", 1}};
  std::vector<RdbTraceBlock> blocks;
  for (const Row& row : rows) {
    RdbTraceBlock block;
    block.LoggerModuleName = RdbText(row.module);
    block.FilePath = RdbText(folder);
    block.FileName = stored[row.logger].fileName;
    block.DataFileSize = stored[row.logger].fileSize;
    blocks.push_back(block);
  }
  const std::string temp = dir.str() + "/out/tmpcamfiles/";
  fs::create_directories(temp);
  std::vector<std::string> tempFiles;
  CameraStagingProgress progress;
  EXPECT_EQ(client->downloadCameraDataToTemp(blocks, tempFiles, progress, 400, 100, temp), 1);
  ASSERT_EQ(blocks.size(), 3u);
  ASSERT_EQ(client.client().getNumConversionErrors(), 1u);
  EXPECT_EQ(client.client().getConversionError(0).code, static_cast<KRNXErrCode>(2));

  FFMPEGConversionProcess process;
  for (const RdbTraceBlock& block : blocks) process.addInputFile(std::string(block.getFilePath()) + block.FileName);
  process.setOutputFile(dir.str() + "/out/cam1.mp4");
  ASSERT_TRUE(process.concatVideoToMP4()) << process.getLastError();
  std::string text;
  EXPECT_EQ(framesOf(dir.str() + "/out/cam1.mp4", text), 25 + 75 + 50) << text;
  client.client().disconnectLogger();
}

// The longest camera path of 254 characters passes; one more fails with error 26 and that
// path when no listener accepts it. Names: "Video_" and the tester without an image.
TEST_F(ClientCameraDownload, OutputPathCheckAndPrefix) {
  ClientHandle client;
  client->session().settings().setNameOfTester("Smith");
  EXPECT_EQ(client->getVideoFileNamePrefix(), "Video_Smith_");
  const std::string tail = "1970-01-01_Thursday/Video_Smith_Cam1_20120425_034540_20120425_043836.mpeg4";
  for (size_t length : {size_t{254}, size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string target = "/" + std::string(length - tail.size() - 2, 'a') + "/";
    EXPECT_EQ(client->checkCameraOutputPathLength(target, true), length == 254);
    if (length == 255) {
      EXPECT_EQ(client.client().getLastError().code, static_cast<KRNXErrCode>(26));
    }
  }
  const std::string made = client->getCameraOutputDir(dir.str() + "/v/", 86400ULL * 1000000, "UTC0");
  EXPECT_EQ(made, dir.str() + "/v/1970-01-02_Friday/");
  EXPECT_TRUE(fs::is_directory(made));
}

}  // namespace ClientCameraDownloadTest
