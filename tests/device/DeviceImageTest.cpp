#include "device/DeviceInfos.h"
#include "device/KRNXDeviceImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "config/ConfigTestSupport.h"
#include "device/IImage.h"
#include "device/OfflineSetSupport.h"
#include "device/SplitZipPartFinder.h"
#include "rdb/RdbWrapper.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace DeviceImageTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

// Two images on one folder would delete it twice.
static_assert(!std::is_copy_constructible_v<KRNXDeviceImage>);
static_assert(!std::is_copy_assignable_v<KRNXDeviceImage>);
static_assert(!std::is_copy_constructible_v<IImage>);

const char* const kVersions =
    "Device SN=DSN-4711\nmb SN=3344\nSystem SW=2.1.1.52\nmb Description=qVLito Mainboard\n"
    "ext Description=Ferrowyn Palmo\n";

// One part's database: trace blocks (id, file name) between a start-up and a shut-down event.
struct RdbContent {
  uint64_t startId;
  std::vector<std::pair<uint64_t, std::string>> blocks;
  uint64_t endId;
};

// An entry of a fixture zip: its name and either text or a file whose bytes go in.
struct ZipEntry {
  std::string name;
  std::string text;
  std::string file;
};

std::string splitInfo(const std::string& next, const std::string& origin, bool withClient = true) {
  std::string text;
  if (!next.empty()) text += "nextZip=" + next + "\n";
  text += "originNameOfThisPart=" + origin + "\nsortedDownload=true\n";
  if (withClient) text += "createdWithClient=5.0.4.10\n";
  return text + "zipCnt=3\n";
}

class DeviceImage : public ::testing::Test {
 protected:
  void SetUp() override { base_ = dir_.str() + "/base/"; }

  std::string makeRdb(const std::string& path, const RdbContent& content) {
    return offlineset::makeRdb(path, content.startId, content.blocks, content.endId);
  }

  // A zip made by Python's zipfile, which keeps entry names as given (".." included).
  void makeZip(const std::string& zip, const std::vector<ZipEntry>& entries) {
    std::vector<std::string> specs;
    for (const ZipEntry& e : entries) specs.push_back(e.name + (e.file.empty() ? ":=" + e.text : "=" + e.file));
    offlineset::makeZip(dir_, zip, specs);
  }

  // The configuration, the version file, an abstract and the database of one logger, below
  // `prefix` inside the zip; trace files for the blocks whose names are in `dataFiles`.
  std::vector<ZipEntry> setEntries(const std::string& prefix, const std::string& rdbPath,
                                   const std::vector<std::string>& dataFiles,
                                   const std::string& versionEntry = "versions.txt") {
    std::vector<ZipEntry> entries;
    for (const auto& [name, text] : configtest::wholeConfigurationFiles())
      entries.push_back({prefix + "etc/" + name, text, ""});
    entries.push_back({prefix + versionEntry, kVersions, ""});
    entries.push_back({prefix + "abstract.txt", "abstract", ""});
    entries.push_back({prefix + "rdb/rdb.sqlite", "", rdbPath});
    for (const std::string& f : dataFiles) entries.push_back({prefix + "data/" + f, "trace " + f, ""});
    return entries;
  }

  // A part of a split set: its database, trace files and split information.
  void makePart(const std::string& zip, const RdbContent& content, const std::string& info) {
    const std::string rdb = makeRdb(dir_.file("rdb_" + fs::path(zip).filename().string() + ".sqlite"), content);
    std::vector<std::string> files;
    for (const auto& block : content.blocks) files.push_back(block.second);
    std::vector<ZipEntry> entries = setEntries("", rdb, files);
    entries.push_back({"splittedZip.txt", info, ""});
    makeZip(zip, entries);
  }

  // A three-part set A_#1..3.zip in `folder` (the parts' files may be renamed afterwards).
  void makeThreeParts(const std::string& folder) {
    makePart(folder + "A_#1.zip", {1, {{2, "b2.qdt"}, {3, "b3.qdt"}}, 4}, splitInfo("A_#2.zip", "A_#1.zip"));
    makePart(folder + "A_#2.zip", {10, {{11, "b11.qdt"}}, 12}, splitInfo("A_#3.zip", "A_#2.zip"));
    makePart(folder + "A_#3.zip", {20, {{21, "b21.qdt"}, {22, "b22.qdt"}}, 23}, splitInfo("", "A_#3.zip"));
  }

  std::vector<uint64_t> blockIds(RdbWrapper& w) {
    std::vector<uint64_t> ids;
    for (const RdbTraceBlock& b : w.getTraceBlockTbl()) ids.push_back(b.DataBaseEntryId);
    return ids;
  }
  std::vector<uint64_t> eventIds(RdbWrapper& w) {
    std::vector<uint64_t> ids;
    for (const RdbEvent& e : w.getEventTbl()) ids.push_back(e.DataBaseEntryId);
    return ids;
  }

  TempDir dir_;
  std::string base_;
};

TEST(DeviceType, FromTheTwoDescriptions) {
  struct Case {
    const char* mainboard;
    const char* extension;
    int32_t code;
  } const cases[] = {
      {"qVLito Mainboard", "Remote Control Palmo", 4}, {"qVLito Mainboard", "Ferrowyn Fernel", 5},
      {"qVLito Mainboard", "Ferrowyn Palmo", 6},       {"qVLito Mainboard", "", 1},
      {"Ferrowyn Veded Mainboard", "x", 7},            {"KRNX Mainboard V1.x", "", 2},
      {"KRNX Mainboard V2.x", "Ferrowyn Palmo", 3},    {"qvlito mainboard", "", 255},
      {"", "", 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeviceInfos::deviceTypeFromDescriptions(c.mainboard, c.extension), c.code)
        << c.mainboard << " / " << c.extension;
}

// Zip sets in their usual forms: the image reads the same logger from each.
TEST_F(DeviceImage, ZipSetsInTheirForms) {
  struct Case {
    const char* label;
    const char* zipName;
    const char* prefix;        // folder of the set inside the zip
    const char* versionEntry;  // versions.txt or sysinfo.txt in its place
    bool requiredVersions;     // an empty requiredVersions.txt after it, as a download writes it
  } const cases[] = {
      {"set at the root", "plain.zip", "", "versions.txt", false},
      {"abstract in a sub-folder", "sub.zip", "Fahrt_\xC3\xA4/", "versions.txt", false},
      {"upper-case suffixes, sysinfo", "UPPER.ZIP", "", "SYSINFO.TXT", false},
      // Its name ends in "versions.txt" too: it is not the version file.
      {"required versions after the version file", "sorted.zip", "", "versions.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string zip = dir_.file(c.zipName);
    const std::string rdb = makeRdb(dir_.file(std::string(c.zipName) + ".sqlite"),
                                    {1, {{2, "b2.qdt"}, {3, "b3.qdt"}, {4, "gone.qdt"}}, 5});
    std::vector<ZipEntry> entries = setEntries(c.prefix, rdb, {"b2.qdt", "b3.qdt"}, c.versionEntry);
    if (c.requiredVersions) entries.push_back({std::string(c.prefix) + "requiredVersions.txt", "", ""});
    makeZip(zip, entries);

    KRNXDeviceImage image(nullptr);
    image.setTempBaseDir(base_);
    const ImageResult r = image.init(zip, 2);
    ASSERT_EQ(r.code, 0) << r.text;
    const std::string temp = image.getTempDir();
    EXPECT_TRUE(image.isZip());
    EXPECT_FALSE(image.isSplitZip());
    EXPECT_EQ(image.getSourcePath(), zip);
    EXPECT_EQ(image.getImageDirName(), c.prefix);
    EXPECT_EQ(image.getEtcDir(), temp + "etc/");
    EXPECT_TRUE(fs::exists(temp + "etc/General.xml"));
    EXPECT_EQ(image.getAbstractFile(), temp + "abstract.txt");
    EXPECT_EQ(image.getRdbFile(), temp + "rdb.sqlite");
    EXPECT_EQ(image.getVersionsText(), kVersions);
    EXPECT_EQ(image.getDeviceSerialNumber(), "DSN-4711");
    EXPECT_EQ(image.getMainboardNumber(), 3344u);
    EXPECT_EQ(image.getSystemSoftwareVersion(), "2.1.1.52");
    EXPECT_EQ(image.getDeviceType(), 6);
    EXPECT_EQ(image.getLoggerName(), "Bench car");
    EXPECT_EQ(image.getTimeZone(), "XXX-1YYY-2");
    EXPECT_EQ(image.getClusterName(), "Cluster A");
    EXPECT_EQ(image.getChannelStartOffsets().getCANOffset(), 9);
    EXPECT_EQ(image.getChannelStartOffsets().getTTYOffset(), 2);
    EXPECT_EQ(image.getChannelStartOffsets().getMainboardNumber(), 3344);
    ASSERT_FALSE(image.getChannelList().empty());
    for (const Channel& ch : image.getChannelList()) EXPECT_EQ(ch.getMainboardNumber(), 3344u);
    // CAN channel 1 is mapped to 4 by the configuration.
    const Channel* hs2 = image.findChannelByName("HS2");
    ASSERT_NE(hs2, nullptr);
    EXPECT_TRUE(hs2->getMappingActive());
    EXPECT_EQ(hs2->getMappedChannelIndex(), 4);
    EXPECT_EQ(image.findChannel(hs2->getChType(), hs2->getIndex(), 3344), hs2);
    EXPECT_EQ(image.findChannel(hs2->getChType(), hs2->getIndex(), 3345), nullptr);
    EXPECT_NE(image.findTesttoolsChannel(7), nullptr);

    // The trace files stay in the archive: the blocks point into it, and the one whose file
    // the set lacks is dropped.
    RdbWrapper w(nullptr);
    const ImageResult rr = image.initRdb(w);
    ASSERT_EQ(rr.code, 0) << rr.text;
    EXPECT_EQ(blockIds(w), (std::vector<uint64_t>{2, 3}));
    for (const RdbTraceBlock& b : w.getTraceBlockTbl())
      EXPECT_EQ(b.getDataRootPath(), zip + "/" + c.prefix + "data/");
    EXPECT_EQ(image.getRdbFile(), temp + "rdb.sqlite");
    RdbWrapper reread(nullptr);
    ASSERT_TRUE(reread.initialiseFromRdbFile(image.getRdbFile(), false, "", 0));
    EXPECT_EQ(blockIds(reread), (std::vector<uint64_t>{2, 3}));
  }
}

TEST_F(DeviceImage, FolderSetReadInPlace) {
  const std::string set = dir_.file("set") + "/";
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) writeFile(set + "etc/" + name, text);
  writeFile(set + "versions.txt", kVersions);
  writeFile(set + "abstract.txt", "abstract");
  writeFile(set + "data/b2.qdt", "x");
  writeFile(set + "data/deeper/b3.qdt", "x");
  const std::string rdb = makeRdb(set + "rdb/rdb.sqlite", {1, {{2, "b2.qdt"}, {3, "b3.qdt"}}, 5});

  KRNXDeviceImage image(nullptr);
  image.setTempBaseDir(base_);
  ASSERT_EQ(image.init(dir_.file("set"), 0).code, 0);
  EXPECT_FALSE(image.isZip());
  EXPECT_EQ(image.getSourcePath(), set);
  EXPECT_EQ(image.getEtcDir(), set + "etc/");
  EXPECT_EQ(image.getDataDir(), set + "data/");
  EXPECT_EQ(image.getRdbFile(), rdb);
  EXPECT_EQ(image.getAbstractFile(), set + "abstract.txt");
  EXPECT_EQ(image.getChannelStartOffsets().getTTYOffset(), 1);
  EXPECT_EQ(image.getDeviceType(), 6);

  // Every trace file present (anywhere below the set): the database is used as it is.
  RdbWrapper all(nullptr);
  ASSERT_EQ(image.initRdb(all).code, 0);
  EXPECT_EQ(blockIds(all), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(image.getRdbFile(), rdb);
  EXPECT_FALSE(fs::exists(image.getTempDir() + "rdb.sqlite"));

  // One file missing: the reduced database goes to the image's folder, the set stays as it was.
  fs::remove(set + "data/deeper/b3.qdt");
  RdbWrapper reduced(nullptr);
  ASSERT_EQ(image.initRdb(reduced).code, 0);
  EXPECT_EQ(blockIds(reduced), (std::vector<uint64_t>{2}));
  EXPECT_EQ(image.getRdbFile(), image.getTempDir() + "rdb.sqlite");
  RdbWrapper original(nullptr);
  ASSERT_TRUE(original.initialiseFromRdbFile(rdb, false, "", 0));
  EXPECT_EQ(blockIds(original), (std::vector<uint64_t>{2, 3}));
}

// A database whose blocks name files outside the set, directly or through links inside it:
// those blocks are dropped, so that nothing the image hands on reads them.
TEST_F(DeviceImage, BlocksWhoseFilesLieOutsideTheSetAreDropped) {
  auto blocks = [](const std::vector<std::pair<std::string, std::string>>& paths) {
    RdbTraceBlockTbl table;
    uint64_t id = 2;
    for (const auto& [folder, name] : paths) {
      RdbTraceBlock b;
      b.DataBaseEntryId = id;
      b.DataStartTimeUTC = 1000 + 100 * id;
      b.DataEndTimeUTC = b.DataStartTimeUTC + 10;
      b.LoggerModuleName = "CAN_1";
      b.FilePath = folder;
      b.FileName = name;
      table.push_back(b);
      ++id;
    }
    return table;
  };
  auto writeRdb = [](const std::string& path, const RdbTraceBlockTbl& table) {
    RdbEventTbl events(1);
    events[0].DataBaseEntryId = 1;
    events[0].Type = EVENT_STARTUP;
    events[0].EventTimeUTC = 900;
    RdbWrapper writer(nullptr);
    writer.setTables(table, events);
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(writer.saveToRdbFile(path, "1.4.0"));
  };
  // 2: inside; 3: climbs out (a file of the same name lies in the set); 4: a linked file;
  // 5: a file in a linked folder; 6: an absolute path.
  const RdbTraceBlockTbl table = blocks({{"can/", "b2.qdt"},
                                         {"../../outside/", "b3.qdt"},
                                         {"trace/", "a.qdt"},
                                         {"away/", "b5.qdt"},
                                         {dir_.file("outside") + "/", "b6.qdt"}});
  for (const char* name : {"b3.qdt", "a.qdt", "b5.qdt", "b6.qdt"}) writeFile(dir_.file("outside/") + name, "secret");

  const std::string set = dir_.file("set") + "/";
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) writeFile(set + "etc/" + name, text);
  writeFile(set + "versions.txt", kVersions);
  writeFile(set + "data/can/b2.qdt", "x");
  writeFile(set + "data/b3.qdt", "decoy");
  writeFile(set + "data/b6.qdt", "decoy");
  fs::create_directories(set + "data/trace");
  fs::create_symlink(dir_.file("outside/a.qdt"), set + "data/trace/a.qdt");
  fs::create_directory_symlink(dir_.file("outside"), set + "data/away");
  writeRdb(set + "rdb/rdb.sqlite", table);

  KRNXDeviceImage folderImage(nullptr);
  folderImage.setTempBaseDir(base_);
  ASSERT_EQ(folderImage.init(dir_.file("set"), 0).code, 0);
  RdbWrapper fromFolder(nullptr);
  ASSERT_EQ(folderImage.initRdb(fromFolder).code, 0);
  EXPECT_EQ(blockIds(fromFolder), (std::vector<uint64_t>{2}));

  // In a zip the names alone decide.
  const std::string rdb = dir_.file("z.sqlite");
  writeRdb(rdb, table);
  std::vector<ZipEntry> entries = setEntries("", rdb, {"can/b2.qdt", "b3.qdt", "trace/a.qdt", "away/b5.qdt", "b6.qdt"});
  makeZip(dir_.file("z.zip"), entries);
  KRNXDeviceImage zipImage(nullptr);
  zipImage.setTempBaseDir(base_);
  ASSERT_EQ(zipImage.init(dir_.file("z.zip"), 0).code, 0);
  RdbWrapper fromZip(nullptr);
  ASSERT_EQ(zipImage.initRdb(fromZip).code, 0);
  EXPECT_EQ(blockIds(fromZip), (std::vector<uint64_t>{2, 4, 5}));
}

TEST_F(DeviceImage, MissingSourceAndUnreadableDatabase) {
  KRNXDeviceImage image(nullptr);
  image.setTempBaseDir(base_);
  const ImageResult missing = image.init(dir_.file("nothing.zip"), 0);
  EXPECT_EQ(missing.code, 21);
  EXPECT_EQ(missing.text, dir_.file("nothing.zip"));
  EXPECT_TRUE(image.getTempDir().empty());

  // A folder without a database: the image is read, the database is not.
  fs::create_directories(dir_.file("empty"));
  ASSERT_EQ(image.init(dir_.file("empty"), 0).code, 0);
  EXPECT_TRUE(image.getRdbFile().empty());
  EXPECT_TRUE(image.getEtcDir().empty());
  EXPECT_EQ(image.getDeviceType(), 255);
  RdbWrapper w(nullptr);
  EXPECT_EQ(image.initRdb(w).code, 31);
}

// The image's folder is private, made anew at each init and gone with the image; a failed
// init keeps the previous folder and answers with cleared values.
TEST_F(DeviceImage, TemporaryFolderLifetime) {
  fs::create_directories(dir_.file("one"));
  writeFile(dir_.file("one/versions.txt"), kVersions);
  std::string first;
  {
    KRNXDeviceImage image(nullptr);
    image.setTempBaseDir(dir_.str());  // without a trailing separator
    EXPECT_EQ(image.getTempBaseDir(), dir_.str() + "/");
    ASSERT_EQ(image.init(dir_.file("one"), 0).code, 0);
    first = image.getTempDir();
    const std::string expectedStart = dir_.str() + "/QV2Offline_" + std::to_string(image.getInstanceNumber()) + "_PID" +
                                      std::to_string(::getpid()) + "_";
    EXPECT_EQ(first.rfind(expectedStart, 0), 0u) << first;
    EXPECT_GT(first.size(), expectedStart.size() + 1) << "the name carries a random part";
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(image.init(dir_.file("one"), 0).code, 0);
    const std::string second = image.getTempDir();
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));

    EXPECT_EQ(image.init(dir_.file("gone"), 0).code, 21);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(image.getTempDir(), second);
    EXPECT_EQ(image.getMainboardNumber(), 0u);
    EXPECT_TRUE(image.getVersionsText().empty());
    first = second;
  }
  EXPECT_FALSE(fs::exists(first));

  // By default the folder lies in the library's private temporary folder.
  testsupport::TempDir tmp;
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.str());
  {
    KRNXDeviceImage image(nullptr);
    ASSERT_EQ(image.init(dir_.file("one"), 0).code, 0);
    const std::string folder = fs::path(image.getTempDir()).parent_path().parent_path().string();
    EXPECT_EQ(folder.rfind(tmp.str() + "/", 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// Entry names with ".." or an absolute path after "etc/" never write outside the image's folder.
TEST_F(DeviceImage, HostileEntryNamesAreRefused) {
  const std::string rdb = makeRdb(dir_.file("h.sqlite"), {1, {{2, "b2.qdt"}}, 3});
  std::vector<ZipEntry> entries = setEntries("", rdb, {"b2.qdt"});
  entries.push_back({"etc/../../../evil.txt", "evil", ""});
  entries.push_back({"x/etc/../../../../evil2.txt", "evil", ""});
  entries.push_back({"etc//../evil3.txt", "evil", ""});
  entries.push_back({"etc/sub/./fine.xml", "fine", ""});
  const std::string zip = dir_.file("in/hostile.zip");
  makeZip(zip, entries);

  const std::set<std::string> before = testsupport::treeOf(dir_.path());
  testsupport::LogCapture log;
  KRNXDeviceImage image(nullptr);
  image.setTempBaseDir(base_);
  ASSERT_EQ(image.init(zip, 0).code, 0);
  const std::string temp = image.getTempDir();
  EXPECT_TRUE(fs::exists(temp + "etc/sub/fine.xml"));
  EXPECT_EQ(image.getLoggerName(), "Bench car");
  for (const std::string& p : testsupport::treeOf(dir_.path())) {
    if (before.count(p)) continue;
    const std::string full = (dir_.path() / p).string();
    const bool aboveOrInImage = temp.rfind(full + "/", 0) == 0 || full.rfind(temp, 0) == 0;
    EXPECT_TRUE(aboveOrInImage) << "written outside the image: " << p;
  }
  int refused = 0;
  for (const std::string& line : log.take()) refused += line.find("Refused archive entry") != std::string::npos;
  EXPECT_EQ(refused, 3);
}

// Split sets of three parts as downloads leave them: the chain is followed through renamed
// and aborted parts and ends where a part is missing.
TEST_F(DeviceImage, SplitSets) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> renames;  // part → new name ("" removes it)
    std::vector<std::string> parts;              // parts read, by their file names
    std::vector<uint64_t> blocks;
    std::vector<uint64_t> events;
  } const cases[] = {
      {"under their written names", {}, {"A_#1.zip", "A_#2.zip", "A_#3.zip"}, {2, 3, 11, 21, 22}, {20, 23}},
      {"renamed by hand",
       {{"A_#2.zip", "zz later.zip"}, {"A_#3.zip", "00 first.zip"}},
       {"A_#1.zip", "zz later.zip", "00 first.zip"},
       {2, 3, 11, 21, 22},
       {20, 23}},
      {"last part aborted", {{"A_#3.zip", "A_#3_(Aborted).zip"}}, {"A_#1.zip", "A_#2.zip", "A_#3_(Aborted).zip"},
       {2, 3, 11, 21, 22}, {20, 23}},
      {"last part missing", {{"A_#3.zip", ""}}, {"A_#1.zip", "A_#2.zip"}, {2, 3, 11}, {10, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = dir_.file(std::string("set ") + c.label) + "/";
    makeThreeParts(folder);
    for (const auto& [from, to] : c.renames) {
      if (to.empty())
        fs::remove(folder + from);
      else
        fs::rename(folder + from, folder + to);
    }
    KRNXDeviceImage image(nullptr);
    image.setTempBaseDir(base_);
    const ImageResult r = image.init(folder + "A_#1.zip", 0);
    ASSERT_EQ(r.code, 0) << r.text;
    std::vector<std::string> expectedParts;
    for (const std::string& p : c.parts) expectedParts.push_back(folder + p);
    EXPECT_EQ(image.getConsideredZipPaths(), expectedParts);
    EXPECT_TRUE(image.isSplitZip());
    EXPECT_EQ(image.getRdbFile(), image.getTempDir() + "rdb.sqlite");
    EXPECT_EQ(image.getMainboardNumber(), 3344u);

    RdbWrapper w(nullptr);
    const ImageResult rr = image.initRdb(w);
    ASSERT_EQ(rr.code, 0) << rr.text;
    EXPECT_EQ(blockIds(w), c.blocks);
    EXPECT_EQ(eventIds(w), c.events);
    for (const RdbTraceBlock& b : w.getTraceBlockTbl())
      EXPECT_EQ(b.getDataRootPath(), image.getTraceBlockPartPaths().at(b.DataBaseEntryId) + "/data/");
    EXPECT_EQ(w.getTraceBlockTbl().back().getDataRootPath(), expectedParts.back() + "/data/");
  }
}

TEST_F(DeviceImage, SplitSetReadAsOneZip) {
  // A chain that ends after its first part reads that part's own database.
  const std::string folder = dir_.file("short") + "/";
  makeThreeParts(folder);
  fs::remove(folder + "A_#2.zip");
  KRNXDeviceImage image(nullptr);
  image.setTempBaseDir(base_);
  ASSERT_EQ(image.init(folder + "A_#1.zip", 0).code, 0);
  EXPECT_FALSE(image.isSplitZip());
  EXPECT_EQ(image.getConsideredZipPaths(), std::vector<std::string>{folder + "A_#1.zip"});
  RdbWrapper w(nullptr);
  ASSERT_EQ(image.initRdb(w).code, 0);
  EXPECT_EQ(blockIds(w), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(w.getTraceBlockTbl().front().getDataRootPath(), folder + "A_#1.zip/data/");

  // Split information without the client version: a single zip.
  const std::string lone = dir_.file("lone/L.zip");
  makePart(lone, {1, {{2, "b2.qdt"}}, 3}, splitInfo("L_#2.zip", "L.zip", false));
  KRNXDeviceImage single(nullptr);
  single.setTempBaseDir(base_);
  ASSERT_EQ(single.init(lone, 0).code, 0);
  EXPECT_TRUE(single.getConsideredZipPaths().empty());
  EXPECT_FALSE(single.isSplitZip());
}

// A chain that leads out of its folder or back to a part already read is refused.
TEST_F(DeviceImage, MalformedSplitChainsAreRefused) {
  struct Case {
    const char* label;
    const char* thirdNext;  // nextZip of the third part
    bool plantOutside;      // a valid-looking part waits outside the set's folder
  } const cases[] = {
      {"loops back to the first part", "A_#1.zip", false},
      {"loops back to itself", "A_#3.zip", false},
      {"climbs out of the folder", "../A_#4.zip", true},
      {"absolute path", "/tmp/A_#4.zip", false},
      {"not a zip", "A_#4.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string top = dir_.file(std::string("bad ") + c.label);
    const std::string folder = top + "/set/";
    makeThreeParts(folder);
    makePart(folder + "A_#3.zip", {20, {{21, "b21.qdt"}}, 23}, splitInfo(c.thirdNext, "A_#3.zip"));
    if (c.plantOutside) makePart(top + "/A_#4.zip", {30, {{31, "b31.qdt"}}, 33}, splitInfo("", "A_#4.zip"));
    KRNXDeviceImage image(nullptr);
    image.setTempBaseDir(base_);
    const ImageResult r = image.init(folder + "A_#1.zip", 0);
    EXPECT_EQ(r.code, 22);
    EXPECT_EQ(r.text, folder + "A_#3.zip");
  }
}

TEST_F(DeviceImage, SplitPartWithoutDatabase) {
  const std::string folder = dir_.file("nodb") + "/";
  makeThreeParts(folder);
  makeZip(folder + "A_#2.zip", {{"splittedZip.txt", splitInfo("A_#3.zip", "A_#2.zip"), ""}});
  KRNXDeviceImage image(nullptr);
  image.setTempBaseDir(base_);
  const ImageResult r = image.init(folder + "A_#1.zip", 0);
  EXPECT_EQ(r.code, 22);
  EXPECT_EQ(r.text, folder + "A_#2.zip");
  EXPECT_EQ(image.getConsideredZipPaths(), std::vector<std::string>{folder + "A_#1.zip"});

  makeZip(folder + "A_#2.zip",
          {{"splittedZip.txt", splitInfo("A_#3.zip", "A_#2.zip"), ""}, {"rdb/rdb.sqlite", "not a database", ""}});
  const ImageResult damaged = image.init(folder + "A_#1.zip", 0);
  EXPECT_EQ(damaged.code, 31);
  EXPECT_EQ(damaged.text, folder + "A_#2.zip/rdb/rdb.sqlite");
}

// Renamed parts are looked for from the current part on in name order; of two files that carry
// the same part name the first one met wins.
TEST_F(DeviceImage, FindRenamedPartInVisitingOrder) {
  const std::string folder = dir_.file("find") + "/";
  makeZip(folder + "a.zip", {{"splittedZip.txt", splitInfo("", "P_#2.zip"), ""}});
  makeZip(folder + "m.zip", {{"splittedZip.txt", splitInfo("", "P_#1.zip"), ""}});
  makeZip(folder + "x.zip", {{"splittedZip.txt", splitInfo("", "P_#2.zip"), ""}});
  makeZip(folder + "y.zip", {{"other.txt", "no split information", ""}});
  KRNXDeviceImage image(nullptr);
  EXPECT_EQ(image.findSplitZipPart(folder + "P_#2.zip", folder + "m.zip"), folder + "x.zip");
  EXPECT_EQ(image.findSplitZipPart(folder + "P_#2.zip", folder + "x.zip"), folder + "a.zip");
  EXPECT_EQ(image.findSplitZipPart(folder + "P_#2.zip", folder + "elsewhere.zip"), folder + "a.zip");
  EXPECT_EQ(image.findSplitZipPart(folder + "P_#9.zip", folder + "m.zip"), "");
  EXPECT_EQ(image.findSplitZipPart(folder + "m.zip", folder + "a.zip"), folder + "m.zip");
}


// Walking a chain of renamed parts lists the folder once and opens each archive at most once,
// whatever the order the names sort in.
TEST_F(DeviceImage, RenamedChainSearchReadsEachArchiveOnce) {
  const std::string folder = dir_.file("chain") + "/";
  constexpr int kParts = 24;
  // Names that sort against the chain order, so that most searches go round the folder.
  auto renamed = [](int part) { return "r" + std::to_string(1000 - part * 7 % 100) + "_" + std::to_string(part) + ".zip"; };
  for (int part = 1; part <= kParts; ++part) {
    const std::string origin = "C_#" + std::to_string(part) + ".zip";
    makeZip(folder + renamed(part), {{"splittedZip.txt", splitInfo("", origin), ""}});
  }
  SplitZipPartFinder finder;
  std::string current = folder + renamed(1);
  for (int part = 2; part <= kParts; ++part) {
    const std::string next = finder.find(folder + "C_#" + std::to_string(part) + ".zip", current);
    ASSERT_EQ(next, folder + renamed(part));
    current = next;
  }
  EXPECT_EQ(finder.foldersListed(), 1u);
  EXPECT_LE(finder.archivesRead(), static_cast<size_t>(kParts));
}

// Only "splittedZip.txt" at the root marks a split set; a wake-up line is read as a GPIO input
// above the four pins.
TEST_F(DeviceImage, SplitMarkerOnlyAtTheRootAndWakeUpLines) {
  const std::string rdb = makeRdb(dir_.file("w.sqlite"), {1, {{2, "b2.qdt"}}, 3});
  std::vector<ZipEntry> entries = setEntries("", rdb, {"b2.qdt"});
  entries.push_back({"Sub/splittedZip.txt", splitInfo("W_#2.zip", "W.zip"), ""});
  const std::string zip = dir_.file("w/W.zip");
  makeZip(zip, entries);
  makePart(dir_.file("w/W_#2.zip"), {10, {{11, "b11.qdt"}}, 12}, splitInfo("", "W_#2.zip"));
  KRNXDeviceImage image(nullptr);
  image.setTempBaseDir(base_);
  ASSERT_EQ(image.init(zip, 0).code, 0);
  EXPECT_FALSE(image.isSplitZip());
  EXPECT_TRUE(image.getConsideredZipPaths().empty());
  RdbWrapper w(nullptr);
  ASSERT_EQ(image.initRdb(w).code, 0);
  EXPECT_EQ(blockIds(w), (std::vector<uint64_t>{2}));

  const std::string set = dir_.file("wake") + "/";
  std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
  std::string& index = files["DeviceConfiguration.xml"];
  index.insert(index.rfind("</qdng:Configuration>"),
               "<ConfigurationFile><instance>WakeUpLine.xml</instance></ConfigurationFile>");
  files["WakeUpLine.xml"] =
      configtest::configDocument("qdng:WakeUpLine", "<Channel><channelID>2</channelID><name>Wake</name></Channel>");
  for (const auto& [name, text] : files) writeFile(set + "etc/" + name, text);
  writeFile(set + "versions.txt", kVersions);
  ASSERT_EQ(image.init(set, 0).code, 0);
  const Channel* wake = image.findChannelByName("Wake");
  ASSERT_NE(wake, nullptr);
  EXPECT_EQ(wake->getChannelType(), BUSID_GPIO);
  EXPECT_EQ(wake->getIndex(), 6);
  EXPECT_EQ(wake->getMainboardNumber(), 3344u);
}

}  // namespace
}  // namespace DeviceImageTest
