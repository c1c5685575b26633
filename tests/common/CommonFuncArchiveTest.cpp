/*
 * Exercises the CommonFunc archive helpers against real files: zipping one file, pulling single
 * entries or whole trees out of zips and tars, reading entries into memory and listing them. Zips
 * that zipFile writes are read back by unzip and Python, so a mistake shared by the program's own
 * reader and writer would still show. GoogleTest builds a new fixture for each test, and the
 * sources, archives and targets live under its dir_. A ScriptedListener stands in for the user
 * where an extraction asks about passwords or existing files. The hidden settings path and the log
 * listeners outlive a fixture, so the tests that change them also reset them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/HiddenSettings.h"
#include "common/IArchiveExtractListener.h"
#include "common/LogTestSupport.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"
#include "support/SmallChunkBuffer.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace CommonFuncArchiveTest {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::runPython;
using testsupport::treeOf;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Looks at one level only and doesn't descend. The set makes the comparison independent of the
// unspecified order in which directory_iterator returns entries.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Keeps order and duplicates, unlike namesIn, so that callers can check the sequence of a listing.
std::vector<std::string> namesOf(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Bytes of "sub/inner/deep.bin" in tree.zip.
std::string deepBin() {
  // 40 rounds of all 256 byte values give 40 * 256 = 10240 bytes, the size the tests expect for
  // this entry. Zero bytes and line ends are among them, so a text-mode or C-string copy on the
  // way would change the result.
  std::string bytes;
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Answers the extraction's questions from fixed answers and records them.
class ScriptedListener : public IArchiveExtractListener {
 public:
  // Records the path before answering, so a test can see which file raised the question even if
  // the answer ends the extraction.
  int onFileExists(const char* path) override {
    existing.push_back(path);
    return overwriteAnswer;
  }
  bool getArchivePassword(uint32_t attempt, std::string& password) override {
    // Noted before the range check, so a refused attempt is recorded too. Attempts count from 0
    // and index passwords directly: with {"wrong", "right"}, attempt 1 gets "right" and attempt 2
    // would return false.
    attempts.push_back(attempt);
    if (attempt >= passwords.size()) return false;
    password = passwords[attempt];
    return true;
  }
  // Returned for every existing file. With 0 the extraction fails at the file it asked about.
  int overwriteAnswer = 1;
  std::vector<std::string> passwords;
  // Both records grow over the listener's whole life. A test that uses one listener for several
  // extractions sees the calls of all of them.
  std::vector<std::string> existing;
  std::vector<uint32_t> attempts;
};

// ---- zipFile

class ZipFile : public ::testing::Test {
 protected:
  // Python's reading of the zip: per entry its name, size, the seconds between its time stamp
  // and now, and an MD5 of its data.
  std::string pythonListing(const std::string& zip) {
    // The script lives in dir_ only while it runs and is removed before returning, because tests
    // compare the complete content of that folder.
    std::string script = dir_.file("list.py");
    writeFile(script,
              "import sys, zipfile, hashlib, time\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "for i in z.infolist():\n"
              "    age = abs(time.time() - time.mktime(i.date_time + (0, 0, -1)))\n"
              "    print(i.filename, i.file_size, int(age < 120), hashlib.md5(z.read(i)).hexdigest())\n");
    std::string output;
    // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value and don't compile
    // in a function that returns a string. After a failure the output is still returned, and the
    // caller's comparison fails as well.
    EXPECT_EQ(runPython(dir_, "'" + script + "' '" + zip + "'", &output), 0) << output;
    fs::remove(script);
    return output;
  }

  // Computes the digest with Python, the same way pythonListing does, so both sides of a
  // comparison come from one implementation.
  std::string md5(const std::string& bytes) {
    std::string file = dir_.file("md5.in");
    writeFile(file, bytes);
    std::string output;
    runPython(dir_, "-c 'import sys,hashlib; print(hashlib.md5(open(sys.argv[1],\"rb\").read()).hexdigest())' '" +
                        file + "'",
              &output);
    fs::remove(file);
    // An MD5 digest prints as 32 hex digits; the cut drops the line end after them. If Python
    // printed nothing, the result is an empty string, as substr(0, ...) is valid on one.
    return output.substr(0, 32);
  }

  TempDir dir_;
};

TEST_F(ZipFile, ZipsOneFileUnderItsNameReadableByUnzipAndPython) {
  // 1 << 20 is 1048576 bytes, the size expected in the listing below.
  std::string bytes(1 << 20, '\0');
  std::mt19937 rng(11);
  // Each third byte is 'a' and the others are pseudo-random, so the data is neither trivially
  // compressible nor pure noise. The fixed seed gives the same bytes on every run.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 3 ? rng() : 'a');
  std::string file = dir_.file("logs/client.log.bak");
  writeFile(file, bytes);
  std::string zip = dir_.file("client.log.zip");

  ASSERT_TRUE(CommonFunc::zipFile(file, zip));
  EXPECT_EQ(runCommand("unzip -tq '" + zip + "' >/dev/null 2>&1"), 0);
  // The entry is named "client.log.bak" without "logs/": only the file name goes into the zip. The
  // 1 is pythonListing's age check, a time stamp less than 120 seconds from now.
  EXPECT_EQ(pythonListing(zip), "client.log.bak 1048576 1 " + md5(bytes) + "\n");
  // Nothing but the source folder and the zip may be left, so a temporary file beside the zip
  // would fail here. This works only because pythonListing and md5 have already removed their own
  // files.
  EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"logs", "client.log.zip"}));
}

TEST_F(ZipFile, EmptyFileAndOddNames) {
  // An empty file must still give a zip with one entry of size 0; the digest expected below is the
  // MD5 of no data.
  std::string empty = dir_.file("empty.txt");
  writeFile(empty, "");
  ASSERT_TRUE(CommonFunc::zipFile(empty, dir_.file("empty.zip")));
  EXPECT_EQ(pythonListing(dir_.file("empty.zip")), "empty.txt 0 1 d41d8cd98f00b204e9800998ecf8427e\n");

  // UTF-8 names stay UTF-8 inside the zip.
  std::string umlaut = dir_.file("Messfahrt_\xC3\xBC.txt");
  // The two escaped bytes are the UTF-8 form of one letter. The second escape ends at the dot,
  // since a dot is no hex digit.
  writeFile(umlaut, "abc");
  ASSERT_TRUE(CommonFunc::zipFile(umlaut, dir_.file("umlaut.zip")));
  EXPECT_EQ(pythonListing(dir_.file("umlaut.zip")), "Messfahrt_\xC3\xBC.txt 3 1 900150983cd24fb0d6963f7d28e17f72\n");
}

TEST_F(ZipFile, ReplacesAnExistingZip) {
  std::string file = dir_.file("a.txt");
  writeFile(file, "abc");
  std::string zip = dir_.file("a.zip");
  writeFile(zip, "an old zip");
  ASSERT_TRUE(CommonFunc::zipFile(file, zip));
  // The listing has to be exactly one line, so nothing of the earlier file may appear as an entry.
  EXPECT_EQ(pythonListing(zip), "a.txt 3 1 900150983cd24fb0d6963f7d28e17f72\n");
}

// A missing or unreadable source, or a zip that cannot be written, is a failure and leaves
// no zip (not even an empty one) behind.
TEST_F(ZipFile, FailuresLeaveNoZip) {
  std::string zip = dir_.file("out.zip");
  EXPECT_FALSE(CommonFunc::zipFile(dir_.file("missing.txt"), zip));
  EXPECT_FALSE(CommonFunc::zipFile(dir_.path().string(), zip));  // a folder
  writeFile(dir_.file("a.txt"), "abc");
  // The parent folder "no/folder" doesn't exist and zipFile must not create it, as the check below
  // finds only a.txt. The extraction helpers differ here: they create the folders of their target.
  EXPECT_FALSE(CommonFunc::zipFile(dir_.file("a.txt"), dir_.file("no/folder/out.zip")));
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"a.txt"});
}

// ---- reading and extracting

// The sample archives, with the extraction targets under "out".
class ArchiveHelpers : public testsupport::SampleArchives {
 protected:
  // Only builds the path and creates nothing, so a test can check whether a helper made the folder
  // itself.
  std::string out(const std::string& name) const { return dir_.file("out/" + name); }

  // Hides the base version and adds a check of the top level of dir_: an entry that escaped from
  // "out" into its parent would show up as an extra name. The "out" folder has to exist when this
  // is called.
  void expectOutsideUntouched() const {
    SampleArchives::expectOutsideUntouched();
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"archives", "outside", "out"}));
  }
};

TEST_F(ArchiveHelpers, UnzipFileFindsAnEntryByPathOrFileNameAndSize) {
  struct Case {
    const char* entry;
    // -1 accepts an entry of any size; another value has to equal the entry's size exactly.
    int32_t expectedSize;
    bool found;
  };
  // The cases fix the matching rule: the full path or the bare file name matches, a partial path
  // such as "inner/deep.bin" doesn't, and case counts. Size 10240 is accepted for deep.bin, while
  // 10239 makes the same entry count as not found.
  const Case cases[] = {
      {"sub/inner/deep.bin", -1, true},    {"deep.bin", -1, true},  {"deep.bin", 10240, true},
      {"sub/inner/deep.bin", 10239, false}, {"inner/deep.bin", -1, false}, {"DEEP.BIN", -1, false},
      {"missing.bin", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string target = out("new/folders/deep.out");
    // The rows share one target, so a file left by a matching row would make the exists check of a
    // later, non-matching row fail. On the first pass nothing is there, which fs::remove accepts.
    fs::remove(target);
    EXPECT_EQ(CommonFunc::unzipFile(archive("tree.zip"), c.entry, target, c.expectedSize), c.found);
    EXPECT_EQ(fs::exists(target), c.found);
    if (c.found) {
      EXPECT_EQ(readFile(target), deepBin());
    }
  }
  EXPECT_FALSE(CommonFunc::unzipFile(archive("missing.zip"), "top.txt", out("x"), -1));
  // extractArchive takes tree.tar, but unzipFile accepts zips only; untarFile is as strict the
  // other way round.
  EXPECT_FALSE(CommonFunc::unzipFile(archive("tree.tar"), "readme.txt", out("x"), -1)) << "not a zip";
}

TEST_F(ArchiveHelpers, UntarFileReadsPlainAndCompressedTar) {
  // "read me" is 7 bytes long, so the expected size matches.
  ASSERT_TRUE(CommonFunc::untarFile(archive("tree.tar"), "readme.txt", out("readme.txt"), 7));
  EXPECT_EQ(readFile(out("readme.txt")), "read me");
  ASSERT_TRUE(CommonFunc::untarFile(archive("tree.tar.gz"), "packed/a.txt", out("a.txt"), -1));
  EXPECT_EQ(readFile(out("a.txt")), "gzipped tar");
  EXPECT_FALSE(CommonFunc::untarFile(archive("tree.zip"), "top.txt", out("top.txt"), -1)) << "not a tar";
}

// Damaged data or a target that cannot be written is a failure, and the target file keeps
// what it had.
TEST_F(ArchiveHelpers, UnzipFileReportsDataThatDidNotArrive) {
  std::string zip = damagedZip();
  // Puts content at the target first. It has to survive the failed extraction, which rules out
  // opening the target for writing before the data has proved good.
  writeFile(out("data.bin"), "earlier");
  EXPECT_FALSE(CommonFunc::unzipFile(zip, "data.bin", out("data.bin"), -1));
  EXPECT_EQ(readFile(out("data.bin")), "earlier");
  // Finding data.bin alone shows that no partial or temporary file stays next to the target.
  EXPECT_EQ(namesIn(dir_.path() / "out"), std::set<std::string>{"data.bin"});

  // "file" is a regular file, so the folder that "file/top.txt" needs can't be created and the
  // call has to fail.
  writeFile(out("file"), "a file, not a folder");
  EXPECT_FALSE(CommonFunc::unzipFile(archive("tree.zip"), "top.txt", out("file/top.txt"), -1));
}

TEST_F(ArchiveHelpers, UnzipAllCreatesFoldersAndFiles) {
  ASSERT_TRUE(CommonFunc::unzipAll(archive("tree.zip"), dir_.file("out/all")));  // no trailing "/"
  // Compares the complete tree, so extra entries fail as well as missing ones. The folder "empty"
  // is in the list although no file lies in it.
  EXPECT_EQ(treeOf(dir_.path() / "out/all"),
            (std::set<std::string>{"top.txt", "sub", "sub/inner", "sub/inner/deep.bin", "sub/Case.txt", "empty", "etc",
                                   "etc/DU2Zuz_A1", "etc/DU2Zuz_A1/config.xml", "etc/DU2Zuz_A1/more",
                                   "etc/DU2Zuz_A1/more/x.txt", "etc/DU2Zuz_B2", "etc/DU2Zuz_B2/y.txt",
                                   "etc/other.txt"}));
  EXPECT_EQ(readFile(out("all/sub/inner/deep.bin")), deepBin());

  // An archive without entries counts as a success and still creates the target folder.
  ASSERT_TRUE(CommonFunc::unzipAll(archive("empty.zip"), out("empty")));
  EXPECT_TRUE(fs::is_directory(out("empty")));
  EXPECT_FALSE(CommonFunc::unzipAll(damagedZip(), out("damaged")));
  EXPECT_FALSE(fs::exists(out("damaged/data.bin")));
  EXPECT_FALSE(CommonFunc::unzipAll(archive("missing.zip"), out("missing")));
}

TEST_F(ArchiveHelpers, UnzipMatchingEntriesTakesEntriesContainingThePattern) {
  // The pattern is looked for inside the whole entry path, and matches keep that path below the
  // target: the result is "a1/etc/DU2Zuz_A1/...", not "a1/config.xml".
  ASSERT_TRUE(CommonFunc::unzipMatchingEntries(archive("tree.zip"), "DU2Zuz_A1/", out("a1/")));
  EXPECT_EQ(treeOf(dir_.path() / "out/a1"),
            (std::set<std::string>{"etc", "etc/DU2Zuz_A1", "etc/DU2Zuz_A1/config.xml", "etc/DU2Zuz_A1/more",
                                   "etc/DU2Zuz_A1/more/x.txt"}));
  // "case" doesn't match "sub/Case.txt", as the comparison is case-sensitive. Matching nothing is
  // a success with an empty result, not a failure.
  ASSERT_TRUE(CommonFunc::unzipMatchingEntries(archive("tree.zip"), "case", out("none")));
  EXPECT_TRUE(treeOf(dir_.path() / "out/none").empty());
}

TEST_F(ArchiveHelpers, HostileArchivesAreRefusedByEveryExtraction) {
  // Needed up front: a refused archive may leave "out" uncreated, and expectOutsideUntouched lists
  // it among the names that must exist.
  fs::create_directories(dir_.path() / "out");
  for (const char* name : {"bad_dotdot.zip", "bad_backslash_dotdot.zip", "bad_nested_dotdot.zip", "bad_absolute.zip",
                           "bad_symlink.zip", "bad_dot_file.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CommonFunc::unzipAll(archive(name), out("all")));
    EXPECT_FALSE(CommonFunc::unzipMatchingEntries(archive(name), "", out("matching")));
    // Starts as true so that the check for false proves the call wrote the flag. A refusal is a
    // failure, not an abort.
    bool aborted = true;
    EXPECT_FALSE(CommonFunc::extractArchive(archive(name), out("any"), aborted, 0));
    EXPECT_FALSE(aborted);
    expectOutsideUntouched();
  }
  for (const char* name : {"bad_dotdot.tar", "bad_absolute.tar", "bad_symlink_absolute.tar", "bad_symlink_relative.tar",
                           "bad_symlink_chain.tar", "bad_hardlink.tar", "bad_hardlink_absolute.tar",
                           "bad_dot_file.tar"}) {
    SCOPED_TRACE(name);
    bool aborted = false;
    EXPECT_FALSE(CommonFunc::extractArchive(archive(name), out("any"), aborted, 0));
    // Checked after each archive, while the trace still names it, so an escape is reported against
    // the archive that caused it.
    expectOutsideUntouched();
  }
}

// Hosts often run in the "C" locale (a program that never calls setlocale): entries with
// names beyond ASCII are still listed, found and extracted under their UTF-8 names.
TEST_F(ArchiveHelpers, NonAsciiNamesWorkInTheCLocale) {
  using testsupport::kCp437Name;
  using testsupport::kNonAsciiFile;
  using testsupport::kNonAsciiFolder;
  testsupport::ScopedProcessLocale c("C");
  // Stops the test if the locale could not be set; the checks below would otherwise run in another
  // locale and prove nothing.
  ASSERT_TRUE(c.valid());
  const std::string inFolder = kNonAsciiFolder + "/" + kNonAsciiFile;

  for (const char* name : {"names_utf8.zip", "names_gnu.tar", "names_pax.tar"})
    EXPECT_EQ(namesOf(CommonFunc::getArchiveFileList(archive(name))), std::vector<std::string>{inFolder}) << name;
  bool aborted = true;
  ASSERT_TRUE(CommonFunc::extractArchive(archive("names_utf8.zip"), out("any"), aborted, 0));
  EXPECT_EQ(readFile(out("any/" + inFolder)), "non-ASCII");
  std::vector<DirectoryEntry> files;
  ASSERT_TRUE(CommonFunc::extractArchiveWithFileList(archive("names_pax.tar"), out("listed"), aborted, files, 0));
  EXPECT_EQ(namesOf(files), std::vector<std::string>{inFolder});
  EXPECT_EQ(readFile(out("listed/" + inFolder)), "non-ASCII");
  ASSERT_TRUE(CommonFunc::unzipAll(archive("names_utf8.zip"), out("all")));
  EXPECT_EQ(readFile(out("all/" + inFolder)), "non-ASCII");
  // The pattern is the three UTF-8 bytes of the euro sign, so matching has to work on UTF-8 names
  // even in this locale.
  ASSERT_TRUE(CommonFunc::unzipMatchingEntries(archive("names_utf8.zip"), "\xE2\x82\xAC", out("euro")));
  EXPECT_EQ(treeOf(dir_.path() / "out/euro"), (std::set<std::string>{kNonAsciiFolder, inFolder}));

  std::vector<uint8_t> buffer;
  ASSERT_TRUE(CommonFunc::readZipEntryToBuffer(archive("names_utf8.zip"), inFolder, buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "non-ASCII");
  // "non-ASCII" has 9 bytes, so chunks of at most 4 force the data to be spread over several of
  // them.
  testsupport::SmallChunkBuffer cache(4);
  ASSERT_TRUE(CommonFunc::readZipEntryToByteBuffer(archive("names_utf8.zip"), inFolder, cache));
  EXPECT_EQ(cache.joined(), "non-ASCII");

  // Each row extracts one entry through untarFile if tar is true, else through unzipFile. The
  // entry is given as a full path in some rows and as a bare file name in others.
  const struct {
    const char* archive;
    bool tar;
    std::string entry;
    std::string content;
  } single[] = {
      {"names_utf8.zip", false, inFolder, "non-ASCII"},
      {"names_utf8.zip", false, kNonAsciiFile, "non-ASCII"},
      {"names_cp437.zip", false, kCp437Name, "code page 437"},
      {"names_gnu.tar", true, kNonAsciiFile, "non-ASCII"},
      {"names_pax.tar", true, inFolder, "non-ASCII"},
  };
  for (const auto& e : single) {
    SCOPED_TRACE(std::string(e.archive) + " " + e.entry);
    const std::string target = out("single/" + e.entry);
    // Rows with the same entry name share a target and expect the same content. Without the
    // removal, a file from an earlier row could hide a later call that reported success but wrote
    // nothing.
    fs::remove(target);
    ASSERT_TRUE(e.tar ? CommonFunc::untarFile(archive(e.archive), e.entry, target, -1)
                      : CommonFunc::unzipFile(archive(e.archive), e.entry, target, -1));
    EXPECT_EQ(readFile(target), e.content);
  }
}

// An entry whose name cannot be read (flagged as UTF-8 but not UTF-8) fails every helper that
// would pass over it, instead of being skipped while the rest is reported as done.
TEST_F(ArchiveHelpers, AnEntryWhoseNameCannotBeReadFailsTheHelpers) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    testsupport::ScopedProcessLocale scoped(locale);
    ASSERT_TRUE(scoped.valid()) << "no locale " << locale << " on this system";
    const std::string zip = archive("unreadable_name.zip");
    // A separate folder per locale, so files from the first pass can't influence the exists checks
    // of the second.
    const std::string base = out(locale);
    bool aborted = true;
    EXPECT_FALSE(CommonFunc::extractArchive(zip, base + "/any", aborted, 0));
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(CommonFunc::unzipAll(zip, base + "/all"));
    EXPECT_FALSE(CommonFunc::unzipMatchingEntries(zip, ".txt", base + "/matching"));
    EXPECT_TRUE(CommonFunc::getArchiveFileList(zip).empty());
    std::vector<DirectoryEntry> files;
    EXPECT_FALSE(CommonFunc::extractArchiveWithFileList(zip, base + "/listed", aborted, files, 0));
    EXPECT_TRUE(files.empty());
    // The unreadable entry lies before later.txt, and the search would have to pass over it. It
    // therefore fails rather than skipping an entry that might have been the one wanted.
    EXPECT_FALSE(CommonFunc::unzipFile(zip, "later.txt", base + "/later.txt", -1));
    std::vector<uint8_t> buffer;
    EXPECT_FALSE(CommonFunc::readZipEntryToBuffer(zip, "later.txt", buffer));
    EXPECT_TRUE(CommonFunc::readZipEntryToBuffer(zip, "first.txt", buffer)) << "an entry before it is still found";
    // Whatever each helper had written before it failed, nothing that follows the unreadable entry
    // may have been extracted.
    for (const char* folder : {"any", "all", "matching", "listed"})
      EXPECT_FALSE(fs::exists(base + "/" + folder + "/later.txt")) << folder;
  }
}

TEST_F(ArchiveHelpers, ReadZipEntryToBufferComparesTheWholeNameExactly) {
  // The three marker bytes must survive all four failing calls below, so a caller's buffer changes
  // only on success.
  std::vector<uint8_t> buffer{1, 2, 3};
  EXPECT_FALSE(CommonFunc::readZipEntryToBuffer(archive("tree.zip"), "deep.bin", buffer));
  EXPECT_FALSE(CommonFunc::readZipEntryToBuffer(archive("tree.zip"), "sub/case.txt", buffer));
  EXPECT_FALSE(CommonFunc::readZipEntryToBuffer(archive("missing.zip"), "top.txt", buffer));
  EXPECT_FALSE(CommonFunc::readZipEntryToBuffer(damagedZip(), "data.bin", buffer));
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3}));
  // The result is exactly "upper", without the marker bytes: a successful read replaces the
  // buffer's content and doesn't append to it.
  ASSERT_TRUE(CommonFunc::readZipEntryToBuffer(archive("tree.zip"), "sub/Case.txt", buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "upper");
  ASSERT_TRUE(CommonFunc::readZipEntryToBuffer(archive("tree.zip"), "sub/inner/deep.bin", buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), deepBin());
}

TEST_F(ArchiveHelpers, ReadZipEntryToByteBufferFillsChunkByChunk) {
  testsupport::SmallChunkBuffer cache(1000);
  ASSERT_TRUE(CommonFunc::readZipEntryToByteBuffer(archive("tree.zip"), "sub/inner/deep.bin", cache));
  EXPECT_EQ(cache.joined(), deepBin());
  EXPECT_LE(cache.largestChunk(), 1000u);
  // 10240 bytes in chunks of 1000 make ten full chunks and one of 240.
  EXPECT_EQ(cache.getChunkCount(), 11u);

  // A folder entry can be read and has no data. The cache still holds deep.bin from the call
  // above, so being empty afterwards shows that it is cleared first.
  ASSERT_TRUE(CommonFunc::readZipEntryToByteBuffer(archive("tree.zip"), "empty/", cache));
  EXPECT_TRUE(cache.isEmpty());
  EXPECT_FALSE(CommonFunc::readZipEntryToByteBuffer(damagedZip(), "data.bin", cache));
  EXPECT_FALSE(CommonFunc::readZipEntryToByteBuffer(archive("tree.zip"), "nothing", cache));
}

TEST_F(ArchiveHelpers, ImageFoldersAreListedOnceAndSorted) {
  auto folders = CommonFunc::getZipImageFolders(archive("tree.zip"));
  // DU2Zuz_A1 has config.xml and more/x.txt below it but appears once, and "etc/other.txt"
  // contributes no folder.
  EXPECT_EQ(namesOf(folders), (std::vector<std::string>{"etc/DU2Zuz_A1", "etc/DU2Zuz_B2"}));
  for (const auto& f : folders) EXPECT_TRUE(f.isDirectory);
  EXPECT_TRUE(CommonFunc::getZipImageFolders(archive("missing.zip")).empty());
  EXPECT_TRUE(CommonFunc::getZipImageFolders(archive("tree.tar")).empty());
}

TEST(ZipSplitParts, KeepsPlainZipsAndFirstParts) {
  std::vector<DirectoryEntry> entries;
  // The names cover the edge cases of the part number: "01" counts as part 1, "10" isn't taken for
  // 1, and "x" is no number. "g#2_#1.zip" is dropped although it ends in "_#1.zip". ".zip" has to
  // be present in lower case but need not end the name, so "h_#1.zip.bak" stays while "i_#1" and
  // "j.ZIP" go.
  for (const char* name : {"a.zip", "b_#1.zip", "b_#2.zip", "c.txt", "d_#10.zip", "e_#01.zip", "f_#x.zip",
                           "g#2_#1.zip", "h_#1.zip.bak", "i_#1", "j.ZIP"}) {
    DirectoryEntry e;
    e.name = name;
    e.size = 7;
    entries.push_back(e);
  }
  auto kept = CommonFunc::getZipFilesOfSplitArchive(entries);
  EXPECT_EQ(namesOf(kept), (std::vector<std::string>{"a.zip", "b_#1.zip", "e_#01.zip", "h_#1.zip.bak"}));
  // The size set above comes back too, so entries are passed on whole and not rebuilt from their
  // names.
  EXPECT_EQ(kept[1].size, 7u);
}

TEST_F(ArchiveHelpers, ArchiveFileListNamesFilesOnly) {
  auto files = CommonFunc::getArchiveFileList(archive("tree.zip"));
  // Names are full paths without folder entries, and the order isn't alphabetical, unlike that of
  // getZipImageFolders.
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{"top.txt", "sub/inner/deep.bin", "etc/DU2Zuz_A1/config.xml",
                                                      "etc/DU2Zuz_A1/more/x.txt", "etc/DU2Zuz_B2/y.txt",
                                                      "etc/other.txt", "sub/Case.txt"}));
  EXPECT_EQ(files[1].size, 10240u);
  EXPECT_EQ(namesOf(CommonFunc::getArchiveFileList(archive("windows_names.zip"))),
            std::vector<std::string>{"dir/file.txt"});
  EXPECT_EQ(namesOf(CommonFunc::getArchiveFileList(archive("tree.tar.gz"))), std::vector<std::string>{"packed/a.txt"});
  EXPECT_TRUE(CommonFunc::getArchiveFileList(archive("missing.zip")).empty());
  writeFile(archive("text.zip"), "no archive");
  // The function returns only the list, so a file that is no archive looks the same to the caller
  // as a missing one: an empty result.
  EXPECT_TRUE(CommonFunc::getArchiveFileList(archive("text.zip")).empty());
}

TEST_F(ArchiveHelpers, ExtractArchiveCreatesTheTargetAndAppendsTheFileList) {
  bool aborted = true;
  ASSERT_TRUE(CommonFunc::extractArchive(archive("tree.tar"), out("new/target"), aborted, 0));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(readFile(out("new/target/docs/link.txt")), "read me");

  // One entry is already in the list. It has to stay in front of the new ones, so a caller who
  // wants only this archive's files must pass an empty list.
  std::vector<DirectoryEntry> files(1);
  files[0].name = "kept";
  ASSERT_TRUE(CommonFunc::extractArchiveWithFileList(archive("tree.tar.gz"), out("gz"), aborted, files, 0));
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{"kept", "packed/a.txt"}));
  EXPECT_EQ(readFile(out("gz/packed/a.txt")), "gzipped tar");

  // A missing archive touches nothing; an archive that cannot be opened leaves aborted alone.
  EXPECT_FALSE(CommonFunc::extractArchive(archive("missing.7z"), out("never"), aborted, 0));
  EXPECT_FALSE(fs::exists(out("never")));
  writeFile(archive("text.7z"), "no archive");
  // Set to true to show that this failure path doesn't write the flag. A caller therefore has to
  // initialise aborted before the call, or it may read a stale value.
  aborted = true;
  EXPECT_FALSE(CommonFunc::extractArchive(archive("text.7z"), out("text"), aborted, 0));
  EXPECT_TRUE(aborted);
}

TEST_F(ArchiveHelpers, ExtractArchiveAsksTheListener) {
  ScriptedListener listener;
  bool aborted = false;
  // The target is new, so no file can exist yet and the listener must not be asked.
  ASSERT_TRUE(CommonFunc::extractArchive(archive("tree.zip"), out("t"), aborted, 0, &listener));
  EXPECT_TRUE(listener.existing.empty());

  // Extracting again into the same folder meets existing files. The answer 0 ends the extraction
  // at top.txt, so exactly one path is recorded. It fails without setting aborted.
  listener.overwriteAnswer = 0;
  EXPECT_FALSE(CommonFunc::extractArchive(archive("tree.zip"), out("t"), aborted, 0, &listener));
  EXPECT_FALSE(aborted);
  EXPECT_THAT(listener.existing, ::testing::ElementsAre(::testing::EndsWith("/top.txt")));

  std::string zip = archive("locked.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "right", {{"secret.txt", "unlocked"}}));
  // Attempt 0 gets "wrong" and attempt 1 gets "right", so the listener is asked twice and the
  // recorded attempts are {0, 1}.
  listener.passwords = {"wrong", "right"};
  ASSERT_TRUE(CommonFunc::extractArchive(zip, out("locked"), aborted, 0, &listener));
  EXPECT_EQ(readFile(out("locked/secret.txt")), "unlocked");
  EXPECT_EQ(listener.attempts, (std::vector<uint32_t>{0, 1}));

  // With no passwords the listener returns false on attempt 0. Unlike a refused overwrite, this
  // sets aborted.
  ScriptedListener noPasswords;
  EXPECT_FALSE(CommonFunc::extractArchive(zip, out("locked2"), aborted, 0, &noPasswords));
  EXPECT_TRUE(aborted);
  EXPECT_FALSE(fs::exists(out("locked2/secret.txt")));
}

// An extraction writes no more than the hidden setting allows and no more than the target's
// disk has room for, counted as the bytes are written: a bomb (4 MiB of zeros in a few KiB)
// stops there with its cut file removed, and what came before it stays.
TEST_F(ArchiveHelpers, ExtractionStopsAtTheLimitSettingAndAtTheFreeRoom) {
  const std::string zip = bombZip();
  bool aborted = false;

  writeFile(dir_.file("hidden.ini"), "ArchiveExtractLimitMB=1\n");
  // The path applies beyond this test object, so it is reset below. The reset has to come before
  // the "whole" extraction, which relies on the default limit.
  setHiddenSettingsFilePath(dir_.file("hidden.ini"));
  {
    testsupport::LogCapture log;
    EXPECT_FALSE(CommonFunc::extractArchive(zip, out("limited"), aborted, 0));
    EXPECT_FALSE(CommonFunc::unzipAll(zip, out("unzipped")));
    EXPECT_FALSE(CommonFunc::unzipFile(zip, "bomb.bin", out("one/bomb.bin"), -1));
    setHiddenSettingsFilePath("");
    // 1 MB in the setting means 1 << 20 = 1048576 bytes. Three extractions hit the limit, but this
    // exact line is expected only once.
    EXPECT_EQ(log.count("archive entry \"bomb.bin\" passes the limit of 1048576 bytes of one extraction"), 1u);
  }
  EXPECT_EQ(treeOf(out("limited")), std::set<std::string>{"a.txt"});
  EXPECT_EQ(treeOf(out("unzipped")), std::set<std::string>{"a.txt"});
  // The single-file helper leaves no cut bomb.bin behind either.
  EXPECT_TRUE(treeOf(out("one")).empty());
  // Without the setting the default lets the archive through.
  ASSERT_TRUE(CommonFunc::extractArchive(zip, out("whole"), aborted, 0));
  // 4u << 20 is 4194304 bytes, the full 4 MiB, so nothing was cut this time.
  EXPECT_EQ(fs::file_size(out("whole/bomb.bin")), 4u << 20);

  // A disk of 1 MiB: the extraction stops before the disk is full, and says why.
  testsupport::expectOnSmallDisks(
      1 << 20,
      [&zip](const std::string& folder) {
        // The function returns true only if all the expectations hold: the extraction fails, a.txt
        // alone is left, and the reason is logged. The setting was reset above, so it is the
        // disk's room that stops the extraction here.
        testsupport::LogCapture log;
        bool aborted = false;
        return !CommonFunc::extractArchive(zip, folder + "/x", aborted, 0) &&
               treeOf(folder + "/x") == std::set<std::string>{"a.txt"} &&
               log.contains("archive entry \"bomb.bin\" needs more than the free room");
      },
      {testsupport::SmallDiskKind::Tmpfs});
}

// Failed extractions leave the lines that hosts and support know in the log.
TEST_F(ArchiveHelpers, ExtractionFailuresAreLogged) {
  logtest::resetLog();
  ClientLogHandler::addLogListener(logtest::captureListener);
  // Discards what was captured so far, so that the count of four lines below covers only the calls
  // of this test.
  logtest::captured().take();
  bool aborted = false;

  writeFile(archive("text.7z"), "no archive");
  EXPECT_FALSE(CommonFunc::extractArchive(archive("text.7z"), out("text"), aborted, 0));
  std::string zip = archive("locked.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "right", {{"secret.txt", "unlocked"}}));
  ScriptedListener noPasswords;
  EXPECT_FALSE(CommonFunc::extractArchive(zip, out("locked"), aborted, 0, &noPasswords));
  EXPECT_TRUE(aborted);
  EXPECT_FALSE(CommonFunc::extractArchive(damagedZip(), out("crc"), aborted, 0));
  EXPECT_FALSE(aborted);
  EXPECT_TRUE(CommonFunc::getArchiveFileList(archive("text.7z")).empty());

  // Takes the lines before the reset. They stand in call order: the unreadable file, the refused
  // password, the damaged zip, then the failed listing.
  auto lines = logtest::captured().take();
  logtest::resetLog();
  // ASSERT, because the checks below index up to lines[3] and must not run on a shorter list.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("[ERROR][][][TID="));
  EXPECT_THAT(lines[0], ::testing::HasSubstr("] Can not open file as archive " + archive("text.7z")));
  EXPECT_THAT(lines[1], ::testing::EndsWith("] Abort archive axtraction."));
  EXPECT_THAT(lines[2], ::testing::HasSubstr("] Cannot extract archive."));
  EXPECT_THAT(lines[3], ::testing::EndsWith("] Can not open file as archive " + archive("text.7z")));
}

// Sizes of 4 GiB and more need the zip's 64-bit fields. Compressing that much takes longer
// than a unit test may (about 15 s unsanitized), so run it on demand:
//   common_tests --gtest_also_run_disabled_tests --gtest_filter='*Over4GiB*'
TEST_F(ZipFile, DISABLED_ZipsAFileOver4GiB) {
  std::string file = dir_.file("big.bin");
  {
    std::ofstream out(file, std::ios::binary);
    // 4500 << 20 is 4718592000, above the 4294967296 of 4 GiB; the ll suffix keeps the shift from
    // overflowing a 32-bit int. Seeking to one byte before that and writing a zero gives that size
    // without writing all the data, and "tail" brings it to 4718592004.
    out.seekp((4500ll << 20) - 1);
    out.put('\0');
    out << "tail";
  }
  std::string zip = dir_.file("big.zip");
  ASSERT_TRUE(CommonFunc::zipFile(file, zip));
  // The source is no longer needed, so it doesn't take up disk space while Python reads the zip.
  fs::remove(file);
  std::string output;
  EXPECT_EQ(runPython(dir_,
                      "-c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); i=z.infolist()[0]; f=z.open(i); "
                      "f.seek(i.file_size-4); print(i.file_size, f.read())' '" + zip + "'",
                      &output),
            0);
  // Reading the last 4 bytes at offset 4718592000 shows that the data beyond 4 GiB arrived, not
  // only that the size field is right.
  EXPECT_EQ(output, "4718592004 b'tail'\n");
}

}  // namespace

}  // namespace CommonFuncArchiveTest
