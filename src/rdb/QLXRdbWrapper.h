#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/ChannelStartOffsets.h"
#include "common/Mutex.h"
#include "rdb/QLXTbl.h"
#include "rdb/RdbWrapper.h"

// A cluster's reference database held in memory: the merged database of its members (a plain
// wrapper's tables) plus the cluster table, one row per member with its channel offsets. It
// reads the tags that the merge put into the trace blocks back into each block's member
// number and cluster time offset.
//
// Lock order: the base's (process-wide RDB mutex, events, trace blocks, summaries), then the
// cluster table's mutex last.
class QLXRdbWrapper : public RdbWrapper {
 public:
  explicit QLXRdbWrapper(const LogInstance* parent);
  ~QLXRdbWrapper() override;

  // initialiseFromRdbFile reads a cluster database file (any format version, read with its own
  // columns). Every block gets lssFlag, the data folder, its cluster time offset and its
  // member's mainboard number: the number after the first "|" of its module name, the given
  // number when the name has none. A file without cluster table gives an empty one. An
  // interrupt ends the read early with true.
  // The tables and the cluster table into a new file, put in place only when complete.
  bool writeRdbFile(const std::string& path, const std::string& formatVersion) {
    return saveToRdbFile(path, formatVersion);
  }

  // Format version text read by the last initialiseFromRdbFile.
  std::string getVersionText();
  // The cluster table itself: for callers that read while no initialisation or setter runs.
  const QLXTbl& getQLXTbl();
  QLXTbl copyQLXTbl();
  // The member's offsets from its row (the first with that number); the defaults (all 1,
  // mainboard number 0) when the table has none.
  ChannelStartOffsets getChannelOffsets(int32_t mainboardNumber);

  using RdbWrapper::setTables;
  void setTables(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events, const RdbTraceSummaryTbl& summaries,
                 const QLXTbl& qlxTbl);
  // As setTables, with the summary list emptied: a file composed of several parts carries none.
  void setTablesKeepSummary(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events, const QLXTbl& qlxTbl);
  // The same, taking the lists over instead of copying them.
  void setTablesKeepSummary(RdbTraceBlockTbl&& blocks, RdbEventTbl&& events, QLXTbl&& qlxTbl);

  // Sets each block's cluster time offset from its comment's "qlxOffset|<n>" tag (n signed);
  // blocks without the tag keep theirs.
  static void applyBlockOffsets(RdbTraceBlockTbl& blocks);
  // The signed decimal number after "qlxOffset|", 0 when there is none; false without the tag.
  static bool clusterOffsetOf(const std::string& comment, int64_t& offset);

 protected:
  std::unique_ptr<ReferenceDb> createFileDb() const override;
  bool saveExtraTables(ReferenceDb& db) override;
  std::string initLogTag() const override;
  void logOpenFailure(const std::string& path) override;
  void logReadCounts(size_t events, size_t blocks) override;
  void prepareReadBlocks(RdbTraceBlockTbl& blocks, int32_t defaultMainboardNumber) override;
  void readExtraTables(ReferenceDb& db) override;
  void takeSavedExtraTables(RdbWrapper& source) override;

 private:
  void replaceTables(RdbTraceBlockTbl blocks, RdbEventTbl events, RdbTraceSummaryTbl summaries, QLXTbl qlxTbl);

  QLXTbl qlxTbl_;
  Mutex qlxMutex_;
};
