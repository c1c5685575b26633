#include "tracefiles/SortedFileStreamer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"
#include "SyncNotes.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/SortedTraceFile.h"

namespace SortedFileStreamerTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::string bytesOf(const MemoryCache& buffer) {
  std::string bytes(buffer.getSize(), '\0');
  buffer.read(0, bytes.data(), bytes.size());
  return bytes;
}

// n distinct bytes starting at `seed`, appended in a chunk of their own.
void appendChunk(MemoryCache& buffer, size_t n, uint8_t seed) {
  buffer.appendNextVector();
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  buffer.append(bytes.data(), bytes.size());
}

// Where two byte strings first differ, as a text; "none" when they are equal. Large files are
// compared through this: a failed comparison of whole strings would print megabytes.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "none";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Ethernet frames of changing sizes and contents into the set until `bytes` are written; each
// record also goes to `also`.
void writeFrames(OfflineDataSorted& set, uint64_t bytes, const std::function<void(MessageArray&)>& also) {
  std::vector<uint8_t> frame(1500);
  uint64_t written = 0;
  for (uint64_t n = 0; written < bytes; ++n) {
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(n + i);
    const size_t size = 64 + (n * 37) % 1400;
    const EthernetTraceMessage_RX message(1'700'000'000'000'000 + n * 100, static_cast<uint8_t>(n % 2), ETHPROTO_RAW,
                                          frame.data(), frame.data() + size);
    std::vector<uint8_t> serialized;
    message.serialize(serialized, false, false);
    MessageArray record(serialized.data(), serialized.size());
    ASSERT_TRUE(set.writeMessage(record));
    if (also) also(record);
    written += serialized.size();
  }
}

// Chunks handed while the buffer grows, the beginning changed after it went out, the rest
// written by complete: the file holds exactly the buffer, under its final name only.
TEST(SortedFileStreamer, FileWrittenAheadHoldsTheWholeBuffer) {
  TempDir dir;
  const std::string folder = dir.file("data/trace");
  MemoryCache buffer;
  buffer.append(std::string(100, 'a').data(), 100);
  SortedFileStreamer streamer(0);
  streamer.setFolder(folder);
  streamer.handFullChunks(buffer);
  EXPECT_FALSE(streamer.isStreaming()) << "the only chunk still grows";

  appendChunk(buffer, 5000, 1);
  streamer.handFullChunks(buffer);
  EXPECT_TRUE(streamer.isStreaming());
  appendChunk(buffer, 3000, 2);
  appendChunk(buffer, 700, 3);
  streamer.handFullChunks(buffer);
  appendChunk(buffer, 10, 4);

  streamer.settle();
  const std::string head = "changed after it was handed";
  buffer.writeAt(0, head.data(), head.size());
  const std::string path = folder + "/file.xqdt";
  ASSERT_TRUE(streamer.complete(buffer, head.size(), path));

  EXPECT_EQ(firstDifference(testsupport::readFile(path), bytesOf(buffer)), "none");
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"file.xqdt"});
  EXPECT_FALSE(streamer.isStreaming());
}

// Where writing ahead cannot go on, nothing of it stays behind and complete leaves the file
// to the owner: less free space than the margin, a folder that cannot be made, abandon.
TEST(SortedFileStreamer, GivingUpLeavesNoFile) {
  TempDir dir;
  MemoryCache buffer;
  buffer.append("x", 1);
  appendChunk(buffer, 4000, 5);
  appendChunk(buffer, 10, 6);

  SortedFileStreamer tooFull(std::numeric_limits<uint64_t>::max() / 2);
  tooFull.setFolder(dir.file("full"));
  tooFull.handFullChunks(buffer);
  EXPECT_FALSE(tooFull.isStreaming());
  EXPECT_FALSE(tooFull.complete(buffer, 0, dir.file("full/file.xqdt")));
  EXPECT_TRUE(namesIn(dir.file("full")).empty());

  testsupport::writeFile(dir.path() / "blocked", "a file where the folder would be");
  SortedFileStreamer noFolder(0);
  noFolder.setFolder(dir.file("blocked/trace"));
  noFolder.handFullChunks(buffer);
  EXPECT_FALSE(noFolder.isStreaming());
  EXPECT_FALSE(noFolder.complete(buffer, 0, dir.file("blocked/trace/file.xqdt")));

  SortedFileStreamer dropped(0);
  dropped.setFolder(dir.file("dropped"));
  dropped.handFullChunks(buffer);
  dropped.settle();
  EXPECT_EQ(namesIn(dir.file("dropped")).size(), 1u) << "the temporary file while streaming";
  dropped.abandon();
  EXPECT_TRUE(namesIn(dir.file("dropped")).empty());
  EXPECT_FALSE(dropped.isStreaming());
}

// A folder set's file larger than a memory chunk is written ahead while the records come:
// byte for byte the file the same records make in memory, and no temporary file is left in
// the set.
TEST(SortedFileStreamer, LargeSortedFileIsTheFileBuiltInMemory) {
  registerAllMessageFactories();
  TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "01234", 100, 40);
  ASSERT_TRUE(set.create(dir.file("set"), dir.file("tmp"), false));
  set.setLoggerTZ("UTC0");
  SortedTraceFile reference;

  // About two and a half chunks of Ethernet frames of changing sizes and contents.
  ASSERT_NO_FATAL_FAILURE(writeFrames(set, 2 * MemoryCache::kChunkCapacity + MemoryCache::kChunkCapacity / 2,
                                      [&reference](MessageArray& record) { reference.write(record); }));
  const std::string rdbFile = set.getRdbFile();
  syncnotes::Listener listener;
  set.finish(false);
  const std::vector<std::string> synced = listener.stop();
  reference.complete(set.getMetaInfo());
  ASSERT_TRUE(set.close());

  // The file written ahead is synced under its temporary name, then its folder once it has its
  // name, both before the database that lists it.
  const fs::path folder = fs::weakly_canonical(dir.path() / "set.tmp" / "data" / "trace");
  ASSERT_GE(synced.size(), 3u);
  EXPECT_EQ(fs::path(synced[0]).parent_path(), folder) << synced[0];
  EXPECT_EQ(fs::path(synced[0]).filename().string().rfind(".krnx", 0), 0u) << synced[0];
  EXPECT_EQ(synced[1], folder.string());
  EXPECT_EQ(synced[2], fs::weakly_canonical(rdbFile).string());

  const fs::path trace = dir.path() / "set" / "data" / "trace";
  const std::set<std::string> names = namesIn(trace);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(firstDifference(testsupport::readFile(trace / *names.begin()), bytesOf(reference.bytes())), "none");
}

// A set closed without finishing its file leaves nothing that was written ahead for it: no
// hidden temporary file in the closed set.
TEST(SortedFileStreamer, SetClosedWithoutFinishLeavesNoFileWrittenAhead) {
  registerAllMessageFactories();
  TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "01234", 100, 40);
  ASSERT_TRUE(set.create(dir.file("set"), dir.file("tmp"), false));
  set.setLoggerTZ("UTC0");
  ASSERT_NO_FATAL_FAILURE(writeFrames(set, 2 * MemoryCache::kChunkCapacity, {}));
  set.close();
  // Without its database the set keeps its temporary name: every folder is looked at.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("_stream"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace SortedFileStreamerTest
