#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSyncAhead.h"
#include "platform/FileWriteBack.h"
#include "platform/blf/BlfLibrary.h"

// One BLF file being written: the file header, then log containers (type 10) that hold the
// objects back to back, each object followed by (object size mod 4) zero bytes. A container
// holds kContainerSize bytes of that stream, stored as they are (level 0, or where zlib would
// not make them smaller) or zlib-compressed; an object that does not fit into one container
// continues in the next.
//
// Full containers are compressed on worker threads (ContainerPipeline) while the caller fills
// the next ones, and written strictly in order by the caller's thread, so the file is the same
// byte for byte whatever the number of threads. At most kContainersInFlight containers are
// held at a time.
//
// File header (144 bytes, little-endian): "LOGG", header size, application id, major, minor,
// build, library major, minor, build, patch, file size (64-bit), uncompressed size (64-bit:
// header plus every container's header and uncompressed bytes), object count (32-bit), 0,
// measurement start and end (16 bytes each, calendar fields as SystemTime), zeros.
// Container: base header (16 bytes, header size 16, version 1, type 10), compression method
// (16-bit: 0 stored, 2 zlib), 6 bytes 0, uncompressed size (32-bit), 4 bytes 0, data.
//
// The file is synced while it grows and its folder after the rename, as every output file is
// (platform::FileSyncAhead).
//
// Life: create -> settings, objects, flushes -> close (commits) or destruction (discards).
// After the first failure every call fails and close removes the temporary file.
namespace blf {

class ContainerPipeline;
struct Container;

// What the file header says about the file.
struct FileStatistics {
  uint8_t application[4] = {};  // id, major, minor, build
  uint64_t fileSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t objectCount = 0;
  bool hasStart = false;  // without a measurement start both times stay 0
  SystemTime start{};
  SystemTime end{};
};

class BlfFileWriter {
 public:
  static constexpr uint32_t kFileHeaderSize = 144;
  static constexpr uint32_t kContainerHeaderSize = 32;
  // Compression threads of a file unless set (at most the machine's processors), and the most
  // a file takes.
  static constexpr unsigned kDefaultCompressionThreads = 4;
  static constexpr unsigned kMaxCompressionThreads = 16;
  // The containers filled and not yet written, at most. The size so far counts the last this
  // many as they would be stored uncompressed, whether or not their compression is done, so
  // that it does not depend on how fast the threads were.
  static constexpr size_t kContainersInFlight = 8;

  // Creates "<target>.XXXXXX" and writes a provisional header; null with error set on failure.
  // syncs: the syncs while the file grows and of its folder after the rename, for tests to fail
  // or count; the system's unless given.
  static std::unique_ptr<BlfFileWriter> create(const std::string& target, std::string& error,
                                               platform::FileSyncAhead::Syncs syncs = {});
  ~BlfFileWriter();
  BlfFileWriter(const BlfFileWriter&) = delete;
  BlfFileWriter& operator=(const BlfFileWriter&) = delete;

  bool setApplication(uint8_t id, uint8_t major, uint8_t minor, uint8_t build);
  bool setCompressionLevel(uint32_t level);
  // 1: the calling thread compresses; more: that many worker threads do. Before the first
  // object only.
  bool setCompressionThreads(unsigned threads);
  bool setMeasurementStart(const SystemTime& start);
  bool writeObject(const ObjectHeaderBase& object);
  bool flush();
  // Pending objects, final header, sync, rename, sync of the folder. False (and no file under
  // the target) when anything failed, now or before.
  bool close();

  bool failed() const { return failed_; }
  // The failure of the file, or else why the last refused call was refused.
  const std::string& error() const { return failed_ ? error_ : refusal_; }
  // The file header, the containers written (stored size) but the last kContainersInFlight
  // ones, those and the open container's objects as they would be stored uncompressed: never
  // below what the file will hold, and the same for any number of threads. After a flush, the
  // bytes in the file and the open container's objects.
  uint64_t sizeSoFar() const { return settledBytes_ + unsettledBytes_ + used_; }

  // The 144 header bytes. 64-bit sizes are stored as they are; an object count above the
  // 32-bit field is stored as the field's largest value, never wrapped.
  static void encodeHeader(const FileStatistics& statistics, uint8_t* out);

  // Calendar arithmetic of the header's end time: start plus an offset in nanoseconds.
  static SystemTime addNanoseconds(const SystemTime& start, uint64_t nanoseconds);

 private:
  BlfFileWriter(std::string target, platform::FileSyncAhead::Syncs syncs);
  bool fail(const std::string& what, int error);
  bool fail(const std::string& what);
  // A call the file cannot take (a wrong object, an unknown level): refused, the file goes on.
  bool refuse(std::string why);
  bool appendBytes(const uint8_t* data, size_t count);
  // A fresh container to fill, once a slot is free (the oldest ones written out first).
  bool openContainer();
  // The open container goes to compression; finished ones are written.
  bool submitContainer();
  // The oldest container in flight to the file, waiting for its compression when asked to.
  bool writeOldest(bool wait);
  // Every container, the open one included, compressed and written; the size exact again.
  bool drain();
  // The oldest container not yet settled counts as written from now on.
  void settleOldest();
  bool writeAll(const uint8_t* data, size_t count, uint64_t offset);
  bool writeHeader();
  void removeTemporary();

  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  bool failed_ = false;
  bool closed_ = false;
  std::string error_;
  std::string refusal_;

  // Settings
  uint8_t application_[4] = {};
  uint32_t compressionLevel_ = 0;
  SystemTime start_{};
  bool startSet_ = false;

  unsigned compressionThreads_;
  std::unique_ptr<ContainerPipeline> pipeline_;
  // The open container and the bytes of the object stream in it.
  Container* open_ = nullptr;
  size_t used_ = 0;

  // The size so far by container number: each counts as stored uncompressed from its
  // submission until kContainersInFlight more followed it (or a flush), then as written.
  uint64_t estimates_[kContainersInFlight] = {};
  uint64_t storedSizes_[kContainersInFlight] = {};
  uint64_t submitted_ = 0;
  uint64_t written_ = 0;
  uint64_t settled_ = 0;
  uint64_t settledBytes_ = kFileHeaderSize;
  uint64_t unsettledBytes_ = 0;

  // Statistics
  uint64_t filePosition_ = 0;
  platform::FileWriteBack writes_;  // the containers at their offsets, sent to the disk as the file grows
  platform::FileSyncAhead syncAhead_;  // synced as it grows, so that close's sync has little left
  uint64_t objectCount_ = 0;
  uint64_t uncompressedSize_ = kFileHeaderSize;  // without the open container
  uint64_t lastTimeNs_ = 0;
  bool anyTime_ = false;
};

}  // namespace blf
