#pragma once

// A client initialised from an offline data set whose trace blocks hold a recording written on
// the simulated logger and downloaded: the fixture of the conversion tests of the trace cutter
// and of the camera and audio pass. For programs that define KRNX_QDTWRITE_SCRIPT,
// KRNX_QDTREAD_SCRIPT and KRNX_ASCREAD_SCRIPT.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OfflineConversionFixture.h"
#include "common/TimeStampTexts.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"

namespace ClientSpanConversion {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261219;
using clienttest::kMainboard;
using clienttest::lines;

// Classic CAN frames on the first CAN channel, 100 ms apart plus a seeded jitter.
struct Recording {
  std::vector<uint64_t> times;
  std::vector<std::string> records;
};

Recording recording(int count) {
  std::mt19937 rng(kSeed);
  Recording r;
  uint64_t t = T0 + 1000;
  for (int i = 0; i < count; ++i) {
    t += 100000 + rng() % 100000;
    r.times.push_back(t);
    r.records.push_back(R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": 0, "can_id": )" +
                        std::to_string(rng() % 0x800) + R"(, "data": "0102", "fd": false, "extended": false})");
  }
  return r;
}

inline std::string run(const std::vector<std::string>& arguments) { return clienttest::outputOf(arguments); }

class RecordedSet : public clienttest::OfflineConversion {
 protected:
  void SetUp() override {
    clienttest::OfflineConversion::SetUp();
    if (HasFatalFailure()) return;
    set_->addChannel(CH_CAN, 0, "CANOE", 1, 1, kMainboard, false, 0);
    r = recording(300);
    zone = "CET-1CEST,M3.5.0,M10.5.0/3";
    ASSERT_NO_FATAL_FAILURE(offerBlocks({{r.records, r.times.front(), r.times.back(), 0}}, "can", &traceBlocks, zone,
                                        [](RdbTraceBlock& block) { block.CAN_CANextData = RdbText("0"); }));
    loggerName = krnx().session().deviceInterface()->getDeviceImage()->getLoggerName();
  }

  std::string spanName(const std::string& prefix, size_t first, size_t last, const std::string& ending) {
    return prefix + loggerName + "_" + timestampToFileNameString(r.times[first], false, zone) + "_" +
           timestampToFileNameString(r.times[last], false, zone) + ending;
  }
  // Two spans with data (first and last third of the recording) around one without.
  void addThreeSpans() {
    set_->addTimeSpan(r.times[0], r.times[99], 0);
    set_->addTimeSpan(r.times.back() + 3600000000ULL, r.times.back() + 7200000000ULL, 0);
    set_->addTimeSpan(r.times[200], r.times[299], 0);
  }
  std::vector<std::string> entriesOf(const std::string& zip) { return lines(run({"unzip", "-Z1", zip})); }
  // CAN frames python-can reads from the ASC files of the archive.
  size_t framesIn(const std::string& zip) {
    const std::string out = dir_.file("unpacked");
    fs::remove_all(out);
    run({"unzip", "-q", "-o", zip, "-d", out});
    size_t frames = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.path().extension() != ".asc") continue;
      for (const std::string& line :
           lines(run({"/usr/bin/python3", KRNX_ASCREAD_SCRIPT, entry.path().string()})))
        if (line.rfind("msg ", 0) == 0) ++frames;
    }
    return frames;
  }
  std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Recording r;
  std::string zone;
  std::string loggerName;
  RdbTraceBlockTbl traceBlocks;
};

}  // namespace ClientSpanConversion
