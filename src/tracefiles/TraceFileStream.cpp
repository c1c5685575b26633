#include "tracefiles/TraceFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/ArchiveReader.h"

namespace {

constexpr size_t kTraceFileStreamInputSize = 256 * 1024;
// 15-bit window, and +32: let zlib tell a gzip wrapper from a zlib one.
constexpr int kTraceFileStreamWindowBits = 15 + 32;

int traceFileStreamOpen(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// read(2) until n bytes or the end of the file; -1 on an error.
ssize_t traceFileStreamReadFd(int fd, uint8_t* destination, size_t n) {
  size_t have = 0;
  while (have < n) {
    const ssize_t got = ::read(fd, destination + have, n - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(have);
}

}  // namespace

TraceFileStream::TraceFileStream() = default;

TraceFileStream::~TraceFileStream() { close(); }

void TraceFileStream::close() {
  if (zstream_) {
    inflateEnd(zstream_.get());
    zstream_.reset();
  }
  archive_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  kind_ = Kind::None;
  input_.clear();
  inputEnded_ = false;
  sizeKnown_ = false;
  knownSize_ = 0;
  delivered_ = 0;
  atEnd_ = false;
  error_ = false;
}

bool TraceFileStream::takeRegularFile(int fd, struct stat& info) {
  close();
  fd_ = fd;
  if (fd_ < 0) return false;
  // Folders, pipes and devices are no trace files, and reading them could block.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    close();
    return false;
  }
  return true;
}

bool TraceFileStream::openPlain(const std::string& path) { return openPlain(traceFileStreamOpen(path)); }

bool TraceFileStream::openPlain(int fd) {
  struct stat info {};
  if (!takeRegularFile(fd, info)) return false;
  kind_ = Kind::Plain;
  sizeKnown_ = true;
  knownSize_ = static_cast<uint64_t>(info.st_size);
  return true;
}

bool TraceFileStream::openGzip(const std::string& path) { return openGzip(traceFileStreamOpen(path)); }

bool TraceFileStream::openGzip(int fd) {
  struct stat info {};
  return takeRegularFile(fd, info) && startGzip();
}

bool TraceFileStream::startGzip() {
  zstream_ = std::make_unique<z_stream_s>();
  std::memset(zstream_.get(), 0, sizeof(z_stream_s));
  if (inflateInit2(zstream_.get(), kTraceFileStreamWindowBits) != Z_OK) {
    zstream_.reset();
    close();
    return false;
  }
  input_.resize(kTraceFileStreamInputSize);
  zstream_->next_in = input_.data();
  zstream_->avail_in = 0;
  kind_ = Kind::Gzip;
  return true;
}

bool TraceFileStream::openZipEntry(const std::string& archive, const std::string& entry, int32_t expectedSize) {
  close();
  archive_ = std::make_unique<platform::ArchiveReader>();
  if (!archive_->openFile(archive, platform::ArchiveFormat::Zip)) {
    close();
    return false;
  }
  platform::ArchiveEntry found;
  while (archive_->nextEntry(found)) {
    if (found.type != platform::ArchiveEntryType::File || found.name != entry) continue;
    if (expectedSize != -1 &&
        (!found.sizeKnown || static_cast<int32_t>(static_cast<uint32_t>(found.size)) != expectedSize)) {
      continue;
    }
    kind_ = Kind::Zip;
    sizeKnown_ = found.sizeKnown;
    knownSize_ = found.size;
    return true;
  }
  close();
  return false;
}

size_t TraceFileStream::read(void* destination, size_t n) {
  if (kind_ == Kind::None || atEnd_ || n == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  size_t got = 0;
  switch (kind_) {
    case Kind::Plain: got = readPlain(out, n); break;
    case Kind::Gzip: got = readGzip(out, n); break;
    case Kind::Zip: got = readZip(out, n); break;
    case Kind::None: break;
  }
  delivered_ += got;
  return got;
}

size_t TraceFileStream::readPlain(uint8_t* destination, size_t n) {
  const ssize_t got = traceFileStreamReadFd(fd_, destination, n);
  if (got < 0) {
    error_ = atEnd_ = true;
    return 0;
  }
  if (static_cast<size_t>(got) < n) atEnd_ = true;
  return static_cast<size_t>(got);
}

bool TraceFileStream::refillGzipInput() {
  // Bytes not yet taken by zlib move to the front: the next member may start with them.
  const size_t kept = zstream_->avail_in;
  if (kept > 0 && zstream_->next_in != input_.data()) std::memmove(input_.data(), zstream_->next_in, kept);
  const ssize_t got = traceFileStreamReadFd(fd_, input_.data() + kept, input_.size() - kept);
  if (got < 0) {
    error_ = atEnd_ = true;
    return false;
  }
  if (static_cast<size_t>(got) < input_.size() - kept) inputEnded_ = true;
  zstream_->next_in = input_.data();
  zstream_->avail_in = static_cast<uInt>(kept + static_cast<size_t>(got));
  return true;
}

size_t TraceFileStream::readGzip(uint8_t* destination, size_t n) {
  z_stream_s& z = *zstream_;
  z.next_out = destination;
  z.avail_out = static_cast<uInt>(n);
  while (z.avail_out > 0) {
    if (z.avail_in == 0 && !inputEnded_ && !refillGzipInput()) break;
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // Concatenated members form one stream, as gzip itself reads them; anything else
      // after a member is not ours to read. The magic of the next member may lie across the
      // end of what was read so far.
      if (z.avail_in < 2 && !inputEnded_ && !refillGzipInput()) break;
      if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
        inflateReset(&z);
        continue;
      }
      atEnd_ = true;
      break;
    }
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && inputEnded_) {
      // Cut off before the end of the compressed data.
      error_ = atEnd_ = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      error_ = atEnd_ = true;
      break;
    }
  }
  return n - z.avail_out;
}

size_t TraceFileStream::readZip(uint8_t* destination, size_t n) {
  size_t have = 0;
  while (have < n) {
    const int64_t got = archive_->read(destination + have, n - have);
    if (got < 0) {
      error_ = atEnd_ = true;
      break;
    }
    if (got == 0) {
      atEnd_ = true;
      break;
    }
    have += static_cast<size_t>(got);
  }
  return have;
}

bool TraceFileStream::copyTo(int fd) {
  std::vector<uint8_t> buffer(kTraceFileStreamInputSize);
  for (;;) {
    const size_t got = read(buffer.data(), buffer.size());
    size_t written = 0;
    while (written < got) {
      const ssize_t put = ::write(fd, buffer.data() + written, got - written);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      written += static_cast<size_t>(put);
    }
    if (got < buffer.size()) return !error_;
  }
}

bool TraceFileStream::countGzipContent(const std::string& path, uint64_t& size) {
  TraceFileStream stream;
  if (!stream.openGzip(path)) return false;
  std::vector<uint8_t> scratch(kTraceFileStreamInputSize * 4);
  while (!stream.isAtEnd()) stream.read(scratch.data(), scratch.size());
  size = stream.getDelivered();
  return true;
}
