// Configuration backups of a conversion: fetched from a logger (a stand-in for the download),
// unpacked from a zipped offline data set (zips written by Python's zipfile) or taken from a
// set's folder, the names from the databases checked, and re-keyed by their mainboard numbers.
#include "clientops/ConfigBackups.h"

#include <cstdlib>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "common/XmlSafety.h"
#include "device/OfflineSetSupport.h"
#include "support/TempDir.h"

namespace ConfigBackupsTest {
namespace {

namespace fs = std::filesystem;

// Plays the client's side for ConfigBackups. The tests set the public fields before a call: online
// and served decide what a download finds, dataSet and prefix describe the offline set. They read
// downloads and log afterwards to see what was asked for and what was reported.
class Host : public IConfigBackupsHost {
 public:
  // The working folder is made here, so a test that deletes it at the end of a case gets an empty
  // one again with the next Host.
  explicit Host(const testsupport::TempDir& dir) : dir_(dir) { fs::create_directories(dir.file("work")); }
  bool isOnline() override { return online; }
  // The slash at the end belongs to the contract the tests rely on, because expected paths are
  // built by putting the bare backup name right behind it.
  std::string workingFolder() override { return dir_.file("work") + "/"; }
  bool downloadFromLogger(uint32_t mainboardNumber, const std::string& remotePath, const std::string& localPath) override {
    // Noted before the lookup, so attempts that fail are counted too. An empty list therefore
    // proves that no download was even tried.
    downloads.push_back(std::to_string(mainboardNumber) + " " + remotePath);
    const auto found = served.find(remotePath);
    if (found == served.end()) return false;
    // A cut-off transfer leaves what arrived.
    testsupport::writeFile(localPath, cutOff ? found->second.substr(0, 3) : found->second);
    // With "ARCHIVE" served and cutOff set, the local file holds "ARC" and the call reports
    // failure, so the caller can't take the existence of a file as success.
    return !cutOff;
  }
  std::string dataSetPath() override { return dataSet; }
  std::string zipEntryPrefix() override { return prefix; }
  std::string configFolder() override { return "/image/cfg/"; }
  std::set<uint32_t> imageMainboardNumbers() override { return {101, 102}; }
  // Method and text are joined as "method: text", the form in which the tests compare whole log
  // lines.
  void logError(const std::string& method, const std::string& text) override { log.push_back(method + ": " + text); }

  bool online = true;
  bool cutOff = false;
  std::map<std::string, std::string> served;
  std::vector<std::string> downloads;
  std::string dataSet;
  std::string prefix;
  std::vector<std::string> log;

 private:
  // Only a reference is kept, so the TempDir has to be declared before the Host and outlive it.
  const testsupport::TempDir& dir_;
};

// Host's configFolder() plus "default/". This is the path a caller receives whenever a backup
// can't be provided.
const std::string kDefault = "/image/cfg/default/";

TEST(ConfigBackups, OnlineBackupIsDownloadedOnceAndOnlyWhenComplete) {
  testsupport::TempDir dir;
  Host host(dir);
  host.served["/var/opt/ostrelin/etc_backup/bk[101].zip"] = "ARCHIVE";
  ConfigBackups backups(host);
  std::string path;
  // Cut off: no file takes the backup's name, and the next conversion downloads it again.
  host.cutOff = true;
  // The failure is reported twice over: the call returns false, and the path is still filled, with
  // the default folder instead of the partial file.
  EXPECT_FALSE(backups.getCfgBackupPath(101, "bk[101].zip", path));
  EXPECT_EQ(path, kDefault);
  EXPECT_FALSE(fs::exists(host.workingFolder() + "bk[101].zip"));
  host.cutOff = false;
  ASSERT_TRUE(backups.getCfgBackupPath(101, "bk[101].zip", path));
  EXPECT_EQ(path, host.workingFolder() + "bk[101].zip");
  EXPECT_EQ(testsupport::readFile(path), "ARCHIVE");
  // The archive is already in the working folder, so this third call is answered from there. The
  // list below holds two downloads, the cut-off one and the complete one.
  ASSERT_TRUE(backups.getCfgBackupPath(101, "bk[101].zip", path));
  EXPECT_EQ(host.downloads, (std::vector<std::string>{"101 /var/opt/ostrelin/etc_backup/bk[101].zip",
                                                      "101 /var/opt/ostrelin/etc_backup/bk[101].zip"}));
  // Only the fetched archive is left in the working folder.
  size_t files = 0;
  // Counts every regular file whatever its name, so a partial download left behind under a
  // temporary name would raise the count to 2.
  for (const auto& entry : fs::directory_iterator(host.workingFolder())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

TEST(ConfigBackups, BackupsAreFoundWhereTheDataSetKeepsThem) {
  testsupport::TempDir dir;
  // An entry written "name:=text" gets the text itself as content. The single letters A, B and C
  // let each case tell which entry was unpacked.
  const std::string zip = offlineset::makeZip(
      dir, dir.file("set.zip"),
      {"QLX_101/etc_backup/a[101].zip:=A", "QLX_101/cfg_backup/b[101].zip:=B", "other/etc_backup/c[101].zip:=C"});
  const struct Case {
    const char* name;
    bool online;
    std::string dataSet;
    std::string backup;
    bool found;
    std::string path;     // empty: the working folder + the name
    std::string content;  // of the path when found
  } cases[] = {
      {"zipped set, etc_backup", false, zip, "a[101].zip", true, "", "A"},
      {"zipped set, only under cfg_backup", false, zip, "b[101].zip", true, "", "B"},
      {"zipped set, another set's folder does not count", false, zip, "c[101].zip", false, kDefault, ""},
      {"zipped set with the ending in capitals", false, dir.file("SET.ZIP"), "a[101].zip", true, "", "A"},
      {"set in a folder: taken as it is", false, dir.file("folderset"), "x[101].zip", true,
       dir.file("folderset") + "/etc_backup/x[101].zip", ""},
      {"online, not on the logger", true, "", "gone.zip", false, kDefault, ""},
      {"a name that climbs out", true, "", "../../escape.zip", false, kDefault, ""},
      {"a name with a folder", false, zip, "QLX_101/etc_backup/a[101].zip", false, kDefault, ""},
      {"an absolute name", false, dir.file("folderset"), "/etc/passwd", false, kDefault, ""},
  };
  // The table above holds only the path of SET.ZIP. The copy has to exist before the loop reaches
  // that case.
  fs::copy_file(zip, dir.file("SET.ZIP"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(dir);
    host.online = c.online;
    host.dataSet = c.dataSet;
    // Offline lookups are bound to this folder inside the zip: a[101].zip is found as
    // QLX_101/etc_backup/a[101].zip, while c[101].zip lies under other/ and is not found.
    host.prefix = "QLX_101/";
    ConfigBackups backups(host);
    std::string path;
    EXPECT_EQ(backups.getCfgBackupPath(101, c.backup, path), c.found);
    // The path is compared for failed lookups as well, where it has to be the default folder and
    // not an empty or half-built name.
    EXPECT_EQ(path, c.path.empty() ? host.workingFolder() + c.backup : c.path);
    if (c.found && !c.content.empty()) { EXPECT_EQ(testsupport::readFile(path), c.content); }
    // A name with a slash has to be refused before the logger is asked. The online case
    // "../../escape.zip" is the one where a download could otherwise have been tried.
    if (c.backup.find('/') != std::string::npos) { EXPECT_TRUE(host.downloads.empty()); }
    // Several cases ask for a[101].zip. Without this removal the file unpacked by the first would
    // satisfy the later ones, and their own lookup would go untested.
    fs::remove_all(host.workingFolder());
  }
}

// Names are split at semicolons offline and take keys counted up from the key of their text. In
// the second case a[5].zip gets 5, x.zip gets 6 and the default folder, and then the walk ends:
// b[6].zip and key 9 leave no entry.
TEST(ConfigBackups, PreparedBackupsStopAtTheFirstMissingOne) {
  testsupport::TempDir dir;
  // The entries lie directly under etc_backup/ because the Host of this test keeps its prefix
  // empty.
  const std::string zip =
      offlineset::makeZip(dir, dir.file("set.zip"), {"etc_backup/a[5].zip:=A", "etc_backup/b[6].zip:=B"});
  const struct Case {
    const char* name;
    bool online;
    std::map<uint32_t, std::string> names;
    bool result;
    std::map<uint32_t, std::string> prepared;  // "W" + name: in the working folder
  } cases[] = {
      {"a cluster's names in one text take consecutive keys", false, {{5, "a[5].zip;b[6].zip"}}, true,
       {{5, "Wa[5].zip"}, {6, "Wb[6].zip"}}},
      {"the first missing name maps to the default and ends it", false, {{5, "a[5].zip;x.zip;b[6].zip"}, {9, "b[6].zip"}},
       false, {{5, "Wa[5].zip"}, {6, kDefault}}},
      {"an empty name", false, {{3, "a[5].zip"}, {4, ""}, {5, "b[6].zip"}}, false, {{3, "Wa[5].zip"}, {4, kDefault}}},
      {"online a text is one name", true, {{5, "a[5].zip;b[6].zip"}}, false, {{5, kDefault}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(dir);
    host.online = c.online;
    host.dataSet = zip;
    ConfigBackups backups(host);
    std::map<uint32_t, std::string> prepared;
    // In the online case nothing is served, so the unsplit text "a[5].zip;b[6].zip" fails as one
    // name and leaves a single default entry under key 5.
    EXPECT_EQ(backups.prepare(c.names, prepared), c.result);
    std::map<uint32_t, std::string> expected;
    // The working folder is known only once the Host exists, so the table marks it with "W":
    // "Wa[5].zip" becomes the folder plus "a[5].zip". The default path begins with a slash and
    // passes unchanged.
    for (const auto& [k, v] : c.prepared) expected[k] = v[0] == 'W' ? host.workingFolder() + v.substr(1) : v;
    EXPECT_EQ(prepared, expected);
    fs::remove_all(host.workingFolder());
  }
}

TEST(ConfigBackups, PreparedBackupsAreKeyedByTheirMainboardNumbers) {
  testsupport::TempDir dir;
  Host host(dir);
  ConfigBackups backups(host);
  std::string base;
  // The keys 1 to 5 are replaced by the number in the brackets. For 101 the later name,
  // cfg[101]_new.zip, replaces the older one. Names without brackets, with a letter in them, or
  // with 99999999999, which exceeds 32 bits, give no entry.
  const std::map<uint32_t, std::string> byNumber = backups.backupsByMainboardNumber(
      {{1, "/w/cfg[101]_old.zip"}, {2, "/w/cfg[102].zip;cfg[101]_new.zip"}, {3, "/w/plain.zip"},
       {4, "/w/cfg[x].zip"}, {5, "/w/cfg[99999999999].zip"}},
      base);
  // The folder is returned apart from the names, so the map holds bare file names that have to be
  // joined with it again.
  EXPECT_EQ(base, "/w/");
  EXPECT_EQ(byNumber, (std::map<uint32_t, std::string>{{101, "cfg[101]_new.zip"}, {102, "cfg[102].zip"}}));
  EXPECT_EQ(host.log.size(), 2u);
  EXPECT_TRUE(backups.backupsByMainboardNumber({}, base).empty());

  // A file's own source: only the backup's name.
  const TraceFileMetaInfo meta = backups.metaInfoFromConfig("/w/cfg[101]_new.zip", 5);
  EXPECT_EQ(meta.getCfgBackups(), (std::set<std::string>{"cfg[101]_new.zip"}));
  EXPECT_TRUE(meta.getMainboards().empty());
  EXPECT_TRUE(meta.getChannels().empty());
}

// Targets that note what reaches the CCP/XCP writers.
struct CcpXcpTargets : IConfigBackupTargets {
  void setXqdtMetaInfo(const TraceFileMetaInfo&) override { seen.push_back("xqdt"); }
  bool forwardCcpXcpConfiguration(uint32_t mainboardNumber, const CCPXCPMeasurement& measurement,
                                  const CCPXCPConfigFile& configuration, std::string& errorText) override {
    // Logger number and both device counts go into one text, such as "ccpxcp 101 4 4", so one
    // comparison checks the routing and that both files were really read.
    seen.push_back("ccpxcp " + std::to_string(mainboardNumber) + " " +
                   std::to_string(measurement.getNumberOfDevices()) + " " +
                   std::to_string(configuration.getNumberOfDevices()));
    // Set even when the files are accepted, so a test can see that the text is reported only
    // together with a refusal.
    errorText = "refused";
    return take;
  }
  void backupFileNotRead(const std::string& why) override { seen.push_back("not read: " + why); }
  bool take = true;
  std::vector<std::string> seen;
};

// A zipped backup with the two device files and their schemas under etc/ is unpacked into a
// folder of its own and read; its files reach the CCP/XCP writers of its logger. A backup whose
// files do not read, or writers that refuse them, fail the run with a log line.
TEST(ConfigBackups, CcpXcpDeviceFilesOfABackupReachTheWriters) {
  testsupport::TempDir dir;
  // Schemas and device files come from the source tree. Without the variable, the test has to be
  // started in the root of that tree.
  const std::string root = std::getenv("KRNX_SOURCE_DIR") ? std::getenv("KRNX_SOURCE_DIR") : ".";
  std::vector<std::string> specs;
  for (const char* schema : {"Globals.xsd", "CANTypes.xsd", "CCPXCPConfiguration.xsd", "CCPXCPMeasurement.xsd"})
    specs.push_back(std::string("etc/") + schema + "=" + root + "/data/xsd/" + schema);
  std::vector<std::string> good = specs;
  for (const char* file : {"CCPXCPConfiguration.xml", "CCPXCPMeasurement.xml"})
    good.push_back(std::string("etc/") + file + "=" + root + "/tests/ccpxcp/data/" + file);
  std::vector<std::string> broken = specs;
  broken.push_back("etc/CCPXCPConfiguration.xml=" + root + "/tests/ccpxcp/data/CCPXCPConfiguration.xml");
  // The measurement file is well-formed XML with the wrong content, so the archive unpacks
  // normally and the failure arises when the file is read.
  broken.push_back("etc/CCPXCPMeasurement.xml:=<not/>");
  offlineset::makeZip(dir, dir.file("w/cfg[101].zip"), good);
  offlineset::makeZip(dir, dir.file("w/cfg[102].zip"), broken);
  const std::set<std::string> formats{"MDF_CCP_XCP_SIG"};
  {
    Host host(dir);
    ConfigBackups backups(host);
    CcpXcpTargets targets;
    // The map key 1 is not the logger's number. The 101 the targets see comes from the brackets in
    // the archive's name.
    EXPECT_TRUE(backups.readAndForward(targets, {{1, dir.file("w/cfg[101].zip")}}, formats, -1));
    EXPECT_EQ(targets.seen, std::vector<std::string>{"ccpxcp 101 4 4"});
    targets.take = false;
    EXPECT_FALSE(backups.readAndForward(targets, {{1, dir.file("w/cfg[101].zip")}}, formats, -1));
    // One line after two calls: the accepted run logged nothing, although the targets had filled
    // the error text then too.
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_NE(host.log[0].find("Failed to set CCP/XCP config to MDFCcpXcpSignalFile. refused"), std::string::npos);
  }
  // A new Host starts with an empty log, so the comparison below sees only the line of the broken
  // backup.
  Host host(dir);
  ConfigBackups backups(host);
  CcpXcpTargets targets;
  EXPECT_FALSE(backups.readAndForward(targets, {{1, dir.file("w/cfg[102].zip")}}, formats, -1));
  // The targets learn which file did not read and why, for the run's error text.
  ASSERT_EQ(targets.seen.size(), 1u);
  // The size check above also shows that no files were forwarded. What follows the prefix is the
  // reason, which has to appear word for word in the log as well.
  const std::string why = targets.seen[0].substr(std::string("not read: ").size());
  EXPECT_EQ(why.rfind("CCPXCPMeasurement.xml is invalid: parsing XML configuration: ", 0), 0u) << why;
  EXPECT_EQ(host.log, std::vector<std::string>{"KRNXClient::readAndForwardCfgBackup: " + why});

  // A backup without the schemas, and none in the library's folder: the reason names the schema
  // and both folders.
  std::vector<std::string> bare;
  for (const char* file : {"CCPXCPConfiguration.xml", "CCPXCPMeasurement.xml"})
    bare.push_back(std::string("etc/") + file + "=" + root + "/tests/ccpxcp/data/" + file);
  offlineset::makeZip(dir, dir.file("w/cfg[103].zip"), bare);
  testsupport::TempDir noSchemas;
  // The default folder is set through a static call and outlives this test. It is put back before
  // the assertions, because a failed ASSERT leaves the function at once and would skip the
  // restore.
  const std::string previous = XmlSafety::defaultSchemaFolder();
  XmlSafety::setDefaultSchemaFolder(noSchemas.str());
  CcpXcpTargets unschemed;
  EXPECT_FALSE(backups.readAndForward(unschemed, {{1, dir.file("w/cfg[103].zip")}}, formats, -1));
  XmlSafety::setDefaultSchemaFolder(previous);
  ASSERT_EQ(unschemed.seen.size(), 1u);
  EXPECT_THAT(unschemed.seen[0], testing::StartsWith("not read: CCPXCPMeasurement.xml is invalid: schema not found: "
                                                     "CCPXCPMeasurement.xsd, looked in "));
  // Only the start and the end are compared, since the first folder searched is the one the backup
  // was unpacked into, whose full path the test doesn't know.
  EXPECT_THAT(unschemed.seen[0], testing::EndsWith("/etc/ (No such file or directory), " + noSchemas.str() +
                                                   "/ (No such file or directory)"));
}

}  // namespace
}  // namespace ConfigBackupsTest
