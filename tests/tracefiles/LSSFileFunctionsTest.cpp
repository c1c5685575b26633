#include "tracefiles/LSSFileFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace LSSFileFunctionsTest {
namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

constexpr uint64_t kStart = 1700000000250000;  // the block's recorded start
constexpr uint64_t kFileTime = 1700000000000000;
constexpr size_t kHeader = 36;
constexpr size_t kFileTimeRecord = 22;

// Three CAN records and a time-zone record in front of the file time, as a logger writes them.
std::string lssSpec(uint64_t fileTime, const std::string& extra = "") {
  return R"({"file_time": )" + std::to_string(fileTime) + R"(, "file_time_stamp": 1000,
    "leading": [{"kind": "text", "id": 138, "time": 0, "text": "CET"}],
    "records": [
      {"kind": "can", "time": 250000, "channel": 1, "can_id": 291, "data": "0102"},
      {"kind": "can", "time": 260000, "channel": 2, "can_id": 7, "data": "aabbcc"},
      {"kind": "can", "time": 270000, "channel": 1, "can_id": 292, "data": "01020304050607"}])" +
         extra + "}";
}

// The file as the independent generator writes it.
std::string generate(const TempDir& dir, const std::string& spec) {
  static int count = 0;
  const std::string name = "lss" + std::to_string(count++);
  testsupport::writeFile(dir.file(name + ".json"), spec);
  std::string output;
  const int status = testsupport::runPython(
      dir, "'" KRNX_LSSGEN_SCRIPT "' '" + dir.file(name + ".json") + "' '" + dir.file(name) + "'", &output);
  EXPECT_EQ(status, 0) << output;
  return testsupport::readFile(dir.file(name));
}

// The generator's view of a file: its computed and its stored checksum ("none" without one).
std::pair<std::string, std::string> pythonSums(const TempDir& dir, const std::string& bytes) {
  testsupport::writeFile(dir.file("check.bin"), bytes);
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, "'" KRNX_LSSGEN_SCRIPT "' --sum '" + dir.file("check.bin") + "'", &output), 0);
  const size_t computed = output.find("computed ");
  const size_t stored = output.find("stored ");
  if (computed == std::string::npos || stored == std::string::npos) return {};
  auto word = [&](size_t at) { return output.substr(at, output.find('\n', at) - at); };
  return {word(computed + 9), word(stored + 7)};
}

// The bytes in chunks that end at the given logical offsets.
MemoryCache cacheOf(const std::string& bytes, const std::vector<size_t>& cuts = {}) {
  MemoryCache cache;
  size_t from = 0;
  for (size_t cut : cuts) {
    cache.append(bytes.data() + from, cut - from);
    cache.appendNextVector();
    from = cut;
  }
  cache.append(bytes.data() + from, bytes.size() - from);
  return cache;
}

std::string bytesOf(const MemoryCache& cache) {
  std::string out(cache.getSize(), '\0');
  cache.copyTo(out.data(), out.size());
  return out;
}

std::string hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%x", value);
  return text;
}

RdbTraceBlock lssBlock() {
  RdbTraceBlock block;
  block.FilePath = "lss/";
  block.FileName = "lss_Block17.bckp";
  block.DataStartTimeUTC = kStart;
  block.DataEndTimeUTC = kStart + 1000000;
  return block;
}

class LSSFileFunctionsFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerAllMessageFactories(); }
  TempDir dir_;
};

TEST_F(LSSFileFunctionsFixture, ChecksumOfLittleEndianWordsWithZeroPaddedTail) {
  // "abc" and the 4 checksum bytes: one padded word.
  const MemoryCache abc = cacheOf(std::string("abc\0\0\0\0", 7));
  uint32_t stored = 0x12345678;
  EXPECT_EQ(LSSFileFunctions::calculateChecksum(abc, stored), 0x00636261u);
  EXPECT_EQ(stored, 0x12345678u) << "no end-of-file record: the stored value stays";

  // Covered lengths of 0 to 7 bytes beyond whole words, checked against the generator.
  for (size_t tail = 0; tail < 8; ++tail) {
    const std::string file = generate(dir_, lssSpec(kFileTime, R"(, "leading": [{"kind": "text", "id": 138,
        "text": ")" + std::string(tail, 'x') + R"("}])"));
    uint32_t fromFile = 0;
    const uint32_t computed = LSSFileFunctions::calculateChecksum(cacheOf(file), fromFile);
    const auto [pyComputed, pyStored] = pythonSums(dir_, file);
    EXPECT_EQ(hex(computed), pyComputed) << "tail " << tail;
    EXPECT_EQ(hex(fromFile), pyStored) << "tail " << tail;
  }
}

// Wherever the chunks of the download end (inside a word, inside the end-of-file record,
// leaving a last chunk of fewer than 4 or 18 bytes) the file is the same file.
TEST_F(LSSFileFunctionsFixture, ChecksumAndEndRecordFoundWhereverTheChunksEnd) {
  const std::string file = generate(dir_, lssSpec(kFileTime));
  uint32_t expectedStored = 0;
  const uint32_t expected = LSSFileFunctions::calculateChecksum(cacheOf(file), expectedStored);
  ASSERT_EQ(expected, expectedStored);
  const RdbTraceBlock block = lssBlock();
  for (size_t cut = 1; cut < file.size(); ++cut) {
    const MemoryCache cache = cacheOf(file, {cut});
    uint32_t stored = 0xFFFFFFFF;
    EXPECT_EQ(LSSFileFunctions::calculateChecksum(cache, stored), expected) << "cut at " << cut;
    EXPECT_EQ(stored, expectedStored) << "cut at " << cut;
    EXPECT_TRUE(LSSFileFunctions::validateChecksum(cache, block)) << "cut at " << cut;
  }
  // Several small chunks, one of them a single byte.
  const MemoryCache scattered = cacheOf(file, {3, 4, 41, 42, 43, file.size() - 17, file.size() - 2});
  uint32_t stored = 0;
  EXPECT_EQ(LSSFileFunctions::calculateChecksum(scattered, stored), expected);
}

TEST_F(LSSFileFunctionsFixture, FileTimeZeroIsSetAndTheChecksumRecomputed) {
  const std::string file = generate(dir_, lssSpec(0));
  const RdbTraceBlock block = lssBlock();
  const size_t fileTimeAt = kHeader + 17;  // after the time-zone record
  // The file-time record whole in one chunk, split inside it, and the end record split too.
  for (const std::vector<size_t>& cuts : std::vector<std::vector<size_t>>{
           {}, {fileTimeAt + 3}, {fileTimeAt + 15}, {fileTimeAt + 21, file.size() - 9}, {file.size() - 1}}) {
    LogCapture log;
    MemoryCache cache = cacheOf(file, cuts);
    ASSERT_EQ(LSSFileFunctions::checkDownloadedFile(block, cache), LSSFileFunctions::kPassed);
    const std::string out = bytesOf(cache);
    ASSERT_EQ(out.size(), file.size());
    const auto* record = reinterpret_cast<const uint8_t*>(out.data()) + fileTimeAt;
    EXPECT_EQ(readUInt16BE(record + 2), 0x88);
    EXPECT_EQ(readUInt16BE(record + 4), 1) << "flag word of the file-time record";
    // start − the record's own stamp (1000 µs).
    EXPECT_EQ(readUInt64BE(record + 14), kStart - 1000);
    EXPECT_EQ(readUInt16BE(reinterpret_cast<const uint8_t*>(out.data()) + out.size() - 14), 1)
        << "flag word of the end-of-file record";
    const auto [computed, stored] = pythonSums(dir_, out);
    EXPECT_EQ(computed, stored);
    EXPECT_TRUE(log.contains("Fix file time of file lss_Block17.bckp to " + std::to_string(kStart - 1000)));
    // Only the two records changed.
    for (size_t i = 0; i < out.size(); ++i) {
      const bool inFileTime = i >= fileTimeAt && i < fileTimeAt + kFileTimeRecord;
      const bool inEnd = i >= out.size() - 18;
      if (!inFileTime && !inEnd) {
        ASSERT_EQ(out[i], file[i]) << "byte " << i;
      }
    }
  }
}

TEST_F(LSSFileFunctionsFixture, FilesThatNeedNoChangeStayByteForByte) {
  struct Case {
    const char* name;
    std::string spec;
    RdbTraceBlock block;
    int32_t result;
  };
  RdbTraceBlock other = lssBlock();
  other.FilePath = "data/";
  RdbTraceBlock overwritten = lssBlock();
  overwritten.DataEndTimeUTC = kFileTime - 1;
  const std::vector<Case> cases = {
      {"non-zero file time", lssSpec(kFileTime), lssBlock(), LSSFileFunctions::kPassed},
      {"not an LSS block", lssSpec(0, R"(, "checksum": "bad")"), other, LSSFileFunctions::kNotLss},
      {"wrong checksum", lssSpec(0, R"(, "checksum": "bad")"), lssBlock(), LSSFileFunctions::kChecksumMismatch},
      {"no end-of-file record", lssSpec(0, R"(, "eof": false)"), lssBlock(), LSSFileFunctions::kChecksumMismatch},
      {"overwritten and wrong checksum", lssSpec(kFileTime, R"(, "checksum": "bad")"), overwritten,
       LSSFileFunctions::kRingBufferOverwritten},
      {"end record already updated", lssSpec(kFileTime, R"(, "eof_flag": 1)"), lssBlock(), LSSFileFunctions::kPassed},
      {"broken header", lssSpec(0, R"(, "version": "9.9.9.9", "checksum": "bad")"), lssBlock(),
       LSSFileFunctions::kChecksumMismatch},
  };
  for (const Case& c : cases) {
    const std::string file = generate(dir_, c.spec);
    MemoryCache cache = cacheOf(file, {file.size() / 2});
    EXPECT_EQ(LSSFileFunctions::checkDownloadedFile(c.block, cache), c.result) << c.name;
    EXPECT_EQ(bytesOf(cache), file) << c.name;
  }
}

TEST_F(LSSFileFunctionsFixture, ChecksumMismatchIsLoggedWithBothValues) {
  LogCapture log;
  const std::string file = generate(dir_, lssSpec(kFileTime, R"(, "checksum": 4660)"));
  const auto [computed, stored] = pythonSums(dir_, file);
  EXPECT_FALSE(LSSFileFunctions::validateChecksum(cacheOf(file), lssBlock()));
  EXPECT_TRUE(log.contains("[WARNING]"));
  EXPECT_TRUE(log.contains("Checksum check failed for lss_Block17.bckp: 0x" + computed + " != 0x1234"));
}

TEST_F(LSSFileFunctionsFixture, UpdateLeavesAnUpdatedOrMissingEndRecordAlone) {
  const std::string updated = generate(dir_, lssSpec(kFileTime, R"(, "eof_flag": 1, "checksum": 1)"));
  MemoryCache cache = cacheOf(updated);
  EXPECT_FALSE(LSSFileFunctions::updateEofChecksum(cache));
  uint32_t stored = 0;
  LSSFileFunctions::calculateChecksum(cache, stored);
  EXPECT_EQ(stored, 1u) << "an end record of flag word 1 still gives its checksum";
  EXPECT_EQ(bytesOf(cache), updated);

  const std::string plain = generate(dir_, lssSpec(kFileTime));
  MemoryCache fresh = cacheOf(plain, {plain.size() - 5});
  EXPECT_TRUE(LSSFileFunctions::updateEofChecksum(fresh));
  const auto [computed, storedText] = pythonSums(dir_, bytesOf(fresh));
  EXPECT_EQ(computed, storedText);
}

// Files cut anywhere, down to nothing: an answer, never a read outside the cache.
TEST_F(LSSFileFunctionsFixture, TruncatedFilesGiveAnAnswer) {
  const std::string file = generate(dir_, lssSpec(0));
  const RdbTraceBlock block = lssBlock();
  for (size_t size = 0; size < file.size(); ++size) {
    const std::string cut = file.substr(0, size);
    MemoryCache cache = size > 2 ? cacheOf(cut, {size / 2}) : cacheOf(cut);
    const int32_t result = LSSFileFunctions::checkDownloadedFile(block, cache);
    EXPECT_TRUE(result == LSSFileFunctions::kChecksumMismatch || result == LSSFileFunctions::kPassed) << size;
    MemoryCache again = cacheOf(cut);
    EXPECT_FALSE(LSSFileFunctions::updateEofChecksum(again)) << size;
  }
}

}  // namespace
}  // namespace LSSFileFunctionsTest
