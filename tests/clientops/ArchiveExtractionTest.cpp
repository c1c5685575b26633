// Opening, listing and extracting archives made by other programs (7-Zip, zip, tar, Python's
// writers): the extracted trees compared byte for byte with what was packed, hostile and damaged
// items reported and skipped while the others are extracted, files that appear only complete,
// the questions about existing files and passwords, and the limits on hostile archives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clientops/ArchiveOutputFolder.h"
#include "clientops/SevenZipUtil.h"
#include "common/HiddenSettings.h"
#include "common/IArchiveExtractListener.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace ArchiveExtractionTest {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::runPython;
using testsupport::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Answers the extraction's questions from scripted answers and records them.
class ScriptedListener : public IArchiveExtractListener {
 public:
  int onFileExists(const char* path) override {
    existing.push_back(path);
    return overwriteAnswer;
  }
  // Passwords in turn; when they run out, none.
  bool getArchivePassword(uint32_t attempt, std::string& password) override {
    attempts.push_back(attempt);
    if (answered >= passwords.size()) return false;
    password = passwords[answered++];
    return true;
  }
  int overwriteAnswer = 1;
  std::vector<std::string> passwords;
  size_t answered = 0;
  std::vector<std::string> existing;
  std::vector<uint32_t> attempts;
};

// Every path below the folder as written there, links not followed or resolved.
std::set<std::string> treeOf(const fs::path& root) {
  std::set<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    paths.insert(it->path().lexically_relative(root).generic_string());
  return paths;
}

std::vector<std::string> namesOf(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& e : entries) names.push_back(e.name + " " + std::to_string(e.size));
  return names;
}

// The sample archives of the platform's tests (hostile ones among them), a source tree packed by
// the outside programs, and the extraction targets under "out".
class ArchiveExtraction : public testsupport::SampleArchives {
 protected:
  void SetUp() override {
    SampleArchives::SetUp();
    // Bytes with every value, in an order no compressor shortens to nothing (fixed seed 38).
    std::mt19937 rng(38);
    deep_.resize(40 * 1024);
    for (char& c : deep_) c = static_cast<char>(rng());
    writeFile(source() / "top.txt", "top level\n");
    writeFile(source() / "sub" / "inner" / "deep.bin", deep_);
    fs::create_directories(source() / "empty");
  }

  fs::path source() const { return dir_.path() / "source"; }
  fs::path out(const std::string& name) const { return dir_.path() / "out" / name; }
  // Runs a packing command in the source folder and returns the archive's path.
  std::string pack(const std::string& name, const std::string& command) {
    const std::string path = archive(name);
    EXPECT_EQ(runCommand("cd '" + source().string() + "' && " + command + " '" + path + "' " + kContent +
                         " >/dev/null 2>&1"),
              0)
        << command;
    return path;
  }
  // An archive written by Python's zipfile: (name, data) in order.
  std::string pythonZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string script = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n";
    for (const auto& [item, data] : items) script += "z.writestr('" + item + "', '" + data + "')\n";
    script += "z.close()\n";
    writeFile(dir_.path() / "make.py", script);
    std::string output;
    EXPECT_EQ(runPython(dir_, "'" + (dir_.path() / "make.py").string() + "' '" + archive(name) + "'", &output), 0)
        << output;
    return archive(name);
  }

  // The extracted tree equals the source tree, byte for byte.
  void expectSourceTree(const fs::path& folder) {
    EXPECT_EQ(treeOf(folder), (std::set<std::string>{"empty", "sub", "sub/inner", "sub/inner/deep.bin", "top.txt"}));
    EXPECT_EQ(readFile(folder / "top.txt"), "top level\n");
    EXPECT_TRUE(readFile(folder / "sub" / "inner" / "deep.bin") == deep_);
  }

  static constexpr const char* kContent = "top.txt sub empty";
  std::string deep_;
};

// ---- formats

TEST_F(ArchiveExtraction, ArchivesOfOtherProgramsAreListedAndExtractedWhole) {
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {
      {"packed.7z", "7zz a -t7z -bd"},
      {"packed_solid.7z", "7zz a -t7z -ms=on -mx=9 -bd"},
      {"packed.zip", "zip -qr"},
      {"packed_stored.zip", "zip -qr0"},
      {"packed_by_7zz.zip", "7zz a -tzip -bd"},
      {"packed.tar", "tar cf"},
      {"packed.tar.xz", "tar cJf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = pack(c.name, c.command);
    SevenZipUtil archive(path);
    std::vector<DirectoryEntry> files;
    ASSERT_TRUE(archive.getFileList(files));
    const std::vector<std::string> names = namesOf(files);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"top.txt 10", "sub/inner/deep.bin 40960"}));

    bool aborted = true;
    ASSERT_TRUE(archive.extractArchive(out(c.name).string(), aborted, nullptr));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(archive.getItemErrorCount(), 0u);
    expectSourceTree(out(c.name));
  }
}

TEST_F(ArchiveExtraction, ListsInArchiveOrderWithSlashesAndNonAsciiNamesInTheCLocale) {
  testsupport::ScopedProcessLocale c("C");
  std::vector<DirectoryEntry> files;
  ASSERT_TRUE(SevenZipUtil(archive("windows_names.zip")).getFileList(files));
  ASSERT_TRUE(SevenZipUtil(archive("tree.zip")).getFileList(files));
  EXPECT_THAT(namesOf(files), ElementsAre("dir/file.txt 11", "top.txt 9", "sub/inner/deep.bin 10240",
                                          "etc/DU2Zuz_A1/config.xml 4", "etc/DU2Zuz_A1/more/x.txt 1",
                                          "etc/DU2Zuz_B2/y.txt 1", "etc/other.txt 1", "sub/Case.txt 5"));

  const std::string nonAscii = testsupport::kNonAsciiFolder + "/" + testsupport::kNonAsciiFile;
  for (const char* name : {"names_utf8.zip", "names_pax.tar"}) {
    SCOPED_TRACE(name);
    bool aborted = false;
    ASSERT_TRUE(SevenZipUtil(archive(name)).extractArchive(out(name).string(), aborted, nullptr));
    EXPECT_EQ(readFile(out(name) / testsupport::kNonAsciiFolder / testsupport::kNonAsciiFile), "non-ASCII");
  }
  bool aborted = false;
  ASSERT_TRUE(SevenZipUtil(archive("windows_names.zip")).extractArchive(out("win").string(), aborted, nullptr));
  EXPECT_EQ(readFile(out("win") / "dir" / "file.txt"), "backslashed");
}

TEST_F(ArchiveExtraction, WhatIsNoArchiveFailsEveryOperationWithItsLogLine) {
  writeFile(dir_.path() / "plain.txt", "just some text, no archive at all");
  for (const std::string& path : {(dir_.path() / "plain.txt").string(), archive("missing.zip")}) {
    SCOPED_TRACE(path);
    testsupport::LogCapture log;
    SevenZipUtil archive(path);
    std::vector<DirectoryEntry> files;
    EXPECT_FALSE(archive.openArchive());
    EXPECT_FALSE(archive.getFileList(files));
    bool aborted = true;  // left alone
    EXPECT_FALSE(archive.extractArchive(out("none").string(), aborted, nullptr));
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(log.contains("Can not open file as archive " + path));
  }
  EXPECT_FALSE(fs::exists(out("none")));
}

// Each extraction goes into the folder it names, also a second one of the same object.
TEST_F(ArchiveExtraction, EachExtractionGoesIntoItsOwnFolder) {
  SevenZipUtil archive(pack("packed.7z", "7zz a -t7z -bd"));
  bool aborted = false;
  ASSERT_TRUE(archive.extractArchive(out("first").string(), aborted, nullptr));
  ASSERT_TRUE(archive.extractArchive(out("second").string(), aborted, nullptr));
  expectSourceTree(out("first"));
  expectSourceTree(out("second"));
}

// ---- hostile and damaged items

// One bad item is reported and skipped; the items after it are still extracted, nothing lands
// outside the target, and the result says that not everything was extracted.
TEST_F(ArchiveExtraction, BadItemsAreReportedAndSkippedTheOthersExtracted) {
  struct Case {
    const char* archive;
    const char* refused;  // in the item errors
    std::set<std::string> tree;
  };
  pythonZip("dotdot_first.zip", {{"../evil.txt", "evil"}, {"after.txt", "after"}});
  pythonZip("absolute_first.zip", {{outside().string() + "/evil.txt", "evil"}, {"after.txt", "after"}});
  const Case cases[] = {
      {"dotdot_first.zip", "../evil.txt", {"after.txt"}},
      {"absolute_first.zip", "/evil.txt", {"after.txt"}},
      {"bad_dotdot.zip", "../evil.txt", {"ok.txt"}},
      {"bad_dot_file.zip", ".: refused", {"ok.txt"}},
      // The link is refused; the file below its name then lands in a folder of that name.
      {"bad_symlink.zip", "link: refused", {"link", "link/evil.txt"}},
      {"bad_symlink_relative.tar", "link: refused", {"link", "link/evil.txt"}},
      {"bad_symlink_chain.tar", "e: refused", {"d", "e", "e/outside", "e/outside/evil.txt"}},
      {"bad_hardlink.tar", "hl: refused: hard link", {"hl"}},
      {"unreadable_name.zip", "unreadable_name.zip", {"first.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    testsupport::LogCapture log;
    SevenZipUtil archive(this->archive(c.archive));
    bool aborted = true;
    EXPECT_FALSE(archive.extractArchive(out(c.archive).string(), aborted, nullptr));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(treeOf(out(c.archive)), c.tree);
    ASSERT_EQ(archive.getItemErrorCount(), 1u);
    EXPECT_THAT(archive.getItemErrors().at(0), HasSubstr(c.refused));
    EXPECT_TRUE(log.contains("Cannot extract archive item "));
    expectOutsideUntouched();
  }
  EXPECT_EQ(readFile(out("dotdot_first.zip") / "after.txt"), "after");
}

// Links that stand in the target before the extraction are never written through, wherever they
// point; a link at a file's place is replaced by the file.
TEST_F(ArchiveExtraction, LinksInTheTargetAreNotFollowed) {
  const fs::path target = out("linked");
  fs::create_directories(target);
  fs::create_directory_symlink(outside(), target / "sub");
  fs::create_symlink(outside() / "secret.txt", target / "top.txt");
  SevenZipUtil archive(pack("packed.zip", "zip -qr"));
  bool aborted = false;
  EXPECT_FALSE(archive.extractArchive(target.string(), aborted, nullptr));
  // "sub/", "sub/inner/" and "sub/inner/deep.bin" fail at the link.
  EXPECT_EQ(archive.getItemErrorCount(), 3u);
  for (const std::string& error : archive.getItemErrors()) EXPECT_THAT(error, HasSubstr(target.string() + "/sub"));
  EXPECT_FALSE(fs::is_symlink(target / "top.txt"));
  EXPECT_EQ(readFile(target / "top.txt"), "top level\n");
  EXPECT_TRUE(fs::is_directory(target / "empty"));
  expectOutsideUntouched();
}

// Damaged data never appears under the item's name, and an older file of that name stays as it
// was; the good items of the archive are extracted. No temporary file is left.
TEST_F(ArchiveExtraction, ItemsAppearOnlyComplete) {
  writeFile(source() / "a.txt", std::string(5000, 'a') + "MARK" + std::string(5000, 'a'));
  writeFile(source() / "b.txt", "b is fine");
  const std::string zip = archive("two.zip");
  ASSERT_EQ(runCommand("cd '" + source().string() + "' && zip -q0 '" + zip + "' a.txt b.txt"), 0);
  std::string bytes = readFile(zip);
  bytes[bytes.find("MARK")] = 'W';  // a.txt no longer matches its checksum
  writeFile(zip, bytes);
  ASSERT_NE(runCommand("unzip -tqq '" + zip + "' >/dev/null 2>&1"), 0);

  const fs::path target = out("damaged");
  writeFile(target / "a.txt", "older a");
  SevenZipUtil archive(zip);
  bool aborted = false;
  EXPECT_FALSE(archive.extractArchive(target.string(), aborted, nullptr));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(readFile(target / "a.txt"), "older a");
  EXPECT_EQ(readFile(target / "b.txt"), "b is fine");
  EXPECT_EQ(treeOf(target), (std::set<std::string>{"a.txt", "b.txt"}));
  ASSERT_EQ(archive.getItemErrorCount(), 1u);
  EXPECT_THAT(archive.getItemErrors().at(0), HasSubstr("a.txt"));
}

// A temporary file left by an extraction that died is taken over; one that a running extraction
// holds is left alone and its item fails.
TEST_F(ArchiveExtraction, LeftoversOfADeadExtractionAreTakenOverLiveOnesLeftAlone) {
  const std::string zip = pack("packed.zip", "zip -qr");
  const fs::path target = out("leftovers");
  const fs::path deadTemp = target / ArchiveOutputFolder::temporaryName("top.txt");
  const fs::path liveTemp = target / "sub" / "inner" / ArchiveOutputFolder::temporaryName("deep.bin");
  writeFile(deadTemp, "half of an old top");
  writeFile(liveTemp, "being written");
  const int live = ::open(liveTemp.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

  SevenZipUtil archive(zip);
  bool aborted = false;
  EXPECT_FALSE(archive.extractArchive(target.string(), aborted, nullptr));
  ::close(live);
  EXPECT_EQ(readFile(target / "top.txt"), "top level\n");
  EXPECT_FALSE(fs::exists(deadTemp));
  EXPECT_EQ(readFile(liveTemp), "being written");
  EXPECT_FALSE(fs::exists(target / "sub" / "inner" / "deep.bin"));
  ASSERT_EQ(archive.getItemErrorCount(), 1u);
  EXPECT_THAT(archive.getItemErrors().at(0), HasSubstr("Another extraction is writing"));
}

// ---- existing files

TEST_F(ArchiveExtraction, TheListenerDecidesAboutExistingFiles) {
  struct Case {
    const char* what;
    int answer;
    bool result;
    const char* top;        // top.txt afterwards
    bool deepExtracted;     // the item after top.txt
  };
  const Case cases[] = {
      {"replace", 1, true, "top level\n", true},
      {"replace all", 2, true, "top level\n", true},
      {"keep this one", -1, false, "old top", true},
      {"keep all", -2, false, "old top", true},
      {"cancel", 0, false, "old top", false},
  };
  // top.txt comes first in the zip, deep.bin after it.
  const std::string zip = archive("ordered.zip");
  ASSERT_EQ(runCommand("cd '" + source().string() + "' && zip -q '" + zip + "' top.txt sub/inner/deep.bin"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = out(c.what);
    writeFile(target / "top.txt", "old top");
    ScriptedListener listener;
    listener.overwriteAnswer = c.answer;
    testsupport::LogCapture log;
    bool aborted = true;
    EXPECT_EQ(SevenZipUtil(zip).extractArchive(target.string(), aborted, &listener), c.result);
    EXPECT_FALSE(aborted);
    EXPECT_THAT(listener.existing, ElementsAre((target / "top.txt").string()));
    EXPECT_EQ(readFile(target / "top.txt"), c.top);
    EXPECT_EQ(fs::exists(target / "sub" / "inner" / "deep.bin"), c.deepExtracted);
    EXPECT_EQ(log.contains("File already exists " + (target / "top.txt").string()), !c.result);
  }
  // Without a listener nobody is asked: the file is replaced.
  bool aborted = false;
  EXPECT_TRUE(SevenZipUtil(zip).extractArchive(out("keep all").string(), aborted, nullptr));
  EXPECT_EQ(readFile(out("keep all") / "top.txt"), "top level\n");
}

// ---- passwords

class ArchivePasswords : public ArchiveExtraction {
 protected:
  void SetUp() override {
    ArchiveExtraction::SetUp();
    locked_ = pack("locked.zip", "7zz a -tzip -p'Geheim 1' -mem=AES256 -bd");
  }
  std::string locked_;
};

TEST_F(ArchivePasswords, AWrongPasswordAsksForTheNextOneAndNoPasswordAborts) {
  struct Case {
    const char* what;
    std::vector<std::string> passwords;
    bool result;
    bool aborted;
    std::vector<uint32_t> attempts;
  };
  const Case cases[] = {
      {"right at once", {"Geheim 1"}, true, false, {0}},
      {"wrong, then right", {"wrong", "Geheim 1"}, true, false, {0, 1}},
      {"no password", {}, false, true, {0}},
      {"wrong, then none", {"wrong"}, false, true, {0, 1}},
      // A listener that has only the one wrong password is not asked forever.
      {"the same wrong one again", {"wrong", "wrong", "wrong"}, false, true, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedListener listener;
    listener.passwords = c.passwords;
    testsupport::LogCapture log;
    bool aborted = !c.aborted;
    EXPECT_EQ(SevenZipUtil(locked_).extractArchive(out(c.what).string(), aborted, &listener), c.result);
    EXPECT_EQ(aborted, c.aborted);
    // Both encrypted items share the password: it is asked for once.
    EXPECT_EQ(listener.attempts, c.attempts);
    if (c.result) {
      expectSourceTree(out(c.what));
    } else {
      EXPECT_FALSE(fs::exists(out(c.what) / "top.txt"));
      EXPECT_FALSE(fs::exists(out(c.what) / "sub" / "inner" / "deep.bin"));
    }
    EXPECT_EQ(log.contains("Abort archive axtraction."), c.aborted);
    for (const std::string& line : log.lines()) {
      EXPECT_THAT(line, ::testing::Not(HasSubstr("Geheim")));
      EXPECT_THAT(line, ::testing::Not(HasSubstr("wrong")));
    }
  }
}

// Without a listener only the empty password is tried: the encrypted items fail, the extraction
// is not aborted.
TEST_F(ArchivePasswords, WithoutAListenerEncryptedItemsFail) {
  bool aborted = true;
  SevenZipUtil archive(locked_);
  EXPECT_FALSE(archive.extractArchive(out("nobody").string(), aborted, nullptr));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(archive.getItemErrorCount(), 2u);
  EXPECT_EQ(treeOf(out("nobody")), (std::set<std::string>{"empty", "sub", "sub/inner"}));
}

// 7z encryption is beyond the platform's reader: a clear failure, and no undecrypted data on disk.
TEST_F(ArchivePasswords, Encrypted7zFailsClearlyAndWritesNoData) {
  for (const char* options : {"-p'Geheim 1'", "-p'Geheim 1' -mhe=on"}) {
    SCOPED_TRACE(options);
    const std::string path = pack("locked.7z", std::string("rm -f locked.7z; 7zz a -t7z -bd ") + options);
    ScriptedListener listener;
    listener.passwords = {"Geheim 1"};
    testsupport::LogCapture log;
    SevenZipUtil archive(path);
    bool aborted = false;
    EXPECT_FALSE(archive.extractArchive(out(options).string(), aborted, &listener));
    EXPECT_FALSE(fs::exists(out(options) / "top.txt"));
    EXPECT_FALSE(fs::exists(out(options) / "sub" / "inner" / "deep.bin"));
    EXPECT_TRUE(log.contains("Cannot extract archive") || log.contains("Can not open file as archive")) << options;
    fs::remove(path);
  }
}

// ---- hostile sizes and counts

// A ustar header of our own (the format's layout: name, mode, uid, gid, size, mtime, checksum,
// type ...), for sizes no archiver writes.
std::string tarHeader(const std::string& name, const std::string& octalSize) {
  std::string h(512, '\0');
  auto put = [&h](size_t at, const std::string& text) { h.replace(at, text.size(), text); };
  put(0, name);
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  put(124, octalSize);
  put(136, "14712345670");
  put(148, "        ");
  h[156] = '0';
  put(257, std::string("ustar\0" "00", 8));
  unsigned sum = 0;
  for (unsigned char ch : h) sum += ch;
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, std::string(field, 7));
  return h;
}

// Declared sizes far beyond the data are neither believed nor allocated: the item fails, the
// items before it stay.
TEST_F(ArchiveExtraction, HugeDeclaredSizesFailTheirItemOnly) {
  std::string tar = tarHeader("small.txt", "00000000005") + std::string("small") + std::string(507, '\0');
  tar += tarHeader("huge.bin", "77777777777") + std::string(4096, 'x');  // 8 GiB declared
  writeFile(archive("huge.tar"), tar);

  // A zip that declares 4 GiB - 1 for 10 stored bytes (both headers changed alike).
  writeFile(source() / "ten.txt", "0123456789");
  const std::string zip = archive("huge.zip");
  ASSERT_EQ(runCommand("cd '" + source().string() + "' && zip -q0 '" + zip + "' top.txt ten.txt"), 0);
  std::string bytes = readFile(zip);
  for (const auto& [signature, sizeAt] : {std::pair<std::string, size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}}) {
    size_t at = bytes.find(signature);
    at = bytes.find(signature, at + 1);  // the second item
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + sizeAt, 4, "\xff\xff\xff\xff");
  }
  writeFile(zip, bytes);

  for (const auto& [name, first] : {std::pair<std::string, std::string>{"huge.tar", "small.txt"}, {"huge.zip", "top.txt"}}) {
    SCOPED_TRACE(name);
    SevenZipUtil archive(this->archive(name));
    bool aborted = false;
    EXPECT_FALSE(archive.extractArchive(out(name).string(), aborted, nullptr));
    EXPECT_EQ(treeOf(out(name)), std::set<std::string>{first});
    // The item fails; a tar is then cut off for the archive too.
    ASSERT_GE(archive.getItemErrorCount(), 1u);
    EXPECT_THAT(archive.getItemErrors().at(0), HasSubstr(name == "huge.tar" ? "huge.bin: " : "ten.txt: "));
  }
}

// Past the item limit an archive is neither listed nor extracted further.
TEST_F(ArchiveExtraction, ArchivesBeyondTheItemLimitStopThere) {
  for (int i = 0; i < 30; ++i) writeFile(source() / "many" / ("f" + std::to_string(100 + i)), std::to_string(i));
  const std::string tar = archive("many.tar");
  ASSERT_EQ(runCommand("cd '" + source().string() + "' && tar cf '" + tar + "' many"), 0);
  SevenZipUtil archive(tar);
  archive.setItemLimit(20);
  testsupport::LogCapture log;
  std::vector<DirectoryEntry> files;
  EXPECT_FALSE(archive.getFileList(files));
  EXPECT_LE(files.size(), 20u);
  bool aborted = false;
  EXPECT_FALSE(archive.extractArchive(out("many").string(), aborted, nullptr));
  EXPECT_LE(treeOf(out("many")).size(), 20u);
  EXPECT_TRUE(log.contains("holds more than 20 items"));

  archive.setItemLimit(31);  // the folder and its 30 files
  files.clear();
  EXPECT_TRUE(archive.getFileList(files));
  EXPECT_EQ(files.size(), 30u);
}

// An extraction writes no more than the hidden setting allows and no more than the target's
// disk has room for, counted as the bytes are written: a bomb (4 MiB of zeros in a few KiB)
// ends the extraction with its cut file removed; what came before it stays.
TEST_F(ArchiveExtraction, ABombStopsAtTheLimitSettingAndAtTheFreeRoom) {
  const std::string zip = bombZip();
  bool aborted = false;
  writeFile(dir_.file("hidden.ini"), "ArchiveExtractLimitMB=1\n");
  setHiddenSettingsFilePath(dir_.file("hidden.ini"));
  {
    testsupport::LogCapture log;
    EXPECT_FALSE(SevenZipUtil(zip).extractArchive(out("limited").string(), aborted, nullptr));
    setHiddenSettingsFilePath("");
    EXPECT_TRUE(log.contains("archive entry \"bomb.bin\" passes the limit of 1048576 bytes of one extraction"));
  }
  EXPECT_EQ(treeOf(out("limited")), std::set<std::string>{"a.txt"});
  ASSERT_TRUE(SevenZipUtil(zip).extractArchive(out("whole").string(), aborted, nullptr));
  EXPECT_EQ(fs::file_size(out("whole") / "bomb.bin"), 4u << 20);

  // A disk of 1 MiB: the extraction stops before the disk is full, and says why.
  testsupport::expectOnSmallDisks(
      1 << 20,
      [&zip](const std::string& folder) {
        testsupport::LogCapture log;
        bool aborted = false;
        return !SevenZipUtil(zip).extractArchive(folder + "/x", aborted, nullptr) &&
               treeOf(folder + "/x") == std::set<std::string>{"a.txt"} &&
               log.contains("archive entry \"bomb.bin\" needs more than the free room");
      },
      {testsupport::SmallDiskKind::Tmpfs});
}

}  // namespace
}  // namespace ArchiveExtractionTest
