#include "clientops/ArchiveOutputFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "common/CommonFunc.h"
#include "common/Fnv1a.h"

namespace ArchiveOutputFolderHelpers {

std::string systemText(int error) { return std::strerror(error); }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The parts of a relative item path; false when a part is empty, "." or "..", which the
// callers never give (the names were made safe before) but which must not be walked either.
bool splitRelative(const std::string& relative, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(part);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool isNoSpace(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace ArchiveOutputFolderHelpers

ArchiveOutputFolder::~ArchiveOutputFolder() {
  discardFile();
  ArchiveOutputFolderHelpers::closeFd(root_);
}

bool ArchiveOutputFolder::open(const std::string& folder, std::string& error) {
  ArchiveOutputFolderHelpers::closeFd(root_);
  path_ = folder;
  while (path_.size() > 1 && (path_.back() == '/' || path_.back() == '\\')) path_.pop_back();
  if (path_.empty() || !CommonFunc::createDirectories(path_)) {
    error = "Cannot create target folder " + folder;
    return false;
  }
  root_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) {
    error = "Cannot open target folder " + folder + ": " + ArchiveOutputFolderHelpers::systemText(errno);
    return false;
  }
  return true;
}

std::string ArchiveOutputFolder::fullPath(const std::string& relative) const {
  return path_ == "/" ? "/" + relative : path_ + "/" + relative;
}

std::string ArchiveOutputFolder::temporaryName(const std::string& leaf) {
  const uint64_t hash = fnv1a64(reinterpret_cast<const uint8_t*>(leaf.data()), leaf.size());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(".krnx_") + hex + ".tmp";
}

int ArchiveOutputFolder::openParent(const std::string& relative, bool create, std::string& leaf,
                                    std::string& error) const {
  using namespace ArchiveOutputFolderHelpers;
  std::vector<std::string> parts;
  if (root_ < 0) {
    error = "No target folder";
    return -1;
  }
  if (!splitRelative(relative, parts)) {
    error = "Not a plain relative path";
    return -1;
  }
  int folder = ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string walked;
  for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
    walked += (walked.empty() ? "" : "/") + parts[i];
    if (create && ::mkdirat(folder, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
      error = "Cannot create folder " + fullPath(walked) + ": " + systemText(errno);
      closeFd(folder);
      return -1;
    }
    // O_NOFOLLOW: a link at a folder's place is never walked through, wherever it points.
    const int next = ::openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int why = errno;
    closeFd(folder);
    if (next < 0) {
      error = why == ENOENT ? fullPath(walked) + " does not exist"
                            : fullPath(walked) + " is not a folder (a link or a file stands there): " + systemText(why);
      return -1;
    }
    folder = next;
  }
  if (folder < 0) {
    error = "Cannot open target folder " + path_ + ": " + systemText(errno);
    return -1;
  }
  leaf = parts.back();
  return folder;
}

ArchiveOutputFolder::Existing ArchiveOutputFolder::existing(const std::string& relative) const {
  std::string leaf, error;
  int folder = openParent(relative, false, leaf, error);
  if (folder < 0) return Existing::None;
  struct stat st {};
  const bool found = ::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  ArchiveOutputFolderHelpers::closeFd(folder);
  if (!found) return Existing::None;
  return S_ISDIR(st.st_mode) ? Existing::Folder : Existing::Other;
}

bool ArchiveOutputFolder::makeFolder(const std::string& relative, std::string& error) {
  std::string leaf;
  int folder = openParent(relative, true, leaf, error);
  if (folder < 0) return false;
  bool ok = ::mkdirat(folder, leaf.c_str(), 0777) == 0;
  if (!ok && errno == EEXIST) {
    struct stat st {};
    ok = ::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (!ok) error = "Cannot create folder " + fullPath(relative) + ": something else stands there";
  } else if (!ok) {
    error = "Cannot create folder " + fullPath(relative) + ": " + ArchiveOutputFolderHelpers::systemText(errno);
  }
  ArchiveOutputFolderHelpers::closeFd(folder);
  return ok;
}

bool ArchiveOutputFolder::removeAt(int folder, const std::string& leaf, std::string& error) {
  struct stat st {};
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  if (S_ISDIR(st.st_mode)) {
    error = "a folder stands there";
    return false;
  }
  if (::unlinkat(folder, leaf.c_str(), 0) != 0 && errno != ENOENT) {
    error = "Cannot delete it: " + ArchiveOutputFolderHelpers::systemText(errno);
    return false;
  }
  return true;
}

bool ArchiveOutputFolder::makeSymlink(const std::string& relative, const std::string& target, std::string& error) {
  std::string leaf;
  int folder = openParent(relative, true, leaf, error);
  if (folder < 0) return false;
  // A link is made whole by one call: it needs no temporary name.
  std::string why;
  bool ok = removeAt(folder, leaf, why);
  if (ok && ::symlinkat(target.c_str(), folder, leaf.c_str()) != 0) {
    why = ArchiveOutputFolderHelpers::systemText(errno);
    ok = false;
  }
  if (!ok) error = "Cannot create link " + fullPath(relative) + ": " + why;
  ArchiveOutputFolderHelpers::closeFd(folder);
  return ok;
}

bool ArchiveOutputFolder::makeHardlink(const std::string& relative, const std::string& existingRelative,
                                       std::string& error) {
  std::string sourceLeaf, leaf;
  int source = openParent(existingRelative, false, sourceLeaf, error);
  if (source < 0) return false;
  int folder = openParent(relative, true, leaf, error);
  if (folder < 0) {
    ArchiveOutputFolderHelpers::closeFd(source);
    return false;
  }
  std::string why;
  bool ok = removeAt(folder, leaf, why);
  // Flags 0: a link at the source is linked itself, never followed.
  if (ok && ::linkat(source, sourceLeaf.c_str(), folder, leaf.c_str(), 0) != 0) {
    why = ArchiveOutputFolderHelpers::systemText(errno);
    ok = false;
  }
  if (!ok) error = "Cannot create link " + fullPath(relative) + " to " + fullPath(existingRelative) + ": " + why;
  ArchiveOutputFolderHelpers::closeFd(source);
  ArchiveOutputFolderHelpers::closeFd(folder);
  return ok;
}

int ArchiveOutputFolder::openTemporary(int folder, const std::string& temp, std::string& error) {
  using namespace ArchiveOutputFolderHelpers;
  for (int round = 0; round < 3; ++round) {
    int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      // Someone opened our new file and locked it between the two calls: theirs now.
      closeFd(fd);
      break;
    }
    if (errno != EEXIST) {
      error = "Cannot open output file " + temp + ": " + systemText(errno);
      if (isNoSpace(errno)) diskFull_ = true;
      return -1;
    }
    // Something has the name already. A regular file nobody holds locked was left by an
    // extraction that died: it goes. Anything else is not ours to remove.
    int old = ::openat(folder, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) {
      if (errno == ENOENT) continue;
      error = "Cannot take over " + temp + ": " + systemText(errno);
      return -1;
    }
    struct stat st {};
    const bool regular = ::fstat(old, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || ::flock(old, LOCK_EX | LOCK_NB) != 0) {
      closeFd(old);
      error = regular ? "Another extraction is writing " + temp : "Something other than a file stands at " + temp;
      return -1;
    }
    ::unlinkat(folder, temp.c_str(), 0);
    closeFd(old);
  }
  error = "Another extraction is writing " + temp;
  return -1;
}

bool ArchiveOutputFolder::beginFile(const std::string& relative, std::string& error) {
  discardFile();
  std::string leaf;
  int folder = openParent(relative, true, leaf, error);
  if (folder < 0) return false;
  const std::string temp = temporaryName(leaf);
  int fd = openTemporary(folder, temp, error);
  if (fd < 0) {
    error = fullPath(relative) + ": " + error;
    ArchiveOutputFolderHelpers::closeFd(folder);
    return false;
  }
  pendingFolder_ = folder;
  pendingFd_ = fd;
  pendingLeaf_ = leaf;
  pendingTemp_ = temp;
  pendingPath_ = fullPath(relative);
  written_ = 0;
  return true;
}

bool ArchiveOutputFolder::write(const void* data, size_t size, std::string& error) {
  if (pendingFd_ < 0) {
    error = "No output file open";
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(pendingFd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int why = n < 0 ? errno : ENOSPC;
      if (ArchiveOutputFolderHelpers::isNoSpace(why)) diskFull_ = true;
      error = "Cannot write " + pendingPath_ + ": " + ArchiveOutputFolderHelpers::systemText(why);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    written_ += static_cast<uint64_t>(n);
  }
  return true;
}

bool ArchiveOutputFolder::commitFile(bool timeKnown, int64_t modificationTime, std::string& error) {
  if (pendingFd_ < 0) {
    error = "No output file open";
    return false;
  }
  if (timeKnown) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modificationTime), 0}};
    ::futimens(pendingFd_, times);
  }
  // The data is complete only when the close says so (a full disk may show only there). A
  // second descriptor of the same open file keeps the lock until the name is taken, so that no
  // other extraction takes the file for a leftover meanwhile.
  const int lock = ::dup(pendingFd_);
  if (lock < 0) {
    error = "Cannot finish " + pendingPath_ + ": " + ArchiveOutputFolderHelpers::systemText(errno);
    discardFile();
    return false;
  }
  const int fd = std::exchange(pendingFd_, lock);
  if (::close(fd) != 0) {
    if (ArchiveOutputFolderHelpers::isNoSpace(errno)) diskFull_ = true;
    error = "Cannot write " + pendingPath_ + ": " + ArchiveOutputFolderHelpers::systemText(errno);
    discardFile();
    return false;
  }
  // A rename never follows a link at the final name: it replaces the link itself.
  if (::renameat(pendingFolder_, pendingTemp_.c_str(), pendingFolder_, pendingLeaf_.c_str()) != 0) {
    error = "Cannot rename output file to " + pendingPath_ + ": " + ArchiveOutputFolderHelpers::systemText(errno);
    discardFile();
    return false;
  }
  pendingTemp_.clear();
  ArchiveOutputFolderHelpers::closeFd(pendingFd_);
  ArchiveOutputFolderHelpers::closeFd(pendingFolder_);
  return true;
}

void ArchiveOutputFolder::discardFile() {
  if (pendingFolder_ >= 0 && !pendingTemp_.empty()) ::unlinkat(pendingFolder_, pendingTemp_.c_str(), 0);
  // The lock goes with the descriptor, after the name is gone.
  ArchiveOutputFolderHelpers::closeFd(pendingFd_);
  ArchiveOutputFolderHelpers::closeFd(pendingFolder_);
  pendingTemp_.clear();
}
