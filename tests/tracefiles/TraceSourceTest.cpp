#include "tracefiles/TraceSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/FTPClientPool.h"
#include "download/TransferClientFactory.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"

namespace TraceSourceTest {
namespace {

using seqtest::canRecord;
using seqtest::FileSpec;
using seqtest::kBaseTime;
using testsupport::TempDir;

// Serves files from memory by name; a name in `throwOn` makes the transfer throw something
// that is not a std::exception, the kind nothing below the loader catches.
struct ServedFiles {
  std::mutex mutex;
  std::map<std::string, std::string> files;
  std::string throwOn;
};

class ServingClient : public IFileTransferClient {
 public:
  explicit ServingClient(ServedFiles& served, bool sfp) : served_(served), sfp_(sfp) {}
  bool isSFPClient() override { return sfp_; }
  bool checkConnection() override { return true; }
  void disconnect() override {}
  bool downloadFile(const std::string&, const std::string&, uint32_t) override { return false; }
  bool downloadFileContent(const std::string& name, MemoryCache& content, uint32_t) override {
    std::lock_guard<std::mutex> lock(served_.mutex);
    if (name == served_.throwOn) throw 42;
    const auto found = served_.files.find(name);
    if (found == served_.files.end()) {
      code_ = FTP_REMOTE_PATH_NOT_FOUND;
      return false;
    }
    content.append(found->second.data(), found->second.size());
    return true;
  }
  FileTransferError getLastErrorCode() override {
    const FileTransferError c = code_;
    code_ = FTP_NOERROR;
    return c;
  }
  const std::string& getLastErrorText() override { return text_; }
  std::string getHost() override { return "127.0.0.1"; }
  int32_t getPort() override { return 21; }
  void cancelTransfers() override {}

 private:
  ServedFiles& served_;
  bool sfp_;
  FileTransferError code_ = FTP_NOERROR;
  std::string text_;
};

class ServingFactory : public TransferClientFactory {
 public:
  explicit ServingFactory(ServedFiles& served) : served_(served) {}
  std::unique_ptr<IFileTransferClient> createFtpClient(const LogInstance*) override {
    return std::make_unique<ServingClient>(served_, false);
  }
  std::unique_ptr<IFileTransferClient> createSfpClient(const LogInstance*, const std::string&) override {
    return std::make_unique<ServingClient>(served_, true);
  }
  bool connectFtp(IFileTransferClient&, const FtpConnectionSettings&) override { return true; }
  bool checkFtpLink(const FtpConnectionSettings&, int64_t) override { return true; }
  void setSfpDelays(IFileTransferClient&, const SfpDelays&) override {}
  bool connectSfp(IFileTransferClient&, const std::string&, int32_t) override { return true; }

 private:
  ServedFiles& served_;
};

const std::string kRemoteRoot = "/var/opt/ostrelin/data/";

class Source : public ::testing::Test {
 protected:
  void SetUp() override { registerAllMessageFactories(); }

  // Three files of five records each, 1 s apart, written locally and served as well.
  void writeChain() {
    std::vector<FileSpec> files(3);
    for (int f = 0; f < 3; ++f) {
      files[f].name = "f" + std::to_string(f) + ".qdt";
      files[f].fileTime = kBaseTime + f * 1000000ull;
      for (int r = 0; r < 5; ++r) {
        files[f].records.push_back(canRecord(kBaseTime + f * 1000000ull + r * 1000, 1, 0x100 + f * 10 + r, "aa"));
      }
    }
    seqtest::writeFiles(dir_, files);
    for (int f = 0; f < 3; ++f) {
      RdbTraceBlock b = seqtest::localBlock(dir_, files[f].name, "can", static_cast<uint64_t>(f + 1));
      b.DataStartTimeUTC = kBaseTime + f * 1000000ull;
      b.DataEndTimeUTC = b.DataStartTimeUTC + 4000;
      chain_.push_back(b);
    }
  }
  // The same chain as blocks on the logger, fetched over FTP.
  RdbTraceBlockTbl remoteChain() {
    RdbTraceBlockTbl remote;
    for (const RdbTraceBlock& local : chain_) {
      RdbTraceBlock b = local;
      b.FilePath = "can/";
      b.setDataRootPath(kRemoteRoot);
      b.setLssFlag(true);
      served_.files[b.getLssFileId()] = testsupport::readFile(dir_.path() / local.FileName);
      remote.push_back(b);
    }
    return remote;
  }
  // Reads every record; their CAN identifiers (0 for records of other kinds).
  static std::vector<uint32_t> readAll(TraceSource& source) {
    std::vector<uint32_t> ids;
    while (source.hasCurrentMessage()) {
      auto r = source.takeCurrentMessage();
      const auto& b = r->getRawBytes();
      ids.push_back(r->getMessageId() == 0x0B ? (b[18] << 24 | b[19] << 16 | b[20] << 8 | b[21]) & 0x1FFFFFFF : 0);
      if (source.isEndReached() || !source.readNextMessage()) break;
    }
    return ids;
  }

  TempDir dir_;
  RdbTraceBlockTbl chain_;
  ServedFiles served_;
  ServingFactory factory_{served_};
  FtpConnectionSettings settings_{"127.0.0.1", "u", "p", 21, "127.0.0.1", 5000};
  seqtest::RecordingListener listener_;
};

const std::vector<uint32_t> kAllIds = {0x100, 0x101, 0x102, 0x103, 0x104, 0,    0x10a, 0x10b,
                                       0x10c, 0x10d, 0x10e, 0,     0x114, 0x115, 0x116, 0x117, 0x118, 0};

TEST_F(Source, ReadsAChainOfThreeLocalFilesAndCountsEveryByte) {
  writeChain();
  TraceSource source(nullptr, nullptr);
  ASSERT_TRUE(source.init(chain_, false, FtpConnectionSettings(), nullptr, nullptr));
  EXPECT_EQ(readAll(source), kAllIds);
  EXPECT_TRUE(source.isEndReached());
  uint64_t total = 0;
  for (const auto& b : chain_) total += b.DataFileSize;
  EXPECT_EQ(source.getProcessedBytes(), total);
  EXPECT_EQ(source.getProcessedFileNames(), (std::set<std::string>{"f0.qdt", "f1.qdt", "f2.qdt"}));
  EXPECT_FALSE(source.readNextMessage());
}

TEST_F(Source, AFileAfterALargerOneInTheSameEntryHoldsOnlyItsOwnRecords) {
  // The first file fills more than one chunk of its entry; the third, much smaller, goes into
  // the same entry's memory and must not show anything of the first beyond its own end.
  std::vector<FileSpec> files(3);
  const std::string payload(128, 'c');  // 64 bytes
  const int kLargeRecords = 150000;     // about 12 MiB of CAN FD records
  for (int r = 0; r < kLargeRecords; ++r) {
    files[0].records.push_back(canRecord(kBaseTime + static_cast<uint64_t>(r), 1, 0x1000 + (r % 0x100), payload, true));
  }
  for (int f = 1; f < 3; ++f) {
    for (int r = 0; r < 3; ++r) {
      files[f].records.push_back(canRecord(kBaseTime + f * 1000000ull + r * 1000, 1, 0x100 + f * 10 + r, "aa"));
    }
  }
  for (int f = 0; f < 3; ++f) {
    files[f].name = "g" + std::to_string(f) + ".qdt";
    files[f].fileTime = kBaseTime + f * 1000000ull;
  }
  seqtest::writeFiles(dir_, files);
  for (int f = 0; f < 3; ++f) chain_.push_back(seqtest::localBlock(dir_, files[f].name, "can", static_cast<uint64_t>(f + 1)));
  ASSERT_GT(chain_[0].DataFileSize, MemoryCache::kChunkCapacity);

  TraceSource source(nullptr, nullptr);
  ASSERT_TRUE(source.init(chain_, false, FtpConnectionSettings(), nullptr, nullptr));
  const std::vector<uint32_t> ids = readAll(source);
  ASSERT_EQ(ids.size(), static_cast<size_t>(kLargeRecords) + 1 + 4 + 4);
  EXPECT_EQ(std::vector<uint32_t>(ids.end() - 8, ids.end()),
            (std::vector<uint32_t>{0x10a, 0x10b, 0x10c, 0, 0x114, 0x115, 0x116, 0}));
  uint64_t total = 0;
  for (const auto& b : chain_) total += b.DataFileSize;
  EXPECT_EQ(source.getProcessedBytes(), total);
}

// Large files are given to the source while their loader still reads them: what it reads is
// what the independent reader finds in the files, every byte is counted, and leading records
// that reach past the first part read are all taken (the configuration records are skipped,
// the time zone is kept).
TEST_F(Source, LargeFilesReadWhileTheyLoadGiveEveryRecord) {
  std::vector<FileSpec> files(3);
  const std::string payload(128, 'd');  // 64 bytes
  const std::string configuration(60000, 'x');
  for (int f = 0; f < 3; ++f) {
    files[f].name = "h" + std::to_string(f) + ".qdt";
    files[f].fileTime = kBaseTime + f * 10000000ull;
    const int records = f == 2 ? 10 : 20000;  // about 1.6 MiB, and a small last file
    for (int r = 0; r < records; ++r) {
      files[f].records.push_back(
          canRecord(files[f].fileTime + static_cast<uint64_t>(r) * 7, r % 3, 0x200 + (r % 0x80), payload, true));
    }
    std::string leading;
    for (int c = 0; c < (f == 0 ? 6 : 1); ++c) {
      leading += R"({"kind": "text", "id": 129, "time": )" + std::to_string(files[f].fileTime) + R"(, "text": ")" +
                 configuration + R"("}, )";
    }
    leading += R"({"kind": "text", "id": 138, "time": )" + std::to_string(files[f].fileTime) + R"(, "text": "UTC0"})";
    files[f].extra = R"(, "leading": [)" + leading + "]";
  }
  seqtest::writeFiles(dir_, files);
  std::vector<std::string> chain;
  for (int f = 0; f < 3; ++f) {
    chain_.push_back(seqtest::localBlock(dir_, files[f].name, "can", static_cast<uint64_t>(f + 1)));
    chain.push_back(files[f].name);
  }
  ASSERT_GT(chain_[1].DataFileSize, 1536u * 1024);

  TraceSource source(nullptr, nullptr);
  ASSERT_TRUE(source.init(chain_, false, FtpConnectionSettings(), nullptr, nullptr));
  ASSERT_EQ(source.getCurrentHeaderMessages().size(), 1u);
  EXPECT_EQ(source.getCurrentHeaderMessages().front()->getMessageId(), MSGID_TIMEZONE);
  std::vector<std::string> lines;
  while (source.hasCurrentMessage()) {
    lines.push_back(seqtest::recordLine(*source.takeCurrentMessage()));
    if (source.isEndReached() || !source.readNextMessage()) break;
  }
  EXPECT_EQ(lines, seqtest::pythonMerge(dir_, {chain}));
  uint64_t total = 0;
  for (const auto& b : chain_) total += b.DataFileSize;
  EXPECT_EQ(source.getProcessedBytes(), total);
  EXPECT_EQ(source.getProcessedFileNames(), (std::set<std::string>{"h0.qdt", "h1.qdt", "h2.qdt"}));
  EXPECT_TRUE(source.getErrors().empty());
}

TEST_F(Source, FetchesFromTheLoggerAndSkipsAMissingFileWithAListenerText) {
  writeChain();
  RdbTraceBlockTbl remote = remoteChain();
  served_.files.erase(remote[1].getLssFileId());
  FTPClientPool pool(1, nullptr, false, factory_);
  ASSERT_TRUE(pool.connect({settings_}));
  TraceSource source(nullptr, &pool);
  source.addListener(&listener_);
  ASSERT_TRUE(source.init(remote, false, settings_, nullptr, nullptr));
  const std::vector<uint32_t> expected = {0x100, 0x101, 0x102, 0x103, 0x104, 0, 0x114, 0x115, 0x116, 0x117, 0x118, 0};
  EXPECT_EQ(readAll(source), expected);
  EXPECT_EQ(listener_.texts, std::vector<std::string>{"Download failed: " + remote[1].getLssFileId()});
  EXPECT_FALSE(source.hasFatalErrors());
}

// Loads that cannot even start: no client for the logger, or a transfer that throws. Both stop
// the source at once, and the client goes back to the pool.
TEST_F(Source, LoadsWithoutAClientOrWithAThrowingTransferAreFatal) {
  struct Case {
    const char* name;
    bool knownLogger;
    bool throws;
    int32_t code;
  };
  const std::vector<Case> cases = {{"no client for the logger", false, false, TraceSource::kNoFtpConnection},
                                   {"transfer throws", true, true, TraceSource::kUnknownError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chain_.clear();
    writeChain();
    RdbTraceBlockTbl remote = remoteChain();
    served_.throwOn = c.throws ? remote[0].getLssFileId() : "";
    FTPClientPool pool(1, nullptr, false, factory_);
    const FtpConnectionSettings other{"127.0.0.9", "u", "p", 21, "127.0.0.9", 5000};
    ASSERT_TRUE(pool.connect({c.knownLogger ? settings_ : other}));
    TraceSource source(nullptr, &pool);
    source.addListener(&listener_);
    EXPECT_FALSE(source.init(remote, false, settings_, nullptr, nullptr));
    // Both loaders may have failed, in either order; the first file's failure is among them.
    const auto errors = source.getErrors();
    ASSERT_FALSE(errors.empty());
    for (const auto& e : errors) EXPECT_EQ(e.first, c.code) << e.second;
    EXPECT_NE(std::find(errors.begin(), errors.end(), LockedErrorList::Entry{c.code, remote[0].getLssFileId()}),
              errors.end());
    EXPECT_TRUE(listener_.texts.empty());
    source.stopLoading();
    if (c.knownLogger) {
      // The only client of the logger is free again.
      auto lease = std::async(std::launch::async, [&] { return static_cast<bool>(pool.acquireFTPClient("127.0.0.1:21")); });
      if (lease.wait_for(std::chrono::seconds(20)) != std::future_status::ready) pool.disconnectAll();
      EXPECT_TRUE(lease.get());
    }
  }
}

// Local files that are empty, cut short inside gzip data, or downloaded as a tiny ".gz".
TEST_F(Source, DamagedFilesAreSortedIntoTheRightList) {
  writeChain();
  std::vector<FileSpec> gz(1);
  gz[0].name = "cut.qdt.gz";
  gz[0].extra = R"(, "form": "gz")";
  for (int r = 0; r < 2000; ++r) gz[0].records.push_back(canRecord(kBaseTime + 2000000 + r, 1, 5, "0102030405060708"));
  seqtest::writeFiles(dir_, gz);
  const std::string whole = testsupport::readFile(dir_.path() / "cut.qdt.gz");
  testsupport::writeFile(dir_.path() / "cut.qdt.gz", whole.substr(0, whole.size() / 2));
  testsupport::writeFile(dir_.path() / "empty.qdt", "");

  struct Case {
    const char* name;
    std::string file;
    bool fatal;
    std::vector<LockedErrorList::Entry> errors;
  };
  const std::vector<Case> cases = {
      {"empty file skipped silently", "empty.qdt", false, {}},
      {"gzip cut short", "cut.qdt.gz", true, {{22, dir_.file("cut.qdt.gz")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RdbTraceBlockTbl blocks = {chain_[0], seqtest::localBlock(dir_, c.file, "can", 9), chain_[2]};
    TraceSource source(nullptr, nullptr);
    ASSERT_TRUE(source.init(blocks, false, FtpConnectionSettings(), nullptr, nullptr));
    const std::vector<uint32_t> ids = readAll(source);
    EXPECT_EQ(source.hasFatalErrors(), c.fatal);
    EXPECT_EQ(source.getErrors(), c.errors);
    EXPECT_EQ(ids.size(), c.fatal ? 6u : 12u) << "a fatal error stops the source at the file";
  }

  // A downloaded ".gz" of four bytes is not unpacked; its header check fails.
  RdbTraceBlockTbl remote = remoteChain();
  remote[1].FileName = "tiny.qdt.gz";
  served_.files[remote[1].getLssFileId()] = "abcd";
  FTPClientPool pool(1, nullptr, false, factory_);
  ASSERT_TRUE(pool.connect({settings_}));
  TraceSource source(nullptr, &pool);
  ASSERT_TRUE(source.init(remote, false, settings_, nullptr, nullptr));
  EXPECT_EQ(readAll(source).size(), 12u);
  EXPECT_EQ(source.getErrors(), (std::vector<LockedErrorList::Entry>{{35, remote[1].getLssFileId()}}));
}

// A block of an offline set names its file through the set's database: the file is read
// only from inside the set, never through a link or a ".." part.
TEST_F(Source, BlocksOfASetAreReadOnlyFromInsideIt) {
  writeChain();
  namespace fs = std::filesystem;
  const fs::path set = dir_.path() / "set";
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(set / "data" / "can");
  fs::create_directories(outside);
  fs::rename(dir_.path() / "f0.qdt", set / "data" / "can" / "f0.qdt");
  fs::rename(dir_.path() / "f1.qdt", outside / "f1.qdt");
  fs::rename(dir_.path() / "f2.qdt", set / "data" / "can" / "f2.qdt");
  fs::create_symlink(outside / "f1.qdt", set / "data" / "can" / "linked.qdt");
  fs::create_directory_symlink(outside, set / "data" / "away");

  struct Case {
    const char* name;
    const char* filePath;
    const char* fileName;
  };
  const Case cases[] = {
      {"climbing out", "../../outside/", "f1.qdt"},
      {"a linked file", "can/", "linked.qdt"},
      {"a linked folder", "away/", "f1.qdt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RdbTraceBlockTbl blocks = chain_;
    for (RdbTraceBlock& b : blocks) {
      b.setDataRootPath((set / "data").string() + "/");
      b.FilePath = "can/";
    }
    blocks[1].FilePath = c.filePath;
    blocks[1].FileName = c.fileName;
    TraceSource source(nullptr, nullptr);
    ASSERT_TRUE(source.init(blocks, false, FtpConnectionSettings(), nullptr, nullptr));
    const std::vector<uint32_t> expected = {0x100, 0x101, 0x102, 0x103, 0x104, 0, 0x114, 0x115, 0x116, 0x117, 0x118, 0};
    EXPECT_EQ(readAll(source), expected);
    EXPECT_EQ(source.getErrors(), (std::vector<LockedErrorList::Entry>{{22, blocks[1].getLssFileId()}}));
  }
}

// Rewinding inside the current file restarts it; rewinding before the current file's start
// reloads the chain from an earlier block. Either way later records come again and the byte
// counts wait until the old position is passed.
TEST_F(Source, RewindDeliversRecordsAgain) {
  writeChain();
  struct Case {
    const char* name;
    int taken;  // records taken before the rewind
    uint64_t seconds;
    uint32_t firstAfter;
  };
  const std::vector<Case> cases = {
      {"inside the current file", 14, 0, 0},
      {"back to the first file", 14, 2, 0x100},
      {"more seconds than the time holds: from the first record", 14, 1ull << 40, 0x100},
      {"more seconds than microseconds can count", 14, UINT64_MAX / 1000000 + 1, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceSource source(nullptr, nullptr);
    ASSERT_TRUE(source.init(chain_, false, FtpConnectionSettings(), nullptr, nullptr));
    for (int i = 0; i < c.taken; ++i) {
      source.takeCurrentMessage();
      source.readNextMessage();
    }
    const uint64_t bytes = source.getProcessedBytes();
    source.rewind(c.seconds);
    EXPECT_TRUE(source.isRewinding());
    EXPECT_EQ(source.getProcessedBytes(), bytes);
    const std::vector<uint32_t> rest = readAll(source);
    ASSERT_GE(rest.size(), 6u);
    if (c.firstAfter != 0) {
      EXPECT_EQ(rest.front(), c.firstAfter);
    }
    EXPECT_EQ(std::vector<uint32_t>(rest.end() - 6, rest.end()),
              std::vector<uint32_t>(kAllIds.end() - 6, kAllIds.end()));
    EXPECT_FALSE(source.isRewinding());
  }
}

// A rewind steps back in the file of the record taken last: the source has read ahead into the
// next file when it took a file's last record, and that file's block row may give any times (a
// clock set back, a row that gives the times of its later recording). The records come again
// from the first file on; rewinding ends when the record taken last comes again, told by its
// place: records stamped at or after its time that come before it (a step back in the file)
// do not end it.
TEST_F(Source, ARewindStepsBackInTheFileOfTheRecordTakenLastAndEndsThere) {
  writeChain();
  // The second file's row: as if it began with the first file's records.
  chain_[1].DataStartTimeUTC = kBaseTime;
  TraceSource source(nullptr, nullptr);
  ASSERT_TRUE(source.init(chain_, false, FtpConnectionSettings(), nullptr, nullptr));
  for (int i = 0; i < 6; ++i) {  // the first file's five records and its end record
    source.takeCurrentMessage();
    source.readNextMessage();
  }
  source.rewind(0);
  EXPECT_EQ(readAll(source), kAllIds);
  EXPECT_FALSE(source.isRewinding());

  TempDir dir;
  std::vector<FileSpec> files(1);
  files[0].name = "back.qdt";
  uint32_t id = 0x100;
  for (const uint64_t ms : {1000, 5000, 2000, 3000, 4000})
    files[0].records.push_back(canRecord(kBaseTime + ms * 1000, 1, id++, "aa"));
  seqtest::writeFiles(dir, files);
  TraceSource stepping(nullptr, nullptr);
  ASSERT_TRUE(stepping.init({seqtest::localBlock(dir, "back.qdt", "can", 1)}, false, FtpConnectionSettings(), nullptr,
                            nullptr));
  for (int i = 0; i < 4; ++i) {
    stepping.takeCurrentMessage();
    stepping.readNextMessage();
  }
  stepping.rewind(1u << 20);
  std::vector<bool> rewinding;
  for (int i = 0; i < 4; ++i) {
    stepping.takeCurrentMessage();
    rewinding.push_back(stepping.isRewinding());
    stepping.readNextMessage();
  }
  EXPECT_EQ(rewinding, (std::vector<bool>{true, true, true, false}));
}

}  // namespace
}  // namespace TraceSourceTest
