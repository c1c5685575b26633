#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "SortedSetSupport.h"
#include "common/CommonFunc.h"
#include "common/ChannelMapping.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/BusTypeNames.h"
#include "messages/system/NgEventTypes.h"
#include "messages/system/SystemNgEventMessage.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"
#include "tracefiles/ITraceChannelMappingSource.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/TraceSequencer2.h"

namespace SortedDownloadTest {
namespace {

namespace fs = std::filesystem;
using seqtest::FileSpec;
using seqtest::WaitingBlock;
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

// ---- records written straight from the sources' buffers

std::string hexOf(const std::vector<uint8_t>& bytes, size_t from) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = from; i < bytes.size(); ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string rawRecord(uint64_t time, uint16_t id, const std::string& payloadHex) {
  return R"({"kind": "raw", "time": )" + std::to_string(time) + R"(, "id": )" + std::to_string(id) +
         R"(, "payload": ")" + payloadHex + R"("})";
}

// A logger event as the logger records it: a system record of the event sub-type.
std::string eventRecord(uint64_t time, uint8_t type) {
  std::vector<uint8_t> bytes;
  SystemNgEventMessage(time, type, time, "UTC0", "c", 4, "").serialize(bytes, false, false);
  return rawRecord(time, MSGID_SYSTEMMESSAGE, hexOf(bytes, TraceFileFormat::kRecordHeaderSize));
}

// One of the records a sorted download meets, most of them frames that need nothing but copying,
// the rest what the record-by-record path treats apart.
std::string mixedRecord(std::mt19937_64& rng, uint64_t t, int source) {
  const unsigned kind = static_cast<unsigned>(rng() % 100);
  if (kind < 50) {
    return seqtest::canRecord(t, static_cast<int>(rng() % 4), static_cast<uint32_t>(rng() % 0x7FF),
                              seqtest::hexBytes(rng, rng() % 9), rng() % 5 == 0);
  }
  if (kind < 80) {  // Ethernet frames, up to full size: the files pass a mebibyte
    std::string payload = "0" + std::to_string(rng() % 2) + "00";
    payload += seqtest::hexBytes(rng, 400 + rng() % 1100);
    return rawRecord(t, MSGID_ETHERNET_RX, payload);
  }
  if (kind < 84) return seqtest::markerRecord(t, static_cast<int>(rng() % 3));  // repeated by other sources
  if (kind < 86) {
    return R"({"kind": "container", "time": )" + std::to_string(t) + R"(, "channels": [1, 2], "records": [)" +
           seqtest::canRecord(t, 1, 0x11, "0102") + ", " + seqtest::canRecord(t + 50, 2, 0x22, "03") + "]}";
  }
  if (kind < 88) {
    return R"({"kind": "lost_ext", "time": )" + std::to_string(t) + R"(, "channel": 2, "start": )" +
           std::to_string(t - 700) + R"(, "stop": )" + std::to_string(t - 100) + R"(, "count": 3})";
  }
  if (kind < 90) return R"({"kind": "system", "time": )" + std::to_string(t) + R"(, "subtype": 0, "text": "info"})";
  if (kind < 92) return rawRecord(t, MSGID_ANALOG, "0001" + seqtest::hexBytes(rng, 16));
  if (kind < 94) return eventRecord(t, EVENT_MARKER);
  if (kind < 95 && source == 0) return eventRecord(t, EVENT_SHUTDOWN);
  if (kind < 97) return rawRecord(t, MSGID_LIN, "01" + seqtest::hexBytes(rng, 10));
  return rawRecord(t, MSGID_TEMPERATURE, seqtest::hexBytes(rng, 4));
}

struct MappingOfTheLogger : ITraceChannelMappingSource {
  bool getChannelMappingTable(int32_t, ChannelMapping& mapping) const override {
    mapping.addMapping(BUSID_CAN, 1, 7);
    return true;
  }
};

// Every file below `root` with its bytes, by its path below it; a database by its rows.
std::map<std::string, std::string> contentsOf(const fs::path& root, const TempDir& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), root).string();
    // The placeholder of a split part carries the time it was written.
    if (entry.path().filename() == "abstract.txt") continue;
    if (entry.path().extension() == ".sqlite") {
      const std::string dump = dir.file("dump.txt");
      EXPECT_EQ(testsupport::runCommand("sqlite3 '" + entry.path().string() + "' .dump > '" + dump + "'"), 0);
      contents[name] = testsupport::readFile(dump);
    } else {
      contents[name] = testsupport::readFile(entry.path());
    }
  }
  return contents;
}

struct InPlaceCase {
  const char* name;
  bool zip;
  uint32_t maxFileSizeMB;  // 1: files end amid the records
  bool mapping;            // the logger renumbers channels: its records are read one by one
};

// The download's common case, records written straight from the sources' buffers into the
// set's file, gives the set that writing every record by hand gives: the same files byte for
// byte, the same rows, the same zip parts. The sources bring what the record-by-record path
// treats apart (markers repeated by other sources, containers, lost-messages records, system
// records, logger events, one ending a recording, analog ports, a changed configuration with
// header records), and blocks wait to be stored between the records. In place the merge runs
// on the caller's thread alone, and ahead of it on helper threads in ranges of time small enough
// that they start and stop often.
TEST(SortedDownload, RecordsWrittenInPlaceGiveTheSetWrittenRecordByRecord) {
  registerAllMessageFactories();
  setInvalidMessageMode(1);
  const std::vector<InPlaceCase> cases = {
      {"folder", false, 100, false},
      {"folder, files of a mebibyte", false, 1, false},
      {"zip parts, files of a mebibyte", true, 1, false},
      {"channel mapping", false, 100, true},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t seed = 777;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    TempDir dir;
    std::vector<FileSpec> files;
    std::vector<std::vector<std::string>> chains;
    std::vector<std::string> cfgs;
    uint64_t last = kBaseTime;
    for (int s = 0; s < 4; ++s) {
      uint64_t t = kBaseTime;
      chains.emplace_back();
      for (int f = 0; f < 2; ++f) {
        FileSpec file;
        file.name = "s" + std::to_string(s) + "_f" + std::to_string(f) + ".qdt";
        file.fileTime = TraceFileFormat::fileTimeFor(t + 1);
        file.extra = R"(, "leading": [{"kind": "text", "id": 138, "time": )" + std::to_string(file.fileTime) +
                     R"(, "text": "UTC0"}])";
        for (int r = 0; r < 900; ++r) {
          t += (rng() % 4) * 100;
          file.records.push_back(mixedRecord(rng, t, s));
        }
        last = std::max(last, t);
        files.push_back(file);
        chains.back().push_back(file.name);
        // The first source's logger configuration changes with its second file.
        cfgs.push_back(s == 0 && f == 1 ? "cfg2.zip" : "cfg.zip");
      }
    }
    seqtest::writeFiles(dir, files);
    std::vector<WaitingBlock> waiting;
    for (int b = 0; b < 3; ++b) {
      WaitingBlock block;
      block.path = dir.file("cam" + std::to_string(b) + ".avi");
      testsupport::writeFile(block.path, "video " + std::to_string(b));
      block.row.LoggerModuleName = "camera";
      block.row.FilePath = "camera/";
      block.row.FileName = "b" + std::to_string(b) + "_Cam1.avi";
      block.row.DataEndTimeUTC = kBaseTime + (last - kBaseTime) * static_cast<uint64_t>(b + 1) / 4;
      waiting.push_back(block);
    }

    // Record by record; in place on one thread; in place merged ahead on four.
    struct Way {
      bool inPlace;
      size_t mergeThreads;
      size_t rangeBytes;
    };
    const Way ways[] = {{false, 0, 0}, {true, 0, 0}, {true, 4, 1024}};
    constexpr int kWays = 3;
    std::map<std::string, std::string> written[kWays];
    uint64_t inPlace[kWays] = {};
    for (int way = 0; way < kWays; ++way) {
      SCOPED_TRACE("way " + std::to_string(way));
      std::vector<RdbTraceBlockTbl> lists;
      uint64_t id = 1;
      for (size_t s = 0; s < chains.size(); ++s) {
        lists.emplace_back();
        for (size_t f = 0; f < chains[s].size(); ++f) {
          lists.back().push_back(
              seqtest::localBlock(dir, chains[s][f], "can" + std::to_string(s), id++, cfgs[s * 2 + f]));
        }
      }
      seqtest::RecordingListener listener;
      MappingOfTheLogger mapping;
      TraceSequencer2 sequencer(nullptr, dir.str(), &listener, nullptr);
      if (ways[way].inPlace) sequencer.setMergeThreads(ways[way].mergeThreads, ways[way].rangeBytes);
      ASSERT_TRUE(sequencer.initialise(lists, false, c.mapping ? &mapping : nullptr, FtpConnectionSettings()));
      const fs::path out = dir.path() / ("out" + std::to_string(way));
      fs::create_directories(out / "tmp");
      OfflineDataSorted set(nullptr, c.zip ? OfflineDataType::SORTED_ZIP : OfflineDataType::SORTED_FOLDER,
                            ReferenceDb::kFormatVersion, "00000", 1, c.maxFileSizeMB);
      ASSERT_TRUE(set.create((out / (c.zip ? "set.zip" : "set")).string(), (out / "tmp").string(), false));
      inPlace[way] = seqtest::runSortedDownload(sequencer, set, waiting, ways[way].inPlace);
      set.finish(false);
      ASSERT_TRUE(set.close());
      fs::remove_all(out / "tmp");
      if (c.zip) {
        size_t parts = 0;
        for (const auto& part : fs::directory_iterator(out)) {
          ++parts;
          const fs::path unpacked = dir.path() / ("unpacked" + std::to_string(way)) / part.path().filename();
          ASSERT_EQ(testsupport::runCommand("unzip -tq '" + part.path().string() + "' > /dev/null"), 0);
          ASSERT_TRUE(CommonFunc::unzipAll(part.path().string(), unpacked.string()));
        }
        EXPECT_GT(parts, 1u);  // the set goes on in further parts
        written[way] = contentsOf(dir.path() / ("unpacked" + std::to_string(way)), dir);
      } else {
        written[way] = contentsOf(out, dir);
      }
    }
    EXPECT_EQ(inPlace[0], 0u);
    // Most records are frames that go straight in, unless the logger renumbers channels.
    for (int way = 1; way < kWays; ++way) {
      SCOPED_TRACE("way " + std::to_string(way));
      if (c.mapping) {
        EXPECT_EQ(inPlace[way], 0u);
      } else {
        EXPECT_GT(inPlace[way], 2000u);
      }
      EXPECT_EQ(inPlace[way], inPlace[1]);
      ASSERT_EQ(written[0].size(), written[way].size());
      for (const auto& [name, bytes] : written[0]) {
        SCOPED_TRACE(name);
        const auto other = written[way].find(name);
        ASSERT_NE(other, written[way].end());
        EXPECT_TRUE(bytes == other->second);
      }
    }
    size_t traceFiles = 0;
    for (const auto& entry : written[0]) {
      if (entry.first.find("/trace/") != std::string::npos) ++traceFiles;
    }
    // The shut-down event, the configuration change and (with files of a mebibyte) the size
    // end files amid the records.
    EXPECT_GE(traceFiles, c.maxFileSizeMB == 1 ? 5u : 3u);
  }
}

// Records merged in place stop right after the record on which a source switches files, since a
// file it cannot read is told there: no record of another source that comes after that file is
// written in the same call, so a download that ends at such news has written nothing past the
// records it is missing. The call gives each source's last record as getNextRecord hands it out
// (read back as the independent reader reads it from the source's file).
TEST(SortedDownload, RecordsMergedInPlaceStopWhereASourceSwitchesFiles) {
  registerAllMessageFactories();
  TempDir dir;
  // The first source's file has no end record: its last record is followed by the switch to its
  // second file, which is not there. The second source's one file goes on well past the first.
  std::vector<FileSpec> files(2);
  files[0].name = "a0.qdt";
  files[0].extra = R"(, "end": false)";
  files[1].name = "b0.qdt";
  for (uint32_t r = 0; r < 300; ++r) {
    if (r < 100) files[0].records.push_back(seqtest::canRecord(kBaseTime + r * 100, 0, 0x100 + r, "abcd"));
    files[1].records.push_back(seqtest::canRecord(kBaseTime + r * 100 + 50, 1, 0x200 + r, "abcd"));
  }
  seqtest::writeFiles(dir, files);
  const std::vector<std::string> firstFile = seqtest::pythonMerge(dir, {{"a0.qdt"}});
  ASSERT_EQ(firstFile.size(), 100u);

  std::vector<RdbTraceBlockTbl> lists(2);
  lists[0].push_back(seqtest::localBlock(dir, "a0.qdt", "can0", 1));
  lists[0].push_back(seqtest::localBlock(dir, "a1.qdt", "can0", 2));
  lists[1].push_back(seqtest::localBlock(dir, "b0.qdt", "can1", 3));
  seqtest::RecordingListener listener;
  TraceSequencer2 sequencer(nullptr, dir.str(), &listener, nullptr);
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
  fs::create_directories(dir.path() / "tmp");
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 1, 100);
  ASSERT_TRUE(set.create(dir.file("set"), dir.file("tmp"), false));
  set.setHeaderMessages(sequencer.getCurrentHeader());

  OfflineDataSorted::MergedSources sources;
  bool heardInPlace = false;
  while (!sequencer.isEmpty() && !heardInPlace) {
    const size_t before = listener.texts.size();
    uint64_t taken = 0;
    ASSERT_TRUE(set.writeMergedRecords(sequencer, UINT64_MAX, taken, &sources));
    if (listener.texts.size() > before) {
      heardInPlace = true;
      ASSERT_EQ(sources.last.size(), 2u);
      const OfflineDataSorted::MergedSources::Last& first = sources.last[0];
      const OfflineDataSorted::MergedSources::Last& second = sources.last[1];
      ASSERT_NE(first.number, 0u);
      EXPECT_EQ(first.number, taken);
      EXPECT_EQ(first.time, kBaseTime + 99 * 100);
      EXPECT_EQ(seqtest::recordLine(MessageArray(first.bytes.data(), first.bytes.size())), firstFile.back());
      if (second.number != 0) {
        EXPECT_LT(second.number, first.number);
        EXPECT_LT(second.time, first.time);
      }
      break;
    }
    if (sequencer.isEmpty()) break;
    bool changed = false;
    MessageArray* record = sequencer.getNextRecord(changed);
    ASSERT_EQ(listener.texts.size(), before) << "the switch came on the record-by-record path";
    if (record != nullptr) {
      ASSERT_TRUE(set.writeMessage(*record));
    }
  }
  EXPECT_TRUE(heardInPlace);
  set.finish(false);
  set.close();
}

}  // namespace
}  // namespace SortedDownloadTest
