/*
 * Collects stream output in a 64 KiB buffer and moves it to a temporary file that takes the
 * target's name only at commit. Bytes pass through putText or putRaw, then flushBuffer and
 * writeAll, which writes on the caller's thread or hands them to the write-behind. filePosition_
 * is the file offset of the first buffered byte, so seeking and overwriting empty the buffer
 * before they move it. The first failure sets failed_, which stops later writes and makes commit
 * remove the file.
 */
#include "conversion/base/OutputFileBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

// Named, not anonymous: the library builds in unity mode.
namespace outputfilebuffer {

// Large enough that a stream of small records or lines costs one system call per many of them.
constexpr size_t kOutputFileBufferSize = 64 * 1024;

}  // namespace outputfilebuffer

OutputFileBuffer::OutputFileBuffer() : buffer_(outputfilebuffer::kOutputFileBufferSize) {}

OutputFileBuffer::OutputFileBuffer(std::function<int(int fd)> syncAhead, uint64_t syncStep,
                                   std::function<int(const std::string& folder)> folderSync)
    : buffer_(outputfilebuffer::kOutputFileBufferSize),
      syncAhead_(syncStep, std::move(syncAhead), std::move(folderSync)) {}

OutputFileBuffer::~OutputFileBuffer() { discard(); }

bool OutputFileBuffer::open(const std::string& target) {
  // The open output goes on untouched.
  if (isOpen()) return false;
  target_ = target;
  // mkostemp needs the six X at the end and replaces them in this very string, so afterwards
  // tempPath_ holds the real name. Lying in the target's folder keeps the later rename within one
  // file system.
  tempPath_ = target + ".XXXXXX";
  failed_ = false;
  errorText_.clear();
  filePosition_ = 0;
  fileSize_ = 0;
  writes_.reset();
  used_ = 0;
  fd_ = ::mkostemp(tempPath_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    fail("create", errno);
    // Cleared after fail, which puts the path into the error text. failed_ stays set, so a commit
    // after this failed open returns false although nothing is open.
    tempPath_.clear();
    return false;
  }
  // mkostemp makes the file private; an output file gets the usual mode.
  if (::fchmod(fd_, 0644) != 0) {
    fail("chmod", errno);
    closeAndRemove();
    return false;
  }
  return true;
}

bool OutputFileBuffer::commit() {
  if (!isOpen()) return !failed_;
  // The result can be ignored because a failed flush is already recorded in failed_. This has to
  // come before writeOut, which ends the write-behind and so must have been given the last bytes.
  flushBuffer();
  if (const int error = writeOut(); error != 0) fail("write", error);
  // A sync made while the file grew reports its failure only once: it fails the output as the
  // final sync would.
  if (const int error = syncAhead_.settle(); error != 0) fail("sync", error);
  // The sync makes a disk that fills up only on write-back report here, before the rename.
  if (!failed_ && ::fsync(fd_) != 0) fail("sync", errno);
  // From here isOpen() is false, so neither the destructor nor a later discard closes this
  // descriptor number a second time.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && !failed_) fail("close", errno);
  if (!failed_ && !publish()) fail("rename", errno);
  if (failed_) {
    ::unlink(tempPath_.c_str());
  } else {
    std::string folder;
    // The file already has its final name here, so a failure is undone by removing the target, not
    // the temporary file. The text is set directly because fail would name the temporary path.
    if (const int error = syncAhead_.syncFolderOf(target_, &folder); error != 0) {
      failed_ = true;
      errorText_ = "sync folder \"" + folder + "\" of \"" + target_ + "\": " + std::strerror(error);
      ::unlink(target_.c_str());
    }
  }
  tempPath_.clear();
  used_ = 0;
  return !failed_;
}

// Leaves errno as the failing system call set it, since commit reads it right after a false
// result.
bool OutputFileBuffer::publish() {
  if (replaceTarget_) return ::rename(tempPath_.c_str(), target_.c_str()) == 0;
  // RENAME_NOREPLACE lets the kernel check for an existing file and rename in one step. An
  // existing target gives EEXIST and returns false below; only EINVAL and ENOSYS lead on to the
  // link.
  if (::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a new link fails where a file of the name is.
  if (::link(tempPath_.c_str(), target_.c_str()) != 0) return false;
  ::unlink(tempPath_.c_str());
  return true;
}

void OutputFileBuffer::discard() {
  if (isOpen()) closeAndRemove();
  used_ = 0;
}

void OutputFileBuffer::closeAndRemove() {
  // The descriptor may be in use on the write-behind's and the sync-ahead's threads.
  if (behind_) behind_->abandon();
  behind_.reset();
  // The result is dropped because the file is removed anyway; the call is needed so that no sync
  // still uses the descriptor when it is closed.
  syncAhead_.settle();
  ::close(fd_);
  fd_ = -1;
  ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

uint64_t OutputFileBuffer::position() const { return filePosition_ + used_; }

// Keeps the first failure only, as later ones are often its consequences. The path named is the
// temporary file while there is one, otherwise the target.
void OutputFileBuffer::fail(const char* operation, int error) {
  if (failed_) return;
  failed_ = true;
  errorText_ = std::string(operation) + " \"" + (tempPath_.empty() ? target_ : tempPath_) + "\": " + std::strerror(error);
}

void OutputFileBuffer::failFor(const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  errorText_ = reason;
}

bool OutputFileBuffer::writeAll(const char* data, size_t count) {
  // Tests the end of this write, not its start: at position 1,000,000 a full buffer of 65,536
  // bytes ends at 1,065,536, past the 1,048,576 limit, so this write is already the first one
  // handed to the thread.
  if (!behind_ && writeBehind_ && filePosition_ + count >= kWriteBehindFrom) {
    // The write-back goes on from where the caller's writes left it.
    behind_ = std::make_unique<platform::WriteBehind>(fd_, filePosition_, kWriteBehindChunks);
  }
  if (behind_) {
    // A seek moves only filePosition_; the write-behind keeps its own position and is brought in
    // line here before it takes bytes.
    if (behind_->position() != filePosition_) behind_->seek(filePosition_);
    if (behind_->write(data, count) != count) {
      fail("write", behind_->error());
      return false;
    }
  } else if (const int error = writes_.write(fd_, data, count, filePosition_); error != 0) {
    fail("write", error);
    return false;
  }
  filePosition_ += count;
  // Rewriting earlier bytes leaves the size alone, so fileSize_ is the furthest end ever written
  // and serves as the base for seeks from the end.
  if (filePosition_ > fileSize_) fileSize_ = filePosition_;
  syncAhead_.grew(fd_, fileSize_);
  return true;
}

bool OutputFileBuffer::flushBuffer() {
  const size_t pending = used_;
  // Emptied before the write, so bytes whose write fails are dropped and not tried again by the
  // next flush.
  used_ = 0;
  if (pending == 0) return !failed_;
  if (failed_ || !isOpen()) return false;
  return writeAll(buffer_.data(), pending);
}

char* OutputFileBuffer::roomAfterFlush(size_t count) {
  if (failed_ || !isOpen() || count > buffer_.size() || !flushBuffer()) return nullptr;
  return buffer_.data();
}

OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type ch) {
  // An overflow with eof carries no character and is only a request to flush; not_eof turns it
  // into a value the caller reads as success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return flushBuffer() ? traits_type::not_eof(ch) : traits_type::eof();
  if (failed_ || !isOpen()) return traits_type::eof();
  const char c = traits_type::to_char_type(ch);
  const bool put = textMode_ ? putText(&c, 1) : putRaw(&c, 1);
  return put ? ch : traits_type::eof();
}

std::streamsize OutputFileBuffer::xsputn(const char* data, std::streamsize count) {
  if (failed_ || !isOpen() || count <= 0) return 0;
  const size_t n = static_cast<size_t>(count);
  const bool put = textMode_ ? putText(data, n) : putRaw(data, n);
  return put ? count : 0;
}

// With 65,500 bytes buffered, 36 are free: a piece of 100 bytes first flushes the buffer and then
// becomes its new start. A piece of 65,536 bytes or more skips the copy and goes to writeAll.
bool OutputFileBuffer::putRaw(const char* data, size_t n) {
  if (n <= buffer_.size() - used_) {
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
    return true;
  }
  // Too much for the buffer: empty it, then write large pieces straight through.
  if (!flushBuffer()) return false;
  if (n >= buffer_.size()) return writeAll(data, n);
  std::memcpy(buffer_.data(), data, n);
  used_ = n;
  return true;
}

// Copies the runs between line feeds whole and puts CR LF in place of each LF, so "a\nb" becomes
// four bytes. A CR already before an LF is kept, so CR LF in the input is stored as CR CR LF.
bool OutputFileBuffer::putText(const char* data, size_t n) {
  static constexpr char kLineEnd[] = {'\r', '\n'};
  const char* const end = data + n;
  while (data != end) {
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
    const char* const stop = lf != nullptr ? lf : end;
    if (stop != data && !putRaw(data, static_cast<size_t>(stop - data))) return false;
    if (lf == nullptr) break;
    if (!putRaw(kLineEnd, sizeof kLineEnd)) return false;
    data = lf + 1;
  }
  return true;
}

int OutputFileBuffer::writeOut() {
  if (!behind_) return 0;
  const int error = behind_->finish();
  behind_.reset();
  return error;
}

// A flush of the stream leaves every byte in the file, as without the write-behind.
int OutputFileBuffer::sync() {
  if (!flushBuffer()) return -1;
  if (!behind_) return 0;
  if (const int error = behind_->flush(); error != 0) {
    fail("write", error);
    return -1;
  }
  return 0;
}

OutputFileBuffer::pos_type OutputFileBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode mode) {
  if ((mode & std::ios_base::out) == 0 || failed_ || !isOpen()) return pos_type(off_type(-1));
  // A plain query of the position, as tellp makes, is answered without a flush, so asking often
  // does not break the output into small writes.
  if (dir == std::ios_base::cur && offset == 0) return pos_type(static_cast<off_type>(position()));
  if (!flushBuffer()) return pos_type(off_type(-1));
  int64_t base = 0;
  if (dir == std::ios_base::cur) base = static_cast<int64_t>(filePosition_);
  if (dir == std::ios_base::end) base = static_cast<int64_t>(fileSize_);
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) return pos_type(off_type(-1));
  filePosition_ = static_cast<uint64_t>(target);
  return pos_type(static_cast<off_type>(target));
}

OutputFileBuffer::pos_type OutputFileBuffer::seekpos(pos_type position, std::ios_base::openmode mode) {
  return seekoff(off_type(position), std::ios_base::beg, mode);
}

bool OutputFileBuffer::overwrite(uint64_t offset, const void* data, size_t count) {
  if (failed_ || !isOpen()) return false;
  // Buffered bytes count as written. Comparing offset first keeps end - offset from wrapping: with
  // end 100, four bytes at 96 fit and five fail the output.
  const uint64_t end = position();
  if (offset > end || count > end - offset) {
    fail("overwrite", EINVAL);
    return false;
  }
  // The range may lie partly in the buffer, so everything goes to the file first and the patch has
  // a single place to go.
  if (!flushBuffer()) return false;
  if (behind_) {
    behind_->patch(offset, data, count);
    if (const int error = behind_->error(); error != 0) {
      fail("write", error);
      return false;
    }
    return true;
  }
  // writeAll writes at filePosition_ and advances it, so the position is moved to the field and
  // put back afterwards, also when the write failed.
  const uint64_t resume = filePosition_;
  filePosition_ = offset;
  const bool ok = writeAll(static_cast<const char*>(data), count);
  filePosition_ = resume;
  return ok;
}
