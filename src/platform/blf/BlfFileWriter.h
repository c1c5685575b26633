#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/blf/BlfLibrary.h"

// One BLF file being written: the file header, then log containers (type 10) that hold the
// objects back to back, each object followed by (object size mod 4) zero bytes. A container
// holds kContainerSize bytes of that stream, stored as they are (level 0) or zlib-compressed;
// an object that does not fit into one container continues in the next.
//
// File header (144 bytes, little-endian): "LOGG", header size, application id, major, minor,
// build, library major, minor, build, patch, file size (64-bit), uncompressed size (64-bit:
// header plus every container's header and uncompressed bytes), object count (32-bit), 0,
// measurement start and end (16 bytes each, calendar fields as SystemTime), zeros.
// Container: base header (16 bytes, header size 16, version 1, type 10), compression method
// (16-bit: 0 stored, 2 zlib), 6 bytes 0, uncompressed size (32-bit), 4 bytes 0, data.
//
// Life: create -> settings, objects, flushes -> close (commits) or destruction (discards).
// After the first failure every call fails and close removes the temporary file.
namespace blf {

struct ZlibStream;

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

  // Creates "<target>.XXXXXX" and writes a provisional header; null with error set on failure.
  static std::unique_ptr<BlfFileWriter> create(const std::string& target, std::string& error);
  ~BlfFileWriter();
  BlfFileWriter(const BlfFileWriter&) = delete;
  BlfFileWriter& operator=(const BlfFileWriter&) = delete;

  bool setApplication(uint8_t id, uint8_t major, uint8_t minor, uint8_t build);
  bool setCompressionLevel(uint32_t level);
  bool setMeasurementStart(const SystemTime& start);
  bool writeObject(const ObjectHeaderBase& object);
  bool flush();
  // Pending objects, final header, sync, rename. False (and no file under the target) when
  // anything failed, now or before.
  bool close();

  bool failed() const { return failed_; }
  // The failure of the file, or else why the last refused call was refused.
  const std::string& error() const { return failed_ ? error_ : refusal_; }
  uint64_t sizeSoFar() const { return filePosition_ + used_; }

  // The 144 header bytes. 64-bit sizes are stored as they are; an object count above the
  // 32-bit field is stored as the field's largest value, never wrapped.
  static void encodeHeader(const FileStatistics& statistics, uint8_t* out);

  // Calendar arithmetic of the header's end time: start plus an offset in nanoseconds.
  static SystemTime addNanoseconds(const SystemTime& start, uint64_t nanoseconds);

 private:
  explicit BlfFileWriter(std::string target);
  bool fail(const std::string& what, int error);
  bool fail(const std::string& what);
  // A call the file cannot take (a wrong object, an unknown level): refused, the file goes on.
  bool refuse(std::string why);
  bool appendBytes(const uint8_t* data, size_t count);
  bool emitContainer();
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

  // The open container: used_ bytes of the object stream not yet written.
  std::vector<uint8_t> container_;
  size_t used_ = 0;
  // Container header, data and padding as they go to the file.
  std::vector<uint8_t> output_;
  std::unique_ptr<ZlibStream> zlib_;

  // Statistics
  uint64_t filePosition_ = 0;
  uint64_t objectCount_ = 0;
  uint64_t uncompressedSize_ = kFileHeaderSize;  // without the open container
  uint64_t lastTimeNs_ = 0;
  bool anyTime_ = false;
};

}  // namespace blf
