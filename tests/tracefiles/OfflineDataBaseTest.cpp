/*
 * Drives the common base of offline data sets through a small concrete subclass and checks what
 * lands on disk with tools that share no code with it: a Python zip script, unzip and sqlite3. A
 * set is opened by create or, for a resume, by initFromOfflineDataset. It then grows under a
 * ".tmp" name through writeBlock and addLocalFile, gets its database from finish and takes its
 * final name in close. Refusals are read back as an error code plus a path. Downloads that die are
 * played by forked children killed with SIGKILL, and full disks by runOnSmallDisk.
 */
#include "tracefiles/OfflineDataBase.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/LibraryVersion.h"
#include "common/OwnerLockFile.h"
#include "rdb/RdbWrapper.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestTime.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataListener.h"

namespace OfflineDataBaseTest {
namespace {

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// A second zip implementation, run by Python. The fixture uses its commands check, read and make,
// so a part that merely this library could read back would not pass.
constexpr const char* kZipTool = KRNX_OFFLINEZIP_SCRIPT;

// 2024-01-31 17:45:02 UTC; renames retry without waiting under this clock.
const auto kNow = std::chrono::system_clock::from_time_t(1706723102);

// A set as the sorted and unsorted sets use the base: each block one file under "data/", the
// reference database written from traceBlocks by finish.
class TestSet : public OfflineDataBase {
 public:
  // Tests that want a split pass 1 for `maxMB`, so a part is full at about 1 MiB; the default
  // leaves the small blocks of the other tests in a single part.
  explicit TestSet(OfflineDataType kind, uint32_t maxMB = 3891) : OfflineDataBase(nullptr, kind, "1.3.0", maxMB) {}

  // Writes the database in an order that matters. In a reopened folder set rdbFile is the database
  // the set brought along, so it has to be moved aside before saveToRdbFile writes under the same
  // name. A zip set then takes the file in as an entry, while a folder set renames it from its
  // working name to rdb/rdb.sqlite.
  void finish(bool splitInfo) override {
    // A split ends the current part through finish as well, so this counter tells a test whether a
    // split took place before the test itself finished the set.
    ++finishCalls;
    moveRdbFileAside();
    RdbWrapper rdb(nullptr);
    rdb.setTraceBlockTbl(traceBlocks);
    rdb.saveToRdbFile(rdbFile, rdbVersion);
    if (type.isZip()) {
      // The fourth argument, the size check, stays off: finish also runs as a step of a split, and
      // a check at this point could start another split from inside it.
      addLocalFile(rdbFile, "rdb/rdb.sqlite", true, false, true);
      std::remove(rdbFile.c_str());
    } else {
      CommonFunc::renameFileWithRetries(rdbFile, currentPath + "rdb/rdb.sqlite", 1, 0);
    }
    // finish(true) makes even the last part announce a following one, which is how an aborted
    // download prepares its set for a resume. Folder sets have no parts and skip this.
    if (type.isZip() && splitInfo) writeSplitInfo(true);
  }
  std::string getFinalName(bool) override { return originName; }

  // Writes one block; a zip part that reached its size is split afterwards.
  bool writeBlock(const std::string& name, const std::string& bytes) {
    RdbTraceBlock block;
    block.DataBaseEntryId = nextBlockNumber;
    // The number is used up before the write is tried, so a failed write leaves a gap instead of
    // handing the same number to two blocks. The counter is not reset by a split, so numbers go on
    // across parts.
    block.BlockNumber = nextBlockNumber++;
    block.FilePath = "data/";
    block.FileName = name;
    block.DataFileSize = bytes.size();
    if (type.isZip()) {
      // The block is listed after its entry has been ended without error. A failure in any of the
      // three steps returns first, so the database does not name a block whose entry is
      // incomplete.
      if (!(beginZipEntry("data/" + name) && writeZip(bytes.data(), bytes.size()) && endZipEntry())) return false;
      traceBlocks.push_back(block);
      // The size is looked at after the block is stored and listed, so the database of the part
      // being ended includes it and a part may exceed the limit by up to one block. With a 1 MiB
      // limit and blocks of 600 KiB the first leaves the part open and the second, at about 1200
      // KiB, splits it. A failed split is returned as a failed write.
      return zipWritePosition() < maxZipSize || splitZip();
    }
    writeFile(fs::path(currentPath) / "data" / name, bytes);
    traceBlocks.push_back(block);
    return true;
  }

  const RdbTraceBlockTbl& blocks() const { return traceBlocks; }
  // Drops the zip streams without completing the archive, which lets a test see how close treats a
  // part that can no longer be finished.
  void abandonPart() { forgetZipStreams(); }
  // A progress step's database: the blocks written so far.
  bool writeProgressDatabase(const std::string& path) override {
    RdbWrapper rdb(nullptr);
    rdb.setTraceBlockTbl(traceBlocks);
    return rdb.saveToRdbFile(path, rdbVersion);
  }
  const std::string& temporaryFolder() const { return tempDir; }

  int finishCalls = 0;
};

// Records the announcements in the order they arrive. A split yields two: the first part's move to
// its numbered name, then a pair with an empty old path for the part that starts.
struct Renames : OfflineDataListener {
  void offlineDataRenamed(const std::string& oldPath, const std::string& newPath) override {
    seen.emplace_back(oldPath, newPath);
  }
  std::vector<std::pair<std::string, std::string>> seen;
};

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run. Random bytes hardly compress, which keeps the size in the zip close to `size` and makes the
// split points in the tests predictable.
std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Keeps a test's sets, sources and work folder inside one temporary folder and fixes clock and
// time zone, so that file names, listings and time texts can be compared literally.
class OfflineSetFixture : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  // The work folder is a sibling of the sets, not a part of them. Zip sets keep their database
  // here while it is being written, and leftovers of killed writers are looked for here. Repeated
  // calls are harmless because create_directories accepts a folder that exists.
  std::string work() const {
    fs::create_directories(dir_.path() / "work");
    return dir_.file("work");
  }
  // The independent reader's "name<TAB>size" lines of a zip; fails the test when a CRC is wrong.
  std::string zipListing(const std::string& zip) {
    std::string out;
    EXPECT_EQ(testsupport::runPython(dir_, std::string(kZipTool) + " check '" + zip + "'", &out), 0) << out;
    return out;
  }
  std::string zipEntry(const std::string& zip, const std::string& entry) {
    std::string out;
    EXPECT_EQ(testsupport::runPython(dir_, std::string(kZipTool) + " read '" + zip + "' '" + entry + "'", &out), 0);
    return out;
  }
  void makeZip(const std::string& zip, const std::vector<std::string>& specs) {
    // A spec is either "entry=path", which stores a file, or "entry:=text", which stores the text
    // itself. The single quotes carry newlines and backslashes through the shell unchanged, but a
    // spec must not contain a single quote. The ASSERT leaves this helper alone, not the test that
    // called it.
    std::string args = std::string(kZipTool) + " make '" + zip + "'";
    for (const std::string& spec : specs) args += " '" + spec + "'";
    std::string out;
    ASSERT_EQ(testsupport::runPython(dir_, args, &out), 0) << out;
  }
  bool unzipTest(const std::string& zip) {
    // Without the program the answer is true, so machines lacking unzip still run these tests; the
    // CRC check in zipListing does not depend on it.
    if (!testsupport::haveProgram("unzip")) return true;
    return testsupport::runCommand("unzip -tqq '" + zip + "' >/dev/null 2>&1") == 0;
  }
  std::string sqlite(const std::string& db, const std::string& query) {
    const std::string out = dir_.file("sqlite.out");
    // Error output goes into the same file as the rows, so a missing table or an unreadable
    // database shows up as differing text in the comparison. The query stands in single quotes and
    // so cannot contain any itself. Rows come back as "1|b1.qdt", one per line.
    testsupport::runCommand("sqlite3 '" + db + "' '" + query + "' >'" + out + "' 2>&1");
    return readFile(out);
  }
  // A reference database holding blocks with the given block numbers.
  void makeRdb(const std::string& file, const std::vector<uint64_t>& numbers) {
    RdbTraceBlockTbl blocks;
    // The numbers may have gaps, and the highest one is what a resume counts on from: {1, 2, 7}
    // makes the next block number 8, not 4.
    for (uint64_t n : numbers) {
      RdbTraceBlock b;
      b.DataBaseEntryId = n;
      b.BlockNumber = n;
      b.FilePath = "data/";
      b.FileName = "b" + std::to_string(n) + ".qdt";
      blocks.push_back(b);
    }
    RdbWrapper rdb(nullptr);
    rdb.setTraceBlockTbl(blocks);
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_TRUE(rdb.saveToRdbFile(file, "1.3.0"));
  }

  TempDir dir_;
  testsupport::FixedSystemClock clock_{kNow};
  // Declared after clock_ because it is built from it. Members are destroyed in reverse order, so
  // the replacement ends before the clock it refers to goes away.
  platform::ScopedClock scopedClock_{clock_};
  // The placeholder abstract contains a written-out local time; with UTC forced, kNow reads "Wed
  // Jan 31 17:45:02 2024" on any machine.
  testsupport::ScopedTimeZone utc_{std::string("UTC0")};
};

// ---- names

TEST(OfflineDataTypeTest, KindsAndTheirTests) {
  // Pins the numeric values themselves: the odd ones are zips, 2 and 3 are sorted, 4 and 5 are
  // live. Live kinds do not count as sorted.
  struct Case {
    int32_t value;
    bool zip, sorted, live;
  } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
               {3, true, true, false},   {4, false, false, true}, {5, true, false, true}};
  for (const Case& c : cases) {
    const OfflineDataType kind(c.value);
    EXPECT_EQ(kind.isZip(), c.zip) << c.value;
    EXPECT_EQ(kind.isSorted(), c.sorted) << c.value;
    EXPECT_EQ(kind.isLive(), c.live) << c.value;
  }
}

TEST(OfflineDataNamesTest, TemporarySuffix) {
  // The suffix goes in front of a trailing separator, slash or backslash, and is appended without
  // looking for one already there. Removal ignores case and takes the trailing separator along
  // with the suffix: "/out/X.Tmp/" becomes "/out/X". A path without the suffix comes back
  // untouched, separator included.
  struct Case {
    const char* path;
    const char* appended;
    const char* removed;
  } cases[] = {
      {"/out/X/", "/out/X.tmp/", "/out/X/"},
      {"/out/X.zip", "/out/X.zip.tmp", "/out/X.zip"},
      {"/out/X\\", "/out/X.tmp\\", "/out/X\\"},
      {"/out/X.Tmp/", "/out/X.Tmp.tmp/", "/out/X"},
      {"/out/X.zip.TMP", "/out/X.zip.TMP.tmp", "/out/X.zip"},
      {"/out/X.tmp\\", "/out/X.tmp.tmp\\", "/out/X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OfflineDataBase::appendTmpSuffix(c.path), c.appended) << c.path;
    EXPECT_EQ(OfflineDataBase::removeTmpSuffix(c.path), c.removed) << c.path;
  }
}

// A language function returning 0 selects the German marker; passing nullptr to
// setLanguageFunction gives the English one.
int32_t german() { return 0; }

TEST(OfflineDataNamesTest, AbortedMarkerInTheClientLanguage) {
  // The marker is "_(", any count of digits each followed by a dot, the word, then ")". So
  // "_(2.3.Aborted)" goes, while "_(2Aborted)" stays for want of the dot and "(Aborted)" for want
  // of the underscore. Several markers in a row are removed together, and a marker in the other
  // language is left as part of the name.
  struct Case {
    bool english;
    const char* name;
    const char* without;
  } cases[] = {
      {true, "/o/X_(Aborted).zip", "/o/X.zip"},
      {true, "/o/X_(2.3.Aborted).zip", "/o/X.zip"},
      {true, "/o/X_(Aborted.zip", "/o/X_(Aborted.zip"},
      {true, "/o/X(Aborted).zip", "/o/X(Aborted).zip"},
      {true, "/o/X_(2.Abbruch)", "/o/X_(2.Abbruch)"},
      {true, "/o/X_(2Aborted)", "/o/X_(2Aborted)"},
      {true, "/o/X_(Aborted)_(1.Aborted)", "/o/X"},
      {false, "/o/X_(1.Abbruch)", "/o/X"},
      {false, "/o/X_(Aborted).zip", "/o/X_(Aborted).zip"},
  };
  for (const Case& c : cases) {
    OfflineDataBase::setLanguageFunction(c.english ? nullptr : &german);
    EXPECT_EQ(OfflineDataBase::removeAbortedMarkers(c.name), c.without) << c.name;
    // The expected answer is derived from the table: a name has a marker exactly when removing
    // markers changes it.
    EXPECT_EQ(OfflineDataBase::hasAbortedMarker(c.name), std::string(c.name) != c.without) << c.name;
  }
  OfflineDataBase::setLanguageFunction(&german);
  EXPECT_EQ(OfflineDataBase::getAbortedNameRegex(), "_[(](\\d+[.])*Abbruch[)]");
  // The language function is static and outlives the test. Leaving the German one installed would
  // make later tests in this process look for "Abbruch" and miss their "_(Aborted)" names.
  OfflineDataBase::setLanguageFunction(nullptr);
  EXPECT_EQ(OfflineDataBase::getAbortedNameRegex(), "_[(](\\d+[.])*Aborted[)]");
}

TEST(OfflineDataNamesTest, PartNamesAndOriginName) {
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  EXPECT_EQ(set.setOriginName("/o/X_#3.zip"), "/o/X.zip");
  EXPECT_EQ(set.getOriginName(), "/o/X.zip");
  EXPECT_EQ(set.setOriginName("/o/X.zip"), "/o/X.zip");
  // A folder above the part that carries "_#" is not the part number.
  EXPECT_EQ(set.setOriginName("/o/run_#1/X.zip"), "/o/run_#1/X.zip");
  // The number comes from a counter in the set and not from the name passed in: the same argument
  // gives _#1 and then _#2, and getPartNumber reports the last number handed out.
  EXPECT_EQ(set.makeNextPartName("/o/X.zip"), "/o/X_#1.zip");
  EXPECT_EQ(set.makeNextPartName("/o/X.zip"), "/o/X_#2.zip");
  EXPECT_EQ(set.getPartNumber(), 2);
}

// ---- folder sets

TEST_F(OfflineSetFixture, FolderSetIsWrittenUnderItsTemporaryNameAndClosedUnderItsOwn) {
  writeFile(path("src/config.xml"), "<c/>");
  writeFile(path("src/fdb.sqlite"), "fdb");
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(set.create(path("sets/X/"), work(), false));
  // The trailing slash given to create is kept behind the temporary suffix, but the finished set
  // is later reported without it. The database also starts under a working name, rdb_tmp.sqlite,
  // until finish renames it.
  EXPECT_EQ(set.getCurrentPath(), path("sets/X.tmp/"));
  EXPECT_EQ(set.getRdbFile(), path("sets/X.tmp/rdb/rdb_tmp.sqlite"));
  EXPECT_EQ(set.getNextBlockNumber(), 1u);
  EXPECT_TRUE(fs::is_directory(path("sets/X.tmp/etc")));
  EXPECT_TRUE(fs::is_directory(path("sets/X.tmp/rdb")));

  // The two files take different routes. The configuration is copied at once, while the database
  // is held back until close; its target is in capitals, which must neither stop that nor change
  // the spelling of the stored name.
  ASSERT_TRUE(set.addDefaultFiles({{path("src/config.xml"), "etc/config.xml"},
                                   {path("src/fdb.sqlite"), "FDB/FDB.SQLITE"}}));
  EXPECT_TRUE(fs::exists(path("sets/X.tmp/etc/config.xml")));
  EXPECT_FALSE(fs::exists(path("sets/X.tmp/FDB/FDB.SQLITE"))) << "databases are added by close";
  ASSERT_TRUE(set.writeBlock("b1.qdt", "one"));
  set.finish(false);
  // finish alone completes nothing: a part is listed once close has given it its final name.
  EXPECT_EQ(set.getFirstPart(), "");
  ASSERT_TRUE(set.close());

  EXPECT_FALSE(fs::exists(path("sets/X.tmp")));
  EXPECT_EQ(readFile(path("sets/X/FDB/FDB.SQLITE")), "fdb");
  EXPECT_EQ(readFile(path("sets/X/data/b1.qdt")), "one");
  EXPECT_EQ(sqlite(path("sets/X/rdb/rdb.sqlite"), "SELECT BlockNumber, FileName FROM TraceBlockTbl;"),
            "1|b1.qdt\n");
  EXPECT_EQ(set.getParts(), std::vector<std::string>{path("sets/X")});
  EXPECT_EQ(set.getCurrentPath(), path("sets/X"));
  EXPECT_FALSE(set.isSplitted());
  EXPECT_TRUE(set.splitZip()) << "a folder set is never split";
}

TEST_F(OfflineSetFixture, CreateRefusesWhatIsThere) {
  fs::create_directories(path("empty"));
  writeFile(path("full/a"), "a");
  writeFile(path("file"), "f");
  fs::create_directories(path("old.tmp"));
  writeFile(path("old.zip.tmp"), "zip being written");
  // Both are being written by downloads that still run: they hold the sets' locks.
  OwnerLockFile oldFolder, oldZip;
  // The lock path is computed from the final name, not from the temporary one. Both locks stay
  // held for the rest of the test, so the last two cases meet a set with a living owner.
  ASSERT_EQ(oldFolder.take(OfflineDataBase::lockPathOf(path("old"))), OwnerLockFile::TakeResult::Taken);
  ASSERT_EQ(oldZip.take(OfflineDataBase::lockPathOf(path("old.zip"))), OwnerLockFile::TakeResult::Taken);
  // Code 25 is expected for a folder that may not be used and 24 for a file in the way.
  // `allowExisting` opens a folder that has contents, but neither a plain file under that name nor
  // a set whose lock is held. The name "old.ZIP" is changed to a lower-case extension first, which
  // is why it collides with old.zip.tmp.
  struct Case {
    const char* name;
    OfflineDataType kind;
    bool allowExisting;
    bool created;
    uint32_t code;
    std::string errorPath;
  } cases[] = {
      {"empty", OfflineDataType::UNSORTED_FOLDER, false, true, 0, ""},
      {"full", OfflineDataType::UNSORTED_FOLDER, false, false, 25, path("full")},
      {"full", OfflineDataType::UNSORTED_FOLDER, true, true, 0, ""},
      {"file", OfflineDataType::UNSORTED_FOLDER, true, false, 24, path("file")},
      // A set under its temporary name that a live download writes is neither used again nor
      // replaced.
      {"old", OfflineDataType::SORTED_FOLDER, true, false, 25, path("old.tmp")},
      {"old.ZIP", OfflineDataType::SORTED_ZIP, false, false, 24, path("old.zip.tmp")},
  };
  for (const Case& c : cases) {
    // A new set for each case, so that a code left by the case before cannot be mistaken for this
    // one's.
    TestSet set(c.kind);
    EXPECT_EQ(set.create(path(c.name), work(), c.allowExisting), c.created) << c.name;
    std::string errorPath;
    EXPECT_EQ(set.getLastError(errorPath), c.code) << c.name;
    EXPECT_EQ(errorPath, c.errorPath) << c.name;
  }
  EXPECT_EQ(readFile(path("old.zip.tmp")), "zip being written");

  TestSet empty(OfflineDataType::UNSORTED_FOLDER);
  LogCapture log;
  EXPECT_FALSE(empty.create("", work(), false));
  // The text put in beforehand proves that getLastError overwrites its argument even when the
  // error has no path.
  std::string errorPath = "unchanged";
  EXPECT_EQ(empty.getLastError(errorPath), 20u);
  EXPECT_EQ(errorPath, "");
  EXPECT_TRUE(log.contains("Empty path passed"));
}

TEST_F(OfflineSetFixture, FailedFinalRenameIsReported) {
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(set.create(path("X"), work(), false));
  set.finish(false);
  // A file takes the final name after create has accepted it, so the conflict shows up at the
  // rename. The data must not be lost by that: the set keeps its temporary folder and reports that
  // path as its last part, which tells the caller where to find it.
  writeFile(path("X"), "someone took the name");
  LogCapture log;
  EXPECT_FALSE(set.close());
  std::string errorPath;
  EXPECT_EQ(set.getLastError(errorPath), 85u);
  EXPECT_EQ(errorPath, path("X.tmp/"));
  EXPECT_EQ(set.getCurrentPath(), path("X.tmp/"));
  EXPECT_EQ(set.getParts().back(), path("X.tmp/"));
  EXPECT_TRUE(fs::is_directory(path("X.tmp")));
  EXPECT_EQ(readFile(path("X")), "someone took the name");
  EXPECT_TRUE(log.contains("Failed to rename offline data set to final name"));
}

TEST_F(OfflineSetFixture, AddLocalFileNamesAndRefusals) {
  writeFile(path("src/abc.txt"), "new");
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(set.create(path("X"), work(), false));
  const std::string root = set.getCurrentPath();
  // With an empty target name the file goes to the root of the set under its own name.
  EXPECT_TRUE(set.addLocalFile(path("src/abc.txt"), "", false, false, false));
  EXPECT_EQ(readFile(root + "abc.txt"), "new");

  writeFile(root + "etc/kept.txt", "old");
  LogCapture log;
  // An existing target without the overwrite flag counts as success: the old contents stay, and
  // the log line is the one sign that nothing was copied.
  EXPECT_TRUE(set.addLocalFile(path("src/abc.txt"), "etc/kept.txt", false, false, false));
  EXPECT_EQ(readFile(root + "etc/kept.txt"), "old");
  EXPECT_TRUE(log.contains("File already exists: "));
  EXPECT_TRUE(set.addLocalFile(path("src/abc.txt"), "etc/kept.txt", true, false, false));
  EXPECT_EQ(readFile(root + "etc/kept.txt"), "new");

  EXPECT_FALSE(set.addLocalFile(path("src/missing.txt"), "etc/m.txt", true, false, false));
  std::string errorPath;
  EXPECT_EQ(set.getLastError(errorPath), 22u);
  EXPECT_EQ(errorPath, path("src/missing.txt"));

  // Targets that would leave the set are refused with code 20 even though overwriting is allowed:
  // a leading "..", an absolute path, a ".." further inside, and a backslash form that a check for
  // "/" alone would let through.
  for (const char* hostile : {"../escape.txt", "/tmp/abs.txt", "data/../../escape.txt", "..\\escape.txt"}) {
    EXPECT_FALSE(set.addLocalFile(path("src/abc.txt"), hostile, true, false, false)) << hostile;
    EXPECT_EQ(set.getLastError(errorPath), 20u) << hostile;
  }
  EXPECT_FALSE(fs::exists(path("escape.txt")));
  // The path lies outside the test's folder and may exist for other reasons, so the contents
  // decide: the source's text "new" there would mean this set had written it.
  EXPECT_FALSE(fs::exists("/tmp/abs.txt") && readFile("/tmp/abs.txt") == "new");
}

TEST_F(OfflineSetFixture, RenameSetOfOneAndOfSeveralParts) {
  TestSet folder(OfflineDataType::LIVE_FOLDER);
  // renameSet works on the list of closed parts, which is still empty here.
  EXPECT_FALSE(folder.renameSet(path("Y"))) << "nothing closed yet";
  ASSERT_TRUE(folder.create(path("X"), work(), false));
  folder.finish(false);
  ASSERT_TRUE(folder.close());
  ASSERT_TRUE(folder.renameSet(path("Drive_20240131")));
  EXPECT_EQ(folder.getFirstPart(), path("Drive_20240131"));
  EXPECT_TRUE(fs::is_directory(path("Drive_20240131")));

  TestSet zip(OfflineDataType::LIVE_ZIP, 1);
  ASSERT_TRUE(zip.create(path("L_ENDTIME.zip"), work(), false));
  // 1,100,000 bytes are more than 1 MiB (1,048,576), so this single block fills the first part and
  // the split opens a second one. That one gets no block but is still finished and closed, hence
  // two parts below.
  ASSERT_TRUE(zip.writeBlock("a.bin", randomBytes(1100000, 1)));
  zip.finish(false);
  ASSERT_TRUE(zip.close());
  ASSERT_EQ(zip.getParts().size(), 2u);
  // The new name is treated like an origin name: each part gets its number before the extension,
  // and ".ZIP" becomes ".zip".
  ASSERT_TRUE(zip.renameSet(path("L_20240131.ZIP")));
  EXPECT_EQ(zip.getParts(), (std::vector<std::string>{path("L_20240131_#1.zip"), path("L_20240131_#2.zip")}));
  for (const std::string& part : zip.getParts()) EXPECT_TRUE(fs::exists(part)) << part;

  writeFile(path("taken"), "x");
  // A name that is taken is refused, and the error names the target that is in the way, not the
  // set that was to be renamed.
  EXPECT_FALSE(folder.renameSet(path("taken")));
  std::string errorPath;
  EXPECT_EQ(folder.getLastError(errorPath), 23u);
  EXPECT_EQ(errorPath, path("taken"));
}

// ---- zip sets

TEST_F(OfflineSetFixture, ZipSetPassesTheIndependentReaders) {
  writeFile(path("src/config.xml"), "<c/>");
  writeFile(path("src/adb.sqlite"), "adb");
  TestSet set(OfflineDataType::SORTED_ZIP);
  ASSERT_TRUE(set.create(path("B.ZIP"), work(), false));
  EXPECT_EQ(set.getCurrentPath(), path("B.zip.tmp"));
  EXPECT_TRUE(fs::exists(path("B.zip.tmp")));
  // The database cannot be built inside an archive that is being streamed, so a zip set keeps it
  // as a file in the work folder until finish adds it as an entry.
  EXPECT_EQ(fs::path(set.getRdbFile()).parent_path(), fs::path(work()));
  EXPECT_EQ(fs::path(set.getRdbFile()).extension(), ".sqlite");
  set.addDefaultFiles({{path("src/config.xml"), "etc/config.xml"}, {path("src/adb.sqlite"), "adb/adb.sqlite"}});
  ASSERT_TRUE(set.writeBlock("b1.qdt", "first block"));
  ASSERT_TRUE(set.writeBlock("b2.qdt", randomBytes(5000, 2)));
  set.finish(false);
  ASSERT_TRUE(set.close());

  EXPECT_FALSE(fs::exists(path("B.zip.tmp")));
  EXPECT_EQ(set.getParts(), std::vector<std::string>{path("B.zip")});
  EXPECT_TRUE(unzipTest(path("B.zip")));
  const std::string listing = zipListing(path("B.zip"));
  // The listing follows the order of the entries: the text before the database must be exactly the
  // configuration and the two blocks with their uncompressed sizes, 4, 11 and 5000.
  EXPECT_EQ(listing.substr(0, listing.find("rdb/rdb.sqlite\t")),
            "etc/config.xml\t4\ndata/b1.qdt\t11\ndata/b2.qdt\t5000\n");
  // Starting at size - 2 skips the listing's final newline, so rfind stops at the one before the
  // last line and the substring is that whole line.
  EXPECT_EQ(listing.substr(listing.rfind('\n', listing.size() - 2) + 1), "adb/adb.sqlite\t3\n")
      << "the databases come last";
  EXPECT_EQ(zipEntry(path("B.zip"), "adb/adb.sqlite"), "adb");
  EXPECT_EQ(zipEntry(path("B.zip"), "data/b1.qdt"), "first block");
  EXPECT_EQ(zipListing(path("B.zip")).find("splittedZip.txt"), std::string::npos);
  const std::string rdb = path("rdb_copy.sqlite");
  ASSERT_TRUE(CommonFunc::unzipFile(path("B.zip"), "rdb/rdb.sqlite", rdb, -1));
  EXPECT_EQ(sqlite(rdb, "SELECT BlockNumber, FileName FROM TraceBlockTbl ORDER BY BlockNumber;"),
            "1|b1.qdt\n2|b2.qdt\n");
}

TEST_F(OfflineSetFixture, ZipSetSplitsIntoNumberedParts) {
  writeFile(path("src/config.xml"), "<c/>");
  writeFile(path("src/fdb.sqlite"), "fdb");
  Renames renames;
  TestSet set(OfflineDataType::SORTED_ZIP, 1);
  set.addListener(&renames);
  // Live mode shows in the last line of the placeholder abstract, "Used download mode: live"; a
  // set without it writes "standard".
  set.setLiveMode(true);
  ASSERT_TRUE(set.create(path("X.zip"), work(), false));
  set.addDefaultFiles({{path("src/config.xml"), "etc/config.xml"}, {path("src/fdb.sqlite"), "fdb/fdb.sqlite"}});
  // Incompressible blocks: 600 KiB stays below 1 MiB, the second one passes it.
  ASSERT_TRUE(set.writeBlock("b1.bin", randomBytes(600 * 1024, 1)));
  EXPECT_EQ(set.getPartNumber(), 0);
  ASSERT_TRUE(set.writeBlock("b2.bin", randomBytes(600 * 1024, 2)));
  // The number goes from 0 straight to 2: a first part has no number while it might stay the only
  // one, and the split gives it 1 afterwards, when the next part starts.
  EXPECT_EQ(set.getPartNumber(), 2);
  EXPECT_EQ(set.getCurrentPath(), path("X_#2.zip.tmp"));
  EXPECT_EQ(renames.seen, (std::vector<std::pair<std::string, std::string>>{
                              {path("X.zip"), path("X_#1.zip")}, {"", path("X_#2.zip")}}));
  ASSERT_TRUE(set.writeBlock("b3.bin", randomBytes(600 * 1024, 3)));
  ASSERT_TRUE(set.writeBlock("b4.bin", randomBytes(600 * 1024, 4)));
  EXPECT_EQ(set.getNextBlockNumber(), 5u) << "block numbers go on across parts";
  set.finish(false);
  ASSERT_TRUE(set.close());

  // b3 and b4 together pass the limit again and open a third part, which receives no blocks.
  // finish and close complete it all the same, so the chain ends in a readable part.
  const std::vector<std::string> parts = {path("X_#1.zip"), path("X_#2.zip"), path("X_#3.zip")};
  EXPECT_EQ(set.getParts(), parts);
  EXPECT_TRUE(set.isSplitted());
  // zipCnt is the number of the part announced, not of the part it is stored in. The first part
  // gives X.zip as its origin although it is now called X_#1.zip, because that is the name it was
  // started under.
  EXPECT_EQ(zipEntry(parts[0], "splittedZip.txt"),
            "nextZip=X_#2.zip\noriginNameOfThisPart=X.zip\nsortedDownload=true\ncreatedWithClient=" + std::string(libraryVersion()) + "\n"
            "zipCnt=2");
  EXPECT_EQ(zipEntry(parts[1], "splittedZip.txt"),
            "nextZip=X_#3.zip\noriginNameOfThisPart=X_#2.zip\nsortedDownload=true\ncreatedWithClient=" + std::string(libraryVersion()) + "\n"
            "zipCnt=3");
  EXPECT_EQ(zipEntry(parts[0], "abstract.txt"),
            "splitted offline data set - original abstract file in last zip part\n"
            "Downloaded at Wed Jan 31 17:45:02 2024\nCreated with Client " + std::string(libraryVersion()) + "\nUsed download mode: live");
  for (const std::string& part : parts) {
    EXPECT_TRUE(unzipTest(part)) << part;
    const std::string listing = zipListing(part);
    EXPECT_NE(listing.find("etc/config.xml\t"), std::string::npos) << part;
    EXPECT_NE(listing.find("fdb/fdb.sqlite\t"), std::string::npos) << part;
    EXPECT_NE(listing.find("rdb/rdb.sqlite\t"), std::string::npos) << part;
  }
  EXPECT_EQ(zipListing(parts[2]).find("splittedZip.txt"), std::string::npos) << "the last part ends unannounced";
  // Each part's database lists the blocks of that part.
  const std::string rdb = path("rdb_2.sqlite");
  ASSERT_TRUE(CommonFunc::unzipFile(parts[1], "rdb/rdb.sqlite", rdb, -1));
  // The list of blocks starts over with each part while the numbers go on, so the second part
  // holds 3 and 4 and neither 1 and 2 nor a renumbered 1 and 2.
  EXPECT_EQ(sqlite(rdb, "SELECT BlockNumber FROM TraceBlockTbl ORDER BY BlockNumber;"), "3\n4\n");
}

TEST_F(OfflineSetFixture, NonAsciiNamesWhateverTheProcessLocale) {
  // In the "C" locale a conversion through the process's character set would fail or damage these
  // names. They have to reach the file system and the zip entry as the bytes they are.
  testsupport::ScopedProcessLocale c("C");
  ASSERT_TRUE(c.valid());
  const std::string folder = path(testsupport::kNonAsciiFolder);
  fs::create_directories(folder);
  writeFile(folder + "/" + testsupport::kNonAsciiFile, "text");
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  ASSERT_TRUE(set.create(folder + "/" + testsupport::kNonAsciiFolder + ".zip", work(), false));
  ASSERT_TRUE(set.addLocalFile(folder + "/" + testsupport::kNonAsciiFile, "", true, false, false));
  set.finish(false);
  ASSERT_TRUE(set.close());
  EXPECT_EQ(set.getFirstPart(), folder + "/" + testsupport::kNonAsciiFolder + ".zip");
  // rfind with position 0 can match at the start alone, so this asks whether the listing begins
  // with the file's name and its 4 bytes.
  EXPECT_EQ(zipListing(set.getFirstPart()).rfind(testsupport::kNonAsciiFile + "\t4\n", 0), 0u);
}

TEST_F(OfflineSetFixture, FirstPartThatCannotTakeItsNumberFailsTheSplit) {
  writeFile(path("X_#1.zip"), "in the way");
  Renames renames;
  TestSet set(OfflineDataType::UNSORTED_ZIP, 1);
  set.addListener(&renames);
  ASSERT_TRUE(set.create(path("X.zip"), work(), false));
  // 1100 KiB pass the 1 MiB limit, so the block itself is stored, but the split behind it fails
  // and writeBlock hands that failure on.
  EXPECT_FALSE(set.writeBlock("b1.bin", randomBytes(1100 * 1024, 7)));
  std::string errorPath;
  EXPECT_EQ(set.getLastError(errorPath), 24u);
  EXPECT_EQ(errorPath, path("X_#1.zip"));
  // The listener hears of the rename before it is carried out, so it has the pair even though the
  // rename failed. No second pair follows, because no next part was started.
  EXPECT_EQ(renames.seen, (std::vector<std::pair<std::string, std::string>>{{path("X.zip"), path("X_#1.zip")}}));
  EXPECT_EQ(readFile(path("X_#1.zip")), "in the way");
  EXPECT_TRUE(unzipTest(path("X.zip"))) << "the completed part stays under its first name";
}

TEST_F(OfflineSetFixture, AbandonedPartKeepsItsTemporaryName) {
  TestSet set(OfflineDataType::SORTED_ZIP);
  ASSERT_TRUE(set.create(path("A.zip"), work(), false));
  ASSERT_TRUE(set.writeBlock("b1.qdt", "x"));
  set.abandonPart();
  EXPECT_FALSE(set.close());
  std::string errorPath;
  // Code 23 with the temporary path: the unfinished archive stays where it is, so nothing under
  // the final name can be taken for a complete set.
  EXPECT_EQ(set.getLastError(errorPath), 23u);
  EXPECT_EQ(errorPath, path("A.zip.tmp"));
  EXPECT_FALSE(fs::exists(path("A.zip")));
  EXPECT_TRUE(fs::exists(path("A.zip.tmp")));
}

TEST_F(OfflineSetFixture, SizeCheckOfAddLocalFileSplits) {
  writeFile(path("src/small.bin"), randomBytes(1000, 5));
  writeFile(path("src/big.bin"), randomBytes(1100 * 1024, 6));
  TestSet set(OfflineDataType::UNSORTED_ZIP, 1);
  ASSERT_TRUE(set.create(path("S.zip"), work(), false));
  // The file is larger than the whole part may be, yet without the check the part stays open. The
  // next call has the check on and splits although its own file has just 1000 bytes, because the
  // part is past the limit already.
  ASSERT_TRUE(set.addLocalFile(path("src/big.bin"), "cam/big.bin", true, false, false));
  EXPECT_EQ(set.finishCalls, 0) << "no split without the size check";
  ASSERT_TRUE(set.addLocalFile(path("src/small.bin"), "cam/small.bin", true, true, false));
  EXPECT_EQ(set.finishCalls, 1);
  EXPECT_EQ(set.getCurrentPath(), path("S_#2.zip.tmp"));
  EXPECT_FALSE(set.addLocalFile(path("src/none.bin"), "cam/none.bin", true, true, false));
  std::string errorPath;
  EXPECT_EQ(set.getLastError(errorPath), 22u);
  EXPECT_EQ(errorPath, path("src/none.bin"));
}

// The last part announces the next; it carries the placeholder abstract unless it holds the
// set's own abstract already (an aborted download's), which then stays the only one.
TEST_F(OfflineSetFixture, LastPartAnnouncesTheNextWhenAsked) {
  for (const bool ownAbstract : {false, true}) {
    SCOPED_TRACE(ownAbstract ? "own abstract" : "none");
    const std::string zip = path(ownAbstract ? "B.zip" : "A.zip");
    TestSet set(OfflineDataType::UNSORTED_ZIP);
    ASSERT_TRUE(set.create(zip, work(), false));
    ASSERT_TRUE(set.writeBlock("b1.qdt", "x"));
    if (ownAbstract) {
      writeFile(path("abstract.txt"), "Status=CANCELLED\r\n");
      // The set's own abstract goes in before finish(true) writes the split information, which is
      // the point where the placeholder would otherwise be added.
      ASSERT_TRUE(set.addLocalFile(path("abstract.txt"), "", true, true, false));
    }
    set.finish(true);
    ASSERT_TRUE(set.close());
    const std::string name = ownAbstract ? "B" : "A";
    EXPECT_EQ(zipEntry(zip, "splittedZip.txt"),
              "nextZip=" + name + "_#2.zip\noriginNameOfThisPart=" + name +
                  ".zip\nsortedDownload=false\ncreatedWithClient=" + std::string(libraryVersion()) + "\nzipCnt=2");
    const std::string listing = zipListing(zip);
    size_t abstracts = 0;
    // The tab ends the name in a listing line, so entries called abstract.txt are counted, and a
    // second one under the same name would show.
    for (size_t at = listing.find("abstract.txt\t"); at != std::string::npos; at = listing.find("abstract.txt\t", at + 1))
      ++abstracts;
    EXPECT_EQ(abstracts, 1u) << listing;
    const std::string abstract = zipEntry(zip, "abstract.txt");
    if (ownAbstract) {
      EXPECT_EQ(abstract, "Status=CANCELLED\r\n");
    } else {
      EXPECT_EQ(abstract.substr(abstract.rfind('\n') + 1), "Used download mode: standard");
    }
  }
}

// ---- resumed sets

TEST_F(OfflineSetFixture, ResumedFolderSetContinuesUnderItsTemporaryName) {
  makeRdb(path("R/rdb/rdb.sqlite"), {1, 2, 7});
  writeFile(path("R/etc/config.xml"), "<old/>");
  writeFile(path("R/data/b1.qdt"), "1");
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("R"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  EXPECT_EQ(resume->highestBlockNumber, 7u);

  // Built as a zip set on purpose: the reopened set's kind replaces the one given to the
  // constructor, so the type has to read as an unsorted folder afterwards.
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(set.getType(), OfflineDataType(OfflineDataType::UNSORTED_FOLDER));
  // The finished folder R is renamed back to its temporary name for the time of the resume, so an
  // interrupted resume cannot leave a half-written set under the final name.
  EXPECT_EQ(set.getCurrentPath(), path("R.tmp/"));
  EXPECT_EQ(set.getRdbFile(), path("R.tmp/rdb/rdb.sqlite"));
  // The highest block number brought along is 7, so the set goes on at 8. The three old blocks
  // stay in the list and are written to the new database together with the new one.
  EXPECT_EQ(set.getNextBlockNumber(), 8u);
  EXPECT_EQ(set.blocks().size(), 3u);
  EXPECT_FALSE(fs::exists(path("R.tmp/etc"))) << "the configuration is written again by the client";
  EXPECT_EQ(readFile(path("R.tmp/data/b1.qdt")), "1");

  ASSERT_TRUE(set.writeBlock("b8.qdt", "8"));
  set.finish(false);
  EXPECT_TRUE(fs::exists(path("R.tmp/rdb/rdb_obsolete2.sqlite"))) << "the database brought along is kept";
  ASSERT_TRUE(set.close());
  EXPECT_EQ(set.getParts(), std::vector<std::string>{path("R")});
  EXPECT_EQ(sqlite(path("R/rdb/rdb.sqlite"), "SELECT BlockNumber FROM TraceBlockTbl ORDER BY BlockNumber;"),
            "1\n2\n7\n8\n");
}

// A folder may carry ".zip" in its name: what is there decides the kind of set.
TEST_F(OfflineSetFixture, FolderSetNamedLikeAZipIsResumedAsAFolder) {
  makeRdb(path("trip.zip/rdb/rdb.sqlite"), {1, 2});
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("trip.zip"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  EXPECT_FALSE(resume->isZip);
  EXPECT_EQ(resume->highestBlockNumber, 2u);
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(set.getCurrentPath(), path("trip.zip.tmp/"));

  // A plain file that is neither a folder nor a zip gives no resume record at all.
  writeFile(path("plain.txt"), "no set");
  EXPECT_FALSE(DownloadResumeInfo::fromSet(path("plain.txt"), false, work(), nullptr, error));
}

TEST_F(OfflineSetFixture, ResumedFolderSetKeepsItsConfigurationUntilItCanGoOn) {
  makeRdb(path("R/rdb/rdb.sqlite"), {1});
  writeFile(path("R/etc/config.xml"), "<old/>");
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("R"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;

  // Another download that still runs writes the set.
  {
    OwnerLockFile other;
    ASSERT_EQ(other.take(OfflineDataBase::lockPathOf(path("R"))), OwnerLockFile::TakeResult::Taken);
    TestSet blocked(OfflineDataType::UNSORTED_FOLDER);
    // The old configuration is deleted as part of a resume. That must wait until the lock is held
    // and the database is there, otherwise a refused resume would leave a set without its
    // configuration.
    EXPECT_FALSE(blocked.initFromOfflineDataset(resume.get(), work()));
    std::string errorPath;
    EXPECT_EQ(blocked.getLastError(errorPath), 85u);
    EXPECT_EQ(readFile(path("R/etc/config.xml")), "<old/>");
  }
  std::string errorPath;

  // No database to continue from.
  resume->rdb.reset();
  // Without a database the earlier blocks are unknown. The refusal has to come before the folder
  // is renamed, so R is still there under its own name.
  TestSet unreadable(OfflineDataType::UNSORTED_FOLDER);
  EXPECT_FALSE(unreadable.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(unreadable.getLastError(errorPath), 22u);
  EXPECT_EQ(readFile(path("R/etc/config.xml")), "<old/>");
  EXPECT_TRUE(fs::is_directory(path("R")));

  resume->path = path("gone");
  TestSet missing(OfflineDataType::UNSORTED_FOLDER);
  EXPECT_FALSE(missing.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(missing.getLastError(errorPath), 20u);
}

TEST_F(OfflineSetFixture, MovingTheDatabaseAsideTakesTheFirstFreeName) {
  makeRdb(path("R/rdb/rdb.sqlite"), {1});
  // Names for databases moved aside start at 2 and count up to the first free one. With 2 taken
  // the file becomes rdb_obsolete3.sqlite, and the older copy is not overwritten.
  writeFile(path("R/rdb/rdb_obsolete2.sqlite"), "older");
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("R"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_TRUE(set.moveRdbFileAside());
  EXPECT_TRUE(fs::exists(path("R.tmp/rdb/rdb_obsolete3.sqlite")));
  EXPECT_EQ(readFile(path("R.tmp/rdb/rdb_obsolete2.sqlite")), "older");

  TestSet fresh(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(fresh.create(path("F"), work(), false));
  EXPECT_TRUE(fresh.moveRdbFileAside()) << "nothing to keep for a set that was not reopened";
}

// An aborted split set as the client leaves it: its last part carries the split information
// and an aborted marker.
class ResumedZipFixture : public OfflineSetFixture {
 protected:
  // An empty `info` leaves the entry splittedZip.txt out altogether, which differs from an entry
  // without contents. The database is made beside the part and then packed into it.
  void makePart(const std::string& name, const std::string& info, const std::vector<uint64_t>& blocks) {
    makeRdb(path("parts_rdb.sqlite"), blocks);
    std::vector<std::string> specs = {"data/b.qdt:=block", "rdb/rdb.sqlite=" + path("parts_rdb.sqlite")};
    if (!info.empty()) specs.push_back("splittedZip.txt:=" + info);
    makeZip(path(name), specs);
  }
};

TEST_F(ResumedZipFixture, ReopenedPartGetsItsNumberAndTheSetGoesOnInTheNext) {
  makePart("X_(Aborted).zip", "nextZip=X_#2.zip\noriginNameOfThisPart=X.zip\nzipCnt=2", {1, 2, 3});
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("X_(Aborted).zip"), true, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  EXPECT_TRUE(resume->isZip);
  Renames renames;
  // Neither half of the constructor's kind survives: the path makes it a zip set and the `true`
  // given to fromSet makes it a sorted one.
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  set.addListener(&renames);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(set.getType(), OfflineDataType(OfflineDataType::SORTED_ZIP));
  // The reopened part is renamed during the call and the record follows: the marker goes, and the
  // count 2 for the next part makes this one number 1. A caller must read the path from the record
  // afterwards, since the one it passed to fromSet no longer exists.
  EXPECT_EQ(resume->path, path("X_#1.zip"));
  EXPECT_TRUE(fs::exists(path("X_#1.zip")));
  EXPECT_EQ(set.getCurrentPath(), path("X_#2.zip.tmp"));
  EXPECT_EQ(set.getOriginName(), path("X.zip"));
  EXPECT_EQ(set.getPartNumber(), 2);
  EXPECT_EQ(set.getNextBlockNumber(), 4u);
  EXPECT_EQ(set.getParts(), std::vector<std::string>{path("X_#1.zip")});
  EXPECT_EQ(renames.seen, (std::vector<std::pair<std::string, std::string>>{
                              {path("X_(Aborted).zip"), path("X_#1.zip")}, {"", path("X_#2.zip")}}));

  ASSERT_TRUE(set.writeBlock("b4.qdt", "4"));
  set.finish(false);
  ASSERT_TRUE(set.close());
  EXPECT_EQ(set.getParts(), (std::vector<std::string>{path("X_#1.zip"), path("X_#2.zip")}));
  EXPECT_TRUE(unzipTest(path("X_#2.zip")));
  EXPECT_NE(zipListing(path("X_#2.zip")).find("data/b4.qdt\t1"), std::string::npos);
}

// A resumed download that stores its status files again leaves only its last part to tell
// what the set is: the part it was reopened from loses its own status files and takes the
// placeholder abstract, every other entry copied as it was, and its split information names
// the next part (written again when the download it ended had announced none: one that ended
// with errors). One that stores none (it failed before its pass wrote them) leaves that
// part's status, the only one there is, as it was.
TEST_F(ResumedZipFixture, ReopenedPartGivesUpItsStatusOnceTheResumeStoresItsOwn) {
  const struct {
    const char* name;
    const char* part;
    const char* splitInfo;
    bool storedAgain;
  } cases[] = {
      {"aborted, stored again", "X_(Aborted).zip", "nextZip=X_#2.zip\noriginNameOfThisPart=X.zip\nzipCnt=2", true},
      {"ended with errors, stored again", "X.zip", "originNameOfThisPart=X.zip\nzipCnt=1", true},
      {"aborted, none stored", "X_(Aborted).zip", "nextZip=X_#2.zip\noriginNameOfThisPart=X.zip\nzipCnt=2", false},
  };
  // Each case gets its own folder, since the names X_#1.zip and X_#2.zip left by one case would be
  // in the way of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const auto at = [&folder](const std::string& name) { return folder.file(name); };
    makeRdb(path("parts_rdb.sqlite"), {1, 2});
    makeZip(at(c.part),
            {"data/b.qdt:=block", "abstract.txt:=Status=CANCELLED\r\n", "lastWrittenMessage.bin:=rec",
             "aborted.txt:=Status=CANCELLED\r\n", "blocks:=b.qdt=true\r\n", "rdb/rdb.sqlite=" + path("parts_rdb.sqlite"),
             std::string("splittedZip.txt:=") + c.splitInfo, "fdb/fdb.sqlite:=fdb"});
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(at(c.part), true, work(), nullptr, error);
    ASSERT_TRUE(resume) << error;
    // Taken before the resume renames the part. The listing holds entry names and sizes, so it can
    // be compared later although the file's name has changed.
    const std::string before = zipListing(at(c.part));
    TestSet set(OfflineDataType::UNSORTED_ZIP);
    // The base learns here which entries are status files. It is set before the part is reopened,
    // and adding a file of such a name later is what counts as storing the status again.
    set.setStatusFileNames({"abstract.txt", "aborted.txt", "lastWrittenMessage.bin", "blocks"});
    ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
    ASSERT_TRUE(set.writeBlock("b3.qdt", "3"));
    if (c.storedAgain) {
      writeFile(path("abstract.txt"), "Status=OK\r\n");
      ASSERT_TRUE(set.addLocalFile(path("abstract.txt"), "", true, true, false));
    }
    set.finish(false);
    ASSERT_TRUE(set.close());

    const std::string first = at("X_#1.zip");
    EXPECT_TRUE(unzipTest(first));
    if (!c.storedAgain) {
      EXPECT_EQ(zipListing(first), before);
      EXPECT_EQ(zipEntry(first, "aborted.txt"), "Status=CANCELLED\r\n");
      continue;
    }
    std::vector<std::string> names;
    std::istringstream listing(zipListing(first));
    for (std::string line; std::getline(listing, line);) names.push_back(line.substr(0, line.find('\t')));
    // The rewritten part may hold its entries in another order, so the names are compared as a
    // sorted list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"abstract.txt", "data/b.qdt", "fdb/fdb.sqlite", "rdb/rdb.sqlite",
                                               "splittedZip.txt"}));
    EXPECT_EQ(zipEntry(first, "abstract.txt").rfind("splitted offline data set - original abstract file in last zip part\n", 0),
              0u);
    // The same text is expected for both cases that get here. In the second the part had come with
    // zipCnt=1 and no nextZip, so the link to X_#2.zip was added in the rewrite.
    EXPECT_EQ(zipEntry(first, "splittedZip.txt"), "nextZip=X_#2.zip\noriginNameOfThisPart=X.zip\nzipCnt=2");
    EXPECT_EQ(zipEntry(first, "data/b.qdt"), "block");
    EXPECT_EQ(zipEntry(first, "rdb/rdb.sqlite"), readFile(path("parts_rdb.sqlite")));
    EXPECT_EQ(zipEntry(at("X_#2.zip"), "abstract.txt"), "Status=OK\r\n");
    // Nothing beside the parts but the set's lock.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "X_#1.zip" || name == "X_#2.zip" || name.rfind(".", 0) == 0) << name;
    }
  }
}

// The part a resumed download reopens is rewritten when the download stores its status files
// again. These make such a part in `folder` (an aborted one, its status files among its
// entries, and a block of `blockBytes` random bytes), and run that resume to its close.
class RewrittenPartFixture : public ResumedZipFixture {
 protected:
  static constexpr const char* kPart = "X_(Aborted).zip";
  static constexpr const char* kReopened = "X_#1.zip";

  bool makeAbortedPart(const std::string& folder, size_t blockBytes) {
    // The block and the database are made in the test's own folder, so on a small disk the
    // finished part alone takes up space. The result is returned instead of asserted because the
    // function is also called inside the small-disk run, which reports through a bool.
    writeFile(path("block.bin"), randomBytes(blockBytes, 17));
    makeRdb(path("parts_rdb.sqlite"), {1, 2});
    std::string out;
    return testsupport::runPython(dir_,
                                  std::string(kZipTool) + " make '" + folder + "/" + kPart +
                                      "' 'data/b.qdt=" + path("block.bin") + "' 'abstract.txt:=Status=CANCELLED' " +
                                      "'aborted.txt:=Status=CANCELLED' 'blocks:=b.qdt=true' 'rdb/rdb.sqlite=" +
                                      path("parts_rdb.sqlite") + "' 'splittedZip.txt:=nextZip=X_#2.zip\nzipCnt=2'",
                                  &out) == 0;
  }
  // The resume: a block written, the status stored again, finished and closed. The result of
  // close; false also when the resume did not get that far.
  bool resumeAndClose(const std::string& folder, TestSet& set) {
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(folder + "/" + kPart, true, work(), nullptr, error);
    if (!resume) return false;
    set.setStatusFileNames({"abstract.txt", "aborted.txt", "lastWrittenMessage.bin", "blocks"});
    if (!set.initFromOfflineDataset(resume.get(), work()) || !set.writeBlock("b3.qdt", "3")) return false;
    writeFile(path("abstract.txt"), "Status=OK\r\n");
    if (!set.addLocalFile(path("abstract.txt"), "", true, true, false)) return false;
    set.finish(false);
    // The set was given a plain pointer to this record. Moving the owner into a member leaves the
    // record at its address, so it is still valid during close and after this function returns,
    // when the caller goes on asking the set.
    resumeRecord_ = std::move(resume);
    return set.close();
  }
  // The names in the folder besides the set's parts.
  static std::vector<std::string> besideTheParts(const std::string& folder) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      // Hidden files are reported too, so locks and temporary copies show up here. The list is
      // sorted because a directory iterator promises no order.
      if (name != kReopened && name != "X_#2.zip") others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    return others;
  }

  std::unique_ptr<DownloadResumeInfo> resumeRecord_;
};

// The disk fills while the reopened part is rewritten: the close fails with the part's path,
// so that the download does not count as complete, and the part stays whole as it was, with
// nothing beside it. (The part is made beside the disk's limit for RLIMIT_FSIZE, on the disk
// for the small tmpfs.)
TEST_F(RewrittenPartFixture, FullDiskWhileTheReopenedPartIsRewrittenFailsTheClose) {
  // With 640 KiB the part fits a 1 MiB tmpfs, but part and copy together, 1280 KiB, do not. Under
  // a file limit of 512 KiB even the part alone is too large, which is why it has to be made
  // before the limit applies and why its copy is sure to fail.
  constexpr size_t kBlock = 640 * 1024;
  int ran = 0;
  for (const auto& [kind, limit] : {std::pair{testsupport::SmallDiskKind::Tmpfs, size_t{1024 * 1024}},
                                    std::pair{testsupport::SmallDiskKind::FileLimit, size_t{512 * 1024}}}) {
    TempDir disk;
    if (kind == testsupport::SmallDiskKind::FileLimit) {
      ASSERT_TRUE(makeAbortedPart(disk.str(), kBlock));
    }
    const auto outcome = testsupport::runOnSmallDisk(kind, limit, disk.str(), [&](const std::string& folder) {
      if (!fs::exists(folder + "/" + kPart) && !makeAbortedPart(folder, kBlock)) return false;
      const std::string before = readFile(folder + "/" + kPart);
      TestSet set(OfflineDataType::UNSORTED_ZIP);
      const bool closed = resumeAndClose(folder, set);
      std::string errorPath;
      const uint32_t code = set.getLastError(errorPath);
      // The reopened part must be identical byte for byte under its new name, and neither the
      // partial copy nor a lock may remain. Code 23 with the part's path tells the caller which
      // file could not be completed.
      return !closed && code == 23 && errorPath == folder + "/" + kReopened &&
             readFile(folder + "/" + kReopened) == before && besideTheParts(folder).empty();
    });
    if (outcome.result == testsupport::SmallDiskResult::Unavailable) continue;
    ++ran;
    EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
  }
  if (ran == 0) GTEST_SKIP() << "neither a private tmpfs nor RLIMIT_FSIZE works here";
}

TEST_F(ResumedZipFixture, OnlyThePartNameLosesItsMarker) {
  // The folder carries the same marker as the part. Removing it there as well would point to a
  // folder that does not exist.
  fs::create_directories(path("run_(Aborted)"));
  makePart("run_(Aborted)/X_(Aborted).zip", "nextZip=X_#2.zip\nzipCnt=2", {1});
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("run_(Aborted)/X_(Aborted).zip"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(resume->path, path("run_(Aborted)/X_#1.zip"));
  EXPECT_EQ(set.getCurrentPath(), path("run_(Aborted)/X_#2.zip.tmp"));
}

TEST_F(ResumedZipFixture, ReopeningALaterPartListsTheEarlierOnes) {
  // The first two parts name no successor, so the earlier parts cannot be found by following links
  // forward. The list has to come from the reopened part's number, 3, and the names X_#1 and X_#2.
  makePart("X_#1.zip", "zipCnt=2", {1});
  makePart("X_#2.zip", "zipCnt=3", {2});
  makePart("X_#3.zip", "nextZip=X_#4.zip\nzipCnt=4", {3});
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("X_#3.zip"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(resume->path, path("X_#3.zip"));
  EXPECT_EQ(set.getCurrentPath(), path("X_#4.zip.tmp"));
  EXPECT_EQ(set.getParts(), (std::vector<std::string>{path("X_#1.zip"), path("X_#2.zip"), path("X_#3.zip")}));
}

// A download that failed without being aborted leaves split information that announces no
// next part: its count is the part's own number. Reopened, the part keeps its name and its
// place in the chain, and the set goes on in the part after it.
TEST_F(ResumedZipFixture, PartThatAnnouncedNoNextKeepsItsNumber) {
  // When a next part is named, the part's own number is zipCnt - 1; without one it is zipCnt. So
  // X_#2.zip with count 2 stays number 2 and goes on in 3, and X.zip with count 1 becomes X_#1.zip
  // and goes on in 2. In the third case count 4 would give number 4, but the name says 3 and wins.
  const struct {
    std::vector<std::pair<std::string, std::string>> parts;  // name, split information
    std::string reopened;                                    // the name the last part ends with
    std::string next;
    std::vector<std::string> listed;
  } cases[] = {
      {{{"X_#1.zip", "nextZip=X_#2.zip\nzipCnt=2"}, {"X_#2.zip", "originNameOfThisPart=X_#2.zip\nzipCnt=2"}},
       "X_#2.zip", "X_#3.zip.tmp", {"X_#1.zip", "X_#2.zip"}},
      {{{"X.zip", "originNameOfThisPart=X.zip\nzipCnt=1"}}, "X_#1.zip", "X_#2.zip.tmp", {"X_#1.zip"}},
      // A count that takes in the next part though none is named: the name tells.
      {{{"X_#1.zip", "nextZip=X_#2.zip\nzipCnt=2"},
        {"X_#2.zip", "nextZip=X_#3.zip\nzipCnt=3"},
        {"X_#3.zip", "zipCnt=4"}},
       "X_#3.zip", "X_#4.zip.tmp", {"X_#1.zip", "X_#2.zip", "X_#3.zip"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    // Each case in a folder of its own.
    const std::string folder = "case" + std::to_string(++number) + "/";
    SCOPED_TRACE(folder + c.parts.back().first);
    fs::create_directories(path(folder));
    uint64_t block = 1;
    // The counter gives each part a block of its own number, starting at 1 in each case.
    for (const auto& [name, info] : c.parts) makePart(folder + name, info, {block++});
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(path(folder + c.parts.back().first), false, work(), nullptr, error);
    ASSERT_TRUE(resume) << error;
    TestSet set(OfflineDataType::UNSORTED_ZIP);
    ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
    EXPECT_EQ(resume->path, path(folder + c.reopened));
    EXPECT_TRUE(fs::exists(path(folder + c.reopened)));
    EXPECT_EQ(set.getCurrentPath(), path(folder + c.next));
    std::vector<std::string> listed;
    for (const std::string& name : c.listed) listed.push_back(path(folder + name));
    EXPECT_EQ(set.getParts(), listed);
    set.finish(false);
    ASSERT_TRUE(set.close());
  }
}

TEST_F(ResumedZipFixture, HostileOrBrokenSplitInformationIsRefusedBeforeAnythingChanges) {
  writeFile(path("X_#2.zip"), "taken");
  fs::create_directories(path("sub"));
  // Code 20 stands for a name that may not be used: it leaves the folder, has another extension,
  // is empty, exists already or points back into the chain. Code 22 stands for split information
  // that is missing or has a count below 1; those cases use an unused name, Y.zip, so that the
  // count alone can be the reason.
  struct Case {
    const char* info;
    uint32_t code;
  } cases[] = {
      {"nextZip=../evil.zip\nzipCnt=2", 20},
      {"nextZip=sub/evil.zip\nzipCnt=2", 20},
      {"nextZip=/tmp/evil.zip\nzipCnt=2", 20},
      {"nextZip=..\\evil.zip\nzipCnt=2", 20},
      {"nextZip=evil.sh\nzipCnt=2", 20},
      {"nextZip=\nzipCnt=2", 20},
      {"nextZip=X_#2.zip\nzipCnt=2", 20},                  // exists already
      {"nextZip=X_(Aborted).zip\nzipCnt=2", 20},           // the part itself
      {"nextZip=X_#1.zip\nzipCnt=3", 20},                  // an earlier part: the chain loops
      {"nextZip=Y.zip\nzipCnt=0", 22},
      {"nextZip=Y.zip\nzipCnt=-4", 22},
      {"", 22},                                            // no split information at all
  };
  for (const Case& c : cases) {
    fs::remove(path("X_(Aborted).zip"));
    makePart("X_(Aborted).zip", c.info, {1});
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(path("X_(Aborted).zip"), false, work(), nullptr, error);
    // The record is still made for such a part. The refusal comes from initFromOfflineDataset, and
    // it has to come before the first rename, which the checks for X_(Aborted).zip and X_#1.zip
    // confirm.
    ASSERT_TRUE(resume) << error;
    TestSet set(OfflineDataType::UNSORTED_ZIP);
    EXPECT_FALSE(set.initFromOfflineDataset(resume.get(), work())) << c.info;
    std::string errorPath;
    EXPECT_EQ(set.getLastError(errorPath), c.code) << c.info;
    EXPECT_TRUE(fs::exists(path("X_(Aborted).zip"))) << "not renamed: " << c.info;
    EXPECT_FALSE(fs::exists(path("X_#1.zip"))) << c.info;
  }
  EXPECT_EQ(readFile(path("X_#2.zip")), "taken");
  EXPECT_FALSE(fs::exists(path("evil.zip.tmp")));
  EXPECT_FALSE(fs::exists(path("sub/evil.zip.tmp")));
  EXPECT_FALSE(fs::exists("/tmp/evil.zip.tmp"));
}

TEST_F(ResumedZipFixture, SplitInformationUnderAHostileEntryNameStaysInTheWorkFolder) {
  makeRdb(path("parts_rdb.sqlite"), {1});
  makeZip(path("H.zip"), {"../../splittedZip.txt:=nextZip=H_#2.zip\nzipCnt=2", "rdb/rdb.sqlite=" + path("parts_rdb.sqlite")});
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("H.zip"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  // The information is found and used in spite of the entry's path, as the next part's name shows,
  // but the path does not decide where it is unpacked. Seen from the work folder, "../../" would
  // reach the parent of the test folder, and a single ".." the test folder itself; both are looked
  // at.
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_EQ(set.getCurrentPath(), path("H_#2.zip.tmp"));
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "splittedZip.txt"));
  EXPECT_FALSE(fs::exists(path("splittedZip.txt")));
}

TEST_F(ResumedZipFixture, MissingOrEmptyZipIsReportedAfterThreeTries) {
  writeFile(path("E.zip"), "");
  // The record is filled by hand so that the test meets the size check of initFromOfflineDataset
  // directly, without fromSet having opened the file first.
  auto resume = std::make_unique<DownloadResumeInfo>();
  resume->isZip = true;
  resume->path = path("E.zip");
  LogCapture log;
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  EXPECT_FALSE(set.initFromOfflineDataset(resume.get(), work()));
  std::string errorPath;
  EXPECT_EQ(set.getLastError(errorPath), 22u);
  // The size is read three times before the set gives up, and a file of 0 bytes counts as a failed
  // read just like a missing one.
  EXPECT_EQ(log.count("Failed to read file size of " + path("E.zip")), 3u);
  EXPECT_TRUE(log.contains("zip " + path("E.zip") + " does not exist"));
}

// ---- downloads that die

// A writer in a child process: `write` runs there and hands the test a text (its checks,
// paths) through `reportAndWait`, which never returns: the child waits, its set open, until it
// is killed with SIGKILL, which gives it no chance to clean up.
class KilledWriter {
 public:
  using Report = std::function<void(const std::string& text)>;
  // Returns once the child has reported or ended, so the test finds the child's files in a known
  // state. The text ends at the first newline and therefore must not contain one itself.
  explicit KilledWriter(const std::function<void(const Report& reportAndWait)>& write) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipeFds[0]);
      const Report reportAndWait = [&](const std::string& text) {
        const std::string line = text + "\n";
        // _exit leaves without running destructors or exit handlers, which in the forked copy
        // would act on the parent's files and test state.
        if (::write(pipeFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
        // pause returns whenever a handled signal arrives, so it stands in a loop; this function
        // must not return, or the set in the child would be closed by its destructor.
        for (;;) ::pause();
      };
      write(reportAndWait);
      // Reached when `write` returned early because one of its steps failed. The child then waits
      // like any other, and the test sees "FAIL" as the report.
      reportAndWait("FAIL");
    }
    ::close(pipeFds[1]);
    // The parent has closed its writing end by now. Were it still open, a child that died without
    // reporting would leave this read waiting for ever; as it is, the read sees the end of the
    // pipe and the report stays short.
    char c = 0;
    while (pid_ > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') report_ += c;
    ::close(pipeFds[0]);
  }
  ~KilledWriter() { kill(); }
  const std::string& report() const { return report_; }
  // Waiting for the child matters as much as the signal: on return the process is gone and the
  // locks it held have no living owner. Setting pid_ to -1 makes the destructor's later call do
  // nothing and keeps a reused process number from being signalled.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string report_;
};

// A download killed while it wrote a new set leaves the set under its temporary name, hidden
// temporary files in it and, for a zip set, its database in the work folder. The next
// download of the set clears all of it; while the writer lives, the set stays its own.
TEST_F(OfflineSetFixture, NewSetOfAKilledDownloadIsClearedByTheNext) {
  struct Case {
    const char* name;
    OfflineDataType kind;
    const char* path;
    const char* tmp;
  };
  const Case cases[] = {{"folder", OfflineDataType::UNSORTED_FOLDER, "F", "F.tmp"},
                        {"zip", OfflineDataType::UNSORTED_ZIP, "Z.zip", "Z.zip.tmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KilledWriter writer([&](const KilledWriter::Report& reportAndWait) {
      TestSet set(c.kind);
      // An early return reports "FAIL" through KilledWriter, so a child that could not set up its
      // files is told apart from one that was killed at the right point.
      if (!set.create(path(c.path), work(), false) || !set.writeBlock("b1.qdt", "one")) return;
      if (!c.kind.isZip()) writeFile(path(std::string(c.tmp) + "/data/.krnx99_0.tmp"), "half a block");
      writeFile(set.getRdbFile(), "half a database");
      // The path is handed over because a zip set's database has a name in the work folder that
      // the test cannot work out itself.
      reportAndWait(set.getRdbFile());
    });
    const std::string rdbOfTheWriter = writer.report();
    ASSERT_NE(rdbOfTheWriter, "FAIL");
    ASSERT_TRUE(fs::exists(path(c.tmp)));

    TestSet whileAlive(c.kind);
    EXPECT_FALSE(whileAlive.create(path(c.path), work(), false));
    std::string errorPath;
    // The same codes as for a set whose lock the test holds itself: 24 for the zip file, 25 for
    // the folder.
    EXPECT_EQ(whileAlive.getLastError(errorPath), c.kind.isZip() ? 24u : 25u);

    writer.kill();
    TestSet next(c.kind);
    ASSERT_TRUE(next.create(path(c.path), work(), false));
    EXPECT_FALSE(fs::exists(path(std::string(c.tmp) + "/data/b1.qdt")));
    EXPECT_FALSE(fs::exists(path(std::string(c.tmp) + "/data/.krnx99_0.tmp")));
    EXPECT_FALSE(fs::exists(path(std::string(c.tmp) + "/rdb/rdb_tmp.sqlite")));
    if (c.kind.isZip()) {
      EXPECT_FALSE(fs::exists(rdbOfTheWriter)) << rdbOfTheWriter;
    }
    ASSERT_TRUE(next.writeBlock("b2.qdt", "two"));
    next.finish(false);
    ASSERT_TRUE(next.close());
    // A finished set leaves no lock file beside it, neither the dead writer's nor its own.
    EXPECT_FALSE(fs::exists(OfflineDataBase::lockPathOf(path(c.path))));
  }
}

// A resumed download killed while it wrote leaves the set under its temporary name with the
// database it brought along: the next resume finds the set under its own name again, and
// nothing of the dead writer's hidden files.
TEST_F(OfflineSetFixture, ResumedSetOfAKilledDownloadIsResumedAgain) {
  {
    // A separate scope, so that the first set is destroyed before the child is forked and the
    // child does not inherit an open one.
    TestSet first(OfflineDataType::UNSORTED_FOLDER);
    ASSERT_TRUE(first.create(path("R"), work(), false));
    ASSERT_TRUE(first.writeBlock("b1.qdt", "one"));
    first.finish(false);
    ASSERT_TRUE(first.close());
  }
  KilledWriter writer([&](const KilledWriter::Report& reportAndWait) {
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(path("R"), false, work(), nullptr, error);
    TestSet set(OfflineDataType::UNSORTED_FOLDER);
    if (!resume || !set.initFromOfflineDataset(resume.get(), work()) || !set.writeBlock("b2.qdt", "two")) return;
    writeFile(path("R.tmp/data/.krnx99_1.tmp"), "half a block");
    reportAndWait("OK");
  });
  ASSERT_EQ(writer.report(), "OK");
  writer.kill();
  ASSERT_FALSE(fs::exists(path("R")));

  std::string error;
  // fromSet itself does the recovery: before this call there is just R.tmp, and afterwards the set
  // stands under its own name again, without the hidden file.
  auto resume = DownloadResumeInfo::fromSet(path("R"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  EXPECT_TRUE(fs::exists(path("R/data/b2.qdt"))) << "what the dead writer stored stays";
  EXPECT_FALSE(fs::exists(path("R/data/.krnx99_1.tmp")));
  TestSet set(OfflineDataType::UNSORTED_FOLDER);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  ASSERT_TRUE(set.writeBlock("b3.qdt", "three"));
  set.finish(false);
  ASSERT_TRUE(set.close());
  // The dead writer's block was never listed: a resume fetches it again.
  EXPECT_EQ(sqlite(path("R/rdb/rdb.sqlite"), "SELECT FileName FROM TraceBlockTbl ORDER BY BlockNumber;"),
            "b1.qdt\nb3.qdt\n");
}

// A download killed after it stored its progress step by step is recovered with the last step
// stored whole: its database and its status files as that step gave them, files that stayed
// the same from the step before as well as one that changed in place of a byte of the same
// size. A step that could not be stored changed nothing.
TEST_F(OfflineSetFixture, KilledDownloadIsRecoveredWithItsLastStoredStep) {
  const std::string abstract = "Status=ERROR\r\nDownloadMode=standard\r\n";
  const std::string earlier = "Status=ERROR\r\nsorted=true\r\nlastWrittenTimeStamp=1000\r\n";
  // Differs from `earlier` in a single digit and has the same length, so a step that compared
  // sizes alone would take the file as unchanged and keep the timestamp 1000.
  const std::string later = "Status=ERROR\r\nsorted=true\r\nlastWrittenTimeStamp=2000\r\n";
  const std::string two = "b1.qdt=true\r\nb2.qdt=true\r\n";
  KilledWriter writer([&](const KilledWriter::Report& reportAndWait) {
    TestSet set(OfflineDataType::UNSORTED_FOLDER);
    auto step = [&](const std::string& block, const std::string& aborted, const std::string& blocks) {
      return set.writeBlock(block, block) &&
             set.storeProgress({{"abstract.txt", abstract}, {"aborted.txt", aborted}, {"blocks", blocks}});
    };
    if (!set.create(path("P"), work(), false) || !step("b1.qdt", earlier, "b1.qdt=true\r\n") ||
        !step("b2.qdt", earlier, two) || !step("b3.qdt", later, two)) {
      return;
    }
    // This step has to fail, since "../blocks" leads out of the progress folder; if storeProgress
    // returned true, the child would end with "FAIL". The block b4 is on disk by then but belongs
    // to no stored step, so the recovered database stops at b3.
    if (!set.writeBlock("b4.qdt", "four") || set.storeProgress({{"abstract.txt", abstract}, {"../blocks", two}})) return;
    reportAndWait("OK");
  });
  ASSERT_EQ(writer.report(), "OK");
  writer.kill();

  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("P"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  EXPECT_EQ(readFile(path("P/abstract.txt")), abstract);
  EXPECT_EQ(readFile(path("P/aborted.txt")), later);
  EXPECT_EQ(readFile(path("P/blocks")), two);
  EXPECT_EQ(sqlite(path("P/rdb/rdb.sqlite"), "SELECT FileName FROM TraceBlockTbl ORDER BY BlockNumber;"),
            "b1.qdt\nb2.qdt\nb3.qdt\n");
  EXPECT_FALSE(fs::exists(path("P") + "/" + OfflineDataBase::kProgressFolder));
  EXPECT_FALSE(fs::exists(path("P") + "/" + OfflineDataBase::kProgressFolder + ".new"));
}

// A zip set killed after a split: the finished part stays, the part under way goes, and the
// resume continues in a new part of the same number.
TEST_F(ResumedZipFixture, PartOfAKilledDownloadIsReplacedOnResume) {
  makePart("S_#1.zip", "nextZip=S_#2.zip\noriginNameOfThisPart=S.zip\nzipCnt=2", {1, 2});
  KilledWriter writer([&](const KilledWriter::Report& reportAndWait) {
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(path("S_#1.zip"), false, work(), nullptr, error);
    TestSet set(OfflineDataType::UNSORTED_ZIP);
    if (!resume || !set.initFromOfflineDataset(resume.get(), work()) || !set.writeBlock("b3.qdt", "three")) return;
    // The database in the work folder stands in for one that was being written at the moment of
    // the kill; the resume has to remove it although it lies outside the set's own folder.
    writeFile(set.getRdbFile(), "half a database");
    reportAndWait(set.getRdbFile());
  });
  const std::string rdbOfTheWriter = writer.report();
  ASSERT_NE(rdbOfTheWriter, "FAIL");
  writer.kill();
  ASSERT_TRUE(fs::exists(path("S_#2.zip.tmp")));

  std::string error;
  auto resume = DownloadResumeInfo::fromSet(path("S_#1.zip"), false, work(), nullptr, error);
  ASSERT_TRUE(resume) << error;
  TestSet set(OfflineDataType::UNSORTED_ZIP);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), work()));
  EXPECT_FALSE(fs::exists(rdbOfTheWriter));
  // The highest number in the finished part is 2, so this block gets number 3 again, the one the
  // lost b3 had; nothing of the replaced part is left to collide with it.
  ASSERT_TRUE(set.writeBlock("b4.qdt", "four"));
  set.finish(false);
  ASSERT_TRUE(set.close());
  EXPECT_EQ(set.getParts(), (std::vector<std::string>{path("S_#1.zip"), path("S_#2.zip")}));
  EXPECT_TRUE(unzipTest(path("S_#2.zip")));
  EXPECT_EQ(zipEntry(path("S_#2.zip"), "data/b4.qdt"), "four");
}

// A writer in a child that waits (see KilledWriter) once a line holding kPauseText is logged.
const KilledWriter::Report* pauseReport = nullptr;
// A log listener is a plain function and cannot capture anything, so its text and report function
// are passed through these two variables. They are set in the child alone; in the parent both stay
// null and the listener does nothing.
const char* pauseText = nullptr;
void pauseOnLine(const char* line) {
  if (pauseReport != nullptr && pauseText != nullptr && std::strstr(line, pauseText) != nullptr) (*pauseReport)("OK");
}

// A download killed while it rewrote the part it had reopened leaves the part as it was and
// its copy beside it. The next that takes the set (a resume, or a new download of the set)
// knows the copy for what it is and clears it; the part stays whole.
TEST_F(RewrittenPartFixture, CopyOfAKilledRewriteIsClearedByTheNext) {
  for (const bool resumedNext : {true, false}) {
    SCOPED_TRACE(resumedNext ? "resumed next" : "downloaded anew next");
    TempDir folder;
    ASSERT_TRUE(makeAbortedPart(folder.str(), 256 * 1024));
    KilledWriter writer([&](const KilledWriter::Report& reportAndWait) {
      pauseReport = &reportAndWait;
      // A line with this text is logged while the copy lies beside the part and has not yet
      // replaced it. The two leftover files counted below confirm that the child was stopped at
      // that point.
      pauseText = "without its status files";
      ClientLogHandler::addLogListener(&pauseOnLine);
      TestSet set(OfflineDataType::UNSORTED_ZIP);
      // The result does not matter: the listener stops the child inside this call. Should the line
      // never be logged, the call returns and the report becomes "FAIL".
      resumeAndClose(folder.str(), set);
    });
    ASSERT_EQ(writer.report(), "OK");
    writer.kill();
    const std::string part = folder.file(kReopened);
    // The part still lists aborted.txt, so the kill came before the rewritten copy took its place.
    const std::string before = zipListing(part);
    EXPECT_NE(before.find("aborted.txt"), std::string::npos) << before;
    // What the dead writer left: the set's lock and the copy.
    ASSERT_EQ(besideTheParts(folder.str()).size(), 2u);

    if (resumedNext) {
      std::string error;
      // The record is dropped at once, because taking up the set is enough to clear the copy and
      // the lock.
      DownloadResumeInfo::fromSet(part, true, work(), nullptr, error);
    } else {
      TestSet next(OfflineDataType::UNSORTED_ZIP);
      // The new download is called X.zip while the part left behind is X_#1.zip; both belong to
      // the same set, so creating the one clears what lay beside the other. X.zip is removed
      // afterwards because besideTheParts would list it.
      ASSERT_TRUE(next.create(folder.file("X.zip"), work(), false));
      next.finish(false);
      ASSERT_TRUE(next.close());
      fs::remove(folder.file("X.zip"));
    }
    EXPECT_EQ(besideTheParts(folder.str()), std::vector<std::string>{});
    EXPECT_EQ(zipListing(part), before);
    EXPECT_TRUE(unzipTest(part));
  }
}

// ---- sets that must not be written through links, or closed without their database

// A resumed folder set is written into again: a link inside it would send the new blocks and
// the reference database elsewhere. Such a set is not continued, and nothing outside changes.
TEST_F(OfflineSetFixture, ResumedSetHoldingALinkIsNotContinued) {
  struct Case {
    const char* name;
    const char* linked;  // the set's folder replaced by a link to a folder outside
  };
  const Case cases[] = {{"data folder", "data"}, {"a block folder", "data/trace"}, {"database folder", "rdb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const std::string set = scratch.file("R");
    const std::string outside = scratch.file("outside");
    fs::create_directories(outside);
    makeRdb(set + "/rdb/rdb.sqlite", {1});
    writeFile(set + "/data/trace/b1.qdt", "1");
    const fs::path linked = fs::path(set) / c.linked;
    // The contents are copied out before the link takes the folder's place, so the set stays
    // complete when read through the link. The link itself is then the one reason to refuse it.
    fs::copy(linked, outside, fs::copy_options::recursive);
    fs::remove_all(linked);
    fs::create_directory_symlink(outside, linked);
    const std::set<std::string> before = testsupport::treeOf(outside);

    // The database behind a link is not even read; a set with a link is not continued.
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(set, false, work(), nullptr, error);
    bool continued = false;
    // Both places may refuse: fromSet by giving no record, or initFromOfflineDataset with code 20
    // and the path of the link. Should the set be continued after all, a block is written and the
    // set closed, so that any change outside shows in the comparison of the two trees.
    if (resume) {
      TestSet resumed(OfflineDataType::UNSORTED_FOLDER);
      continued = resumed.initFromOfflineDataset(resume.get(), work());
      if (continued) {
        resumed.writeBlock("b2.qdt", "2");
        resumed.finish(false);
        resumed.close();
      } else {
        std::string errorPath;
        EXPECT_EQ(resumed.getLastError(errorPath), 20u);
        EXPECT_EQ(errorPath, linked.string());
      }
    }
    EXPECT_FALSE(continued);
    EXPECT_EQ(testsupport::treeOf(outside), before);
    EXPECT_TRUE(fs::is_directory(set));
  }
}

// ---- full disk

TEST_F(OfflineSetFixture, FullDiskWhileWritingAZipSetIsReportedAndLeavesNoFinishedName) {
  for (auto kind : {testsupport::SmallDiskKind::FileLimit, testsupport::SmallDiskKind::Tmpfs}) {
    const auto outcome = testsupport::runOnSmallDisk(kind, 256 * 1024, dir_.str(), [&](const std::string& folder) {
      TestSet set(OfflineDataType::UNSORTED_ZIP);
      if (!set.create(folder + "/F.zip", work(), false)) return false;
      bool written = true;
      // Eight blocks of 64 KiB are 512 KiB, twice what the disk holds, and random bytes do not
      // shrink. The loop stops at the first failed write, and close is called regardless, as a
      // caller cleaning up would do.
      for (unsigned i = 0; i < 8 && written; ++i) written = set.writeBlock("b" + std::to_string(i), randomBytes(64 * 1024, i));
      const bool closed = set.close();
      std::string errorPath;
      const uint32_t code = set.getLastError(errorPath);
      // Either a write or the completion fails; the set never takes its final name.
      return !(written && closed) && code == 23 && !fs::exists(folder + "/F.zip");
    });
    if (outcome.result == testsupport::SmallDiskResult::Unavailable) continue;
    EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
  }
}

TEST_F(OfflineSetFixture, FullDiskWhileCopyingIntoAFolderSetIsReported) {
  // The source is written before the 128 KiB limit applies, so at 512 KiB it can be read in full
  // and the failure comes from the copy. The error still names the source file, with the same code
  // 22 as for a source that is missing.
  writeFile(path("src/big.bin"), randomBytes(512 * 1024, 9));
  const auto outcome = testsupport::runOnSmallDisk(
      testsupport::SmallDiskKind::FileLimit, 128 * 1024, dir_.str(), [&](const std::string& folder) {
        TestSet set(OfflineDataType::UNSORTED_FOLDER);
        if (!set.create(folder + "/F", work(), false)) return false;
        if (set.addLocalFile(path("src/big.bin"), "cam/big.bin", true, false, false)) return false;
        std::string errorPath;
        return set.getLastError(errorPath) == 22 && errorPath == path("src/big.bin");
      });
  if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
}

// ---- large parts, on demand: KRNX_TEST_ZIP64=1 (writes about 4.3 GiB to the test folder)

TEST_F(OfflineSetFixture, ZipPartPastFourGiBOnDemand) {
  const char* wanted = std::getenv("KRNX_TEST_ZIP64");
  if (!wanted || std::string(wanted) != "1") GTEST_SKIP() << "set KRNX_TEST_ZIP64=1 to write a part past 4 GiB";
  TestSet set(OfflineDataType::UNSORTED_ZIP, 8000);
  ASSERT_TRUE(set.create(path("Big.zip"), work(), false));
  const std::string block = randomBytes(64 << 20, 11);
  // 66 blocks of 64 MiB are 4224 MiB, past the 4096 MiB that 32-bit zip fields can express, and
  // below the limit of 8000 so that no split happens. The block b65 starts at about 4160 MiB, so
  // reading it back needs an offset above 4 GiB. One buffer is reused for all the blocks to keep
  // memory low.
  for (int i = 0; i < 66; ++i) ASSERT_TRUE(set.writeBlock("b" + std::to_string(i) + ".bin", block)) << i;
  set.finish(false);
  ASSERT_TRUE(set.close());
  EXPECT_GT(fs::file_size(path("Big.zip")), 0x100000000ull);
  EXPECT_TRUE(unzipTest(path("Big.zip")));
  const std::string listing = zipListing(path("Big.zip"));
  EXPECT_NE(listing.find("data/b65.bin\t" + std::to_string(64 << 20)), std::string::npos);
}

}  // namespace
}  // namespace OfflineDataBaseTest
