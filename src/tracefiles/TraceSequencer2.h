#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/LockedErrorList.h"
#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "messages/core/MessageArray.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/MergeAhead.h"
#include "tracefiles/MergeTournament.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileSorterInterface.h"
#include "tracefiles/TraceRecordPlace.h"

class FTPClientPool;
class FileTransferConnectionStateListener;
class ITraceChannelMappingSource;
class ITraceStartOffsetsSource;
class InvalidMessage;
class MergedRecordOutput;
class MessageBase;
class MessageRecycler;
class TraceSequencerListener;
class TraceSource;
class TransferClientFactory;

// Merges the trace files of many sources (one per module, or per module of each cluster
// member; local files or fetched from the logger) into one stream of raw records ordered by
// time. Records of equal time come in the order of the sources' block lists, and each
// source's records in file order: the output is a stable sort of all records by time, the
// same on every run.
//
// Besides the records it keeps what an output file needs at its start and whenever the
// logger's configuration changes: the merged header records, the time zone, the
// configuration backup file per cluster member, the test-tool channels and the version bytes.
//
// Records that lie in place in their sources' buffers can be merged straight into an output
// (writeRecordsInPlace); that merge runs on several threads, each merging a range of time ahead
// of the output (MergeAhead), and gives the same records in the same order.
//
// A rewind (the complex filter's pre-time) goes back by place: markBeforeLast tells where every
// source stood before the record handed out last, and rewindTo puts each one back there, so that
// the records from there on come again exactly as they came. The rewind by seconds steps every
// source back by time, from the start of a file, but never behind where it stood at the last
// beginRecording: a trace whose clock was set back holds times of another recording anywhere
// before that.
//
// Calling order: construct; setJumboFramesSupported, setMergeThreads; initialise or
// initialiseCluster (once); read the state; while !isEmpty, getNextMessage, reading the state
// again when it reports a header change; getErrors, getProcessedFileNames; destroy. One thread
// drives it; only getProcessedBytes, decodeRecord and reportUndecodable may be called from
// another one, beside the interface's getNextMessage.
class TraceSequencer2 : public LogInstance, public TraceFileSorterInterface {
 public:
  // Markers of one number this close in time (µs) are one marker recorded several times
  // (by each cluster member, and by the event source): only the first is handed out. Further
  // apart, the number has come round again (the logger's counter restarted).
  static constexpr uint64_t kDefaultMarkerRepeatWindow = 10000000;
  // Undecodable records listed per source; more are handed out unlisted.
  static constexpr size_t kMaxErrorsPerSource = 100;

  TraceSequencer2(const LogInstance* parent, std::string workingFolder, TraceSequencerListener* listener,
                  FileTransferConnectionStateListener* stateListener);
  ~TraceSequencer2() override;
  TraceSequencer2(const TraceSequencer2&) = delete;
  TraceSequencer2& operator=(const TraceSequencer2&) = delete;

  // Before initialisation.
  void setJumboFramesSupported(bool supported) { jumboFrames_ = supported; }
  void setMarkerRepeatWindow(uint64_t micros) { markerRepeatWindow_ = micros; }
  // The factory of the transfer clients of blocks on a logger (default: the real clients).
  void setTransferClientFactory(TransferClientFactory& factory) { factory_ = &factory; }
  // The threads of writeRecordsInPlace, its caller's included: 0 merges record by record on the
  // caller's thread; from 1 on the merge runs in ranges of time, about rangeBytes each, merged
  // ahead of the caller on threads - 1 helpers and the caller's thread. By default one helper per
  // processor beside the caller's, at most kDefaultMergeHelpers.
  static constexpr size_t kDefaultMergeHelpers = 6;
  static constexpr size_t kDefaultMergeRangeBytes = 256 * 1024;
  void setMergeThreads(size_t threads, size_t rangeBytes = kDefaultMergeRangeBytes);

  // A single logger: one block list per module, each in reading order. The settings describe
  // the logger when blocks must be fetched from it. mappings may be null.
  bool initialise(std::vector<RdbTraceBlockTbl> blockLists, bool addBlockTimeOffset,
                  const ITraceChannelMappingSource* mappings, const FtpConnectionSettings& settings);
  // A cluster: module names end in "|" and the recording member's mainboard number; each
  // member's connection settings are keyed by that number.
  bool initialiseCluster(std::vector<RdbTraceBlockTbl> blockLists, bool addBlockTimeOffset,
                         const ITraceChannelMappingSource* mappings, const ITraceStartOffsetsSource& offsets,
                         const std::map<int32_t, FtpConnectionSettings>& loggers);

  // The earliest pending record, owned by the caller; null when none is left.
  std::unique_ptr<MessageArray> getNextMessage(bool& headerChanged);
  // The same without a copy: the sequencer's own record, valid (and changeable by the
  // caller) until the next call that takes a record or the sequencer's end.
  MessageArray* getNextRecord(bool& headerChanged);
  // Where a record taken by takeNextRecord lies when it is left in place: its bytes as they
  // lie in its source's buffer (with the time stamp stored there) and its absolute time.
  struct RecordInPlace {
    const uint8_t* at = nullptr;
    size_t size = 0;
    uint64_t time = 0;
    // Where in `bytes` it was appended, when at is null.
    size_t offset = 0;
  };
  // The same record for the reading side of a read-ahead, which batches records back to back:
  // one that lies in place in its source's buffer is not copied: *inPlace tells where it lies,
  // valid until its source gives that buffer to a loader (see setEntryReuseHook, which may copy
  // it into `bytes` itself: it then sets at to null and offset); any other record is appended
  // to `bytes` as getNextRecord gives it. False where getNextRecord gives null (nothing
  // appended); else *moduleIndex is the record's getModuleIndex.
  bool takeNextRecord(bool& headerChanged, std::vector<uint8_t>& bytes, uint32_t* moduleIndex,
                      RecordInPlace* inPlace);
  // For every source (see TraceSource::setEntryReuseHook): called on the driving thread before a
  // source loads another file into a buffer that records were left in. Empty for none.
  void setEntryReuseHook(const std::function<void()>& hook);
  // Why writeRecordsInPlace stopped.
  enum class InPlaceStop {
    Empty,      // no record left
    NotInPlace, // the earliest record needs the record-by-record path (getNextRecord)
    After,      // the earliest record lies after the output's time limit
    Full,       // the output is full or has its slice, or the earliest record does not fit in it
  };
  // The merge without records in between: every record that getNextRecord would hand out next
  // and that needs nothing but its time made relative (it lies in place in its source's buffer,
  // the output takes its ID, no header change comes with it, it is not a marker) goes straight
  // from its source's buffer into the output, in the same order and with the same effects on
  // the sequencer's state as getNextRecord. Stops before the first record that needs more, and
  // (NotInPlace) after a record whose source then read its next one on the general path or
  // ended: that is where a source switches files and tells its listeners of a file's errors, so
  // that the caller hears of them before any record that comes after.
  InPlaceStop writeRecordsInPlace(MergedRecordOutput& output);
  // The same decoded; a record that does not decode comes as an InvalidMessage.
  std::unique_ptr<MessageBase> getNextDecodedMessage(bool& headerChanged);
  // The same, decoded into the recycler's spent messages where it has one of the record's kind.
  std::unique_ptr<MessageBase> getNextDecodedMessage(bool& headerChanged, MessageRecycler& recycler);

  // The decoding of getNextDecodedMessage apart from taking the record, for a caller that takes
  // records on one thread and decodes them on another. Where the record came from is kept with
  // it (getCurrentRecordFile whenever the place's fileChanges differs from the one before of its
  // source, getCurrentRecordPlace for each record); decodeRecord makes what getNextDecodedMessage
  // would of the record (the recycler may be null), and a message that comes out invalid is
  // listed with its source's errors by reportUndecodable, as getNextDecodedMessage lists it.
  // decodeRecord and reportUndecodable may run on any thread while the driving one goes on.
  struct RecordPlace {
    uint32_t sourceIndex = 0;
    uint64_t bytePosition = 0;  // in its file
    uint64_t fileChanges = 0;   // of its source, see TraceSource::getFileChangeCount
  };
  struct RecordFile {
    TraceSource* source = nullptr;
    std::string fileName;
    std::string timeZone;
  };
  // Of the record handed out last (valid once one was).
  RecordPlace getCurrentRecordPlace() const;
  RecordFile getCurrentRecordFile() const;
  static std::unique_ptr<MessageBase> decodeRecord(const uint8_t* record, size_t size, int32_t moduleIndex,
                                                   MessageRecycler* recycler);
  void reportUndecodable(InvalidMessage& message, const RecordFile& file, uint64_t bytePosition) const;
  bool isEmpty() const { return activeCount_ == 0; }
  // Sources that still have records. A source leaves at the end of its chain, or earlier when
  // one of its files could not be loaded (see TraceSource: a fatal error stops it at its next
  // file switch), which no listener hears of.
  size_t getActiveSourceCount() const { return activeCount_; }

  // Owned by the sequencer until the next header change.
  const std::vector<std::unique_ptr<MessageArray>>& getCurrentHeader() const { return header_; }
  void copyHeaderWord(uint8_t* destination) const;
  const std::string& getCurrentTimeZone() const { return timeZone_; }
  const std::map<int32_t, std::string>& getCfgBackupFiles() const { return cfgBackupFiles_; }
  std::string getCfgBackupFile(int32_t mainboardNumber) const;
  std::string getDefaultCfgBackupFile() const { return getCfgBackupFile(-1); }
  int64_t getCurrentTimeOffset() const { return timeOffset_; }
  int32_t getCurrentMainboardNumber() const { return mainboardNumber_; }
  const std::vector<EsoTraceChannelConfig>& getEsoTraceChannelConfigs() const { return esoConfigs_; }
  std::string getCurrentFileName() const;
  // The place in the source list of the source that delivered the last record; -1 before one.
  // Kept as the records are taken, so that asking for every record costs nothing.
  int32_t getCurrentSourceIndex() const { return lastSourceIndex_; }
  // The sources in list order (one per block list given to initialise), and the recording
  // member's mainboard number from a source's module name, -1 for none.
  size_t getSourceCount() const { return sources_.size(); }
  int32_t getMainboardNumberOfSource(size_t index) const { return memberNumbers_.at(index); }

  // Source by source in list order, each its fatal errors first.
  std::vector<LockedErrorList::Entry> getErrors(bool& hasFatalErrors) const;
  uint64_t getProcessedBytes();
  std::set<std::string> getProcessedFileNames() const;

  // TraceFileSorterInterface
  bool hasMoreMessages() override { return !isEmpty(); }
  std::unique_ptr<MessageBase> getNextMessage() override;
  bool isRewind() override;
  bool rewind(uint64_t seconds) override;
  void beginRecording() override;
  // Of the record handed out last; false before one, or when the in-place merge handed out one
  // since.
  bool placeOfLast(TraceMessagePlace& place) override;
  bool markBeforeLast(TraceReplayMark& mark) override;
  // False for a mark of another number of sources.
  bool rewindTo(const TraceReplayMark& mark) override;

  // Whether a's payload comes before b's when each is written as blank-padded decimal byte
  // texts; the order in which merged header records are listed.
  static bool headerPayloadLess(const MessageArray& a, const MessageArray& b);
  // The mainboard number after the first "|" of a module name (leading digits, 0 without
  // any); -1 without "|".
  static int32_t mainboardNumberOf(const std::string& moduleName);

 private:
  // The merge order of a source's current record: its time, then its place in the list, so
  // that equal times keep the order of the lists.
  using MergeKey = MergeTournament::Key;
  // A source with no record left: after every real key.
  static constexpr MergeKey kNoRecord = MergeTournament::kNone;
  static MergeKey mergeKey(uint64_t time, uint32_t index) { return MergeTournament::key(time, index); }

  void createPool(const std::vector<FtpConnectionSettings>& loggers);
  void createSources(std::vector<RdbTraceBlockTbl>& blockLists);
  // Enters a source with a current record into the merge; tournament_.build follows.
  void activate(uint32_t index);
  // The merge built again from the sources' current records (after they were moved).
  void rebuildMerge();
  // What the merge does with a source's current record in place once it is written: taken, the
  // source's next record read, its key set (the tournament is played by the caller). Returns
  // whether the source has a next record.
  bool takeInPlace(uint32_t index);
  // After a source's current record was taken: its next record read and its key set (kNoRecord
  // when it has none; the tournament is played by the caller). Returns whether it has one.
  bool advance(uint32_t index);
  // getNextRecord's work: with inPlace, a record in place is left where it lies and described
  // there (InPlace, *moduleIndex set); any other is left in out_ (Out).
  enum class Taken { None, Out, InPlace };
  Taken takeNext(bool& headerChanged, uint32_t* moduleIndex = nullptr, RecordInPlace* inPlace = nullptr);
  // writeRecordsInPlace in ranges merged ahead. A stop when the call is to return it; none when
  // the run has ended and the merge goes on record by record (for at least the next record).
  std::optional<InPlaceStop> writeRecordsAhead(MergedRecordOutput& output);
  bool startAhead(const MergedRecordOutput& output);
  // Places one range into the output, from where an earlier call left it; false when it stops
  // inside (stop tells why).
  bool placeRange(const MergeAhead::Range& range, MergedRecordOutput& output, InPlaceStop& stop);
  // The sources' records written from ranges become taken, as the merge record by record would
  // have taken them.
  void commitAhead();
  // Ends the ranges merged ahead; before anything but writeRecordsInPlace moves a source.
  void stopAhead();
  // Active sources in merge order.
  std::vector<uint32_t> activeInOrder() const;
  void updateCurrentHeader();
  std::unique_ptr<MessageBase> decodeNext(bool& headerChanged, MessageRecycler* recycler);
  // Whether a marker record repeats one handed out moments ago; notes it when not.
  bool isRepeatedMarker(const MessageArray& record);

  std::vector<std::unique_ptr<TraceSource>> sources_;
  // The merge over the sources: player i is source i, kNoRecord for one without a record.
  MergeTournament tournament_;
  size_t activeCount_ = 0;
  // Per source: the recording member's mainboard number from its module name, -1 for none.
  std::vector<int32_t> memberNumbers_;
  std::vector<std::unique_ptr<MessageArray>> header_;
  std::map<int32_t, std::string> cfgBackupFiles_{{-1, ""}};
  int32_t mainboardNumber_ = -1;
  std::vector<EsoTraceChannelConfig> esoConfigs_;
  std::string timeZone_;
  int64_t timeOffset_ = 0;
  TraceSource* lastSource_ = nullptr;
  int32_t lastSourceIndex_ = -1;
  // The record handed out last; its buffer and the sources' trade places record by record.
  MessageArray out_;
  bool initialised_ = false;
  uint64_t bytePosition_ = 0;
  // Where the record handed out record by record last lies in its source (lastPlaceSource_;
  // -1 when the in-place merge handed out one since), and per source the first place a rewind
  // may read again (beginRecording).
  TraceRecordPlace lastPlace_;
  int32_t lastPlaceSource_ = -1;
  // The time of the record its source had taken before it.
  uint64_t lastPlaceTimeBefore_ = 0;
  std::vector<TraceRecordPlace> floors_;
  uint8_t versionBytes_[4] = {0, 0, 0, 0};
  std::string workingFolder_;
  std::map<uint16_t, uint64_t> markerTimes_;  // number -> time of the marker handed out
  uint64_t markerRepeatWindow_ = kDefaultMarkerRepeatWindow;
  std::vector<TraceSequencerListener*> listeners_;
  FileTransferConnectionStateListener* stateListener_;
  TransferClientFactory* factory_ = nullptr;
  std::unique_ptr<FTPClientPool> pool_;
  StdMutex mutex_;
  bool jumboFrames_ = false;

  // Ranges merged ahead (writeRecordsAhead). Declared last, so that it ends first.
  size_t mergeThreads_;
  size_t mergeRangeBytes_ = kDefaultMergeRangeBytes;
  // Bytes of records to go record by record before ranges are tried again: a run that ended soon
  // after it started (stops come often here) costs more than it gains. The bytes the current run
  // placed so far.
  uint64_t aheadPause_ = 0;
  uint64_t aheadRunBytes_ = 0;
  // Per source: its recording member's index (for channel keys), its last record placed in this
  // call (in its buffer; null for none) with its number among the call's records, and, while a
  // range is placed record by record, where its next record of the range lies.
  std::vector<uint32_t> aheadMembers_;
  // The IDs the output of the run takes.
  std::array<uint64_t, 4> aheadIds_{};
  struct Placed {
    const uint8_t* at = nullptr;
    uint64_t number = 0;
  };
  std::vector<Placed> aheadPlaced_;
  std::vector<const uint8_t*> aheadWalk_;
  // Of the range being placed: its records and bytes placed so far.
  size_t aheadRangeRecords_ = 0;
  size_t aheadRangeBytes_ = 0;
  std::unique_ptr<MergeAhead> ahead_;
};
