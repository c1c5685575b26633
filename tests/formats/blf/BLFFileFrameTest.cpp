// The BLF writer's frame: a full disk behind the conversion's wrapper, the size after every
// message against a split limit, a second open and a writer that goes while its file is open.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "BlfTestSupport.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/can/CANExtTraceMessage.h"
#include "support/FullDiskWrapper.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace BLFFileFrameTest {

using blftest::Events;
using blftest::kBegin;
using blftest::kSecond;
using testsupport::TempDir;
namespace fs = std::filesystem;

// A CAN FD frame of 64 bytes that compress poorly: a seeded sequence per frame.
CANExtTraceMessage noisyFrame(uint64_t i) {
  uint8_t data[64];
  uint64_t state = 0x9E3779B97F4A7C15ULL * (i + 1);
  for (uint8_t& byte : data) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<uint8_t>(state);
  }
  return CANExtTraceMessage(kBegin + i * 100, static_cast<uint8_t>(i % 4), CAN_FRAME_RX, 0, CAN_FORMAT_FD_EXT, 64,
                            static_cast<uint32_t>(i), data);
}

// A CAN FD frame of a drive: a counter and slowly moving bytes, which compress well.
CANExtTraceMessage steadyFrame(uint64_t i) {
  uint8_t data[64];
  for (size_t b = 0; b < sizeof data; ++b) data[b] = static_cast<uint8_t>(b + i / 64);
  data[0] = static_cast<uint8_t>(i);
  return CANExtTraceMessage(kBegin + i * 100, static_cast<uint8_t>(i % 4), CAN_FRAME_RX, 0, CAN_FORMAT_FD_EXT, 64,
                            static_cast<uint32_t>(i % 32), data);
}

// The writer on a disk that fills up, behind the conversion's wrapper: the close fails with the
// write error and neither the final nor a temporary file stays. Runs in a child, which reports
// by its result.
bool fullDiskLeavesNoFile(const std::string& folder) {
  auto writer = std::make_unique<BLFFile>();
  writer->setTimeSpan(kBegin, kBegin + 3600 * kSecond);
  return testsupport::wrappedWriterLeavesNoFileOnFullDisk(
      std::move(writer), BLFFile::formatDescription(), folder, [](ConversionFileWrapper& wrapper) {
        for (uint64_t i = 0; i < 20000; ++i) wrapper.write(noisyFrame(i));
      });
}

TEST(BLFFileFrame, FullDiskIsReportedAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, fullDiskLeavesNoFile);
}

// The size counts what the writer was handed, after every message, and never less than the file
// will hold: a conversion that splits when it passes a limit (1 MiB here, as the conversion
// checks before each message) gets files within the limit but for the last message and the
// last container's header, whether the frames compress poorly or well (then the containers
// still in compression count as uncompressed). python-can reads every frame back from the
// parts. A writer with no file open measures nothing.
TEST(BLFFileFrame, SizeFollowsEveryMessageSoSplitsKeepTheLimit) {
  struct Case {
    const char* name;
    CANExtTraceMessage (*frame)(uint64_t);
  };
  for (const Case& c : {Case{"noisy", noisyFrame}, Case{"steady", steadyFrame}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Events events;
    auto writer = blftest::makeWriter(events);
    EXPECT_EQ(writer->getFileSize(), 0u);
    constexpr uint64_t kLimit = 1024 * 1024;
    constexpr uint64_t kFrames = 20000;
    std::vector<std::string> parts;
    const std::string path = dir.file("size.blf");
    ASSERT_TRUE(writer->open(path));
    EXPECT_GE(writer->getFileSize(), 144u);  // the file header
    for (uint64_t i = 0; i < kFrames; ++i) {
      if (writer->getFileSize() > kLimit) {
        ASSERT_TRUE(writer->close());
        parts.push_back(dir.file("part-" + std::to_string(parts.size()) + ".blf"));
        fs::rename(path, parts.back());
        ASSERT_TRUE(writer->open(path));
      }
      writer->write(c.frame(i));
    }
    const uint64_t last = writer->getFileSize();
    ASSERT_TRUE(writer->close());
    EXPECT_LE(fs::file_size(path), last + 64);
    parts.push_back(path);
    ASSERT_GE(parts.size(), 2u);
    size_t frames = 0;
    for (const std::string& part : parts) {
      SCOPED_TRACE(part);
      // One CAN FD object and a container header beyond the limit at the most.
      EXPECT_LE(fs::file_size(part), kLimit + 512);
      frames += blftest::pythonCanFrames(dir, part).size();
    }
    EXPECT_EQ(frames, kFrames);
  }
}

// Opening a second file finishes the first one, which stays readable; each holds its frames.
TEST(BLFFileFrame, OpenWhileOpenFinishesTheFirstFile) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  ASSERT_TRUE(writer->open(dir.file("a.blf")));
  writer->write(CANExtTraceMessage(kBegin + 10, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, 0x1, nullptr));
  ASSERT_TRUE(writer->open(dir.file("b.blf")));
  writer->write(CANExtTraceMessage(kBegin + 20, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, 0x2, nullptr));
  ASSERT_TRUE(writer->close());
  EXPECT_FALSE(writer->close());  // nothing open any more
  EXPECT_FALSE(writer->isOk());
  EXPECT_EQ(blftest::pythonCanFrames(dir, dir.file("a.blf")),
            std::vector<std::string>{"frame " + std::to_string(kBegin + 10) + " 0 1 0 0 0 0 0 0 1 1 00"});
  EXPECT_EQ(blftest::pythonCanFrames(dir, dir.file("b.blf")),
            std::vector<std::string>{"frame " + std::to_string(kBegin + 20) + " 0 2 0 0 0 0 0 0 1 1 00"});
}

// A writer that goes while its file is open leaves nothing behind, neither under the name it
// was given nor under a temporary one.
TEST(BLFFileFrame, DestroyedWhileOpenLeavesNothing) {
  TempDir dir;
  {
    Events events;
    auto writer = blftest::makeWriter(events);
    ASSERT_TRUE(writer->open(dir.file("gone.blf")));
    for (uint64_t i = 0; i < 3000; ++i) writer->write(noisyFrame(i));
    EXPECT_TRUE(writer->isOk());
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A file that cannot be created: open fails and says why; nothing is written.
TEST(BLFFileFrame, OpenInAMissingFolderFails) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  EXPECT_FALSE(writer->open(dir.file("missing/x.blf")));
  EXPECT_FALSE(writer->isOk());
  EXPECT_FALSE(writer->getLibraryError().empty());
  writer->write(CANExtTraceMessage(kBegin + 10, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0, 0x1, nullptr));
  EXPECT_FALSE(writer->close());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace BLFFileFrameTest
