/*
 * Keeps a wrapping number in memory and in a small text file. Public operations take the lock and,
 * when the number changes, go through write, which expects the lock to be held, sets the value in
 * memory and then replaces the file. Memory therefore moves on even if the file does not, and the
 * returned error number is the sign of that.
 */
#include "config/FileBackedCounter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "common/FileSystem.h"
#include "common/XmlSafety.h"

FileBackedCounter::FileBackedCounter(const std::string& path) { load(path); }

int32_t FileBackedCounter::load(const std::string& path) {
  MutexLocker guard(lock_);
  path_ = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) return write(0);
  std::string text, reason;
  // The file is a few bytes; anything large or not a regular file is not ours to read.
  if (!XmlSafety::readRegularFile(path, 4096, text, reason)) return write(0);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  uint64_t v = 0;
  // Text without leading digits or with a number too big for 64 bits counts as 0, and "12abc"
  // reads as 12. A value above kMaxValue is kept here; the next increment brings it to 0.
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
  (void)end;
  value_ = ec == std::errc() ? v : 0;
  return 0;
}

int32_t FileBackedCounter::set(uint64_t value) {
  MutexLocker guard(lock_);
  return write(value);
}

uint64_t FileBackedCounter::increment(int32_t* result) {
  MutexLocker guard(lock_);
  const int32_t r = write(value_ + 1);
  if (result) *result = r;
  return value_;
}

int32_t FileBackedCounter::incrementToFree(const std::function<bool(uint64_t)>& isTaken, uint64_t& value) {
  MutexLocker guard(lock_);
  uint64_t candidate = value_;
  // Tries each of the 100000 numbers once, the current one last. From 99998 the order is 99999, 0,
  // 1 and so on. The callback runs with the lock held.
  for (uint64_t tries = 0; tries <= kMaxValue; ++tries) {
    candidate = candidate >= kMaxValue ? 0 : candidate + 1;
    if (isTaken(candidate)) continue;
    value = candidate;
    return write(candidate);
  }
  return ENOSPC;
}

uint64_t FileBackedCounter::get() {
  MutexLocker guard(lock_);
  return value_;
}

int32_t FileBackedCounter::reset() {
  MutexLocker guard(lock_);
  // The value in memory is 0 from here on, even if the file cannot be removed; a file already
  // absent counts as success.
  value_ = 0;
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  return ::unlink(path_.c_str()) == 0 ? 0 : errno;
}

int32_t FileBackedCounter::write(uint64_t value) {
  if (value > kMaxValue) value = 0;
  value_ = value;
  const std::string text = std::to_string(value) + "\n";
  // The temporary file lies beside the target, because rename cannot move a file across file
  // systems.
  std::string tmp = path_ + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return errno;
  int32_t result = 0;
  const ssize_t written = writeFully(fd, text.data(), text.size());
  if (written < 0)
    result = errno;
  else if (static_cast<size_t>(written) != text.size())
    result = EIO;
  // mkstemp creates the file for its owner alone; this lets others read it.
  if (result == 0 && ::fchmod(fd, 0644) != 0) result = errno;
  if (::close(fd) != 0 && result == 0) result = errno;
  if (result == 0 && ::rename(tmp.c_str(), path_.c_str()) != 0) result = errno;
  if (result != 0) ::unlink(tmp.c_str());
  return result;
}
