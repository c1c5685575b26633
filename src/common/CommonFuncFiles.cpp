// File and folder helpers of CommonFunc, over the POSIX calls. Paths are used as they come.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <wx/string.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include "common/ChunkedByteBuffer.h"
#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/Thread.h"
#include "messages/core/QdSimpleException.h"
#include "platform/KnownFolders.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A folder text ending in exactly one "/" for the file system: a trailing "\\" becomes "/".
std::string asFolder(std::string folder) {
  if (!folder.empty() && folder.back() == '\\')
    folder.back() = '/';
  else if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

// Identity of a file system object, to notice a folder met twice in one walk.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

bool fileIdOf(const std::string& path, FileId& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// Status with the creation time where the file system keeps one (else the last write time).
// Symbolic links are followed; a dangling link reports itself.
bool readEntryStatus(const std::string& path, DirectoryEntry& entry) {
  struct statx sx {};
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  if (::statx(AT_FDCWD, path.c_str(), 0, mask, &sx) != 0 &&
      ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0)
    return false;
  entry.isDirectory = S_ISDIR(sx.stx_mode);
  entry.size = entry.isDirectory ? 0 : sx.stx_size;
  entry.lastAccessTime = sx.stx_atime.tv_sec;
  entry.lastWriteTime = sx.stx_mtime.tv_sec;
  entry.creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  return true;
}

// Names in a folder in the file system's order, without "." and "..". The folder is closed
// before the caller goes deeper, so a deep tree does not hold one descriptor per level.
bool readFolderNames(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (struct dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return true;
}

void listFolder(std::string folder, bool withPath, bool recursive, std::vector<FileId>& walk,
                std::vector<DirectoryEntry>& out) {
  if (folder.empty()) return;
  if (folder.back() == '\\') folder.back() = '/';
  std::vector<std::string> names;
  if (!readFolderNames(folder, names)) return;
  const std::string sep = folder.back() == '/' ? "" : "/";

  FileId self{};
  const bool known = recursive && fileIdOf(folder, self);
  if (known) walk.push_back(self);
  for (const std::string& name : names) {
    const std::string full = folder + sep + name;
    DirectoryEntry entry;
    if (!readEntryStatus(full, entry)) continue;  // gone since it was listed
    entry.name = withPath ? full : name;
    if (recursive && entry.isDirectory) {
      // A linked folder that leads back into the walk would never end.
      FileId id{};
      if (!fileIdOf(full, id) || std::find(walk.begin(), walk.end(), id) != walk.end()) continue;
      std::vector<DirectoryEntry> inner;
      listFolder(full, withPath, recursive, walk, inner);
      for (DirectoryEntry& e : inner) {
        if (!withPath) e.name = name + "/" + e.name;
        out.push_back(std::move(e));
      }
      continue;
    }
    out.push_back(std::move(entry));
  }
  if (known) walk.pop_back();
}

// Empties a real folder (not a link to one); links inside are removed, never followed.
// Failures are left for the final removal of the folder to report.
void removeFolderContents(const std::string& folder) {
  std::vector<std::string> names;
  if (!readFolderNames(folder, names)) return;
  for (const std::string& name : names) {
    const std::string full = folder + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      removeFolderContents(full);
      ::rmdir(full.c_str());
    } else {
      ::unlink(full.c_str());
    }
  }
}

bool copyFolder(const std::string& source, const std::string& target, const FileId& targetId,
                std::vector<FileId>& walk) {
  FileId self{};
  const bool known = fileIdOf(source, self);
  if (known) walk.push_back(self);
  bool ok = true;
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(source, false, false)) {
    const std::string from = source + entry.name;
    const std::string to = target + entry.name;
    if (entry.isDirectory) {
      // Skip the target itself when it lies inside the source, and linked folders that lead
      // back into the walk: either would copy without end.
      FileId id{};
      if (!fileIdOf(from, id) || id == targetId || std::find(walk.begin(), walk.end(), id) != walk.end())
        continue;
      if (!CommonFunc::createDirectories(to) || !copyFolder(from + "/", to + "/", targetId, walk)) {
        ok = false;
        break;
      }
    } else if (!CommonFunc::copyFile(from, to)) {
      ok = false;
      break;
    }
  }
  if (known) walk.pop_back();
  return ok;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly size bytes; false on an error or an early end (the file shrank).
bool readAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closes a descriptor we wrote to; a failing close can be the first report of a lost write.
bool closeWritten(int fd) { return ::close(fd) == 0; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a regular, non-empty file for reading and tells its size.
int openForWholeRead(const std::string& path, uint64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return -1;
  }
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

template <class Container>
bool readWholeFile(const std::string& path, Container& out) {
  uint64_t size = 0;
  FileDescriptor fd(openForWholeRead(path, size));
  if (fd.get() < 0) return false;
  if (size > std::numeric_limits<size_t>::max()) throw std::bad_alloc();
  Container content(static_cast<size_t>(size), 0);
  if (!readAll(fd.get(), reinterpret_cast<uint8_t*>(content.data()), content.size())) return false;
  out.swap(content);
  return true;
}

std::atomic<unsigned> g_tempCounter{0};

}  // namespace

// ---- existence and properties

bool CommonFunc::pathExists(const std::string& path, bool* isDirectory) { return statPath(path, isDirectory); }

bool CommonFunc::fileOrFolderExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int64_t CommonFunc::getFileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool CommonFunc::isDirectoryWritable(const std::string& folder) {
  // The unique name is created by getUniqueFileName; a name it could not create means the
  // folder takes no new file, and that name is not ours to open or delete.
  const std::string name = getUniqueFileName(folder, "", "");
  int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = closeWritten(fd);
  if (ok) {
    fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ok = fd >= 0;
    if (ok) {
      static const uint8_t probe[] = {'t', 'e', 's', 't'};
      ok = writeAll(fd, probe, sizeof probe);
      ok = closeWritten(fd) && ok;
    }
  }
  // The probe counts only when it can be deleted again.
  return ::unlink(name.c_str()) == 0 && ok;
}

int64_t CommonFunc::getFreeDiskSpace(const std::string& path) {
  if (!pathExists(path)) {
    ClientLogHandler::log(LogLevel::Error, "CommonFunc::getFreeDiskSpace",
                          "wxGetDiskSpace failed on path: " + path + ". Path not available.");
    return 0;
  }
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) {
    ClientLogHandler::log(LogLevel::Error, "CommonFunc::getFreeDiskSpace", "wxGetDiskSpace failed on path: " + path);
    throw QdSimpleException("[CommonFunc] wxGetDiskSpace() failed.");
  }
  // f_bavail: blocks available to unprivileged callers, as the caller will write.
  const uint64_t maximum = std::numeric_limits<int64_t>::max();
  const uint64_t blockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (blockSize != 0 && vfs.f_bavail > maximum / blockSize) return static_cast<int64_t>(maximum);
  return static_cast<int64_t>(vfs.f_bavail * blockSize);
}

int64_t CommonFunc::getFreeDiskSpace(const wxString& path) {
  return getFreeDiskSpace(std::string(path.utf8_str().data()));
}

// ---- names and paths

bool CommonFunc::getParentDirectory(const std::string& path, std::string& parent) {
  if (path.empty()) return false;
  std::string p = path;
  if (isSeparator(p.back())) p.pop_back();
  const size_t last = p.find_last_of("/\\");
  if (last == std::string::npos) return false;
  parent = p.substr(0, last);
  return true;
}

std::string CommonFunc::normalizePath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  std::filesystem::path fp(p);
  if (fp.is_relative()) {
    std::string cwd = getCurrentDirectory();
    if (cwd.empty()) return path;
    fp = std::filesystem::path(cwd) / fp;
  }
  return fp.lexically_normal().string();
}

std::string CommonFunc::getCurrentDirectory() {
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  if (!cwd) return {};
  std::string folder = cwd.get();
  if (!folder.empty() && !isSeparator(folder.back())) folder += '/';
  return folder;
}

std::string CommonFunc::getAppDataFolder(bool common) {
  std::string folder = common ? platform::commonAppDataFolder() : platform::userAppDataFolder();
  if (!folder.empty() && !isSeparator(folder.back())) folder += '/';
  return folder;
}

std::string CommonFunc::getUniqueFileName(std::string folder, const std::string& prefix, std::string extension) {
  appendPathSeparator(folder);
  if (!extension.empty() && extension[0] != '.') extension = '.' + extension;
  // The thread id keeps names of concurrent threads apart at a glance; mkstemps makes them
  // unique and claims the name.
  const std::string stem = prefix + std::to_string(::gettid()) + "_";
  std::string created = platform::createUniqueFile(folder, stem, extension);
  if (!created.empty()) return created;
  // The folder cannot hold a new file: hand back a free name, whose use then fails at the
  // caller like a write into that folder would.
  for (;;) {
    std::string candidate = folder + stem + std::to_string(g_tempCounter.fetch_add(1)) + extension;
    if (!pathExists(candidate)) return candidate;
  }
}

// ---- folders

bool CommonFunc::createDirectories(const std::string& path) {
  bool isFolder = false;
  if (pathExists(path, &isFolder) && isFolder) return true;
  // An absolute path starts from the root; empty parts (doubled separators) add nothing.
  std::string prefix = (!path.empty() && isSeparator(path[0])) ? "/" : "";
  for (const std::string& part : splitString(path, "/\\", false)) {
    if (part.empty()) continue;
    prefix += part;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) {
      // Another thread or process may create the same folder at the same time.
      if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && pathExists(prefix, &isFolder) && isFolder))
        return false;
    } else if (!S_ISDIR(st.st_mode)) {
      return false;
    }
    prefix += '/';
  }
  return true;
}

std::vector<DirectoryEntry> CommonFunc::getDirectoryEntries(const std::string& folder, bool withPath, bool recursive) {
  std::vector<DirectoryEntry> entries;
  std::vector<FileId> walk;
  listFolder(folder, withPath, recursive, walk, entries);
  return entries;
}

bool CommonFunc::removeDirectoryRecursive(const std::string& folder) {
  if (folder.empty()) return false;
  std::string path = folder;
  while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
  // Removing the root would sweep away everything this user may delete.
  if (isSeparator(path[0]) && path.size() == 1) return false;

  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder is removed as a link: the folder it points to is not ours to empty.
    bool isFolder = false;
    if (!pathExists(path, &isFolder) || !isFolder) return true;
    return ::unlink(path.c_str()) == 0;
  }
  if (!S_ISDIR(st.st_mode)) return true;
  removeFolderContents(path);
  return ::rmdir(path.c_str()) == 0;
}

bool CommonFunc::removeDirectories(const std::vector<std::string>& folders) {
  bool all = true;
  for (const std::string& folder : folders) all = removeDirectoryRecursive(folder) && all;
  return all;
}

bool CommonFunc::copyDirectoryRecursive(std::string sourceFolder, std::string targetFolder) {
  bool isFolder = false;
  if (!pathExists(sourceFolder, &isFolder) || !isFolder) return false;
  isFolder = false;
  if (!pathExists(targetFolder, &isFolder) || !isFolder) return false;
  sourceFolder = asFolder(std::move(sourceFolder));
  targetFolder = asFolder(std::move(targetFolder));
  FileId targetId{};
  if (!fileIdOf(targetFolder, targetId)) return false;
  std::vector<FileId> walk;
  return copyFolder(sourceFolder, targetFolder, targetId, walk);
}

// ---- files

bool CommonFunc::copyFile(const std::string& source, const std::string& target) {
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  struct stat from {};
  if (::fstat(in.get(), &from) != 0 || S_ISDIR(from.st_mode)) return false;
  // Emptying the target first would destroy a source that is the same file.
  struct stat to {};
  if (::stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) return true;

  FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) return false;
  constexpr size_t kBlock = 10'000'000;
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // a read error must not pass as a complete copy
    }
    if (n == 0) break;
    if (!writeAll(out.get(), buffer.get(), static_cast<size_t>(n))) return false;
  }
  return closeWritten(out.release());
}

bool CommonFunc::renameFileWithRetries(const std::string& oldName, const std::string& newName, uint64_t attempts,
                                       uint64_t pauseMs) {
  const auto pause = static_cast<int32_t>(std::min<uint64_t>(pauseMs, std::numeric_limits<int32_t>::max()));
  for (uint64_t attempt = 1; attempt <= attempts; ++attempt) {
    // Never replace an existing file: a rename that would overwrite one fails, as callers
    // expect when the new name is taken.
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
      // File systems without the no-replace flag: test first, then rename.
      if (!fileOrFolderExists(newName) && ::rename(oldName.c_str(), newName.c_str()) == 0) return true;
    }
    if (attempt < attempts) sleepMs(pause);
  }
  return false;
}

bool CommonFunc::readFileToBuffer(const std::string& path, std::vector<uint8_t>& buffer) {
  return readWholeFile(path, buffer);
}

bool CommonFunc::readFileToString(const std::string& path, std::string& content) {
  return readWholeFile(path, content);
}

bool CommonFunc::readFileToByteBuffer(const std::string& path, ChunkedByteBuffer& cache) {
  uint64_t remaining = 0;
  FileDescriptor fd(openForWholeRead(path, remaining));
  if (fd.get() < 0) return false;
  cache.clear();
  while (remaining > 0) {
    uint64_t n = std::min(cache.getLastCapacity(), remaining);
    if (n == 0) n = remaining;  // a buffer without room to offer gets a chunk of our size
    cache.reserve(n);
    if (cache.getChunkCount() == 0) return false;
    const size_t last = cache.getChunkCount() - 1;
    const size_t filled = cache.getChunkSize(last);
    cache.grow(n);
    if (!readAll(fd.get(), cache.getLastData() + filled, static_cast<size_t>(n))) return false;
    remaining -= n;
  }
  return true;
}

bool CommonFunc::writeTextFile(const std::string& content, const std::string& path, bool append) {
  std::string parent;
  if (!getParentDirectory(path, parent)) return false;
  if (!createDirectories(parent.empty() ? "/" : parent)) return false;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  const bool written = writeAll(fd, reinterpret_cast<const uint8_t*>(content.data()), content.size());
  return closeWritten(fd) && written;
}

bool CommonFunc::writeBuffersToFile(const ChunkedByteBuffer& cache, const std::string& path) {
  // The temporary file sits in the target's folder, so the final rename stays on one volume
  // and replaces the target in one step.
  std::string folder;
  if (getParentDirectory(path, folder)) folder = folder.empty() ? "/" : folder + "/";
  std::string temp;
  int fd = -1;
  while (fd < 0) {
    temp = folder + ".krnx" + std::to_string(::getpid()) + "_" + std::to_string(g_tempCounter.fetch_add(1)) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  bool ok = true;
  if (!cache.isEmpty()) {
    for (size_t i = 0; ok && i < cache.getChunkCount(); ++i)
      ok = writeAll(fd, cache.getChunkData(i), cache.getChunkSize(i));
  }
  ok = closeWritten(fd) && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}
