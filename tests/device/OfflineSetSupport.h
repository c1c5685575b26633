#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"

// Pieces of a logger's offline data set that tests build: its reference database and zips
// with entry names exactly as given. No simulated logger needed.
namespace offlineset {

// A reference database written by the library's own writer: trace blocks (id, file name) on
// "CAN_1", 100 s apart from 1000 s on, between a start-up and a shut-down event.
inline std::string makeRdb(const std::string& path, uint64_t startId,
                           const std::vector<std::pair<uint64_t, std::string>>& blocks, uint64_t endId) {
  RdbTraceBlockTbl table;
  uint64_t time = 1000;
  for (const auto& [id, name] : blocks) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.DataStartTimeUTC = time;
    b.DataEndTimeUTC = time + 10;
    b.LoggerModuleName = "CAN_1";
    b.FileName = name;
    table.push_back(b);
    time += 100;
  }
  RdbEventTbl events(2);
  events[0].DataBaseEntryId = startId;
  events[0].Type = EVENT_STARTUP;
  events[0].EventTimeUTC = 900;
  events[1].DataBaseEntryId = endId;
  events[1].Type = EVENT_SHUTDOWN;
  events[1].EventTimeUTC = time + 100;
  RdbWrapper writer(nullptr);
  writer.setTables(table, events);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  EXPECT_TRUE(writer.saveToRdbFile(path, "1.4.0"));
  return path;
}

// A zip written by Python's zipfile, which keeps entry names as given: each spec is
// NAME:=TEXT or NAME=LOCAL-FILE (a name ending in "/" is a folder).
inline std::string makeZip(const testsupport::TempDir& dir, const std::string& zip,
                           const std::vector<std::string>& specs) {
  std::filesystem::create_directories(std::filesystem::path(zip).parent_path());
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  std::string args = "'" + std::string(root ? root : ".") + "/tests/support/offlinezip.py' make '" + zip + "'";
  for (const std::string& spec : specs) args += " '" + spec + "'";
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, args, &output), 0) << output;
  return zip;
}

// A trace block of a cluster database: its id, its file and its member's mainboard number.
struct ClusterBlock {
  uint64_t id;
  std::string file;
  int32_t member;
};

// The blocks as the merge writes them: the module name tagged with the member's number, the
// recording 50 ms long from 100 times the id.
inline RdbTraceBlockTbl clusterBlocks(const std::vector<ClusterBlock>& specs) {
  RdbTraceBlockTbl blocks;
  for (const ClusterBlock& s : specs) {
    RdbTraceBlock b;
    b.DataBaseEntryId = s.id;
    b.DataStartTimeUTC = s.id * 100;
    b.DataEndTimeUTC = s.id * 100 + 50;
    b.LoggerModuleName = "CAN_1|" + std::to_string(s.member);
    b.FileName = s.file;
    blocks.push_back(b);
  }
  return blocks;
}

struct ClusterEvent {
  uint64_t id;
  eventid_t type;
  std::string comment;  // ends in "|" and the member's number
  std::string gps = "";
  uint64_t time = 0;  // 0: 100 times the id
};

inline RdbEventTbl clusterEvents(const std::vector<ClusterEvent>& specs) {
  RdbEventTbl events;
  for (const ClusterEvent& s : specs) {
    RdbEvent e;
    e.DataBaseEntryId = s.id;
    e.Type = s.type;
    e.EventTimeUTC = s.time != 0 ? s.time : s.id * 100;
    e.Comment = s.comment;
    e.GPSPos = s.gps;
    events.push_back(e);
  }
  return events;
}

}  // namespace offlineset
