#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "SortedSetSupport.h"
#include "common/CommonFunc.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/TraceSequencer2.h"

namespace SortedDownloadTest {
namespace {

namespace fs = std::filesystem;
using seqtest::FileSpec;
using seqtest::kBaseTime;
using testsupport::TempDir;

// A sorted download as the client runs it: the sequencer merges local sources, the set
// writes every record it hands out. The zip set passes unzip's test, its files the
// independent reader, its database sqlite3; read back by our reader, the files hold exactly
// the independent reader's stable merge of the sources, in order (without their trailers).
TEST(SortedDownload, SequencerOutputWrittenAsSortedZipSet) {
  registerAllMessageFactories();
  setInvalidMessageMode(1);
  TempDir dir;
  const uint64_t seed = 4242;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::vector<FileSpec> files;
  std::vector<std::vector<std::string>> chains;
  for (int s = 0; s < 4; ++s) {
    uint64_t t = kBaseTime;
    chains.emplace_back();
    for (int f = 0; f < 2; ++f) {
      FileSpec file;
      // Extended sources bring a meta-info trailer of their own, which the set does not copy.
      const bool extended = s % 2 == 1;
      file.name = "s" + std::to_string(s) + "_f" + std::to_string(f) + (extended ? ".xqdt" : ".qdt");

      for (int r = 0; r < 50; ++r) {
        const uint64_t step = rng() % 7;
        t += step == 6 ? 2000000 : step * 100;
        file.records.push_back(seqtest::canRecord(t, s, static_cast<uint32_t>(rng() % 0x7FF),
                                                  seqtest::hexBytes(rng, rng() % 9)));
      }
      if (extended) {
        file.extra = R"(, "variant": "xqdt", "trailer": [{"kind": "meta_span", "time": )" + std::to_string(t) +
                     R"(, "start": 1, "end": 2}])";
      }
      files.push_back(file);
      chains.back().push_back(file.name);
    }
  }
  seqtest::writeFiles(dir, files);
  std::vector<RdbTraceBlockTbl> lists;
  uint64_t id = 1;
  for (int s = 0; s < 4; ++s) {
    lists.emplace_back();
    for (const std::string& name : chains[s]) {
      lists.back().push_back(seqtest::localBlock(dir, name, "can" + std::to_string(s), id++));
    }
  }
  seqtest::RecordingListener listener;
  TraceSequencer2 sequencer(nullptr, dir.str(), &listener, nullptr);
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));

  fs::create_directories(dir.path() / "tmp");
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_ZIP, ReferenceDb::kFormatVersion, "00000", 100, 100);
  ASSERT_TRUE(set.create(dir.file("out.zip"), dir.file("tmp"), false));
  seqtest::writeSequencerOutput(sequencer, set);
  set.finish(false);
  ASSERT_TRUE(set.close());

  const std::string zip = dir.file("out.zip");
  ASSERT_EQ(testsupport::runCommand("unzip -tq '" + zip + "' > /dev/null"), 0);
  const fs::path out = dir.path() / "extracted";
  ASSERT_TRUE(CommonFunc::unzipAll(zip, out.string()));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out / "data" / "trace")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty());

  std::vector<std::string> written;
  for (const std::string& name : names) {
    const std::string path = (out / "data" / "trace" / name).string();
    std::string output;
    EXPECT_EQ(testsupport::runPython(dir, std::string("'") + KRNX_QDTREAD_SCRIPT + "' '" + path + "'", &output), 0)
        << name << "\n" << output.substr(output.size() > 300 ? output.size() - 300 : 0);
    for (std::string& line : seqtest::sortedFileLines(path)) written.push_back(std::move(line));
  }
  // The sources' end records and meta info are the set's own to write.
  const std::vector<std::string> expected = seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir, chains));
  ASSERT_EQ(written.size(), expected.size());
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], expected[i]) << "record " << i;

  const std::string rdb = (out / "rdb" / "rdb.sqlite").string();
  const std::string listing = dir.file("rows.txt");
  ASSERT_EQ(testsupport::runCommand("sqlite3 '" + rdb + "' 'SELECT FileName FROM TraceBlockTbl ORDER BY BlockNumber;' > '" +
                                    listing + "'"),
            0);
  std::string expectedRows;
  for (const std::string& name : names) expectedRows += name + "\n";
  EXPECT_EQ(testsupport::readFile(listing), expectedRows);
}

}  // namespace
}  // namespace SortedDownloadTest
