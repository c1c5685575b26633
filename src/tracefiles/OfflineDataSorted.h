#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/OfflineDataBase.h"
#include "tracefiles/SortedFileStreamer.h"
#include "tracefiles/SortedTraceFile.h"
#include "tracefiles/TraceFileMetaInfo.h"

class ChannelMapping;
class CurlFTP;
class FtpConnectionSettings;
class IFileTransferClient;
class MemoryCache;
class MessageArray;
class SystemNgEventMessage;
class TraceSequencer2;

// The offline data set of a sorted download: the merged records of one logger or a cluster,
// in time order, written as a series of extended trace files under "data/trace/", one
// trace-block row per file and one event row per logger event, written as "rdb/rdb.sqlite"
// by finish. Blocks that cannot be merged (camera, audio, complex-filter data) are stored as
// they are, fetched by FTP from their logger or read from a local image, under
// "data/" + their FilePath and FileName.
//
// Call order (the client's sorted download): construct; create or initFromOfflineDataset;
// addDefaultFiles; setClusterTable for a cluster; addFtpConnection per logger when blocks are
// to be stored as they are; startMerge (or setHeaderMessages, setQdtVersion, setLoggerTZ); per record
// writeMessage (again setHeaderMessages and setLoggerTZ when the sources' header changes,
// setTraceFileMetaInfo or addConfigBackupFile, and the waiting blocks whose time is over via
// addUnsortable...Block), with writeMergedRecords between them for the records that need none
// of that; finish; close. After a false result getLastError tells why.
//
// A file ends when it reaches the maximum file size, at a shut-down, sudden death, time set or
// test-drive stop event, when the header records are set, and in finish. A file that cannot be
// stored is kept in memory, whole, and stored by the next call that finishes files; no record
// is dropped. In a folder set the full chunks of a growing file are written ahead to a hidden
// temporary file beside it (SortedFileStreamer), so that storing it writes only the rest. One
// thread at a time; no lock of its own (the threads that write ahead and store progress steps
// work on what was handed to them, and are waited for before it changes).
class OfflineDataSorted : public OfflineDataBase {
 public:
  // The free space a file or block needs on the set's disk before it is written.
  static constexpr uint64_t kMinFreeDiskSpace = 12ull * 1024 * 1024;

  // namePrefix follows "krnx" in every file name; maxFileSizeMB bounds one trace file.
  OfflineDataSorted(const LogInstance* parent, OfflineDataType type, std::string rdbVersion, std::string namePrefix,
                    uint32_t maxZipSizeMB, uint32_t maxFileSizeMB);
  ~OfflineDataSorted() override;

  // The base's reopening, then the resumed set's events and its highest entry id.
  bool initFromOfflineDataset(DownloadResumeInfo* resume, const std::string& tempFolder) override;
  // Finishes the last file and writes the reference database into the set; for a zip set with
  // writeSplitInformation also the split information.
  void finish(bool writeSplitInformation) override;
  std::string getFinalName(bool flag) override;

  // One record of absolute time into the current file, starting and finishing files as
  // needed. File-time, meta-info, end and shut-down records are left out (the set writes its
  // own);
  // logger events become event rows (and end the file where they end a recording). The
  // caller's record comes back with the time stamp it came with. False when the set is not
  // open or a finished file could not be stored.
  bool writeMessage(MessageArray& record);
  // The sorted download's common case without a record-by-record hand-over: the sequencer's
  // records go straight from its sources' buffers into the current file, exactly as
  // getNextRecord and writeMessage would take and write them, for as long as a record needs
  // nothing else: no header change comes with it, its time is not after `until` (the end time
  // of the first block waiting to be stored), it is not the first of a file, and it is none
  // that writeMessage or the sequencer treat apart (markers, events and other system records,
  // containers, ...). Returns true when it stops before such a record or at the sequencer's
  // end (the caller then takes the next record with getNextRecord as usual); false when a
  // finished file could not be stored (getLastError), as writeMessage. `taken` counts the
  // records written here. Records written here all go into one file, which may be finished
  // (and stored) at the end of the call.
  //
  // A caller that keeps track of what each source has stored passes `sources`: it gets, by the
  // source's place in the merge, the last record taken from each source in this call, as
  // getNextRecord would have handed it out (its absolute time stamp in its bytes), and the call
  // returns once about `maxBytes` have been written, so that the caller can look at its
  // progress between calls.
  struct MergedSources {
    struct Last {
      std::vector<uint8_t> bytes;
      uint64_t time = 0;
      uint64_t number = 0;  // its place among the records of the call, from 1; 0: none taken
    };
    std::vector<Last> last;
    uint64_t maxBytes = UINT64_MAX;
  };
  bool writeMergedRecords(TraceSequencer2& sequencer, uint64_t until, uint64_t& taken,
                          MergedSources* sources = nullptr);
  // Finishes the current file; the records (copies of their bytes) open every later file.
  void setHeaderMessages(const std::vector<const MessageArray*>& records);
  // The same for records held as the sequencer holds its current header.
  void setHeaderMessages(const std::vector<std::unique_ptr<MessageArray>>& records);
  void setQdtVersion(const TraceFileFormat::VersionBytes& version);
  void setLoggerTZ(const std::string& timeZone);
  // The header records, the file version and the logger's time zone of a merge's start.
  void startMerge(const TraceSequencer2& sequencer);
  void setTraceFileMetaInfo(const TraceFileMetaInfo& metaInfo);
  void addConfigBackupFile(const std::string& name);

  // Stores the set's progress (OfflineDataBase::storeProgress) with its rows and events as they
  // are now, on a thread of its own, so that records go on into the next file while the step is
  // synced. Steps follow one another: a new one waits for the one before. Before another file
  // or block takes its name in the set, and in finish and close, the step under way is waited
  // for: a download killed once a file is in the set can resume from the step asked for before
  // it. Nothing for a zip set.
  void storeProgressInBackground(std::vector<std::pair<std::string, std::string>> statusFiles);

  // Opens and keeps an FTP connection to one logger; a client that cannot connect is dropped.
  bool addFtpConnection(const FtpConnectionSettings& settings);
  // Fetches the block's file with the kept connection to host and port and stores it. False
  // without such a connection (nothing recorded), and with code 6 or 10 when the transfer
  // fails or brings fewer bytes than the block's DataFileSize (once more after a connection
  // check that succeeds).
  bool addUnsortableRemoteBlock(const std::string& remotePath, const RdbTraceBlock& block, const std::string& host,
                                int32_t port, const ChannelMapping& mapping);
  bool addUnsortableRemoteBlock(const std::string& remotePath, RdbTraceBlock block, IFileTransferClient& client,
                                const ChannelMapping& mapping);
  // Reads the block's file from a local image, a plain file or "ARCHIVE.zip/entry", and
  // stores it. Code 22 when it cannot be read. A block with a data root (a block of an offline
  // image) names a file of that image: the path must continue the data root, and the file is
  // read below the image, never through a link, or refused with code 22.
  bool addUnsortableLocalBlock(const std::string& localPath, RdbTraceBlock block, const ChannelMapping& mapping);

  // ---- what the set holds so far
  const RdbEventTbl& getEvents() const { return events; }
  const RdbTraceBlockTbl& getTraceBlocks() const { return traceBlocks; }
  uint64_t getLastEntryId() const { return lastEntryId; }
  const TraceFileMetaInfo& getMetaInfo() const { return metaInfo; }
  uint64_t getMaxFileSize() const { return maxFileSize; }
  // A finished file that could not be stored yet and waits in memory.
  bool hasUnstoredFile() const { return pendingRow_.has_value(); }

 protected:
  // A file written ahead but never finished would stay behind as a hidden temporary file.
  void beforeClose() override;
  bool writeProgressDatabase(const std::string& path) override;

 private:
  bool writeSystemNGEventMessage(const SystemNgEventMessage& event);
  void addEvent(const SystemNgEventMessage& event);
  // Completes the current file, names it and stores it; a file that waits from an earlier
  // failure is stored first. True when nothing is left to store.
  bool finishFile();
  bool storePendingFile();
  bool storeUnsortableBlock(MemoryCache& buffer, RdbTraceBlock& block, const ChannelMapping& mapping);
  // Writes the buffer into the set as block's file and lists the block. ownFile: the buffer is
  // the current trace file, which is dropped as soon as its bytes are in the set (a zip split
  // that follows finishes the set's part).
  bool storeFile(MemoryCache& buffer, const RdbTraceBlock& block, bool ownFile);
  // After a stored file: its bytes released, its size counted, its row listed.
  void noteStored(MemoryCache& buffer, const RdbTraceBlock& block, bool ownFile, uint64_t size,
                  const std::string& storedAt);
  bool prepareWrite(const RdbTraceBlock& block);
  void writeReferenceDb();
  // Waits until the step storeProgressInBackground started is stored (or has failed).
  void waitForProgress();

  RdbEventTbl events;
  uint64_t lastEntryId = 0;
  std::string namePrefix;
  std::string loggerTimeZone;
  TraceFileMetaInfo metaInfo;
  uint64_t maxFileSize = 0;
  std::vector<std::unique_ptr<CurlFTP>> ftpClients;
  SortedTraceFile file_;
  // The row of the completed file in file_ that waits to be stored.
  std::optional<RdbTraceBlock> pendingRow_;
  // Whether writeMessage writes a record of this ID as it comes (the file's own rewriting
  // aside): not the set's own records, nor system records, which may be logger events.
  static bool takesInPlace(uint16_t id);
  // Reads file_'s chunks on its own thread: declared after file_, so that it ends first.
  SortedFileStreamer streamer_{kMinFreeDiskSpace};
  // Ordinary records ask the streamer once the file's size crosses a multiple of this step.
  static constexpr uint64_t kStreamerStep = 64 * 1024;
  // The step stored on its own thread, with the rows and events it was asked with; only that
  // thread reads them while it runs.
  std::thread progressThread_;
  bool progressOfStep_ = false;
  RdbEventTbl progressEvents_;
  RdbTraceBlockTbl progressBlocks_;
};
