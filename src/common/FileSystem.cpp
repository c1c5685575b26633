#include "common/FileSystem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>

#include "common/ChunkedByteBuffer.h"
#include "common/ConsoleOutput.h"
#include "common/IOException.h"
#include "platform/FileWriteBack.h"
#include "platform/Process.h"

namespace {

std::string errnoText(int err) {
  char buffer[256];
  return strerror_r(err, buffer, sizeof(buffer));
}

// "[ERROR] function() detail[: error text]" on standard error.
void reportError(const char* function, const std::string& detail) {
  int err = errno;
  std::string line = std::string("[ERROR] ") + function + "() " + detail;
  if (err != 0) line += ": " + errnoText(err);
  writeConsoleLine(line);
}

// Folder enumeration with the kind of each entry; links are reported as what they are.
class DirectoryReader {
 public:
  explicit DirectoryReader(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~DirectoryReader() {
    if (dir_) ::closedir(dir_);
  }
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  bool isOpen() const { return dir_ != nullptr; }

  // Next entry other than "." and ".."; false at the end.
  bool next(std::string& name, bool& isFolder) {
    while (dirent* entry = ::readdir(dir_)) {
      if (isDotOrDotDot(entry->d_name)) continue;
      name = entry->d_name;
      if (entry->d_type != DT_UNKNOWN) {
        isFolder = entry->d_type == DT_DIR;
      } else {
        // Some file systems leave the kind open: ask without following links.
        struct stat st {};
        isFolder = ::fstatat(::dirfd(dir_), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      return true;
    }
    return false;
  }

 private:
  DIR* dir_;
};

std::string childPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  appendPathSeparator(path);
  return path + name;
}

int walkFolders(const std::string& folder, std::vector<std::string>& paths, const std::set<std::string>& skip) {
  DirectoryReader reader(folder);
  if (!reader.isOpen()) {
    reportError("getDirFolderNamesRecursive", "opening " + folder);
    return -1;
  }
  std::string name;
  bool isFolder = false;
  while (reader.next(name, isFolder)) {
    if (!isFolder) continue;
    std::string path = childPath(folder, name);
    if (skip.count(path)) continue;
    paths.push_back(path);
    walkFolders(path, paths, skip);
  }
  return 0;
}

std::vector<std::string> splitOutputLines(const std::string& output, bool skipEmpty) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!(skipEmpty && line.empty())) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Runs the command with its standard output captured. Returns the wait status, or -1 when it
// could not be started (reported under the caller's name).
int runForOutput(const char* function, const std::vector<std::string>& command, std::string& output) {
  errno = 0;
  platform::ProcessOptions options;
  options.arguments = command;
  options.stderrMode = platform::OutputMode::Inherit;
  platform::ProcessResult result = platform::runProcess(options);
  if (result.outcome == platform::ProcessOutcome::NotStarted) {
    errno = result.errorNumber;
    reportError(function, "popen failed for " + platform::joinArguments(command));
    return -1;
  }
  output = std::move(result.standardOutput);
  errno = 0;
  return result.waitStatus;
}

// ---- below a root folder

// A descriptor closed when it goes out of scope.
class BelowFd {
 public:
  explicit BelowFd(int fd = -1) : fd_(fd) {}
  ~BelowFd() { reset(); }
  BelowFd(const BelowFd&) = delete;
  BelowFd& operator=(const BelowFd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

std::atomic<uint64_t> g_belowTempCounter{0};

// The parts of a relative path; false (EINVAL) for an absolute path or a ".." part.
bool splitBelow(const std::string& relative, std::vector<std::string>& parts) {
  parts.clear();
  if (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) {
    errno = EINVAL;
    return false;
  }
  std::string part;
  auto flush = [&]() {
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
    return true;
  };
  for (char c : relative) {
    if (c == '\0') {
      errno = EINVAL;
      return false;
    }
    if (c == '/' || c == '\\') {
      if (!flush()) {
        errno = EINVAL;
        return false;
      }
    } else {
      part += c;
    }
  }
  if (!flush()) {
    errno = EINVAL;
    return false;
  }
  return true;
}

int openAtRetrying(int dirFd, const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dirFd, name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder reached by the parts, from the root; -1 with errno.
int openFolderParts(const std::string& root, const std::vector<std::string>& parts, size_t count, bool create) {
  BelowFd current(openAtRetrying(AT_FDCWD, root.empty() ? std::string(".") : root,
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return -1;
  for (size_t i = 0; i < count; ++i) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openAtRetrying(current.get(), parts[i], flags);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(current.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return -1;
      next = openAtRetrying(current.get(), parts[i], flags);
    }
    if (next < 0) return -1;
    current.reset(next);
  }
  return current.release();
}

// Gives the file a new name that must be free (EEXIST otherwise). A file system without
// renameat2's no-replace flag gets a new link and loses the old one, which refuses a taken
// name just as well.
bool renameNoReplaceAt(int fromFd, const std::string& from, int toFd, const std::string& to) {
  if (::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(fromFd, from.c_str(), toFd, to.c_str(), 0) != 0) return false;
  ::unlinkat(fromFd, from.c_str(), 0);
  return true;
}

// Walks the tree below the folder descriptor (taken over) without following links; visit gets
// the folder descriptor, the entry's relative path and name and its status, and returns false
// to stop the walk.
bool walkBelow(int folderFd, const std::string& prefix,
               const std::function<bool(int folderFd, const std::string& path, const char* name,
                                        const struct stat& st)>& visit) {
  DIR* dir = ::fdopendir(folderFd);
  if (dir == nullptr) {
    ::close(folderFd);
    return true;
  }
  bool goOn = true;
  while (goOn) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (isDotOrDotDot(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = prefix + entry->d_name;
    goOn = visit(::dirfd(dir), path, entry->d_name, st);
    if (goOn && S_ISDIR(st.st_mode)) {
      const int inner = openAtRetrying(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner >= 0) goOn = walkBelow(inner, path + "/", visit);
    }
  }
  ::closedir(dir);
  return goOn;
}

}  // namespace

// ---- path texts

void appendPathSeparator(std::string& path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
}

void removeTrailingSeparator(std::string& path) {
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
}

const char* fileNameOf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool isDotOrDotDot(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// ---- status

bool statPath(std::string path, bool* isFolder) {
  // ".+[^:][\\/]": drop one trailing separator unless a ':' precedes it.
  if (path.size() >= 3 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
    path.pop_back();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  return true;
}

bool fileExists(const std::string& path, bool* isFolder) { return statPath(path, isFolder); }

bool isDirectory(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw IOException(errno, "cannot stat \"" + path + "\"");
  return S_ISDIR(st.st_mode);
}

bool isDirectoryNoThrow(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t fileSize(const std::string& path) {
  errno = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

// ---- folders

int makeDirectoryPath(const std::string& path) {
  if (path.empty()) {
    errno = EINVAL;
    return -1;
  }
  std::string buffer = path;
  // Cut at every "/" after the first character, and at the end.
  for (size_t i = 1; i <= buffer.size(); ++i) {
    if (i < buffer.size() && buffer[i] != '/') continue;
    std::string prefix = buffer.substr(0, i);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0) {
      if (::mkdir(prefix.c_str(), 0777) != 0) {
        int err = errno;
        // Another thread or process may just have created it.
        if (err != EEXIST || !isDirectoryNoThrow(prefix)) {
          errno = err;
          return -1;
        }
      }
    } else if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
  }
  errno = 0;
  return 0;
}

int openDirectory(const std::string& path) {
  // O_NONBLOCK: a FIFO of that name must not block the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw IOException(errno, path + " not found");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    throw IOException(err, "cannot stat " + path);
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw IOException(ENOTDIR, path + " is not a directory");
  }
  return fd;
}

void changeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) throw IOException(errno, "cannot change directory");
}

int isDirEmpty(const std::string& path) {
  DirectoryReader reader(path);
  if (!reader.isOpen()) {
    reportError("isDirEmpty", "opening " + path);
    return -1;
  }
  std::string name;
  bool isFolder = false;
  return reader.next(name, isFolder) ? 0 : 1;
}

int getDirFileNames(const std::string& folder, std::vector<std::string>& names, const std::string& filter) {
  DirectoryReader reader(folder);
  if (!reader.isOpen()) {
    reportError("getDirFileNames", "opening " + folder);
    return -1;
  }
  std::string name;
  bool isFolder = false;
  while (reader.next(name, isFolder))
    if (name.find(filter) != std::string::npos) names.push_back(name);
  return static_cast<int>(names.size());
}

int getDirFolderNames(const std::string& folder, std::vector<std::string>& names, const std::string& filter) {
  names.clear();
  DirectoryReader reader(folder);
  if (!reader.isOpen()) {
    reportError("getDirFolderNames", "opening " + folder);
    return -1;
  }
  std::string name;
  bool isFolder = false;
  while (reader.next(name, isFolder))
    if (isFolder && name.find(filter) != std::string::npos) names.push_back(name);
  return 0;
}

int getDirFolderNamesRecursive(const std::string& folder, std::vector<std::string>& paths,
                               const std::set<std::string>& skip) {
  return walkFolders(folder, paths, skip);
}

bool removeEmptyDirectoryTree(const std::string& path, bool removeSelf, bool verbose) {
  if (verbose) std::cout << "Enter: " << path << std::endl;
  bool empty = false;
  {
    DirectoryReader reader(path);
    if (!reader.isOpen()) {
      std::cerr << "Couldn\u2019t open the directory " << path << std::endl;
    } else {
      int remaining = 0;
      std::string name;
      bool isFolder = false;
      while (reader.next(name, isFolder)) {
        if (isFolder) {
          std::string sub = path;
          if (sub.empty() || sub.back() != '/') sub += '/';
          sub += name;
          if (!removeEmptyDirectoryTree(sub, true, verbose)) ++remaining;
        } else {
          ++remaining;
          if (verbose) std::cout << "found: " << name << std::endl;
        }
      }
      empty = remaining == 0;
    }
  }
  if (empty && removeSelf) {
    if (::rmdir(path.c_str()) != 0) {
      std::cerr << "cannot delete " << path << ": " << errnoText(errno) << std::endl;
    } else if (verbose) {
      std::cout << path << " deleted" << std::endl;
    }
  }
  if (verbose) std::cout << "Exit: " << path << std::endl;
  return empty;
}

// ---- files

int readLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path);
  if (!in.is_open()) return static_cast<int>(lines.size());
  std::string line;
  while (std::getline(in, line)) {
    // Files from Windows hosts end their lines with "\r\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return static_cast<int>(lines.size());
}

int writeFileDirect(const std::string& path, const std::vector<std::string>& lines) {
  errno = 0;
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    reportError("writeFileDirect", "cannot open " + path);
    return -1;
  }
  size_t written = 0;
  for (size_t i = 0; out.good() && i < lines.size(); ++i) {
    out << lines[i] << '\n';
    out.flush();
    if (out.good())
      ++written;
    else
      reportError("writeFileDirect", "error writing " + path);
  }
  if (written == lines.size()) return static_cast<int>(written);
  MutexLocker lock(consoleOutputMutex);
  std::cout << "[ERROR] writeFileDirect() number of lines mismatch while writing " << path << std::endl;
  return -1;
}

int writeFile(const std::string& path, const std::vector<std::string>& lines, bool viaTemporary) {
  if (!viaTemporary) return writeFileDirect(path, lines);
  const std::string temporary = path + ".tmp";
  if (writeFileDirect(temporary, lines) == -1) return -1;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    reportError("writeFile", "cannot rename " + temporary + " to " + path);
    return -1;
  }
  return 0;
}

ssize_t readFully(int fd, void* buffer, size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t writeFully(int fd, const void* buffer, size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(count);
}

// ---- below a root folder, never through a link

int openFolderBelow(const std::string& root, const std::string& relative, bool create) {
  std::vector<std::string> parts;
  if (!splitBelow(relative, parts)) return -1;
  return openFolderParts(root, parts, parts.size(), create);
}

int openFileBelow(const std::string& root, const std::string& relative) {
  std::vector<std::string> parts;
  if (!splitBelow(relative, parts)) return -1;
  if (parts.empty()) {
    errno = EINVAL;
    return -1;
  }
  BelowFd folder(openFolderParts(root, parts, parts.size() - 1, false));
  if (folder.get() < 0) return -1;
  // O_NONBLOCK: a pipe in the file's place must not hold the open up.
  BelowFd file(openAtRetrying(folder.get(), parts.back(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return -1;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file.release();
}

bool readFileBelow(const std::string& root, const std::string& relative, ChunkedByteBuffer& bytes) {
  BelowFd file(openFileBelow(root, relative));
  if (file.get() < 0) return false;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return false;
  if (st.st_size <= 0) {
    errno = ENODATA;
    return false;
  }
  bytes.clear();
  uint64_t remaining = static_cast<uint64_t>(st.st_size);
  while (remaining > 0) {
    uint64_t n = std::min(bytes.getLastCapacity(), remaining);
    if (n == 0) n = remaining;  // a buffer without room to offer gets a chunk of our size
    bytes.reserve(n);
    if (bytes.getChunkCount() == 0) {
      errno = ENOMEM;
      return false;
    }
    const size_t filled = bytes.getChunkSize(bytes.getChunkCount() - 1);
    bytes.grow(n);
    const ssize_t got = readFully(file.get(), bytes.getLastData() + filled, static_cast<size_t>(n));
    if (got != static_cast<ssize_t>(n)) {
      if (got >= 0) errno = EIO;  // shorter than its size said: changed while read
      return false;
    }
    remaining -= n;
  }
  return true;
}

bool writeFileBelow(const std::string& root, const std::string& relative, const ChunkedByteBuffer& bytes,
                    bool replace) {
  std::vector<std::string> parts;
  if (!splitBelow(relative, parts)) return false;
  if (parts.empty()) {
    errno = EINVAL;
    return false;
  }
  BelowFd folder(openFolderParts(root, parts, parts.size() - 1, true));
  if (folder.get() < 0) return false;
  std::string temp;
  BelowFd out;
  while (out.get() < 0) {
    temp = ".krnx" + std::to_string(::getpid()) + "_" + std::to_string(g_belowTempCounter.fetch_add(1)) + ".tmp";
    out.reset(openAtRetrying(folder.get(), temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0 && errno != EEXIST) return false;
  }
  // The disk's write of every step starts as the step is written, so that the sync has little
  // left to wait for: a block of a download stored this way waits for its last step alone.
  platform::FileWriteBack writes;
  uint64_t offset = 0;
  bool ok = true;
  for (size_t i = 0; ok && !bytes.isEmpty() && i < bytes.getChunkCount(); ++i) {
    const uint8_t* data = bytes.getChunkData(i);
    const size_t size = bytes.getChunkSize(i);
    for (size_t done = 0; ok && done < size;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, platform::FileWriteBack::kStep));
      if (const int err = writes.write(out.get(), data + done, n, offset); err != 0) {
        errno = err;
        ok = false;
      }
      done += n;
      offset += n;
    }
  }
  ok = ok && ::fsync(out.get()) == 0;
  int saved = ok ? 0 : errno;
  // A failing close can be the first report of a lost write.
  if (::close(out.release()) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && (replace ? ::renameat(folder.get(), temp.c_str(), folder.get(), parts.back().c_str()) == 0
                     : renameNoReplaceAt(folder.get(), temp, folder.get(), parts.back()))) {
    return ::fsync(folder.get()) == 0;
  }
  if (ok) saved = errno;
  ::unlinkat(folder.get(), temp.c_str(), 0);
  errno = saved;
  return false;
}

bool syncPath(const std::string& path) { return platform::syncPath(path); }

bool moveFileBelow(const std::string& from, const std::string& root, const std::string& relative) {
  std::vector<std::string> parts;
  if (!splitBelow(relative, parts)) return false;
  if (parts.empty()) {
    errno = EINVAL;
    return false;
  }
  BelowFd folder(openFolderParts(root, parts, parts.size() - 1, true));
  if (folder.get() < 0) return false;
  return renameNoReplaceAt(AT_FDCWD, from, folder.get(), parts.back());
}

size_t removeFilesBelow(const std::string& folder, const std::function<bool(const std::string& name)>& matches) {
  const int fd = openAtRetrying(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t removed = 0;
  walkBelow(fd, std::string(), [&](int parent, const std::string&, const char* name, const struct stat& st) {
    if (S_ISREG(st.st_mode) && matches(name) && ::unlinkat(parent, name, 0) == 0) ++removed;
    return true;
  });
  return removed;
}

bool findLinkBelow(const std::string& folder, std::string& link) {
  const int fd = openAtRetrying(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool found = false;
  std::string base = folder;
  appendPathSeparator(base);
  walkBelow(fd, std::string(), [&](int, const std::string& path, const char*, const struct stat& st) {
    if (!S_ISLNK(st.st_mode)) return true;
    found = true;
    link = base + path;
    return false;
  });
  return found;
}

// ---- commands

int getCmdCallOutput(const std::vector<std::string>& command, std::vector<std::string>& lines, bool skipEmpty) {
  std::string output;
  int status = runForOutput("getCmdCallOutput", command, output);
  if (status == -1) return -1;
  for (auto& line : splitOutputLines(output, skipEmpty)) lines.push_back(std::move(line));
  return status;
}

int getCmdCallOutput(const std::vector<std::string>& command, std::vector<char>& output) {
  std::string text;
  int status = runForOutput("getCmdCallOutput", command, text);
  if (status == -1) return -1;
  output.insert(output.end(), text.begin(), text.end());
  return status;
}

int printCmdCallOutput(const std::vector<std::string>& command, const char* label, bool skipEmpty) {
  std::vector<std::string> lines;
  int status = getCmdCallOutput(command, lines, skipEmpty);
  const std::string shownLabel = label ? label : platform::joinArguments(command);
  for (const auto& line : lines) {
    MutexLocker lock(consoleOutputMutex);
    std::cout << shownLabel << ": " << line << '\n' << std::flush;
  }
  return status;
}

// ---- stream state

void writeStreamState(std::ostream& out, std::ios_base::iostate state) {
  out << "(";
  if (state & std::ios_base::badbit) out << " bad";
  if (state & std::ios_base::eofbit) out << " eof";
  if (state & std::ios_base::failbit) out << " fail";
  if (!(state & (std::ios_base::badbit | std::ios_base::eofbit | std::ios_base::failbit))) out << " good";
  out << " )";
}
