// The BLF writer's frame: a full disk behind the conversion's wrapper, the size query, a second
// open and a writer that goes while its file is open.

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

// The first query after open brings the file on disk up to date and measures it; the next
// 499999 give that figure again however much was written; the one after measures anew. A
// writer with no file open measures nothing.
TEST(BLFFileFrame, SizeIsMeasuredOnEveryFiveHundredThousandthQuery) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  EXPECT_EQ(writer->getFileSize(), 0u);
  ASSERT_TRUE(writer->open(dir.file("size.blf")));
  const uint64_t empty = writer->getFileSize();
  EXPECT_GE(empty, 144u);  // at least the file header
  for (uint64_t i = 0; i < 5000; ++i) writer->write(noisyFrame(i));
  // The first message starts the count again.
  const uint64_t first = writer->getFileSize();
  EXPECT_GT(first, empty);
  for (uint64_t i = 5000; i < 10000; ++i) writer->write(noisyFrame(i));
  for (uint64_t query = 1; query < BLFFile::kSizeQueryInterval; ++query) {
    if (writer->getFileSize() != first) {
      ADD_FAILURE() << "query " << query << " measured again";
      break;
    }
  }
  const uint64_t second = writer->getFileSize();
  EXPECT_GT(second, first + 5000 * 64 / 2);
  EXPECT_TRUE(writer->close());
  EXPECT_GE(fs::file_size(dir.file("size.blf")), second);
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
