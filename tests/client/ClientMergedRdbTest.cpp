// The merged reference database of separately downloaded loggers: every "rdb.sqlite" below a
// folder, plain or inside a zip, merged into one cluster database in the client's working
// folder, read back by Python's sqlite3 module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "rdb/RdbWrapper.h"

namespace ClientMergedRdbTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;

class MergedRdb : public clienttest::ClientTest {
 protected:
  // The rows of a query, one line each, columns joined by "|", read by Python's sqlite3.
  std::string query(const std::string& path, const std::string& sql) {
    std::string output;
    const int rc = testsupport::runPython(
        dir,
        "-c 'import sqlite3,sys\n"
        "c=sqlite3.connect(sys.argv[1])\n"
        "for r in c.execute(sys.argv[2]): print(\"|\".join(str(v) for v in r))' '" +
            path + "' \"" + sql + "\"",
        &output);
    EXPECT_EQ(rc, 0) << output;
    return output;
  }
  // The files in the client's working folder, by name, without the folder's own lock file.
  std::vector<std::string> workingFiles(KRNXClient& client) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(client.session().workingFolder())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.rfind("lock_dir", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MergedRdb, PlainAndZippedDatabasesBecomeMembersInThatOrder) {
  const std::string folder = dir.str() + "/downloads/";
  // A name in capitals counts; the member number is the first run of digits of the first
  // block's file name.
  membertest::makeRdb(folder + "car one/RDB.SQLITE", 1, {{2, "Trace_0042_Block7.qdt"}, {3, "Trace_9_x.qdt"}}, 4);
  // A file that is no database is skipped.
  testsupport::writeFile(folder + "broken/rdb.sqlite", "not a database");
  // Inside the zip: a member whose block names hold no digit keeps its position (1).
  const std::string zipped = membertest::makeRdb(dir.file("zipped.sqlite"), 1, {{2, "trace.qdt"}}, 3);
  membertest::makeZip(dir, folder + "car two.ZIP", {"set/rdb/rdb.sqlite=" + zipped, "set/readme.txt:=x"});

  ClientHandle client;
  const std::string path = client.functions().mergeRDBs(folder.c_str());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind(client->session().workingFolder() + "mergedRDB", 0), 0u) << path;
  EXPECT_EQ(client->lastMergedRdbPath(), path);
  EXPECT_EQ(query(path, "SELECT Mainboardnumber, Name FROM QLXTbl ORDER BY rowid"), "42|\n1|\n");
  EXPECT_EQ(query(path, "SELECT FileName FROM TraceBlockTbl ORDER BY FileName"),
            "Trace_0042_Block7.qdt\nTrace_9_x.qdt\ntrace.qdt\n");
  // Only the merged file stays: the copies out of the zip and the temporary file are gone.
  EXPECT_EQ(workingFiles(*client), std::vector<std::string>{fs::path(path).filename().string()});
}

TEST_F(MergedRdb, AFolderWithoutDatabasesLeavesTheEarlierMergeInPlace) {
  const std::string folder = dir.str() + "/downloads/";
  membertest::makeRdb(folder + "rdb.sqlite", 1, {{2, "Trace_7.qdt"}}, 3);
  testsupport::writeFile(dir.str() + "/empty/readme.txt", "x");
  ClientHandle client;
  const std::string first = client.functions().mergeRDBs(folder.c_str());
  ASSERT_FALSE(first.empty());
  for (const std::string& nothing : {dir.str() + "/empty/", dir.str() + "/missing/", std::string()}) {
    SCOPED_TRACE(nothing);
    EXPECT_STREQ(client.functions().mergeRDBs(nothing.c_str()), "");
    EXPECT_EQ(client->lastMergedRdbPath(), first);
    EXPECT_TRUE(fs::exists(first));
  }
  EXPECT_STREQ(client.functions().mergeRDBs(nullptr), "");
}

TEST_F(MergedRdb, AListenerThatMergesAgainDuringAMergeIsRefusedAtOnce) {
  const std::string folder = dir.str() + "/downloads/";
  membertest::makeRdb(folder + "rdb.sqlite", 1, {{2, "Trace_7.qdt"}}, 3);
  ClientHandle client;
  clienttest::Host host(*client);
  std::vector<std::string> nested;
  host.listener.during = [&](const std::string& operation) {
    if (operation.rfind("onStatusText", 0) != 0) return;
    nested.push_back(client.functions().mergeRDBs(folder.c_str()));
    nested.push_back(std::to_string(client.client().getLastError().code));
  };
  EXPECT_STRNE(client.functions().mergeRDBs(folder.c_str()), "");
  EXPECT_EQ(nested, (std::vector<std::string>{"", "29"}));
  EXPECT_EQ(host.heard("onStatusText"), std::vector<std::string>{"onStatusText Combine databases for QLX"});
}

TEST_F(MergedRdb, AFailedMergeLeavesNoFileUnderTheMergedName) {
  // A database without any event has nothing to merge: the merge refuses it.
  RdbTraceBlockTbl blocks(1);
  blocks[0].DataBaseEntryId = 2;
  blocks[0].FileName = "Trace_7.qdt";
  RdbWrapper writer(nullptr);
  writer.setTables(blocks, RdbEventTbl{});
  fs::create_directories(dir.str() + "/downloads");
  ASSERT_TRUE(writer.saveToRdbFile(dir.str() + "/downloads/rdb.sqlite", "1.4.0"));

  ClientHandle client;
  EXPECT_STREQ(client.functions().mergeRDBs((dir.str() + "/downloads").c_str()), "");
  EXPECT_EQ(client->lastMergedRdbPath(), "");
  EXPECT_EQ(workingFiles(*client), std::vector<std::string>{});
}

}  // namespace
}  // namespace ClientMergedRdbTest
