#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "RecordingWriters.h"
#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageBase.h"
#include "support/OfflineSetFromLogger.h"
#include "support/TestTime.h"
#include "tracefiles/SequencerTestSupport.h"

// A conversion end to end: trace blocks of the simulated logger, written by the independent
// writer, downloaded into an offline data set by the download code, merged in time by the
// sequencer, routed by the writer manager to recording writers behind their wrappers, which
// name their files when they close.
namespace DownloadedSetConversionTest {
namespace {

namespace fs = std::filesystem;
using managertest::SetChannel;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint64_t kSeed = 20240612;

// One CAN frame as the independent writer gets it, and as a recording writer writes its line.
struct Frame {
  uint64_t time;
  uint8_t channel;
};

class DownloadedSetConversion : public offlineset::OfflineSetFromLogger {
 protected:
  void SetUp() override {
    OfflineSetFromLogger::SetUp();
    managertest::registerTestFormats();
    managertest::journal().reset();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  }
  void TearDown() override {
    managertest::journal().reset();
    OfflineSetFromLogger::TearDown();
  }

  // Two blocks of one module, frames of channels 0-3 (CAN #1 to #4) at rising times, each
  // block's row giving the span of both.
  std::vector<offlineset::Block> makeBlocks() {
    std::mt19937_64 rng(kSeed);
    uint64_t t = T0;
    std::vector<offlineset::Block> blocks(2);
    for (offlineset::Block& block : blocks) {
      for (int r = 0; r < 3000; ++r) {
        t += 50 * (rng() % 4);
        const auto channel = static_cast<uint8_t>(rng() % 4);
        block.records.push_back(seqtest::canRecord(t, channel, static_cast<uint32_t>(rng() % 0x7FF),
                                                   seqtest::hexBytes(rng, 8)));
        frames_.push_back({t, channel});
      }
    }
    for (offlineset::Block& block : blocks) {
      block.first = T0;
      block.last = t;
    }
    return blocks;
  }

  std::vector<Frame> frames_;
};

TEST_F(DownloadedSetConversion, ConversionSetOverADownloadedSetWritesAndNamesItsFiles) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  // The downloaded blocks, read where the set stores them.
  RdbTraceBlockTbl local;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(makeBlocks(), "can", &local));

  managertest::FakeImage image;
  for (uint8_t c = 0; c < 4; ++c) image.addChannel(CH_CAN, c, "Bus" + std::to_string(c + 1));
  ConversionSet set;
  managertest::addChannels(set, {{CH_CAN, 0, managertest::kMultiFormat, 1},
                                 {CH_CAN, 1, managertest::kMultiFormat, 1},
                                 {CH_CAN, 2, managertest::kSingleFormat, -1}});
  set.validate(image);
  const uint64_t last = frames_.back().time;
  const uint64_t middle = T0 + (last - T0) / 2;
  const std::vector<std::pair<uint64_t, uint64_t>> spans = {{T0, middle}, {middle + 1, last}};
  for (const auto& [start, end] : spans) set.addTimeSpan(start, end, 0);

  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  const std::string target = dir_.file("Converted");
  TraceFileManager manager(&owner_, settings, &image, nullptr);
  ASSERT_TRUE(manager.createTraceFiles(set, target));
  ASSERT_EQ(manager.getTraceFiles().size(), 4u);

  // The conversion's loop: each message to the writers of its channel in every span that holds
  // it, each writer opened by the first message that reaches it.
  size_t messages = 0;
  replay(local, [&](std::unique_ptr<MessageBase> message) {
    ++messages;
    for (size_t s = 0; s < spans.size(); ++s) {
      if (message->getTimeStamp() < spans[s].first || message->getTimeStamp() > spans[s].second) continue;
      const ConversionFileContainer* files =
          manager.findChannelFiles(static_cast<int32_t>(s), static_cast<uint64_t>(message->getChannelKey()));
      for (size_t p = 0; files != nullptr && p < files->size(); ++p) {
        ConversionFileWrapper* wrapper = files->at(p);
        if (!wrapper->isOpen()) {
          ASSERT_TRUE(wrapper->openTemporaryFile()) << wrapper->getLastError().second;
        }
        wrapper->write(*message);
      }
    }
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_GE(messages, frames_.size());

  std::vector<std::string> finalNames;
  for (size_t p = 0; p < manager.getTraceFiles().size(); ++p) {
    std::string finalName;
    ConversionFileWrapper* wrapper = manager.getTraceFiles().at(p);
    ASSERT_TRUE(wrapper->renameToFinalName(finalName)) << wrapper->getLastError().second;
    finalNames.push_back(finalName);
  }
  manager.deleteTraceFiles(&manager.getTraceFiles());

  // Per writer: its span, its channels, the part of its name after the number.
  struct Expected {
    size_t span;
    std::set<uint8_t> channels;
    std::string channelPart;
  };
  const std::vector<Expected> expected = {
      {0, {0, 1}, "CAN"}, {0, {2}, "Bus3"}, {1, {0, 1}, "CAN"}, {1, {2}, "Bus3"}};
  std::set<std::string> names;
  for (size_t w = 0; w < expected.size(); ++w) {
    SCOPED_TRACE("writer " + std::to_string(w + 1));
    const Expected& e = expected[w];
    std::ostringstream lines;
    uint64_t first = 0;
    uint64_t lastTime = 0;
    for (const Frame& f : frames_) {
      if (f.time < spans[e.span].first || f.time > spans[e.span].second || e.channels.count(f.channel) == 0) continue;
      if (first == 0) first = f.time;
      lastTime = f.time;
      lines << f.time << ' ' << makeChannelKey(BUSID_CAN, f.channel, 0) << '\n';
    }
    ASSERT_NE(first, 0u);
    const fs::path path(finalNames[w]);
    EXPECT_EQ(path.parent_path(), fs::path(target));
    // Names from the first and last message written, in UTC.
    const auto timeText = testsupport::utcFileTime;
    const std::string number = "#0" + std::to_string(w + 1) + "-1_";
    EXPECT_EQ(path.filename().string(), "Trace_Logger_" + timeText(first) + "_" + timeText(lastTime) + "_" + number +
                                            e.channelPart + ".rec");
    EXPECT_EQ(testsupport::readFile(path), lines.str());
    names.insert(path.filename().string());
  }
  // Nothing else in the target folder: no temporary file is left.
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(target)) present.insert(entry.path().filename().string());
  EXPECT_EQ(present, names);
}

}  // namespace
}  // namespace DownloadedSetConversionTest
