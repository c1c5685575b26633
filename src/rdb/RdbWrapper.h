#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "common/Mutex.h"
#include "rdb/IWrapper.h"
#include "rdb/RdbVersion.h"

class ReferenceDb;

// One logger's reference database held in memory: its trace blocks and events (each sorted by
// DataBaseEntryId, with an index by that id), its trace summaries and the format version of
// the file they came from. It reads a file once and answers every query from its lists.
//
// Locks, always taken in this order: the process-wide RDB mutex (all file reads and writes of
// all wrappers), events, trace blocks, summaries, interrupt flag. Lists handed out whole
// (getEventTblRef, getTraceBlockTblRef) are shared snapshots: the first change after a list was
// handed out makes a new list, so a reader never sees a list change under it.
class RdbWrapper : public IWrapper, public LogInstance {
 public:
  explicit RdbWrapper(const LogInstance* parent);
  ~RdbWrapper() override;
  RdbWrapper(const RdbWrapper&) = delete;
  RdbWrapper& operator=(const RdbWrapper&) = delete;

  void setInitInterrupted(bool interrupted) override;
  void interruptInit() override;
  std::shared_ptr<const IRdbEventList> getEventTblRef() override;
  std::shared_ptr<const IRdbTraceBlockList> getTraceBlockTblRef() override;
  RdbEventTbl getEventTblInIdRange(uint64_t first, uint64_t last) override;
  RdbEventTbl getEventTbl() override;
  RdbEventTbl getEventTblForTimeSpan(uint64_t start, uint64_t end) override;
  RdbEventTbl getEventTblForIdSpan(uint64_t first, uint64_t last) override;
  RdbEventTbl getEventTblForTraceBlocks(const RdbTraceBlockTbl& blocks) override;
  RdbTraceBlockTbl getTraceBlockTbl() override;
  RdbTraceSummaryTbl getTraceSummaryTbl() override;
  bool initialiseFromRdbFile(const std::string& path, bool lssFlag, const std::string& dataRootPath,
                             int32_t memberIndex) override;
  // Fills the wrapper as initialiseFromRdbFile would from the file that `source` has just
  // written with saveToRdbFile(path, savedVersion), without reading that file back: the rows
  // get the keys the file gave them. The source's lists are taken over (it is left empty).
  // False, with nothing changed, unless savedVersion is the newest format: only its columns
  // carry every field through the file.
  bool initialiseFromSaved(RdbWrapper& source, const std::string& savedVersion, bool lssFlag,
                           const std::string& dataRootPath, int32_t memberIndex);
  // Moves the trace blocks and events out to the caller, leaving the wrapper without any: for
  // a reader done with the wrapper. Lists handed out before are copied, not moved.
  void releaseTables(RdbTraceBlockTbl& blocks, RdbEventTbl& events);
  uint64_t getTraceBlockCount() override;
  bool retainTraceBlocks(const std::set<std::string>& fileNames) override;
  bool saveToRdbFile(const std::string& path, const std::string& formatVersion) override;
  RdbTraceBlockTbl getTraceBlockTblForIdSpan(uint64_t first, uint64_t last, const ChannelPtrList* channels) override;
  RdbTraceBlockTbl getTraceBlockTblForTimeSpan(uint64_t start, uint64_t end, const ChannelPtrList* channels) override;
  RdbTraceBlockTbl getTraceBlockTblForModule(const std::string& module) override;
  uint64_t getStartTimeOfEntry(uint64_t id) override;
  uint64_t getEndTimeOfEntry(uint64_t id, bool latestIfUnknown) override;
  uint64_t getLatestDataEndTime() override;
  const std::string& getFormatVersion() override { return formatVersion_.Version; }
  int32_t getMainboardNumber(const std::string& moduleName) override;
  uint64_t getMaxDataBaseEntryId() override;
  RdbTraceBlock getLastTraceBlock() override;
  RdbEvent getLastEvent() override;
  void setDataRootPaths(const std::map<uint64_t, std::string>& pathsById) override;
  const std::string& getAuxText() override { return auxText_; }
  // True when a running filling is to stop.
  virtual bool checkInterrupt();

  bool isInitInterrupted();
  std::shared_ptr<const RdbEventTbl> getEventTblPtr();
  std::shared_ptr<const RdbTraceBlockTbl> getTraceBlockTblPtr();
  void setTables(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events);
  void setTables(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events, const RdbTraceSummaryTbl& summaries);
  // The same, taking the lists over.
  void setTables(RdbTraceBlockTbl&& blocks, RdbEventTbl&& events, const RdbTraceSummaryTbl& summaries);
  // DataBaseEntryId of the first end event at or after the id; all bits set when none.
  uint64_t findShutDownEntryId(uint64_t id);
  bool removeEventsWithoutData();
  // The caller holds the summary mutex.
  void invalidateSummaryOfEntry(uint64_t id);

  void setTraceBlockTbl(const RdbTraceBlockTbl& blocks);
  void setDataRootPathOfAll(const std::string& path);
  void setFileNameOfEntry(uint64_t id, const std::string& name);
  RdbTraceBlockTbl getCameraTraceBlockTbl();
  bool retainTraceBlocksOf(const std::vector<const RdbTraceBlockTbl*>& lists);

  // -- channel selection
  static const std::string& getBusDataText(const RdbTraceBlock& block, busid_t bus);
  static std::string getMostKindText(int32_t channelTypeCode);
  static bool matchesMostKind(const std::string& busText, const std::string& moduleName, const std::string& kindText,
                              int32_t mainboardNumber);
  static bool matchesChannelNumber(const std::string& busText, const std::string& moduleName, uint8_t number,
                                   int32_t mainboardNumber);
  static bool traceBlockHasChannel(const RdbTraceBlock& block, const ChannelPtrList& channels);
  static void filterTraceBlocksByChannels(RdbTraceBlockTbl& blocks, const ChannelPtrList* channels);
  static int32_t mainboardNumberOf(const std::string& moduleName);

  // The mutex that serialises the RDB file work of every wrapper of the process.
  static Mutex& processRdbMutex();
  // Puts a completed database file in place of the one at path (its journal and write-ahead
  // files go first); false leaves the previous file as it was.
  static bool replaceRdbFile(const std::string& newFile, const std::string& path);
  // Removes a database file with its journal and write-ahead files.
  static void removeRdbFile(const std::string& path);

 protected:
  // The database object that saveToRdbFile writes through, and what a subclass writes into the
  // new file after the base tables (called with every lock of the save held; false fails the
  // save and keeps the previous file).
  virtual std::unique_ptr<ReferenceDb> createFileDb() const;
  virtual bool saveExtraTables(ReferenceDb& db);

  // What wrappers of other database kinds change in initialiseFromRdbFile, which reads through
  // createFileDb: the tag of its log lines, the line when the file cannot be opened, the count
  // lines of a read, what each block read gets besides the LSS flag and the data folder (the
  // base gives it memberIndex), and tables beyond the base ones (read last, after the list
  // locks are released).
  virtual std::string initLogTag() const;
  virtual void logOpenFailure(const std::string& path);
  virtual void logReadCounts(size_t events, size_t blocks);
  virtual void prepareReadBlocks(RdbTraceBlockTbl& blocks, int32_t memberIndex);
  virtual void readExtraTables(ReferenceDb& db);
  // initialiseFromSaved's counterpart of readExtraTables: takes the source's extra tables.
  virtual void takeSavedExtraTables(RdbWrapper& source);

  // Lists that may be changed: a list handed out since it was made is copied first. Whether
  // the holders have let it go meanwhile is not asked: a reference count read gives no order
  // against their last reads, so an in-place change could still race with them.
  RdbEventTbl& writableEvents();
  RdbTraceBlockTbl& writableBlocks();
  // The current lists as handed out to callers; the caller holds the list's mutex.
  std::shared_ptr<RdbEventTbl> shareEvents();
  std::shared_ptr<RdbTraceBlockTbl> shareBlocks();
  void rebuildEventIndex();
  void rebuildTraceBlockIndex();
  // Make a new list object the current one, with its index; the caller holds the list's mutex.
  // Whoever holds the previous list keeps reading it unchanged.
  void adoptEvents(std::shared_ptr<RdbEventTbl> events);
  void adoptBlocks(std::shared_ptr<RdbTraceBlockTbl> blocks);

  std::string auxText_;
  std::shared_ptr<RdbTraceBlockTbl> blocks_;
  std::shared_ptr<RdbEventTbl> events_;
  RdbTraceSummaryTbl summaries_;
  // DataBaseEntryId to position, ascending by id, one entry per id (an id that occurs twice
  // maps to its last position). A sorted array: the lists are sorted already, so building it
  // is one pass without an allocation per entry.
  using PositionIndex = std::vector<std::pair<uint64_t, size_t>>;
  PositionIndex blockIndex_;  // positions in blocks_
  PositionIndex eventIndex_;  // positions in events_
  // Set when the list has been handed out since it was made; guarded by the list's mutex.
  bool blocksShared_ = false;
  bool eventsShared_ = false;
  RdbVersion formatVersion_;
  Mutex eventMutex_;
  Mutex traceBlockMutex_;
  Mutex summaryMutex_;
  Mutex interruptMutex_;
  bool interrupted_ = false;

 private:
  // Position of the id, or null.
  static const size_t* findPosition(const PositionIndex& index, uint64_t id);
  // Positions in blocks_ of the id span or the time span, ascending.
  std::vector<size_t> idSpanPositions(uint64_t first, uint64_t last) const;
  std::vector<size_t> timeSpanPositions(uint64_t start, uint64_t end) const;
  // Copies of the blocks at the positions that the channel selection keeps: the selection is
  // made on the positions, so the blocks it drops are never copied.
  RdbTraceBlockTbl copySelected(std::vector<size_t> positions, const ChannelPtrList* channels) const;
  RdbTraceBlockTbl idSpanLocked(uint64_t first, uint64_t last) const;
  RdbTraceBlockTbl timeSpanLocked(uint64_t start, uint64_t end) const;
  uint64_t latestDataEndTimeLocked() const;
  // The steps that complete a list of blocks just read; false when an interrupt came.
  bool completeReadBlocks(RdbTraceBlockTbl& blocks, bool lssFlag, const std::string& dataRootPath,
                          int32_t memberIndex);
};
