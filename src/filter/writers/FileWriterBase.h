#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>
#include <set>
#include <string>

#include "common/LogInstance.h"
#include "common/Mutex.h"
#include "conversion/base/OutputFileBuffer.h"
#include "filter/expression/BaseSignalCompare.h"
#include "filter/writers/FileWriterRegistry.h"

class FileWriterListener;
class MessageBase;

// Texts the MDF writers put into their header: the client's filter set-up fills them.
struct FileHeaderInfo {
  std::string serialNumber;
  std::string hostName;
  std::string loggerName;
  std::string softwareVersion;
  std::string configuration;
  std::string mdfVersion;
  std::string filterName;
};

// Base of the complex filter's output writers: one per filter, writing a sequence of files
// for it. A file is opened by the first write after the previous one was closed, takes the
// subclass's header and data, and on close gets its final name and is told to the listeners.
//
// Names (times in UTC): the base name is <prefix>_Block<number, 5 digits>-<start as
// YYYYMMDD_hhmmss>; the final name adds _<end as YYYYMMDD_hhmmss> and the extension. While
// open, the file is a temporary file beside its final place in the data folder
// (<base name>.XXXXXX), so no reader meets it under its final name and the final rename never
// crosses file systems; a file that cannot be completed (a full disk) is removed and noted in
// the registry's failures. The temporary folder holds the counter file that numbers the files
// of a registry ("dataFileCnt.dat"), when the registry has a counter.
//
// Life: construct, set folders, prefix, name, signals; write (opens as needed) ... close;
// any number of files; destroy. A file still open when the writer is destroyed is discarded.
// The writer mutex guards the file and the times: write and close hold it; closeNoLock is for
// a caller that holds it or is the only user.
class FileWriterBase : public LogInstance {
 public:
  // A file is closed by the next write once it holds more than this.
  static constexpr uint64_t kFileSizeLimit = 104857600;

  FileWriterBase(std::string extension, FileWriterRegistry* registry);
  FileWriterBase(std::string extension, const BaseSignalSet& signals, uint64_t samplingInterval,
                 FileWriterRegistry* registry);
  virtual ~FileWriterBase();
  FileWriterBase(const FileWriterBase&) = delete;
  FileWriterBase& operator=(const FileWriterBase&) = delete;

  // A signal whose name is in the set already is not added again.
  virtual void addSignal(BaseSignal* signal);
  virtual void setHeaderInfo(const FileHeaderInfo& info);
  // One recorded step of the filter: id of the signal that changed (0 for none), its time
  // stamp (µs UTC) and the message (null for none).
  virtual bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) = 0;
  // The file's beginning, right after open created it.
  virtual bool writeHeader() = 0;
  // The last changes before the file is closed.
  virtual bool updateHeader() = 0;

  // A new file starting at startTime (µs UTC); false when its name cannot be made (a time
  // after the year 3000), it cannot be created or its header fails.
  bool open(uint64_t startTime);
  bool close();
  // Completes the open file: its last changes, its final name (asking the listeners when a
  // file of that name exists), the listeners told. True when no file is open.
  bool closeNoLock();
  bool isOpen() const { return buffer_.isOpen(); }

  void addListener(FileWriterListener* listener) { listeners_.insert(listener); }
  size_t removeListener(FileWriterListener* listener) { return listeners_.erase(listener); }
  void setName(const std::string& name) { name_ = name; }
  // Separators, control characters and bytes that are no UTF-8 become "_": the prefix is one
  // piece of a file name.
  void setFilePrefix(const std::string& prefix);
  void appendToFilePrefix(const std::string& text);
  // Folders without a trailing separator ("/" is appended in any case).
  void setDirectories(const std::string& dataFolder, const std::string& temporaryFolder);
  void setDataDirectory(const std::string& folder) { dataFolder_ = folder + "/"; }
  void setSamplingInterval(uint64_t micros) { samplingInterval_ = micros; }
  void setFilterIndex(int32_t index) { filterIndex_ = index; }
  // For tests of the splitting: the size above which the next write closes a file.
  void setFileSizeLimit(uint64_t bytes) { fileSizeLimit_ = bytes; }

  static void setTimeZone(const std::string& zone, FileWriterRegistry* registry);
  static std::string takeBlockCounterFile(FileWriterRegistry* registry);

  const std::string& getName() const { return name_; }
  const std::string& getFilePrefix() const { return filePrefix_; }
  const std::string& getDataDirectory() const { return dataFolder_; }
  const std::string& getTemporaryDirectory() const { return temporaryFolder_; }
  const std::string& getExtension() const { return extension_; }
  const BaseSignalSet& getSignals() const { return signals_; }
  uint64_t getSamplingInterval() const { return samplingInterval_; }
  int32_t getFilterIndex() const { return filterIndex_; }
  const std::string& getHeaderText() const { return headerText_; }
  const std::string& getHistoryComment() const { return historyComment_; }
  uint32_t getBlockNumber() const { return blockNumber_; }
  FileWriterRegistry& getRegistry() const { return *registry_; }

  // A time's UTC fields for a file name; false after the year 3000 or when the library
  // cannot convert it.
  static bool fileTimeFields(uint64_t micros, std::tm& fields);
  // YYYYMMDD_hhmmss.
  static std::string fileTimeText(const std::tm& fields);

 protected:
  // Bytes in the open file (the buffered ones included).
  uint64_t fileSize() const { return buffer_.position(); }
  // Whether write must close the open file first (and logs why): more than the limit in it.
  // Asked at every write, so the common answer takes no call.
  bool sizeLimitReached(const char* method) {
    if (!buffer_.isOpen() || fileSize() <= fileSizeLimit_) return false;
    noteSizeLimit(method);
    return true;
  }

  // Whether the sampled rows that a write at timeStamp adds after the last one (a row every
  // sampling interval, strictly before timeStamp, each at most rowBytes) fit into one file of
  // kFileSizeLimit. No
  // span's own times ask for more: the time jumped (a clock set or lost) between two of its
  // messages. Such a gap is refused as a failure of the run, with a text that names the writer,
  // the times and the rows: the open file is completed with the rows it has, and the message
  // begins the next file, so that a write never runs on without bound.
  bool sampledGapFits(uint64_t timeStamp, uint64_t rowBytes, const char* method);

  FileWriterRegistry* registry_;
  std::string name_;
  int32_t filterIndex_ = 0;
  std::string temporaryFolder_ = "tmp/complexFilter/";
  std::string dataFolder_ = "data/complexFilter/";
  BaseSignalSet signals_;
  std::string extension_;
  std::string filePrefix_;
  std::string baseName_;
  OutputFileBuffer buffer_;
  std::ostream stream_{&buffer_};
  uint64_t startTime_ = 0;
  uint64_t startSecond_ = 0;
  uint64_t endTime_ = 0;
  uint64_t samplingInterval_ = 0;
  Mutex mutex_;
  uint32_t blockNumber_ = 0;
  std::set<FileWriterListener*> listeners_;
  std::string headerText_;
  std::string historyComment_;
  uint64_t fileSizeLimit_ = kFileSizeLimit;

 private:
  void failed(const std::string& text);
  void noteSizeLimit(const char* method);
  // Opens that failed in a row: the first is logged, the rest counted.
  uint64_t openFailures_ = 0;
};
