// The camera and audio pass after the trace data: free-space checks per span (joined video
// from fetched copies counted twice, asked again after every "go on"), progress that goes on
// from the trace part, audio names with markers and the "rctAudio" rule, a cancel that stops
// after the current file, rows whose names would leave the set.

#include "clientops/CameraAudioConversion.h"

#include <gtest/gtest.h>

namespace camera_audio_conversion_test {

RdbTraceBlock block(const std::string& folder, const std::string& name, uint64_t size, uint64_t start = 0) {
  RdbTraceBlock b;
  b.FilePath = RdbText(folder);
  b.FileName = name;
  b.DataFileSize = size;
  b.DataStartTimeUTC = start;
  b.DataEndTimeUTC = start + 1000000;
  b.CameraData = RdbText("0");
  return b;
}

class FakeHost : public CameraAudioConversion::Host {
 public:
  bool isInitialisedOnline() override { return online; }
  bool checkConnection() override { return connected; }
  bool isImageZip() override { return zip; }
  std::string clientText(int32_t number) override { return "text " + std::to_string(number); }
  bool checkFreeSpace(const std::string&, uint64_t bytes, const std::string& text, bool& enough) override {
    checks.emplace_back(bytes, text);
    enough = bytes <= freeBytes;
    if (enough) return true;
    // The listener's answers in turn; none left: refused.
    if (answers.empty()) return false;
    const bool goOn = answers.front();
    answers.erase(answers.begin());
    return goOn;
  }
  bool isCancelled() override { return cancelled; }
  void setCancelled() override { cancelled = true; }
  void setDiskSpaceShort() override { diskShort = true; }
  std::string cameraBlockKey(const RdbTraceBlock& b) override { return "0" + b.CameraData.str(); }
  bool convertCameraSpan(const RdbTraceBlockTbl& blocks, size_t spanIndex, const std::string&, uint64_t done,
                         uint64_t, bool&) override {
    cameraSpans.emplace_back(spanIndex, done);
    (void)blocks;
    return cameraResult;
  }
  std::string audioFolder(const std::string& target, const RdbTraceBlock&) override { return target + "day/"; }
  void appendBlockMarkerNumbers(std::ostringstream& name, const std::string& ending, const RdbTraceBlock& b,
                                const std::vector<RdbEvent>& events) override {
    for (const RdbEvent& e : events)
      if (e.EventTimeUTC >= b.DataStartTimeUTC && e.EventTimeUTC <= b.DataEndTimeUTC) name << "_Marker_" << e.TypeIndex;
    name << ending;
  }
  void fetchAudioFile(const RdbTraceBlock&, const std::string& destination) override {
    fetched.push_back(destination);
    if (cancelAfterFiles != 0 && fetched.size() >= cancelAfterFiles) cancelled = true;
  }
  void reportProgress(uint64_t done, uint64_t total, uint64_t&, const std::string&) override {
    progress.emplace_back(done, total);
  }
  void addConversionError(int32_t code, const std::string& text) override { errors.emplace_back(code, text); }
  void writeLog(LogLevel, std::string_view, std::string_view) override {}

  bool online = false, connected = true, zip = false, cancelled = false, diskShort = false, cameraResult = true;
  uint64_t freeBytes = UINT64_MAX;
  std::vector<bool> answers;
  size_t cancelAfterFiles = 0;
  std::vector<std::pair<uint64_t, std::string>> checks;
  std::vector<std::pair<size_t, uint64_t>> cameraSpans;
  std::vector<std::string> fetched;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<std::pair<int32_t, std::string>> errors;
};

const std::vector<CameraChannelRequest> kJoined = {{0, 1, false, 0, "MPEG4_JOINED"}};

// The room asked for a span's camera bytes: joined video from fetched copies (online or a
// zipped set) needs its bytes twice and the text about it; from a folder once; other formats
// once. A span without files asks nothing.
TEST(CameraAudioConversion, RoomForCameraFilesDependsOnWhereJoinedVideoComesFrom) {
  struct Case {
    const char* name;
    bool online, zip;
    std::vector<CameraChannelRequest> channels;
    uint64_t bytes;
    std::string text;
  } cases[] = {
      {"joined, offline folder", false, false, kJoined, 300, ""},
      {"joined, zipped set", false, true, kJoined, 600, "text 47"},
      {"joined, online", true, false, kJoined, 600, "text 47"},
      {"blocks, zipped set", false, true, {{0, 1, false, 0, "MPEG4_BLOCKS"}}, 300, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.online = c.online;
    host.zip = c.zip;
    CameraAudioConversion pass(host);
    bool critical = false;
    const std::vector<RdbTraceBlockTbl> cameras = {{}, {block("c/", "a.h264", 100), block("c/", "b.h264", 200)}};
    ASSERT_TRUE(pass.convert(c.channels, cameras, {}, {}, 1000, 2000, "/t/", critical));
    ASSERT_EQ(host.checks.size(), 1u);
    EXPECT_EQ(host.checks[0], std::make_pair(c.bytes, c.text));
    EXPECT_EQ(host.cameraSpans, (std::vector<std::pair<size_t, uint64_t>>{{1, 1000}}));
  }
}

// Too little room for joined video: the listeners are asked again after every "go on"; a
// refusal, or no answer at all, ends the pass as cancelled for lack of room (true), before the
// span's camera files.
TEST(CameraAudioConversion, ShortRoomIsAskedAgainUntilRefused) {
  struct Case {
    const char* name;
    std::vector<bool> answers;
    size_t checks;
  } cases[] = {
      {"refused at once", {}, 1},
      {"go on twice, then refused", {true, true, false}, 3},
      {"nobody answers a refusal", std::vector<bool>(1000, true),
       static_cast<size_t>(CameraAudioConversion::kMaxSpaceQuestions)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.zip = true;
    host.freeBytes = 100;
    host.answers = c.answers;
    CameraAudioConversion pass(host);
    bool critical = false;
    EXPECT_TRUE(pass.convert(kJoined, {{block("c/", "a.h264", 100)}}, {{block("a/", "x.wav", 5)}}, {}, 0, 1, "/t/",
                             critical));
    EXPECT_EQ(host.checks.size(), c.checks);
    EXPECT_TRUE(host.cancelled && host.diskShort);
    EXPECT_TRUE(host.cameraSpans.empty());
    EXPECT_TRUE(host.fetched.empty());
  }
}

// Audio files of two spans: names with the markers of their time before the extension, the
// "rctAudio" rule, progress from the trace size on; a cancel during the first span's files
// stops after the current file and the second span is not touched.
TEST(CameraAudioConversion, AudioFilesNamesProgressAndCancel) {
  RdbEvent marker;
  marker.EventTimeUTC = 1500000;
  marker.TypeIndex = 4;
  const std::vector<RdbTraceBlockTbl> audio = {
      {block("a/", "Rec_0001.wav", 10, 0), block("rctAudio/", "rct_audio3_0002.wav", 20, 1000000),
       block("rctAudio/", "rct_0003.wav", 30, 5000000), block("a/", "noextension", 40, 5000000)},
      {block("a/", "Rec_0005.wav", 50, 9000000)}};
  {
    FakeHost host;
    CameraAudioConversion pass(host);
    bool critical = false;
    ASSERT_TRUE(pass.convert({}, {}, audio, {marker}, 1000, 2000, "/t", critical));
    EXPECT_EQ(host.fetched, (std::vector<std::string>{"/t/day/Rec_0001.wav", "/t/day/rct_audio_0002_Marker_4.wav",
                                                      "/t/day/rct_0003.wav", "/t/day/noextension",
                                                      "/t/day/Rec_0005.wav"}));
    EXPECT_EQ(host.progress.front(), std::make_pair(uint64_t{1010}, uint64_t{2000}));
    EXPECT_EQ(host.progress.back(), std::make_pair(uint64_t{1150}, uint64_t{2000}));
    EXPECT_EQ(host.checks, (std::vector<std::pair<uint64_t, std::string>>{{100, ""}, {50, ""}}));
  }
  {
    FakeHost host;
    host.cancelAfterFiles = 2;
    CameraAudioConversion pass(host);
    bool critical = false;
    ASSERT_TRUE(pass.convert({}, {}, audio, {marker}, 1000, 2000, "/t", critical));
    EXPECT_EQ(host.fetched.size(), 2u);
    EXPECT_EQ(host.checks.size(), 1u);
  }
}

// Two members of a cluster number their audio blocks each on its own: the second member's block
// of a name the first one's took gets its mainboard number before the extension; a block
// converted again (the same member) keeps the name.
TEST(CameraAudioConversion, ClusterMembersAudioOfOneNameBothStay) {
  auto of = [](const std::string& module, const std::string& name) {
    RdbTraceBlock b = block("101/audio/", name, 1);
    b.LoggerModuleName = RdbText(module);
    return b;
  };
  FakeHost host;
  CameraAudioConversion pass(host);
  bool critical = false;
  const std::vector<RdbTraceBlockTbl> audio = {
      {of("audio|101", "a0_0001.wav"), of("audio|102", "a0_0001.wav"), of("audio|102", "noext")},
      {of("audio|101", "noext"), of("audio|101", "a0_0001.wav")}};
  ASSERT_TRUE(pass.convert({}, {}, audio, {}, 0, 5, "/t", critical));
  EXPECT_EQ(host.fetched, (std::vector<std::string>{"/t/day/a0_0001.wav", "/t/day/a0_0001_102.wav", "/t/day/noext",
                                                    "/t/day/noext_101", "/t/day/a0_0001.wav"}));
}

// Audio rows whose names would reach out of the target or the set are refused (59) and the
// others still brought; online but not connected ends the span's audio with false.
TEST(CameraAudioConversion, HostileAudioRowsAreRefused) {
  FakeHost host;
  CameraAudioConversion pass(host);
  bool critical = false;
  const std::vector<RdbTraceBlockTbl> audio = {
      {block("a/", "../../x.wav", 1), block("../../", "y.wav", 1), block("a/", "ok.wav", 1)}};
  ASSERT_TRUE(pass.convert({}, {}, audio, {}, 0, 3, "/t/", critical));
  EXPECT_EQ(host.fetched, std::vector<std::string>{"/t/day/ok.wav"});
  ASSERT_EQ(host.errors.size(), 2u);
  for (const auto& [code, text] : host.errors) EXPECT_EQ(code, CameraAudioConversion::kErrRefusedRow) << text;

  FakeHost offlineLogger;
  offlineLogger.online = true;
  offlineLogger.connected = false;
  CameraAudioConversion onlinePass(offlineLogger);
  EXPECT_FALSE(onlinePass.convert({}, {}, audio, {}, 0, 3, "/t/", critical));
}

}  // namespace camera_audio_conversion_test
