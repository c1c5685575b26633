// The camera and audio pass through the client: an offline data set whose recording has camera
// blocks of the simulated logger and an audio block beside its trace data, converted by
// convertData into the trace file, a joined MP4 cut to the span (read back by ffprobe) and the
// audio copy; too little room for the camera files ends the run as cancelled. The local-time
// renaming of a set through the client and its errors.

#include "RecordedSetFixture.h"
#include "common/DiskSpaceCheck.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimCameraBlocks.h"

namespace ClientCameraConversionTest {

using namespace ClientSpanConversion;  // NOLINT: the fixture's names, in this test's namespace only

int frameCount(const std::string& file) {
  const std::string out = run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=nb_read_frames", "-of", "default=nw=1:nk=1", file});
  return out.empty() ? -1 : std::stoi(out);
}

class ClientCameraConversion : public RecordedSet {
 protected:
  // Two camera blocks of 2 s (camera 0) over the first seconds of the recording and an audio
  // block, stored in a folder of the set and added to the client's rows.
  void addCameraAndAudio() {
    const std::string root = dir_.file("media") + "/";
    const auto stored =
        simlogger::SimCameraBlocks::store(root + "data/cam1/", {{"Cam1_0001.h264", 50, false}, {"Cam1_0002.h264", 50, false}});
    testsupport::writeFile(root + "data/audio/Rec_0001.wav", "RIFF audio");
    RdbTraceBlockTbl rows = traceBlocks;
    uint64_t id = 1000;
    for (size_t i = 0; i < stored.size(); ++i) {
      RdbTraceBlock block;
      block.DataBaseEntryId = id++;
      block.setDataRootPath(root);
      block.FilePath = RdbText("data/cam1/");
      block.FileName = stored[i].fileName;
      block.DataFileSize = stored[i].fileSize;
      block.DataStartTimeUTC = r.times.front() + i * 2000000;
      block.DataEndTimeUTC = block.DataStartTimeUTC + 2000000;
      block.TimeZone = RdbText(zone);
      block.CameraData = RdbText("0");
      block.LoggerModuleName = RdbText("LOG1");
      block.setMemberIndex(kMainboard);
      rows.push_back(block);
      cameraStart = i == 0 ? block.DataStartTimeUTC : cameraStart;
    }
    RdbTraceBlock audio;
    audio.DataBaseEntryId = id++;
    audio.setDataRootPath(root);
    audio.FilePath = RdbText("data/audio/");
    audio.FileName = "Rec_0001.wav";
    audio.DataFileSize = 10;
    audio.DataStartTimeUTC = r.times.front();
    audio.DataEndTimeUTC = r.times.front() + 5000000;
    audio.TimeZone = RdbText(zone);
    // The reference database keeps blocks of its audio input "00" whatever channels are asked for.
    audio.AudioData = RdbText("00");
    rows.push_back(audio);
    krnx().session().deviceInterface()->getRdbWrapper()->setTables(rows, RdbEventTbl{});
  }
  std::vector<std::string> withExtension(const std::string& extension) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(target))
      if (entry.path().extension() == extension) found.push_back(entry.path().string());
    return found;
  }
  uint64_t cameraStart = 0;
};

// The span starts 1 s into the first camera block: the joined MP4 holds the three seconds from
// there (75 frames), named after its camera and the cut span; the audio file is copied; the
// trace data are converted as before.
TEST_F(ClientCameraConversion, CameraAndAudioFilesFollowTheTraceData) {
  ASSERT_TRUE(testsupport::haveProgram("ffmpeg") && testsupport::haveProgram("ffprobe"));
  addCameraAndAudio();
  set_->addChannel(CH_CAMERA, 0, "MPEG4_JOINED", 1, 1, kMainboard, false, 0);
  set_->addTimeSpan(cameraStart + 1000000, r.times.back(), 0);
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  const std::vector<std::string> mp4 = withExtension(".mp4");
  ASSERT_EQ(mp4.size(), 1u);
  EXPECT_EQ(fs::path(mp4[0]).filename().string().rfind(
                "Video_" + loggerName + "_Cam1_" + timestampToFileNameString(cameraStart + 1000000, false, zone) + "_" +
                    timestampToFileNameString(cameraStart + 4000000, false, zone),
                0),
            0u)
      << mp4[0];
  EXPECT_EQ(frameCount(mp4[0]), 75);
  EXPECT_EQ(withExtension(".wav").size(), 1u);
  EXPECT_EQ(withExtension(".asc").size(), 1u);
  EXPECT_FALSE(fs::exists(target + "/tmpcamfiles"));
}

// Too little room for the camera files: the listener is asked and refuses; the run ends as
// cancelled with no video.
TEST_F(ClientCameraConversion, NoRoomForCameraFilesCancelsTheRun) {
  addCameraAndAudio();
  set_->addChannel(CH_CAMERA, 0, "MPEG4_JOINED", 1, 1, kMainboard, false, 0);
  set_->addTimeSpan(cameraStart, r.times.back(), 0);
  // Room for the trace data only.
  setFreeDiskSpaceFunction([](const std::string&) { return int64_t{104857600} + 1000; });
  listener.answers["onLowDiskSpace"] = "0";
  // The camera blocks' bytes alone stay below the free space: make them look large.
  RdbTraceBlockTbl rows = krnx().session().deviceInterface()->getRdbWrapper()->getTraceBlockTbl();
  for (RdbTraceBlock& row : rows)
    if (row.CameraData.str() == "0") row.DataFileSize = 200000000;
  krnx().session().deviceInterface()->getRdbWrapper()->setTables(rows, RdbEventTbl{});
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), -1) << lastError();
  setFreeDiskSpaceFunction({});
  EXPECT_TRUE(withExtension(".mp4").empty());
  EXPECT_TRUE(krnx().isConversionDiskSpaceShort());
}

// Through the client: a set's block file renamed to its local-time name; a missing folder is
// refused with error 21 as the last error.
TEST_F(ClientCameraConversion, LocalTimeNamesThroughTheClient) {
  const std::string set = dir_.file("lt");
  testsupport::writeFile(set + "/data/m1/Log_Block0001_20240301_101500_20240301_111500.qdt", "one");
  RdbTraceBlockTbl rows;
  RdbTraceBlock block;
  block.FilePath = RdbText("m1/");
  block.FileName = "Log_Block0001_20240301_101500_20240301_111500.qdt";
  block.DataStartTimeUTC = 1709288100ULL * 1000000;
  block.DataEndTimeUTC = 1709291700ULL * 1000000;
  block.TimeZone = RdbText("CET-1CEST,M3.5.0,M10.5.0/3");
  block.LoggerModuleName = RdbText("LOG1");
  rows.push_back(block);
  {
    ReferenceDb db(0);
    ASSERT_EQ(db.createDb(set + "/rdb.sqlite", ReferenceDb::kFormatVersion, true), 0);
    ASSERT_EQ(db.openDb(set + "/rdb.sqlite", false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_GE(db.insert(rows, true), 0);
    db.closeDb();
  }
  EXPECT_EQ(krnx().convertFileNameTimeStampsToLocalTime(set.c_str()), 1) << lastError();
  EXPECT_TRUE(fs::exists(set + "/data/m1/Log_Block0001_20240301_111500_20240301_121500_[-060-060].qdt"));
  EXPECT_EQ(krnx().convertFileNameTimeStampsToLocalTime((set + "/none").c_str()), 0);
  EXPECT_EQ(client_->client().getLastError().code, 21);
}

}  // namespace ClientCameraConversionTest
