/*
 * Tests listing, reading and extracting archives, from the check of a single entry name up to
 * whole hostile archives. The fixture supplies sample archives, an empty target folder and a
 * neighbouring folder that must stay unchanged. Listing and the reader are tested first for order,
 * formats, damaged data and names beyond ASCII; extraction follows, with its callbacks for
 * selection, overwriting and passwords. The expected status separates an archive that is refused
 * for its content from one that fails and from a run the caller gave up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ArchiveExtractor.h"
#include "platform/ArchivePath.h"
#include "platform/ArchiveReader.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace ArchiveTest {

namespace fs = std::filesystem;
using platform::ArchiveEntry;
using platform::ArchiveEntryType;
using platform::ArchiveExtractStatus;
using platform::ArchiveFormat;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::runPython;
using testsupport::treeOf;
using testsupport::TempDir;
using testsupport::writeFile;
using ::testing::HasSubstr;

namespace {

// The sample archives, an empty target folder and, beside it, the folder "outside" that
// hostile archives aim at.
class ArchiveFiles : public testsupport::SampleArchives {
 protected:
  // Extraction does not create the target folder itself, see MissingTargetFolderIsAnError, so it
  // has to exist before each test.
  void SetUp() override {
    SampleArchives::SetUp();
    fs::create_directories(target());
  }

  fs::path target() const { return dir_.path() / "target"; }

  // Nothing appeared, vanished or changed outside the target folder.
  void expectOutsideUntouched() const {
    SampleArchives::expectOutsideUntouched();
    // Looks only at the direct children of the temporary folder. A test that calls this must not
    // leave files of its own beside these three folders.
    for (const auto& e : fs::directory_iterator(dir_.path()))
      EXPECT_THAT(e.path().filename().string(), ::testing::AnyOf("archives", "target", "outside"));
  }
};

// ---- entry path checks

TEST(ArchivePath, EntryNamesBecomeRelativePathsOrAreRefused) {
  struct Case {
    const char* name;
    bool accepted;
    const char* relative;
  };
  // Backslashes count as separators, and "." and empty parts are dropped, so "./dir//a.txt"
  // becomes "dir/a.txt". A part is refused only when it is exactly "..", which is why "..a/b.."
  // passes. "dir/.." is refused although it would end inside the folder. "./" is accepted with an
  // empty path: it names the target folder itself.
  const Case cases[] = {
      {"a.txt", true, "a.txt"},
      {"dir/sub/a.txt", true, "dir/sub/a.txt"},
      {"dir/", true, "dir"},
      {"./dir//a.txt", true, "dir/a.txt"},
      {"dir\\a.txt", true, "dir/a.txt"},
      {"./", true, ""},
      {"..a/b..", true, "..a/b.."},
      {"../a.txt", false, ""},
      {"dir/../../a.txt", false, ""},
      {"dir/..", false, ""},
      {"..\\a.txt", false, ""},
      {"/etc/passwd", false, ""},
      {"\\\\server\\share", false, ""},
  };
  for (const Case& c : cases) {
    std::string relative, reason;
    EXPECT_EQ(platform::makeSafeEntryPath(c.name, relative, reason), c.accepted) << c.name;
    // The relative path is compared only for accepted names; for refused ones the reason must be
    // filled instead.
    if (c.accepted) {
      EXPECT_EQ(relative, c.relative) << c.name;
    } else {
      EXPECT_FALSE(reason.empty()) << c.name;
    }
  }
}

TEST(ArchivePath, LinkTargetsMustStayBelowTheirFolder) {
  struct Case {
    const char* target;
    bool accepted;
  };
  // Any ".." part is refused, even in "a/../b", which would resolve to a place inside. An empty
  // target is refused too.
  const Case cases[] = {{"file.so.1", true}, {"sub/file", true}, {"./x", true},
                        {"../x", false},     {"a/../b", false},  {"/etc", false},
                        {"", false},         {"..\\x", false}};
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(platform::isSafeLinkTarget(c.target, reason), c.accepted) << c.target;
  }
}

// ---- reading

TEST_F(ArchiveFiles, ListsZipEntriesInStoredOrderWithSizesFoldersAndTimes) {
  std::vector<ArchiveEntry> entries;
  std::string error;
  ASSERT_TRUE(platform::listArchive(archive("tree.zip"), ArchiveFormat::Zip, entries, &error)) << error;
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[0].name, "top.txt");
  EXPECT_EQ(entries[0].size, 9u);
  EXPECT_FALSE(entries[0].isDirectory());
  // Listing keeps the trailing slash of a folder as stored; only extraction yields the path
  // without it.
  EXPECT_EQ(entries[1].name, "sub/");
  EXPECT_TRUE(entries[1].isDirectory());
  EXPECT_EQ(entries[2].name, "sub/inner/deep.bin");
  // 10240 bytes are 40 runs of the 256 byte values, the content that
  // ReadsEntryDataInPiecesFromFileAndMemory compares.
  EXPECT_EQ(entries[2].size, 10240u);
  // Only the presence of a time is checked, while the tar test can compare an exact value: tar
  // stores seconds since 1970, whereas the basic time field of a zip is local time without a zone.
  EXPECT_NE(entries[2].modificationTime, 0);
  EXPECT_EQ(entries[8].name, "sub/Case.txt");
}

TEST_F(ArchiveFiles, ListsTarEntriesWithLinks) {
  std::vector<ArchiveEntry> entries;
  ASSERT_TRUE(platform::listArchive(archive("tree.tar"), ArchiveFormat::Tar, entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].type, ArchiveEntryType::Directory);
  EXPECT_EQ(entries[1].modificationTime, 1700000000);
  EXPECT_EQ(entries[2].type, ArchiveEntryType::Symlink);
  // The two link types count from different places: a symlink's target is relative to the folder
  // of the link, a hard link's target is a path from the root of the archive.
  EXPECT_EQ(entries[2].linkTarget, "readme.txt");
  EXPECT_EQ(entries[3].type, ArchiveEntryType::Hardlink);
  EXPECT_EQ(entries[3].linkTarget, "docs/readme.txt");
}

TEST_F(ArchiveFiles, FormatsAreKeptApart) {
  std::vector<ArchiveEntry> entries;
  std::string error;
  EXPECT_FALSE(platform::listArchive(archive("tree.tar"), ArchiveFormat::Zip, entries, &error));
  EXPECT_FALSE(error.empty());
  // The tar format includes compressed tars, so the gzip layer needs no format of its own. The
  // error argument may be left out.
  EXPECT_TRUE(platform::listArchive(archive("tree.tar.gz"), ArchiveFormat::Tar, entries));
  std::string sevenZip = archive("packed.7z");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(sevenZip, "7zip", "", {{"seven/a.txt", "in 7z"}}));
  // Removes the tar entries, so that the count of 1 below can come only from the 7z file.
  entries.clear();
  EXPECT_FALSE(platform::listArchive(sevenZip, ArchiveFormat::Zip, entries));
  ASSERT_TRUE(platform::listArchive(sevenZip, ArchiveFormat::Any, entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "seven/a.txt");
}

TEST_F(ArchiveFiles, ReadsEntryDataInPiecesFromFileAndMemory) {
  // Holds every byte value, zero included, so text conversion or a stop at a zero byte would show
  // up.
  std::string expected;
  for (int i = 0; i < 40; ++i)
    for (int b = 0; b < 256; ++b) expected += static_cast<char>(b);
  std::string bytes = readFile(archive("tree.zip"));

  for (bool fromMemory : {false, true}) {
    platform::ArchiveReader reader;
    // Both ways of opening must lead to the same entry and the same data. The bytes are declared
    // outside the loop and so outlive the reader that uses them.
    ASSERT_TRUE(fromMemory ? reader.openMemory(bytes.data(), bytes.size(), ArchiveFormat::Zip)
                           : reader.openFile(archive("tree.zip"), ArchiveFormat::Zip));
    ArchiveEntry entry;
    // Moves on without reading the data of the entries passed over; the reader has to skip it by
    // itself.
    while (reader.nextEntry(entry) && entry.name != "sub/inner/deep.bin") {
    }
    ASSERT_EQ(entry.name, "sub/inner/deep.bin");
    std::string data;
    // 7 does not divide 10240: 1462 full pieces leave 6 bytes, so the end of the data never falls
    // on a full piece.
    char piece[7];
    int64_t n;
    while ((n = reader.read(piece, sizeof piece)) > 0) data.append(piece, static_cast<size_t>(n));
    // 0 marks the end of the entry; an error would have ended the loop with a negative value.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(data, expected) << "from memory: " << fromMemory;
  }
}

TEST_F(ArchiveFiles, DamagedDataIsAnErrorNotShortData) {
  const std::string damaged = damagedZip();
  platform::ArchiveReader reader;
  ASSERT_TRUE(reader.openFile(damaged, ArchiveFormat::Zip));
  ArchiveEntry entry;
  // The entry's header is still readable. The damage shows only when the data is read.
  ASSERT_TRUE(reader.nextEntry(entry));
  EXPECT_FALSE(reader.readAll([](const uint8_t*, size_t) { return true; }));
  EXPECT_TRUE(reader.failed());

  auto result = platform::extractArchive(damaged, target().string());
  EXPECT_EQ(result.status, ArchiveExtractStatus::Failed);
  EXPECT_THAT(result.message, HasSubstr("data.bin"));
  EXPECT_FALSE(fs::exists(target() / "data.bin")) << "a damaged file must not be left behind";
}

// Runs tests/config/hostile_zips.py, the maker of damaged and hostile zips.
void hostileZip(const TempDir& dir, const std::string& args) {
  // Without the variable the script is looked for below the current folder. The arguments reach
  // the command line as they are, so callers put quotes around their own paths.
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  std::string output;
  ASSERT_EQ(runPython(dir, "'" + std::string(root ? root : ".") + "/tests/config/hostile_zips.py' " + args, &output), 0)
      << output;
}

// With skippable entry errors, damaged data costs only its entry; the reader goes on with the
// next one. Without, it fails the reader as before.
TEST(ArchiveReading, SkippableEntryErrorsGoOnWithTheNextEntry) {
  TempDir dir;
  // Each file repeats the first letter of its name, so the content checked at the end proves which
  // entry was read.
  for (const char* name : {"a.txt", "b.txt"}) writeFile(dir.path() / "in" / name, std::string(4000, name[0]));
  for (const char* kind : {"crc", "password", "truncated", "method"}) {
    SCOPED_TRACE(kind);
    const std::string zip = dir.file(std::string(kind) + ".zip");
    hostileZip(dir, std::string("damaged '") + zip + "' " + kind + " a.txt '" + dir.file("in") + "'");
    for (bool skippable : {false, true}) {
      // A new reader for each mode, with the setting made before the file is opened.
      platform::ArchiveReader reader;
      reader.setEntryErrorsSkippable(skippable);
      ASSERT_TRUE(reader.openFile(zip, ArchiveFormat::ZipByDirectory));
      ArchiveEntry entry;
      ASSERT_TRUE(reader.nextEntry(entry));
      EXPECT_EQ(entry.name, "a.txt");
      // Larger than the 4000 bytes of the entry, so a single read covers all of it and has to
      // report the error.
      char buffer[8192];
      EXPECT_EQ(reader.read(buffer, sizeof buffer), -1);
      // Exactly one of the two flags is set. Without skipping, the whole reader has failed and
      // nextEntry returns false; with skipping, only the entry has failed and nextEntry goes on to
      // b.txt.
      EXPECT_EQ(reader.failed(), !skippable);
      EXPECT_EQ(reader.entryFailed(), skippable);
      EXPECT_EQ(reader.nextEntry(entry), skippable);
      if (!skippable) continue;
      // Moving to the next entry clears the entry error.
      EXPECT_FALSE(reader.entryFailed());
      EXPECT_EQ(entry.name, "b.txt");
      std::string data;
      EXPECT_TRUE(reader.readAll([&data](const uint8_t* bytes, size_t size) {
        data.append(reinterpret_cast<const char*>(bytes), size);
        return true;
      }));
      EXPECT_EQ(data, std::string(4000, 'b'));
    }
  }
}

// A zip read through its central directory needs one; read as a stream, the same file lists.
TEST(ArchiveReading, ZipByDirectoryRefusesAZipWithoutOne) {
  TempDir dir;
  const std::string zip = dir.file("stream.zip");
  hostileZip(dir, "nodirectory '" + zip + "' a.txt b.txt");
  std::vector<ArchiveEntry> entries;
  EXPECT_TRUE(platform::listArchive(zip, ArchiveFormat::Zip, entries));
  EXPECT_EQ(entries.size(), 2u);
  // Emptied so that the check below shows that the refused call added no entries.
  entries.clear();
  std::string error;
  EXPECT_FALSE(platform::listArchive(zip, ArchiveFormat::ZipByDirectory, entries, &error));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(error.empty());
}

TEST_F(ArchiveFiles, CutOffAndForeignFilesAreNotArchives) {
  std::string bytes = readFile(archive("tree.zip"));
  // The central directory sits at the end of a zip, so the first half of the file comes without
  // it.
  writeFile(archive("cut.zip"), bytes.substr(0, bytes.size() / 2));
  writeFile(archive("text.zip"), "just some text, not an archive\n");
  // "missing.zip" is never written: a file that does not exist must give an error message like the
  // broken ones.
  for (const char* name : {"cut.zip", "text.zip", "missing.zip"}) {
    std::vector<ArchiveEntry> entries;
    std::string error;
    EXPECT_FALSE(platform::listArchive(archive(name), ArchiveFormat::Any, entries, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    auto result = platform::extractArchive(archive(name), target().string());
    EXPECT_FALSE(result.ok()) << name;
    EXPECT_FALSE(result.message.empty()) << name;
  }
}

// ---- names beyond ASCII

std::vector<std::string> namesOf(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::string> names;
  for (const ArchiveEntry& e : entries) names.push_back(e.name);
  return names;
}

// What extraction should leave: every name, without a folder's trailing "/".
std::set<std::string> pathsOf(const std::vector<std::string>& names) {
  std::set<std::string> paths;
  for (std::string name : names) {
    // Folders are listed as "dir/" but found on disk as "dir". The result is a set because the
    // order on disk says nothing about the order in the archive.
    if (!name.empty() && name.back() == '/') name.pop_back();
    paths.insert(name);
  }
  return paths;
}

// The names are expected in stored order, folders with their trailing "/". Folders have to be
// listed as well, since treeOf reports them along with the files.
struct NamedArchive {
  std::string archive;
  ArchiveFormat format;
  std::vector<std::string> names;
};

// Lists and extracts each archive under the process locale `locale` and checks the names.
void expectNamesInLocale(const char* locale, const std::vector<NamedArchive>& archives, const fs::path& folder,
                         const fs::path& target) {
  // The object must live until the end of the function, because both listing and extraction have
  // to run under the locale. A missing locale fails the test; it is not skipped.
  testsupport::ScopedProcessLocale scoped(locale);
  ASSERT_TRUE(scoped.valid()) << "no locale " << locale << " on this system";
  for (size_t i = 0; i < archives.size(); ++i) {
    const NamedArchive& a = archives[i];
    SCOPED_TRACE(std::string(locale) + ": case " + std::to_string(i) + ", " + a.archive);
    std::vector<ArchiveEntry> entries;
    std::string error;
    ASSERT_TRUE(platform::listArchive((folder / a.archive).string(), a.format, entries, &error)) << error;
    EXPECT_EQ(namesOf(entries), a.names);
    // Every case gets its own folder. The same archive occurs with several formats, and in a
    // shared folder the files of an earlier case would hide one that is missing now.
    const fs::path into = target / locale / std::to_string(i);
    fs::create_directories(into);
    platform::ArchiveExtractOptions options;
    options.format = a.format;
    auto result = platform::extractArchive((folder / a.archive).string(), into.string(), options);
    ASSERT_TRUE(result.ok()) << result.message;
    // Folder entries count as extracted, too.
    EXPECT_EQ(result.extracted, a.names.size());
    EXPECT_EQ(treeOf(into), pathsOf(a.names));
  }
}

// A host may run in any locale, most often "C", which is what a program gets that never calls
// setlocale: names are read alike in each. Zips flag UTF-8 names (Python and most writers of
// today) or carry the DOS code page 437 without the flag; tars carry UTF-8 bytes (GNU) or UTF-8
// records (pax).
TEST_F(ArchiveFiles, NonAsciiNamesAreReadAlikeInEveryLocale) {
  using testsupport::kCp437Name;
  using testsupport::kNonAsciiFile;
  using testsupport::kNonAsciiFolder;
  const std::string inFolder = kNonAsciiFolder + "/" + kNonAsciiFile;
  // Some archives appear twice, once with their format named and once with Any, since the names
  // must not depend on how the format was found.
  const std::vector<NamedArchive> samples = {
      {"names_utf8.zip", ArchiveFormat::Zip, {kNonAsciiFolder + "/", inFolder}},
      {"names_cp437.zip", ArchiveFormat::Zip, {kCp437Name}},
      {"names_gnu.tar", ArchiveFormat::Tar, {kNonAsciiFolder + "/", inFolder}},
      {"names_pax.tar", ArchiveFormat::Tar, {kNonAsciiFolder + "/", inFolder}},
      {"names_utf8.zip", ArchiveFormat::Any, {kNonAsciiFolder + "/", inFolder}},
      {"names_pax.tar", ArchiveFormat::Any, {kNonAsciiFolder + "/", inFolder}},
  };
  for (const char* locale : {"C", "C.UTF-8"}) expectNamesInLocale(locale, samples, archives(), target());
}

// The zip program stores the bytes of the names as the file system has them (UTF-8 here),
// without the flag.
TEST_F(ArchiveFiles, NonAsciiNamesFromTheZipProgram) {
  if (!testsupport::haveProgram("zip")) GTEST_SKIP() << "no zip program";
  using testsupport::kNonAsciiFile;
  using testsupport::kNonAsciiFolder;
  // The folder lies beside the target and is removed once the zip exists, so the names found later
  // can come only from the archive.
  const fs::path source = dir_.path() / "source";
  writeFile(source / kNonAsciiFolder / kNonAsciiFile, "non-ASCII");
  // Changing into the folder first makes the stored names start at the non-ASCII folder and not
  // with the full path.
  ASSERT_EQ(runCommand("cd '" + source.string() + "' && zip -qrX '" + archive("names_zip_program.zip") + "' '" +
                       kNonAsciiFolder + "'"),
            0);
  fs::remove_all(source);
  const std::vector<NamedArchive> samples = {
      {"names_zip_program.zip", ArchiveFormat::Zip, {kNonAsciiFolder + "/", kNonAsciiFolder + "/" + kNonAsciiFile}}};
  for (const char* locale : {"C", "C.UTF-8"}) expectNamesInLocale(locale, samples, archives(), target());
}

// Python's zip reader follows the zip format's rule: UTF-8 when flagged, else code page 437.
// Names are passed as hex so that no locale of either side touches them. (Names with "\\"
// differ on purpose: they are read as folders, see windows_names.zip.)
TEST_F(ArchiveFiles, ZipNamesAgreeWithPythonsReader) {
  testsupport::ScopedProcessLocale c("C");
  ASSERT_TRUE(c.valid());
  const std::string script = dir_.file("names.py");
  writeFile(script,
            "import sys, zipfile\n"
            "for n in zipfile.ZipFile(sys.argv[1]).namelist():\n"
            "    print(n.encode('utf-8').hex())\n");
  for (const char* name : {"names_utf8.zip", "names_cp437.zip", "names_cp437_all.zip", "tree.zip"}) {
    SCOPED_TRACE(name);
    std::string output;
    ASSERT_EQ(runPython(dir_, "'" + script + "' '" + archive(name) + "'", &output), 0) << output;
    std::string expected;
    // Turns the hex back into bytes: a line break advances by one character, anything else by a
    // pair of digits. "61", line break, becomes "a", line break, the same form as the list built
    // below.
    for (size_t i = 0; i < output.size(); i += output[i] == '\n' ? 1 : 2)
      expected += output[i] == '\n' ? '\n' : static_cast<char>(std::stoi(output.substr(i, 2), nullptr, 16));
    std::vector<ArchiveEntry> entries;
    ASSERT_TRUE(platform::listArchive(archive(name), ArchiveFormat::Zip, entries));
    std::string listed;
    for (const ArchiveEntry& e : entries) listed += e.name + "\n";
    // One comparison covers the names, their order and their number.
    EXPECT_EQ(listed, expected);
  }
  fs::remove(script);
}

// A name that cannot be read (flagged as UTF-8 but not UTF-8) is an error: the entry is
// neither listed under another name nor left out while the rest goes on.
TEST_F(ArchiveFiles, AnEntryWhoseNameCannotBeReadIsAnError) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    testsupport::ScopedProcessLocale scoped(locale);
    ASSERT_TRUE(scoped.valid()) << "no locale " << locale << " on this system";
    std::vector<ArchiveEntry> entries;
    std::string error;
    EXPECT_FALSE(platform::listArchive(archive("unreadable_name.zip"), ArchiveFormat::Any, entries, &error));
    EXPECT_THAT(error, HasSubstr("Cannot read the name of archive entry 2"));
    // The call fails but keeps what it read before the failure. Entries are counted from 1 in the
    // message, so entry 2 is the one after "first.txt".
    EXPECT_EQ(namesOf(entries), std::vector<std::string>{"first.txt"});

    const fs::path into = target() / locale;
    fs::create_directories(into);
    auto result = platform::extractArchive(archive("unreadable_name.zip"), into.string());
    EXPECT_EQ(result.status, ArchiveExtractStatus::Failed);
    EXPECT_THAT(result.message, HasSubstr("Cannot read the name of archive entry 2"));
    // A failed extraction is not rolled back: files completed before the error stay.
    EXPECT_EQ(treeOf(into), std::set<std::string>{"first.txt"});
  }
}

// ---- extraction

TEST_F(ArchiveFiles, ExtractsFoldersFilesAndInnerLinks) {
  auto result = platform::extractArchive(archive("tree.zip"), target().string());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(target() / "top.txt"), "top level");
  EXPECT_EQ(fs::file_size(target() / "sub/inner/deep.bin"), 10240u);
  EXPECT_TRUE(fs::is_directory(target() / "empty"));

  // The target is not emptied between the archives, so each extraction has to work in a folder
  // that already holds other files.
  result = platform::extractArchive(archive("tree.tar"), target().string());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_TRUE(fs::is_symlink(target() / "docs/link.txt"));
  EXPECT_EQ(readFile(target() / "docs/link.txt"), "read me");
  EXPECT_EQ(readFile(target() / "docs/hard.txt"), "read me");
  // A count of 2 proves a real hard link; a copy would have the same content but a count of 1.
  EXPECT_EQ(fs::hard_link_count(target() / "docs/readme.txt"), 2u);
  // stat gives seconds since 1970, which can be compared directly with the time stored in the tar.
  // The clock of std::filesystem has an epoch of its own.
  struct stat st {};
  ASSERT_EQ(::stat((target() / "docs/readme.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1700000000);

  result = platform::extractArchive(archive("windows_names.zip"), target().string());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(target() / "dir/file.txt"), "backslashed");
}

TEST_F(ArchiveFiles, ExtractsOnlySelectedEntries) {
  platform::ArchiveExtractOptions options;
  options.format = ArchiveFormat::Zip;
  options.select = [](const ArchiveEntry& e) { return e.name.find("DU2Zuz_A1") != std::string::npos; };
  auto result = platform::extractArchive(archive("tree.zip"), target().string(), options);
  ASSERT_TRUE(result.ok()) << result.message;
  // Only the two files are counted. Their parent folders are created on the way, which is why the
  // tree has five paths.
  EXPECT_EQ(result.extracted, 2u);
  EXPECT_EQ(treeOf(target()), (std::set<std::string>{"etc", "etc/DU2Zuz_A1", "etc/DU2Zuz_A1/config.xml",
                                                     "etc/DU2Zuz_A1/more", "etc/DU2Zuz_A1/more/x.txt"}));
}

TEST_F(ArchiveFiles, AsksBeforeReplacingAnExistingFile) {
  writeFile(target() / "top.txt", "mine");
  std::vector<std::string> asked;
  platform::ArchiveExtractOptions options;
  // Answering false ends the whole run, not just this entry. top.txt is the first entry of the
  // zip, so the question comes exactly once.
  options.allowOverwrite = [&](const std::string& path) {
    asked.push_back(path);
    return false;
  };
  auto result = platform::extractArchive(archive("tree.zip"), target().string(), options);
  EXPECT_EQ(result.status, ArchiveExtractStatus::Failed);
  EXPECT_THAT(result.message, HasSubstr("File already exists"));
  EXPECT_EQ(readFile(target() / "top.txt"), "mine");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_THAT(asked[0], HasSubstr("top.txt"));

  options.allowOverwrite = [](const std::string&) { return true; };
  ASSERT_TRUE(platform::extractArchive(archive("tree.zip"), target().string(), options).ok());
  EXPECT_EQ(readFile(target() / "top.txt"), "top level");
}

TEST_F(ArchiveFiles, EncryptedEntriesTakePasswordsUntilOneFits) {
  std::string zip = archive("locked.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "right", {{"secret.txt", "unlocked"}}));

  std::vector<unsigned> attempts;
  platform::ArchiveExtractOptions options;
  // Called with a count of attempts from 0. Returning true means that the password should be
  // tried, false that the caller gives up.
  options.passwords = [&](unsigned attempt, std::string& password) {
    attempts.push_back(attempt);
    password = attempt == 0 ? "wrong" : "right";
    return true;
  };
  auto result = platform::extractArchive(zip, target().string(), options);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(target() / "secret.txt"), "unlocked");
  // No third question: once a password fits, the asking ends.
  EXPECT_EQ(attempts, (std::vector<unsigned>{0, 1}));

  // Removed so that its absence after the aborted run proves that nothing was written.
  fs::remove(target() / "secret.txt");
  options.passwords = [](unsigned, std::string&) { return false; };
  result = platform::extractArchive(zip, target().string(), options);
  // Giving up in the callback is Aborted; having no callback at all, as below, is Failed.
  EXPECT_EQ(result.status, ArchiveExtractStatus::Aborted);
  EXPECT_FALSE(fs::exists(target() / "secret.txt"));

  result = platform::extractArchive(zip, target().string());
  EXPECT_EQ(result.status, ArchiveExtractStatus::Failed);
}

TEST_F(ArchiveFiles, MissingTargetFolderIsAnError) {
  auto result = platform::extractArchive(archive("tree.zip"), (target() / "nope").string());
  EXPECT_EQ(result.status, ArchiveExtractStatus::Failed);
  EXPECT_FALSE(fs::exists(target() / "nope"));
}

TEST_F(ArchiveFiles, TargetBelowALinkedFolderWorks) {
  // Here the link is the path to the target that the caller chose, and it may be followed. Links
  // inside the target are treated differently, see ExistingLinksInTheTargetAreNotFollowed.
  fs::create_directory_symlink(target(), dir_.path() / "linked");
  auto result = platform::extractArchive(archive("tree.zip"), (dir_.path() / "linked").string());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(readFile(target() / "top.txt"), "top level");
}

// Each hostile archive is refused and nothing lands outside the target folder.
TEST_F(ArchiveFiles, HostileArchivesAreRefused) {
  struct Case {
    const char* archive;
    const char* entry;  // the entry the refusal names
  };
  // The names are matched as parts of the message. "e" is given with its quotes because the bare
  // letter already occurs in "Refused archive entry". The last two are files named ".", a name
  // that would put a file in the place of the target folder.
  const Case cases[] = {
      {"bad_dotdot.zip", "../evil.txt"},
      {"bad_backslash_dotdot.zip", "evil.txt"},
      {"bad_nested_dotdot.zip", "a/b/../../../evil.txt"},
      {"bad_absolute.zip", "evil.txt"},
      {"bad_symlink.zip", "link"},
      {"bad_dotdot.tar", "../evil.txt"},
      {"bad_absolute.tar", "evil.txt"},
      {"bad_symlink_absolute.tar", "link"},
      {"bad_symlink_relative.tar", "link"},
      {"bad_symlink_chain.tar", "\"e\""},
      {"bad_hardlink.tar", "hl"},
      {"bad_hardlink_absolute.tar", "hl"},
      {"bad_dot_file.zip", "\".\": names the target folder itself"},
      {"bad_dot_file.tar", "\".\": names the target folder itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    // All cases share one target folder, so entries written before a refusal stay there for the
    // next case. Only the surroundings are checked.
    auto result = platform::extractArchive(archive(c.archive), target().string());
    EXPECT_EQ(result.status, ArchiveExtractStatus::Refused) << result.message;
    EXPECT_THAT(result.message, HasSubstr("Refused archive entry"));
    EXPECT_THAT(result.message, HasSubstr(c.entry));
    expectOutsideUntouched();
  }
}

// Links that were already in the target folder are neither written through nor followed.
TEST_F(ArchiveFiles, ExistingLinksInTheTargetAreNotFollowed) {
  // A linked folder on the way to an entry: libarchive refuses to write through it.
  fs::create_directory_symlink(outside(), target() / "etc");
  auto result = platform::extractArchive(archive("tree.zip"), target().string());
  // Failed and not Refused: the same archive extracts without trouble elsewhere, and the obstacle
  // lies in the target folder.
  EXPECT_EQ(result.status, ArchiveExtractStatus::Failed);
  expectOutsideUntouched();

  // A link in the place of an entry is replaced, not written through.
  fs::remove_all(target());
  // remove_all deletes the link itself and not the folder it points to, so the outside folder is
  // still complete for the second half.
  fs::create_directory(target());
  fs::create_symlink(outside() / "secret.txt", target() / "top.txt");
  // "sub/" is an entry of its own in the zip, so this link stands in the place of an entry and is
  // replaced by a real folder before the files below it are written.
  fs::create_directory_symlink(outside(), target() / "sub");
  result = platform::extractArchive(archive("tree.zip"), target().string());
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_FALSE(fs::is_symlink(target() / "top.txt"));
  EXPECT_EQ(readFile(target() / "top.txt"), "top level");
  EXPECT_FALSE(fs::is_symlink(target() / "sub"));
  // Together with the check on the outside folder this shows that the file went into the new
  // folder and not through the old link.
  EXPECT_TRUE(fs::exists(target() / "sub/inner/deep.bin"));
  expectOutsideUntouched();
}

}  // namespace

}  // namespace ArchiveTest
