#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceFileStream.h"

class MessageBase;

// Reads one logger trace file from the local disk: plain, gzip-compressed (a file whose own
// name contains ".gz") or an entry of a zip archive (archive ".zip", one separator, entry name;
// an entry whose own name contains ".gz" is gzip-compressed itself and is first copied into a
// private temporary file). It checks the header and the version, then hands out the records as
// messages (nextMessage) or the bytes as they are (read).
//
// Calling order: open, optionally isValid, then nextMessage until it returns null with
// isAtEnd, or read until enough bytes have come; close or open again. After isValid the
// stream stands behind the header; without it, read delivers the whole file.
//
// Every record length is checked against the bytes really present: a record that runs past
// the end of the data ends it. One thread at a time; only the instance counter is shared.
class QDTraceFileLoader {
 public:
  enum Status : int32_t { kValid = 0, kInvalidHeader = 1, kUnsupportedVersion = 2 };
  // One record buffer per open file, allocated on the first record read.
  static constexpr size_t kRecordBufferSize = 12000000;
  // The folder inside the system temporary folder that holds extracted entries.
  static constexpr const char* kTempFolderName = "FERROWYN";

  QDTraceFileLoader();
  ~QDTraceFileLoader();
  QDTraceFileLoader(const QDTraceFileLoader&) = delete;
  QDTraceFileLoader& operator=(const QDTraceFileLoader&) = delete;

  // expectedEntrySize: the size (as 32-bit signed) a zip entry must have; -1 for any.
  // The files that are there decide what the path is: a path naming a file is that file, a
  // path naming none leads into the archive that the part up to a ".zip" (any letter case)
  // followed by a separator names, when that part is a file (splitArchivePath). A folder such
  // as "trip.zip_copy/" or "x.zip/" is a folder.
  bool open(const std::string& path, int32_t expectedEntrySize = -1);
  // The file `relative` below the folder `root`, never through a link (openFileBelow): for
  // names that come from a set's database.
  bool openBelow(const std::string& root, const std::string& relative);
  // The entry of a zip archive, by its internal name exactly.
  bool openEntry(const std::string& archive, const std::string& entry, int32_t expectedEntrySize = -1);
  // Checks the header on the first call after open; true for status kValid.
  bool isValid(int32_t& status);
  bool isValid() {
    int32_t status = kValid;
    return isValid(status);
  }
  // The next record as a message (owned by the caller); null for a record that does not
  // decode and at the end (isAtEnd tells them apart).
  std::unique_ptr<MessageBase> nextMessage();
  // Up to count bytes straight from the file, past the record buffer.
  uint64_t read(void* destination, uint64_t count);
  void close();

  // Length of the content (a gzip file's is measured by decompressing it, once).
  uint64_t getSize();
  uint64_t getDataSize();
  bool isAtEnd() const;
  // The data broke off before its end (damaged compressed data, a trailer that contradicts
  // the data, a read error).
  bool hasReadError() const { return stream_.hasError(); }

  int32_t getInstanceNumber() const { return instanceNumber_; }
  uint32_t getVersion() const { return version_; }
  uint32_t getSecondHeaderWord() const { return secondHeaderWord_; }
  uint32_t getHeaderSize() const { return headerSize_; }
  bool isExtended() const { return extended_; }
  // The open file is read as it lies on the disk (neither compressed nor inside an archive).
  bool readsPlainFile() const { return source_ == Source::Plain; }
  // Path of the temporary file of an open gzip entry; empty when there is none.
  const std::string& getTemporaryPath() const { return temporaryPath_; }

  // The archive a path leads into and the entry name after its one separator: the first part
  // up to ".zip" (any letter case) and a separator that names a regular file. False when no
  // part does.
  static bool splitArchivePath(const std::string& path, std::string& archive, std::string& entry);
  // Whether the last name of a path (of a file or an entry) marks it as gzip-compressed:
  // ".gz" anywhere in it, letter case as written.
  static bool isGzipName(const std::string& path);

  // Whether a version is accepted: a known one of its kind, or any version text not lower
  // than "3.8.0".
  static bool isAcceptedVersion(bool extended, uint32_t version);
  // Number of loaders constructed in this process so far.
  static int32_t getInstanceCount();

 private:
  void checkHeader();
  bool readExact(uint8_t* destination, size_t n);
  void refill();
  std::unique_ptr<MessageBase> finish();
  bool sizeKnown() const;
  bool openSource(TraceFileStream& stream) const;
  void begin();
  // root empty: the path as given; else the path below root, never through a link.
  bool openFile(const std::string& root, const std::string& path);

  int32_t status_ = kValid;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t bufferPos_ = 0;
  size_t bufferFill_ = 0;
  size_t bufferCapacity_ = 0;
  uint64_t consumed_ = 0;
  uint64_t size_ = 0;
  bool sizeMeasured_ = false;
  bool atEnd_ = false;
  int32_t instanceNumber_ = 0;
  bool headerChecked_ = false;
  TraceFileStream stream_;
  // What the stream was opened on, to measure the content again when its size is unknown.
  enum class Source { None, Plain, Gzip, Zip };
  Source source_ = Source::None;
  std::string root_;  // the folder path_ lies below; empty when path_ is used as given
  std::string path_;  // the file (the temporary one for a gzip entry) or the archive
  std::string entry_;
  int32_t expectedEntrySize_ = -1;
  std::string temporaryPath_;
  uint32_t version_ = 0;
  uint32_t secondHeaderWord_ = 0;
  uint32_t headerSize_ = 0;
  bool extended_ = false;
};
