#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ArchiveReader;
}
struct z_stream_s;

// The bytes of one trace file as the loader reads them: a plain file, a gzip (or zlib) file
// decompressed on the fly, or one entry of a zip archive. Reads are sequential only.
//
// A gzip file's length is never taken from its trailer, which holds it modulo 4 GiB: the
// stream counts what it delivers, and countGzipContent measures a file by decompressing it.
class TraceFileStream {
 public:
  TraceFileStream();
  ~TraceFileStream();
  TraceFileStream(const TraceFileStream&) = delete;
  TraceFileStream& operator=(const TraceFileStream&) = delete;

  // Each open closes what was open. False when the file (or the entry) cannot be opened.
  bool openPlain(const std::string& path);
  bool openGzip(const std::string& path);
  // The same on a file opened by the caller; the stream takes the descriptor over (it is
  // closed on failure too).
  bool openPlain(int fd);
  bool openGzip(int fd);
  // The first entry named `entry` exactly (internal name, "/" separators, case-sensitive)
  // whose uncompressed size, as 32-bit signed, equals expectedSize, or any size for -1.
  bool openZipEntry(const std::string& archive, const std::string& entry, int32_t expectedSize);
  void close();

  bool isOpen() const { return kind_ != Kind::None; }
  // The content length when the container tells it (plain file, zip entry with a stored size).
  bool isSizeKnown() const { return sizeKnown_; }
  uint64_t getKnownSize() const { return knownSize_; }

  // Up to n bytes; fewer only at the end of the data or on damage. 0 at the end.
  size_t read(void* destination, size_t n);
  // The data has ended (or broke off on damage).
  bool isAtEnd() const { return atEnd_; }
  // The data broke off: a read error, damaged compressed data, a gzip trailer that does not
  // match the data.
  bool hasError() const { return error_; }
  uint64_t getDelivered() const { return delivered_; }

  // Copies the rest of the current data into a file (created exclusively before). False on
  // any read or write failure.
  bool copyTo(int fd);

  // The decompressed length of a gzip file, by decompressing it; false when it cannot be
  // read to its end.
  static bool countGzipContent(const std::string& path, uint64_t& size);

 private:
  enum class Kind { None, Plain, Gzip, Zip };
  size_t readPlain(uint8_t* destination, size_t n);
  // Takes an open regular file (nothing else) over for reading; false, closed, otherwise.
  bool takeRegularFile(int fd, struct stat& info);
  bool startGzip();
  size_t readGzip(uint8_t* destination, size_t n);
  // Reads the next piece of compressed input; false (error and end set) when the read fails.
  bool refillGzipInput();
  size_t readZip(uint8_t* destination, size_t n);

  Kind kind_ = Kind::None;
  int fd_ = -1;
  std::unique_ptr<z_stream_s> zstream_;
  std::vector<uint8_t> input_;  // compressed bytes read ahead
  bool inputEnded_ = false;
  std::unique_ptr<platform::ArchiveReader> archive_;
  bool sizeKnown_ = false;
  uint64_t knownSize_ = 0;
  uint64_t delivered_ = 0;
  bool atEnd_ = false;
  bool error_ = false;
};
