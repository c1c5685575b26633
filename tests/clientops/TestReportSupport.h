/*
 * Answers the report run from preset fields and records what the run asks for, so a test can steer
 * it without a real client. A test fills in the events, the error codes per span or the exception
 * flag, starts the run, and then compares the recorded conversions, texts, progress and errors.
 * The records are not cleared by themselves, so a test that runs several times assigns a new host
 * in between. Small builders for events and for real media files made by ffmpeg complete the set.
 */
#pragma once

// A stand-in client for the test-report run, and media files made by Debian's ffmpeg.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "clientops/FFMPEGConversionProcess.h"
#include "clientops/TestReportRun.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "messages/system/NgEventTypes.h"
#include "platform/Process.h"

namespace reporttest {

// The default zone is two hours east of UTC; a test that expects UTC texts passes an empty one.
// Fields not named here, such as TypeIndex, keep their defaults.
inline RdbEvent ev(uint64_t id, int32_t type, uint64_t time, const std::string& comment,
                   const std::string& zone = "XXX-2") {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = static_cast<eventid_t>(type);
  e.EventTimeUTC = time;
  e.Comment = comment;
  e.EventTimeZone = zone;
  return e;
}

// Records what the run asks; its conversion writes "converted.txt" into the failure's folder,
// or fails with the code given for the span's start (34: no data, nothing written).
class FakeHost final : public TestReportHost {
 public:
  bool isInitialised() override { return initialised; }
  const LogInstance& log() override { return log_; }
  RdbEventTbl events() override { return eventList; }
  uint64_t selectionSize(const ConversionSet& set) override {
    // The set handed over must hold a span, as at(0) throws on an empty list. The length serves as
    // the size: 1050 to 1150 gives 100.
    const ConversionSpan& span = set.getDataSelectionSpans().at(0);
    return span.end - span.start;
  }
  int32_t convertFailure(ConversionSet& set, const std::string& folder, int32_t& errorCode,
                         std::string& errorDetail) override {
    // Noted before the exception below can leave the function, so a test can still ask the
    // registry about this set afterwards.
    lastConvertedSet = &set;
    if (throwInConversion) throw std::runtime_error("converter broke");
    const ConversionSpan& span = set.getDataSelectionSpans().at(0);
    // Gives texts such as "1050-1150/0 channels 1 registered". The registration is looked up
    // during the call, as the run frees the set later.
    conversions.push_back(std::to_string(span.start) + "-" + std::to_string(span.end) + "/" +
                          std::to_string(span.markerNumber) + " channels " + std::to_string(set.getNumChannels()) +
                          (ConversionSetRegistry::find(&set) == &set ? " registered" : " unregistered"));
    const auto code = conversionCodes.find(span.start);
    if (code != conversionCodes.end()) {
      // The outputs are set only on this path; a successful conversion leaves them as the caller
      // had them.
      errorCode = code->second;
      errorDetail = "detail of " + std::to_string(code->second);
      return 0;
    }
    // An empty function object would throw when called, so it is tested first.
    if (convert) convert(folder);
    // The name is appended directly, so the folder has to end with a slash.
    testsupport::writeFile(folder + "converted.txt", "data");
    return 1;
  }
  void statusText(const std::string& text) override { statusTexts.push_back(text); }
  void setLastError(int32_t code, const std::string& detail) override {
    lastErrorCode = code;
    lastErrorDetail = detail;
    lastError = std::to_string(code) + " " + detail;
  }
  void clearConversionErrors() override {}
  void logConversionSet(const ConversionSet&) override {}
  Switches disableReportSettings() override {
    // Appended, not assigned: a balanced run gives "off on", and a second switch or a missing
    // restore changes the text.
    reportModeLog += "off";
    return {};
  }
  void restoreReportSettings(const Switches&) override { reportModeLog += " on"; }
  void startPartedProgress(const std::vector<uint64_t>& sizes) override { partSizes = sizes; }
  void nextProgressPart() override { ++nextParts; }
  std::unique_ptr<FFMPEGConversionProcess> makeVideoConverter(const LogInstance& l) override {
    // A real converter, so camera files in a run's data folders go through ffmpeg itself.
    return std::make_unique<FFMPEGConversionProcess>(&l);
  }

  bool initialised = true;
  bool throwInConversion = false;
  RdbEventTbl eventList;
  std::map<uint64_t, int32_t> conversionCodes;
  // Extra files a conversion writes into its folder.
  std::function<void(const std::string& folder)> convert;
  std::vector<std::string> conversions;
  std::vector<std::string> statusTexts;
  std::vector<uint64_t> partSizes;
  int nextParts = 0;
  std::string reportModeLog;
  int32_t lastErrorCode = 0;
  std::string lastErrorDetail;
  std::string lastError;
  const ConversionSet* lastConvertedSet = nullptr;

 private:
  LogInstance log_{"report", "test"};
};

// A small media file by ffmpeg's test sources: "h264" an MP4 of one second, "jpeg" and "png"
// one picture, "wav" a second of a tone.
inline bool makeMedia(const testsupport::TempDir&, const std::string& path, const std::string& kind) {
  platform::ProcessOptions options;
  std::vector<std::string> tail;
  // Each kind names its format with -f, so the file may carry any ending, such as .mpeg4 for an
  // MP4. 25 frames at 25 per second make one second. A kind not listed gives the tone.
  if (kind == "h264")
    tail = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v", "25", "-c:v", "libx264",
            "-pix_fmt", "yuv420p", "-f", "mp4", path};
  else if (kind == "jpeg")
    tail = {"-f", "lavfi", "-i", "testsrc=size=160x120", "-frames:v", "1", "-f", "mjpeg", path};
  else if (kind == "png")
    tail = {"-f", "lavfi", "-i", "testsrc=size=32x32", "-frames:v", "1", "-f", "image2", "-c:v", "png", path};
  else
    tail = {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-f", "wav", path};
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // With -y an existing file is overwritten; ffmpeg would otherwise ask and not write it.
  options.arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  options.arguments.insert(options.arguments.end(), tail.begin(), tail.end());
  options.timeout = std::chrono::seconds(60);
  return platform::runProcess(options).succeeded();
}

}  // namespace reporttest
