// The files a new offline data set receives besides its trace data: the configuration backups
// that the downloaded blocks name, fetched from an online client's logger or taken from an
// offline client's image; the image's configuration, databases and version files, for a single
// logger (folder and zip) and a cluster of three.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "client/ClientConversionSide.h"
#include "config/ConfigTestSupport.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTblEntry.h"
#include "rdb/RdbTraceBlock.h"

namespace ClientOfflineSetFilesTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;

constexpr const char* kBackups = "/var/opt/ostrelin/etc_backup/";

RdbTraceBlock blockOf(int32_t member, const std::string& path, const std::string& backup) {
  RdbTraceBlock b;
  b.setMemberIndex(member);
  b.FilePath = path;
  b.CfgBackupFile = backup;
  return b;
}

std::string show(const std::vector<OfflineSetFile>& files) {
  std::string text;
  for (const OfflineSetFile& f : files) text += f.source + " -> " + f.destination + "\n";
  return text;
}

// The expected list in runs: a run whose order is the file system's (a folder listing) is
// compared as a set, every other run in order.
struct FileRun {
  bool listing;
  std::vector<OfflineSetFile> files;
};

void expectRuns(std::vector<OfflineSetFile> actual, const std::vector<FileRun>& runs) {
  std::vector<OfflineSetFile> expected;
  size_t at = 0;
  auto bySource = [](const OfflineSetFile& a, const OfflineSetFile& b) { return a.source < b.source; };
  for (const FileRun& run : runs) {
    std::vector<OfflineSetFile> part = run.files;
    if (run.listing && at + part.size() <= actual.size()) {
      std::sort(part.begin(), part.end(), bySource);
      std::sort(actual.begin() + static_cast<std::ptrdiff_t>(at),
                actual.begin() + static_cast<std::ptrdiff_t>(at + part.size()), bySource);
    }
    expected.insert(expected.end(), part.begin(), part.end());
    at += part.size();
  }
  EXPECT_EQ(show(actual), show(expected));
}

// Every configuration file below a folder, as (folder + name, prefix + name).
std::vector<OfflineSetFile> configurationOf(const std::string& folder, const std::string& prefix) {
  std::vector<OfflineSetFile> files;
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) files.push_back({folder + name, prefix + name});
  return files;
}

// A cluster member's configuration without channels (channels of several members would need a
// cluster numbering): its name only.
std::map<std::string, std::string> memberConfiguration(const std::string& name) {
  return {{"DeviceConfiguration.xml",
           configtest::configDocument("qdng:Configuration",
                                      "<ConfigurationFile><instance>General.xml</instance></ConfigurationFile>")},
          {"General.xml",
           configtest::configDocument("qdng:GeneralConfiguration", "<General><name>" + name + "</name></General>")}};
}

// The databases a single logger's image keeps beside its configuration folder.
std::vector<OfflineSetFile> singleDatabases(const std::string& root) {
  return {{root + "fdb/fdb.sqlite", "fdb/fdb.sqlite"},
          {root + "adb/adb.sqlite", "adb/adb.sqlite"},
          {root + "sdb/sdb.sqlite", "sdb/sdb.sqlite"},
          {root + "fdb/KRNX_Firmware_faultCode.sqlite", "fdb/KRNX_Firmware_faultCode.sqlite"},
          {root + "rdb/rdb.sqlite", "rdb_backup/rdb.sqlite"}};
}

// Backups a logger row may name: one real, and names that would lead out of the backup folder.
const std::vector<ConfigBackupReference> kBackupRefs = {
    {77, kBackups, "cfg_a.zip"}, {77, kBackups, "../escape.zip"}, {77, kBackups, "sub/inner.zip"},
    {77, kBackups, ".."}, {77, kBackups, std::string("nul\0.zip", 8)}};

class OfflineSetFiles : public clienttest::ClientTest {
 protected:
  // The client initialised from the data set; its image's extraction folder.
  std::string open(ClientHandle& client, const std::string& set) {
    EXPECT_EQ(client.client().setOfflineData(set.c_str()), 1);
    EXPECT_EQ(client.client().initialize(), 1) << clienttest::lastError(client.client());
    IImage* image = client->session().deviceInterface()->getDeviceImage();
    return image != nullptr ? image->getTempDir() : "(no image)";
  }
};

TEST_F(OfflineSetFiles, BlocksNameEachBackupOnceInOrderBesideTheirDataFolder) {
  ClientHandle client;
  RdbTraceBlockTbl blocks;
  blocks.push_back(blockOf(2, "/var/opt/ostrelin/data/2024/", "b.zip"));
  blocks.push_back(blockOf(1, "/var/opt/ostrelin/data/2024/", "n/a"));
  blocks.push_back(blockOf(1, "/var/opt/ostrelin/data/2024/", "null"));
  blocks.push_back(blockOf(1, "/var/opt/ostrelin/data/2024/", ""));
  blocks.push_back(blockOf(2, "/var/opt/ostrelin/data/2025/", "b.zip"));  // the same backup again
  blocks.push_back(blockOf(1, "/media/data/x/data/", "a.zip"));            // the last "/data" counts
  blocks.push_back(blockOf(1, "/media/store", "a.zip"));                   // no "/data": the whole path
  blocks.push_back(blockOf(2, "/var/opt/ostrelin/data/2024/", "a.zip"));
  const std::vector<ConfigBackupReference> expected = {{1, "/media/data/x/etc_backup/", "a.zip"},
                                                       {1, "/media/store/etc_backup/", "a.zip"},
                                                       {2, kBackups, "a.zip"},
                                                       {2, kBackups, "b.zip"}};
  EXPECT_EQ(client->getConfigBackupsForTraceBlocks(blocks), expected);
  EXPECT_EQ(client->getConfigBackupsForTraceBlocks({}), std::vector<ConfigBackupReference>{});
}

TEST_F(OfflineSetFiles, FolderSetGivesItsImagesFilesAndItsBackupsByPlainName) {
  const std::string set = clustertest::makeMemberFolderSet(dir.str() + "/set/", "77", "4.2.0.901", 1, {{2, "b2.qdt"}}, 3);
  testsupport::writeFile(set + "requiredVersions.txt", "required");
  testsupport::writeFile(set + "etc_backup/cfg_a.zip", "backup a");
  ClientHandle client;
  const std::string image = open(client, set);
  const std::vector<OfflineSetFile> files = client->collectOfflineSetFiles(kBackupRefs);
  expectRuns(files, {{false, {{image + "etc_backup/cfg_a.zip", "etc_backup/cfg_a.zip"}}},
                     {true, configurationOf(set + "etc/", "etc/")},
                     {false, singleDatabases(set)},
                     {true, {{set + "versions.txt", "versions.txt"}, {set + "requiredVersions.txt", "requiredVersions.txt"}}}});
  // The image took the set's backups along at its initialisation.
  EXPECT_EQ(testsupport::readFile(image + "etc_backup/cfg_a.zip"), "backup a");
}

TEST_F(OfflineSetFiles, ZipSetExtractsBackupsAndTopLevelVersionFiles) {
  const std::string rdb = membertest::makeRdb(dir.file("rdb.sqlite"), 1, {{2, "b2.qdt"}}, 3);
  std::vector<std::string> specs = {"versions.txt:=mb SN=77\nSystem SW=4.2.0.901\n", "rdb/rdb.sqlite=" + rdb,
                                    "data/b2.qdt:=trace", "etc_backup/cfg_a.zip:=backup a",
                                    "requiredVersions.txt:=required", "data/versions.txt:=not at the top"};
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) specs.push_back("etc/" + name + ":=" + text);
  const std::string zip = membertest::makeZip(dir, dir.file("set.zip"), specs);
  ClientHandle client;
  const std::string image = open(client, zip);
  const std::vector<ConfigBackupReference> refs = {{77, kBackups, "cfg_a.zip"}, {77, kBackups, "cfg_gone.zip"}};
  const std::vector<OfflineSetFile> files = client->collectOfflineSetFiles(refs);
  // A backup the zip lacks is listed all the same: the copying step reports it.
  expectRuns(files, {{false,
                      {{image + "etc_backup/cfg_a.zip", "etc_backup/cfg_a.zip"},
                       {image + "etc_backup/cfg_gone.zip", "etc_backup/cfg_gone.zip"}}},
                     {true, configurationOf(image + "etc/", "etc/")},
                     {false, singleDatabases(image)},
                     {false,
                      {{image + "versions.txt", "versions.txt"},
                       {image + "requiredVersions.txt", "requiredVersions.txt"}}}});
  EXPECT_EQ(testsupport::readFile(image + "etc_backup/cfg_a.zip"), "backup a");
  EXPECT_FALSE(fs::exists(image + "etc_backup/cfg_gone.zip"));
  EXPECT_EQ(testsupport::readFile(image + "requiredVersions.txt"), "required");
}

TEST_F(OfflineSetFiles, ClusterGivesEachMemberItsFolderDatabasesAndBackupByNumber) {
  const std::string set = dir.str() + "/cluster/";
  testsupport::writeFile(set + "abstract_QLX.txt", "#Offline data set of QV-QLX\n");
  testsupport::writeFile(set + "requiredVersions.txt", "required");
  QLXTbl table;
  for (const int32_t number : {11, 12, 13}) {
    const std::string folder = set + "etc/DU2Zuz_MBNR_" + std::to_string(number) + "/";
    for (const auto& [name, text] : memberConfiguration("m" + std::to_string(number))) {
      testsupport::writeFile(folder + name, text);
    }
    testsupport::writeFile(folder + "versions.txt", "mb SN=" + std::to_string(number) + "\nSystem SW=4.2.0.901\n");
    QLXTblEntry row;
    row.Mainboardnumber = number;
    row.Name = "logger" + std::to_string(number);
    table.push_back(row);
  }
  RdbEventTbl events(1);
  events[0].DataBaseEntryId = 1;
  events[0].Type = EVENT_STARTUP;
  QLXRdbWrapper writer(nullptr);
  writer.setTables(RdbTraceBlockTbl{}, events, RdbTraceSummaryTbl{}, table);
  fs::create_directories(set + "rdb");
  ASSERT_TRUE(writer.writeRdbFile(set + "rdb/rdb.sqlite", "1.4.0"));

  ClientHandle client;
  open(client, set);
  ASSERT_EQ(client->session().deviceInterface()->getInterfaceType(), DeviceInterface::kCluster);
  const std::vector<OfflineSetFile> files = client->collectOfflineSetFiles({});
  // Each member's root is the folder above its configuration folder: here the set's etc/.
  const std::string root = set + "etc/";
  std::vector<FileRun> runs;
  for (const std::string number : {"11", "12", "13"}) {
    const std::string member = "DU2Zuz_MBNR_" + number + "/";
    runs.push_back({true,
                    {{root + member + "DeviceConfiguration.xml", "etc/" + member + "DeviceConfiguration.xml"},
                     {root + member + "General.xml", "etc/" + member + "General.xml"},
                     {root + member + "versions.txt", "etc/" + member + "versions.txt"}}});
    std::vector<OfflineSetFile> rest = {{root + "versions.txt", "etc/" + member + "versions.txt"},
                                        {root + "requiredVersions.txt", "etc/" + member + "requiredVersions.txt"},
                                        {root + "fdb/fdb.sqlite", "fdb/" + number + "/fdb.sqlite"},
                                        {root + "adb/adb.sqlite", "adb/" + number + "/adb.sqlite"},
                                        {root + "sdb/sdb.sqlite", "sdb/" + number + "/sdb.sqlite"},
                                        {root + "rdb/rdb.sqlite", "rdb_backup/rdb" + number + ".sqlite"}};
    if (number == std::string("11")) {
      rest.push_back({root + "fdb/KRNX_Firmware_faultCode.sqlite", "fdb/KRNX_Firmware_faultCode.sqlite"});
    }
    runs.push_back({false, rest});
  }
  runs.push_back({false, {{set + "requiredVersions.txt", "requiredVersions.txt"}}});
  expectRuns(files, runs);
}

TEST_F(OfflineSetFiles, OnlineClientFetchesTheBackupsItFindsIntoItsWorkingFolder) {
  clustertest::LoggerSpec spec;
  spec.mainboardNumber = "77";
  simlogger::SimLoggerWithFtp sim(clustertest::clusterLoggerScript(spec), "127.0.0.2");
  testsupport::writeFile(sim.ftp().local(std::string(kBackups) + "cfg_a.zip"), "backup a");
  const clienttest::LoggerRecord record = clienttest::recordOf(sim, "127.0.0.2", "logger77", "77");
  ClientHandle client;
  client.client().setDevice(&record.plain);
  ASSERT_EQ(client.functions().connectLoggerKA(0), 1) << clienttest::lastError(client.client());
  const std::vector<ConfigBackupReference> refs = {
      {77, kBackups, "cfg_a.zip"}, {77, kBackups, "cfg_gone.zip"}, {77, kBackups, "../cfg_a.zip"}};
  const std::vector<OfflineSetFile> files = client->collectOfflineSetFiles(refs);
  const std::string local = client->session().workingFolder() + "etc_backup/cfg_a.zip";
  // Not initialised: there is no image, so the backups are all.
  EXPECT_EQ(show(files), show({{local, "etc_backup/cfg_a.zip"}}));
  EXPECT_EQ(testsupport::readFile(local), "backup a");
  client.client().disconnectLogger();
}

}  // namespace
}  // namespace ClientOfflineSetFilesTest
