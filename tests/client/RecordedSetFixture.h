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

#include "ClientTestSupport.h"
#include "common/TimeStampTexts.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "platform/Process.h"
#include "rdb/RdbWrapper.h"
#include "support/ConversionOfSet.h"

namespace ClientSpanConversion {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261219;
constexpr int32_t kMainboard = 77;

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

std::string run(const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::seconds(60);
  const platform::ProcessResult result = platform::runProcess(options);
  return result.standardOutput + result.standardError;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class RecordedSet : public offlineset::ConversionOfSet {
 protected:
  void SetUp() override {
    offlineset::ConversionOfSet::SetUp();
    clienttest::startLibrary();
    registerOutputFormats();
    LibraryTempFolder::set(dir_.str() + "/lib/");
    client_ = std::make_unique<clienttest::ClientHandle>();
    const std::string set = clustertest::makeMemberFolderSet(dir_.str() + "/member/", std::to_string(kMainboard),
                                                             "4.2.0.901", 1, {}, 2);
    ASSERT_EQ(client_->client().setOfflineData(set.c_str()), 1);
    ASSERT_EQ(client_->client().initialize(), 1) << clienttest::lastError(client_->client());
    (*client_)->addListener(&listener);
    settings().setConvertedFilesInSubDirsActive(0);
    set_ = ConversionSetRegistry::create();
    set_->addChannel(CH_CAN, 0, "CANOE", 1, 1, kMainboard, false, 0);
    target = dir_.str() + "/out";
    r = recording(300);
    RdbTraceBlockTbl blocks;
    ASSERT_NO_FATAL_FAILURE(placeAndDownload({{r.records, r.times.front(), r.times.back(), 0}}, "can", &blocks));
    zone = "CET-1CEST,M3.5.0,M10.5.0/3";
    for (RdbTraceBlock& block : blocks) {
      block.setMemberIndex(kMainboard);
      block.TimeZone = RdbText(zone);
      // The row names the channel it recorded, as the logger's reference database does.
      block.CAN_CANextData = RdbText("0");
    }
    traceBlocks = blocks;
    krnx().session().deviceInterface()->getRdbWrapper()->setTables(blocks, RdbEventTbl{});
    loggerName = krnx().session().deviceInterface()->getDeviceImage()->getLoggerName();
  }
  void TearDown() override {
    ConversionSetRegistry::free(set_);
    if (client_) (*client_)->removeListener(&listener);
    client_.reset();
    LibraryTempFolder::set("");
    offlineset::ConversionOfSet::TearDown();
  }

  KRNXClient& krnx() { return **client_; }
  ClientPropertiesWrapper& settings() { return krnx().session().settings(); }
  std::string lastError() { return clienttest::lastError(client_->client()); }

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

  listenertest::EventLog events;
  listenertest::RecordingListener listener{"host", events};
  std::unique_ptr<clienttest::ClientHandle> client_;
  ConversionSet* set_ = nullptr;
  std::string target;
  Recording r;
  std::string zone;
  std::string loggerName;
  RdbTraceBlockTbl traceBlocks;
};

}  // namespace ClientSpanConversion
