/*
 * Keeps many interleaved byte streams apart by linking each one's pieces through a shared scratch
 * file. Appended bytes gather in a chain until flush writes them as one piece at the end of the
 * file and enters its offset in the chain's previous piece. drain follows these links from the
 * first piece and finishes with the bytes still in memory. All access is by explicit offset, so no
 * file position is shared between reading and writing.
 */
#include "conversion/base/RecordSpill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Named, not anonymous: the library builds in unity mode.
namespace recordspill {

// Eight bytes for the next piece's offset and four for the length, matching the put64 and put32
// positions in flush and drain.
constexpr size_t kPieceHeader = 12;
constexpr size_t kMinimumChainBuffer = 64;
constexpr size_t kCopyPiece = 64 * 1024;

// Stores the lowest byte first whatever the machine's byte order; get64 reads from the highest
// index down to reverse it.
void put64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t get64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}
uint32_t get32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

}  // namespace recordspill

RecordSpill::~RecordSpill() { close(); }

// Chains are not touched here: offsets they hold belong to the former scratch file, so drain or
// clear them before opening again.
bool RecordSpill::open(const std::string& besidePath) {
  close();
  failed_ = false;
  errorText_.clear();
  end_ = 0;
  std::string pattern = besidePath + ".records.XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    fail("create", errno);
    return false;
  }
  // Gone from the folder at once: only this descriptor keeps the scratch file alive.
  ::unlink(pattern.c_str());
  fd_ = fd;
  return true;
}

void RecordSpill::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The default 8 MiB over 1,000 chains gives 8,388 bytes each. Over 200,000 chains it would give
// 41, so the minimum of 64 applies and the total may exceed the budget.
void RecordSpill::shareBudget() {
  const size_t share = chains_ > 0 ? budget_ / chains_ : budget_;
  chainLimit_ = std::max(share, recordspill::kMinimumChainBuffer);
}

void RecordSpill::flush(Chain& chain) {
  namespace rs = recordspill;
  if (chain.pending_.empty()) return;
  const size_t limit = chainLimit_;
  if (!failed_) {
    uint8_t header[rs::kPieceHeader] = {};
    rs::put32(header + 8, static_cast<uint32_t>(chain.pending_.size()));
    const uint64_t at = end_;
    // end_ moves only after header and bytes are both written. A first piece of 100 bytes takes
    // offsets 0 to 111, and the next piece, of whichever chain, starts at 112.
    if (writeAt(at, header, sizeof header) && writeAt(at + sizeof header, chain.pending_.data(), chain.pending_.size())) {
      end_ = at + sizeof header + chain.pending_.size();
      if (chain.last_ != Chain::kNone) {
        uint8_t link[8];
        rs::put64(link, at);
        // The link is the first header field, so the previous piece's own offset is also where its
        // link is written.
        writeAt(chain.last_, link, sizeof link);
      } else {
        chain.first_ = at;
      }
      chain.last_ = at;
    }
  }
  // Emptied after a failure too, so memory stays bounded; the lost bytes are not passed over
  // silently, because failed_ makes drain return false.
  chain.pending_.clear();
  // A buffer grown while fewer chains shared the budget gives its room back.
  if (chain.pending_.capacity() > 2 * limit) chain.pending_.shrink_to_fit();
}

bool RecordSpill::drain(Chain& chain, const std::function<void(const uint8_t*, size_t)>& sink) {
  namespace rs = recordspill;
  bool ok = !failed_;
  std::vector<uint8_t> piece;
  uint64_t at = chain.first_;
  // Only the bytes that left memory are expected in the file; the pending ones are handed over
  // last, straight from the buffer.
  uint64_t remaining = chain.bytes_ - chain.pending_.size();
  while (ok && at != Chain::kNone && remaining > 0) {
    uint8_t header[rs::kPieceHeader];
    if (!readAt(at, header, sizeof header)) {
      ok = false;
      break;
    }
    const uint64_t next = rs::get64(header);
    uint64_t length = rs::get32(header + 8);
    // A piece never claims more than the chain holds or lies past what was written.
    if (length > remaining || at + sizeof header + length > end_) {
      fail("read back", EIO);
      ok = false;
      break;
    }
    uint64_t from = at + sizeof header;
    while (length > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(length, rs::kCopyPiece));
      piece.resize(n);
      if (!readAt(from, piece.data(), n)) {
        ok = false;
        break;
      }
      sink(piece.data(), n);
      from += n;
      length -= n;
      remaining -= n;
    }
    // Zero can mean "no next piece" because the piece at offset 0 is the first one written and so
    // never follows another.
    at = next == 0 ? Chain::kNone : next;
  }
  // The links ended before all flushed bytes were found.
  if (ok && remaining != 0) {
    fail("read back", EIO);
    ok = false;
  }
  if (ok && !chain.pending_.empty()) sink(chain.pending_.data(), chain.pending_.size());
  // The chain is emptied on failure as well, so a drain cannot be repeated; the sink may already
  // have received part of the bytes.
  clear(chain);
  return ok;
}

void RecordSpill::clear(Chain& chain) {
  chain.first_ = chain.last_ = Chain::kNone;
  chain.bytes_ = 0;
  chain.pending_.clear();
  chain.pending_.shrink_to_fit();
}

bool RecordSpill::writeAt(uint64_t offset, const void* data, size_t size) {
  if (failed_) return false;
  if (fd_ < 0) {
    fail("write", EBADF);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 sets no errno, so a fixed code stands in for it.
      fail("write", n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool RecordSpill::readAt(uint64_t offset, void* data, size_t size) {
  if (fd_ < 0) {
    fail("read back", EBADF);
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the file came before the requested bytes, which counts as an error
    // because pieces are read only within what was written.
    if (n <= 0) {
      fail("read back", n < 0 ? errno : EIO);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

void RecordSpill::fail(const char* operation, int error) {
  if (failed_) return;
  failed_ = true;
  errorText_ = std::string("record scratch file: ") + operation + ": " + std::strerror(error);
}
