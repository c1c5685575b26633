/*
 * Writes small trace files to a temporary folder, offers them through a simulated logger as FTP
 * downloads or LSS files, and checks what TraceSequencer2 merges from them. Making an LSS row
 * reads and rewrites its file and registers it with the logger, so the files are written first,
 * then the rows are built, then the sequencer is initialised. The expected records come from a
 * separate merge of the local copies. A failed download has to appear in the error list while the
 * other files still come out.
 */
#include "tracefiles/TraceSequencer2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "SimLoggerFixture.h"
#include "communication/ftp/FtpTimeouts.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"
#include "tracefiles/LSSFileFunctions.h"

// The sequencer against the simulated logger: blocks of its LSS store over SFP, other blocks
// over FTP (one of them gzip-compressed, one missing), merged with a local source.
namespace TraceSequencerOnlineTest {
namespace {

using seqtest::canRecord;
using seqtest::FileSpec;
using seqtest::kBaseTime;
using testsupport::FtpTestServer;
using testsupport::TempDir;

// Ends in a slash because paths are joined by plain concatenation: root, then "can/", then the
// name.
const std::string kRoot = "/var/opt/ostrelin/data/";

// Puts the checksum the logger would have written into a file's end record.
std::string withLssChecksum(std::string content) {
  MemoryCache cache;
  cache.append(content.data(), content.size());
  uint32_t stored = 0;
  const uint32_t sum = LSSFileFunctions::calculateChecksum(cache, stored);
  // The checksum overwrites the last four bytes, high byte first, so the size stays the same;
  // content must hold at least four bytes.
  writeUInt32BE(reinterpret_cast<uint8_t*>(content.data()) + content.size() - 4, sum);
  return content;
}

class SequencerOnline : public SimLoggerFixture {
 protected:
  // A file of ten CAN records every `step` µs from `first`.
  static FileSpec file(const std::string& name, uint64_t first, uint64_t step, uint32_t id) {
    FileSpec f;
    f.name = name;
    // With step 300, a file starting at 0 ends at 2700, so the next one of that source can start
    // at 3000 without overlap.
    for (int r = 0; r < 10; ++r) f.records.push_back(canRecord(first + r * step, 2, id + r, "0a0b0c"));
    return f;
  }

  RdbTraceBlock ftpBlock(const std::string& name, const std::string& module, uint64_t id) {
    RdbTraceBlock b = seqtest::localBlock(dir_, name, module, id);
    b.setDataRootPath(kRoot);
    b.FilePath = "can/";
    b.setLssFlag(true);
    return b;
  }

  // Needs the file already written to dir_. The registration is checked with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  RdbTraceBlock lssBlock(const std::string& name, int32_t fileId, uint64_t id) {
    const std::string content = withLssChecksum(testsupport::readFile(dir_.path() / name));
    // The local copy takes the checksum too: the independent reader reads that one.
    testsupport::writeFile(dir_.path() / name, content);
    EXPECT_TRUE(rig_.logger().sfp("path " + std::to_string(fileId) + " " + dir_.file(name)));
    RdbTraceBlock b = seqtest::localBlock(dir_, name, "lss", id);
    b.FilePath = "lss/";
    b.setLssFlag(true);
    char comment[32];
    // The ID goes into the comment in hex: 17 becomes "lss0x11", while the error text in the
    // second test shows it in decimal.
    std::snprintf(comment, sizeof comment, "lss0x%x", static_cast<unsigned>(fileId));
    b.Comment = comment;
    b.DataStartTimeUTC = kBaseTime;
    b.DataEndTimeUTC = kBaseTime + 3600ull * 1000000;
    b.DataFileSize = content.size();
    return b;
  }

  seqtest::RecordingListener listener_;
};

TEST_F(SequencerOnline, FetchedAndLocalSourcesMergeInTimeOrder) {
  std::vector<FileSpec> files = {file("a0.qdt", kBaseTime, 300, 0x100), file("a2.qdt", kBaseTime + 6000, 300, 0x120),
                                 file("l0.qdt", kBaseTime + 100, 500, 0x200), file("l1.qdt", kBaseTime + 5100, 500, 0x210),
                                 file("p0.qdt", kBaseTime + 300, 700, 0x300)};
  FileSpec packed = file("a1.qdt.gz", kBaseTime + 3000, 300, 0x110);
  packed.extra = R"(, "form": "gz")";
  // Same records under the unpacked name: only the .gz is uploaded, and the independent merge
  // reads this plain copy.
  FileSpec plain = packed;
  plain.name = "a1.qdt";
  plain.extra.clear();
  files.push_back(packed);
  files.push_back(plain);
  seqtest::writeFiles(dir_, files);
  for (const char* name : {"a0.qdt", "a1.qdt.gz", "a2.qdt"}) {
    testsupport::writeFile(rig_.ftp().local(kRoot + "can/" + name), testsupport::readFile(dir_.path() / name));
  }

  // One list per source, in the same order as the chains given to pythonMerge. Some stamps
  // coincide across sources, such as 300 µs in a0 and p0, so the order of ties is tested too.
  std::vector<RdbTraceBlockTbl> lists(3);
  lists[0] = {ftpBlock("a0.qdt", "can", 1), ftpBlock("a1.qdt.gz", "can", 2), ftpBlock("missing.qdt", "can", 3),
              ftpBlock("a2.qdt", "can", 4)};
  lists[1] = {lssBlock("l0.qdt", 17, 5), lssBlock("l1.qdt", 18, 6)};
  lists[2] = {seqtest::localBlock(dir_, "p0.qdt", "local", 7)};
  TraceSequencer2 sequencer(nullptr, dir_.str(), &listener_, nullptr);
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, settings()));
  const std::vector<std::string> merged = seqtest::drain(sequencer);
  EXPECT_EQ(merged, seqtest::pythonMerge(dir_, {{"a0.qdt", "a1.qdt", "a2.qdt"}, {"l0.qdt", "l1.qdt"}, {"p0.qdt"}}));
  EXPECT_EQ(listener_.texts, std::vector<std::string>{"Download failed: " + kRoot + "can/missing.qdt"});
  // Starts as true so that the check below proves getErrors cleared it.
  bool fatal = true;
  EXPECT_EQ(sequencer.getErrors(fatal),
            (std::vector<LockedErrorList::Entry>{{9, kRoot + "can/missing.qdt"}}));
  EXPECT_FALSE(fatal);
  // Nothing of the unpacking is left in the working folder.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    // rfind with position 0 returns 0 only when the name begins with the prefix.
    EXPECT_NE(e.path().filename().string().rfind("qv_", 0), 0u) << e.path();
  }
}

// An LSS file the logger no longer has fails its download and is listed; the file before it
// is merged as it is.
TEST_F(SequencerOnline, FetchesThatFailAreReported) {
  std::vector<FileSpec> files = {file("l0.qdt", kBaseTime, 500, 0x200), file("l1.qdt", kBaseTime + 5000, 500, 0x210)};
  seqtest::writeFiles(dir_, files);
  std::vector<RdbTraceBlockTbl> lists(1);
  lists[0] = {lssBlock("l0.qdt", 21, 1), lssBlock("l1.qdt", 22, 2)};
  // Removed only after lssBlock has registered it. The local l1.qdt stays in dir_, yet its records
  // must not appear in the merge.
  ASSERT_TRUE(rig_.logger().sfp("remove 22"));
  TraceSequencer2 sequencer(nullptr, dir_.str(), &listener_, nullptr);
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, settings()));
  const std::vector<std::string> merged = seqtest::drain(sequencer);
  EXPECT_EQ(merged, seqtest::pythonMerge(dir_, {{"l0.qdt"}}));
  bool fatal = true;
  const auto errors = sequencer.getErrors(fatal);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "l1.qdt (File-ID 22)");
  EXPECT_NE(errors[0].first, 0);
}

}  // namespace
}  // namespace TraceSequencerOnlineTest
