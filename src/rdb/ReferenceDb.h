#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "messages/core/BusTypeNames.h"
#include "messages/system/NgEventTypes.h"
#include "messages/system/SystemFileSetDeletedMessage.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbSqlEventTbl.h"
#include "rdb/RdbSqlTraceBlockTbl.h"
#include "rdb/RdbSqlTraceSummaryTbl.h"
#include "rdb/RdbSqlVersionTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummaryTbl.h"
#include "rdb/RdbVersionTbl.h"
#include "rdb/Sqlite3Db.h"


// One reference-database file (rdb.sqlite) opened for one piece of work: created or opened
// with its format-version check, read, changed and closed again. Short-lived and used by one
// thread; it throws nothing and answers with codes: 0 done (list readers: rows read), -1 not
// open or refused, -2 a statement failed, -3 unsupported selector, -4 a selection that is not
// as required, -5 format-version mismatch, -6 file missing, -7 no start-up or end event.
//
// A file of another format version than the current one opens only in compatible mode, in
// which its own columns are used and inserts and removals are refused. Texts from callers and
// files travel as bound values, never as part of the SQL text.
class ReferenceDb {
 public:
  static constexpr const char* kFormatVersion = "1.4.0";

  using ChannelList = std::vector<std::pair<busid_t, uint8_t>>;
  using CycleList = std::vector<std::pair<uint64_t, uint64_t>>;

  explicit ReferenceDb(int32_t logLevel);
  virtual ~ReferenceDb();
  ReferenceDb(const ReferenceDb&) = delete;
  ReferenceDb& operator=(const ReferenceDb&) = delete;

  // -- lifecycle
  virtual void setTableFormatVersion(const std::string& formatVersion);
  virtual void createTableBindings(const std::string& formatVersion);
  virtual int32_t createTables();
  virtual void clearAllTbls();
  virtual int32_t optimizeDataBase();

  int32_t openDb(const std::string& path, bool compatible, bool createIfMissing, const std::string& formatVersion);
  int32_t createDb(const std::string& path, const std::string& formatVersion, bool overwrite);
  // Creates the file at `path`, where no file may be, for one complete write: tables and format
  // version are written in a transaction that stays open for the inserts that follow, until
  // finishNewFile commits it, with the file's only sync, and closes the file. The file is for a
  // temporary name: it has no journal on disk, so a failed write must throw it away. Codes as
  // openDb.
  int32_t createNewFile(const std::string& path, const std::string& formatVersion);
  int32_t finishNewFile();
  int32_t closeDb();
  bool isOpen() const { return dbOpen_; }
  bool isCompatibleMode() const { return compatibleMode_; }
  uint64_t getNextDataBaseEntryId() const { return nextDataBaseEntryId_; }
  // For a writer that numbers the rows of several tables itself and inserts them as they are:
  // the id the next row numbered here takes.
  void setNextDataBaseEntryId(uint64_t id) { nextDataBaseEntryId_ = id; }

  int32_t execute(const SqlCommand& statement);
  int32_t execute(const std::ostringstream& statement) { return execute(SqlCommand(statement.str())); }
  template <typename... Pieces>
  int32_t executeParts(const Pieces&... pieces) {
    return execute(SqlCommand(joinParts(pieces...)));
  }
  int32_t insertVersion(const RdbVersion& version);
  int32_t getMaxDataBaseEntryId(uint64_t* result);
  int32_t getFormatVersion(RdbVersion& out);
  uint8_t getMemoryState();
  int32_t moveDiskDbToMem();
  int32_t saveMemDBToDisk();

  template <typename... Pieces>
  static std::string joinParts(const std::string& first, const Pieces&... rest) {
    std::string out = first;
    (out.append(rest), ...);
    return out;
  }

  // -- inserts and updates
  int32_t insert(RdbEvent& event, bool assignId);
  int32_t insert(RdbEventTbl& events, bool assignIds);
  int32_t insert(RdbTraceBlock& block, bool assignId);
  int32_t insert(RdbTraceBlockTbl& blocks, bool assignIds);
  int32_t insert(RdbTraceSummary& summary);
  // Summaries normally receive new ids; a copy of a whole database keeps theirs. Every
  // summary is tried; the result is the first failure, or 0.
  int32_t insert(RdbTraceSummaryTbl& summaries, bool assignIds = true);
  // Lists written as they are, ids included (a copy of a whole database). Events and blocks stop
  // at the first failed row; every summary is tried.
  int32_t insertAsIs(const RdbEventTbl& events);
  int32_t insertAsIs(const RdbTraceBlockTbl& blocks);
  int32_t insertAsIs(const RdbTraceSummaryTbl& summaries);
  int32_t updateTraceBlock(const RdbTraceBlock& block);
  int32_t updateTraceSummary(const RdbTraceSummary& summary);
  int32_t invalidateAllTraceSummaries();
  int32_t invalidateTraceSummary(uint64_t startUpId);
  int32_t setTraceBlockComment(uint64_t dataBaseEntryId, const std::string& text);
  int32_t setTraceBlockFileName(uint64_t dataBaseEntryId, const std::string& text);
  int32_t setTraceBlockLoggerModuleName(uint64_t dataBaseEntryId, const std::string& text);

  // -- removal of trace blocks with the events and summaries of emptied start-up cycles
  int32_t removeTraceBlockTbl(const std::string& folder, uint64_t blockNumber, RdbTraceBlockTbl& removed);
  int32_t removeTraceBlock(const std::string& filePath, const std::string& fileName, RdbTraceBlockTbl& removed);
  // The two texts are LIKE patterns ("%" and "_" are wildcards).
  int32_t removeTraceBlockWithEvents(const std::string& pathPattern, const std::string& namePattern,
                                     RdbTraceBlock& removed, uint64_t& startUpId, uint64_t& shutDownId, bool idsGiven);
  int32_t removeEventsForTraceBlock(const RdbTraceBlock& removed, uint64_t& startUpId, uint64_t& shutDownId,
                                    uint64_t& blockCount, bool idsGiven, bool countBlocks);
  // Ranges of block numbers, each (first, last), as a deleted file set names them.
  int32_t removeTraceBlockSetWithCycles(const std::string& folder,
                                        const std::set<SystemFileSetDeletedMessage::CycleRange>& ranges,
                                        RdbTraceBlockTbl& collected);
  int32_t removeTraceBlockWithEventsById(uint64_t first, uint64_t last);

  // -- queries
  int32_t getTraceBlockTbl(const SqlCommand& statement, RdbTraceBlockTbl& out);
  int32_t getEventTbl(const SqlCommand& statement, RdbEventTbl& out);
  int32_t getTraceSummaryTbl(const SqlCommand& statement, RdbTraceSummaryTbl& out);
  int32_t getVersionTbl(const SqlCommand& statement, RdbVersionTbl& out);

  int32_t getTraceBlockTbl(RdbTraceBlockTbl& out, const ChannelList& channels = {});
  int32_t getTraceBlockTbl(uint64_t from, uint64_t to, RdbTraceBlockTbl& out, const ChannelList& channels = {});
  int32_t getTraceBlockTblByEndTime(uint64_t from, uint64_t to, RdbTraceBlockTbl& out);
  int32_t getTraceBlockTblById(uint64_t fromId, uint64_t toId, RdbTraceBlockTbl& out, const ChannelList& channels);
  int32_t getTraceBlockTblById(uint64_t fromId, RdbTraceBlockTbl& out);
  int32_t getFilterTraceBlockTblById(uint64_t fromId, uint64_t toId, RdbTraceBlockTbl& out,
                                     const ChannelList& channels = {});
  int32_t getTraceBlockTblCorrupt(RdbTraceBlockTbl& out);
  int32_t getLastTraceBlock(RdbTraceBlock& out);
  uint64_t getStartTimeById(uint64_t dbId);
  uint64_t getEndTimeById(uint64_t dbId);

  int32_t getEventTbl(RdbEventTbl& out);
  int32_t getEventTbl(uint64_t from, uint64_t to, RdbEventTbl& out);
  int32_t getEventTblById(uint64_t fromId, uint64_t toId, RdbEventTbl& out);
  int32_t getEventTblByType(eventid_t type, RdbEventTbl& out);
  int32_t getLastEvent(RdbEvent& out);

  int32_t getTraceSummaryTbl(RdbTraceSummaryTbl& out);
  int32_t getTraceSummaryTblByStartUpId(RdbTraceSummaryTbl& out, uint64_t startUpDbId);

  // The channel condition on the per-bus columns; empty for an empty list. A MOST sub-channel
  // number other than 0 to 2 cannot be expressed: `valid` turns false and the text is empty.
  static std::string getChannelsSqlQuery(ChannelList channels, bool* valid = nullptr);
  static std::string getChannelsSqlQueryNew(ChannelList channels, bool* valid = nullptr);

  // -- deletions
  int32_t deleteEvents(uint64_t from, uint64_t to);
  int32_t deleteEvents(uint64_t from, uint64_t to, eventid_t type);
  int32_t deleteEvents(RdbEventTbl& events);
  int32_t deleteEventsByDbId(uint64_t fromId, uint64_t toId);
  int32_t deleteTraceBlock(uint64_t dbId);
  int32_t deleteTraceBlocks(uint64_t from, uint64_t to);
  int32_t deleteTraceBlocks(RdbTraceBlockTbl& blocks);
  int32_t deleteFilterTraceBlocksByDbId(uint64_t fromId, uint64_t toId);
  int32_t deleteTraceBlocksByDbId(uint64_t fromId, uint64_t toId);
  int32_t deleteTraceSummaryByStartUpId(uint64_t startUpDbId);

  // -- start-up cycles
  int32_t getPreviousStartUpEvent(uint64_t dbId, RdbEventTbl& out);
  int32_t getNextShutDownEvent(uint64_t dbId, RdbEventTbl& out);
  int32_t getStartUpDbIdById(uint64_t dbId, uint64_t& startUpDbId);
  int32_t getLastStartUpEvent(int32_t selector, RdbEventTbl& out);
  int32_t verifyEventTblForShutDown(uint64_t savedSuddenDeathTime, int32_t& occurredCount,
                                    const RdbTraceBlockTbl& newTraceBlocks, uint64_t& shutDownTime);

  // -- scalar queries
  int32_t getTraceBlocksNrById(uint64_t fromId, uint64_t toId, uint64_t& count);
  int32_t getTraceBlockNrWithPatternActive(const std::string& pattern, RdbSqlTraceBlockTbl::ColumnId_t column,
                                           uint64_t fromId, uint64_t toId, uint64_t& count);
  int32_t getDistinctEtcBackups(std::set<std::string>& backups);
  int32_t getCurrentMaxEventIndex(eventid_t type, uint16_t* index);
  int32_t getNumberOfTraceBlocks();

  const RdbSqlTraceBlockTbl& traceBlockBinding() const { return *traceBlockBinding_; }
  const RdbSqlTraceSummaryTbl& traceSummaryBinding() const { return *traceSummaryBinding_; }
  const RdbSqlEventTbl& eventBinding() const { return *eventBinding_; }
  const RdbSqlVersionTbl& versionBinding() const { return *versionBinding_; }

 protected:
  Sqlite3Db& connection() { return sqliteDb_; }

 private:
  bool refused() const { return !dbOpen_ || compatibleMode_; }
  template <typename List, typename Binding>
  int32_t insertList(List& records, Binding& binding, bool assignIds, bool keepGoing);
  int32_t runRemovalCycle(uint64_t startUpId, uint64_t shutDownId, const char* method);
  // SELECT * of the table's row with the largest DataBaseEntryId (in unsigned order) among the
  // rows the condition selects (every row for an empty one).
  static SqlCommand newestRowCommand(const char* table, const std::string& where);

  bool dbOpen_ = false;
  bool compatibleMode_ = false;
  Sqlite3Db sqliteDb_;
  std::unique_ptr<RdbSqlTraceBlockTbl> traceBlockBinding_;
  std::unique_ptr<RdbSqlTraceSummaryTbl> traceSummaryBinding_;
  std::unique_ptr<RdbSqlEventTbl> eventBinding_;
  std::unique_ptr<RdbSqlVersionTbl> versionBinding_;
  uint64_t nextDataBaseEntryId_ = 0;
  bool wasOpened_ = false;
};
