#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rdb/QLXTblEntry.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"

class QLXReferenceDb;
class RdbWrapper;

// Merges the in-memory reference databases of a cluster's members into one new database file:
// the member table, the members' events on the cluster's common time base (tagged with their
// member, duplicates dropped) grouped into cluster sections from the first member's start-up
// to the last member's shutdown, and per section the members' trace blocks in the order of
// their end times with the events between them, and one summary. Every record gets a new id
// from the target file, in write order.
//
// The members' wrappers receive the tagged and shifted lists as new snapshots: a reader that
// holds an earlier list keeps it unchanged. Nothing else may use them while the merge runs.
//
// Use once: construct, addMember for each member in the client's member order, writeMergedRdb.
class QLXRdbMerger {
 public:
  // Receives the status text once the merge starts (may be empty: none sent).
  using StatusSink = std::function<void(const std::string& text)>;

  QLXRdbMerger(std::string targetPath, StatusSink statusSink = {},
               std::string statusText = "Combine databases for QLX");
  ~QLXRdbMerger();
  QLXRdbMerger(const QLXRdbMerger&) = delete;
  QLXRdbMerger& operator=(const QLXRdbMerger&) = delete;

  // The wrapper is borrowed; it must outlive writeMergedRdb.
  void addMember(const QLXTblEntry& entry, RdbWrapper* wrapper);
  // Writes the merged file under a temporary name and puts it in place when every record was
  // stored. False, and the previous file kept, when the file cannot be made or a record fails,
  // and for inputs that hold nothing to merge (no member, a member without events, no
  // start-up at all), which are refused before any member is changed.
  bool writeMergedRdb(const std::string& firmwareVersion);

  // The time offset of a cluster time-offset event: the signed number between the first and
  // the second "|" of its comment; 0 without "|".
  static int64_t parseTimeOffset(const std::string& comment);
  // The decimal number before the first "|"; -1 without "|", 0 when it is no number.
  static int32_t parseMainboardNumber(const std::string& comment);
  // Identity of a marker or test-drive event: its hexadecimal id, or when that is missing or 0
  // its time plus parseMainboardNumber of its comment.
  static uint64_t eventKey(const RdbEvent& event);

 private:
  struct Member {
    QLXTblEntry entry;
    RdbWrapper* wrapper;
    int64_t timeOffset = 0;
    // Tagged, ascending by id: the member's own list, shared with its wrapper.
    std::shared_ptr<const RdbTraceBlockTbl> blocks;
    // Positions in blocks by end time, and per such position the least start time from there
    // on: a section window then finds its blocks without a walk over all of them.
    std::vector<size_t> byEnd;
    std::vector<uint64_t> minStartFrom;
  };
  struct MergeEvent {
    RdbEvent event;
    uint32_t mainboardNumber = 0;  // of the member that recorded it
  };

  void tagMemberData(std::map<int32_t, uint16_t>& firstMarkers);
  void tagTraceBlocks(Member& member, RdbTraceBlockTbl& blocks, uint64_t firstId, uint64_t lastId);
  static void sortEvents(std::vector<MergeEvent>& events);
  void buildSections(const std::vector<MergeEvent>& all);
  bool writeSections();
  bool closeSection(size_t anchor, MergeEvent* endEvent, uint64_t windowEnd, std::vector<MergeEvent>& pending,
                    bool anchorWritten);
  RdbTraceBlockTbl collectTraceBlocks(uint64_t from, uint64_t to) const;

  std::string targetPath_;
  StatusSink statusSink_;
  std::string statusText_;
  std::unique_ptr<QLXReferenceDb> db_;
  std::vector<Member> members_;
  std::vector<MergeEvent> sectionEvents_;
};
