#include "tracefiles/OfflineDataBase.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "common/LibraryVersion.h"
#include "common/Mutex.h"
#include "common/OwnerLockFile.h"
#include "platform/ArchivePath.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/Clock.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataListener.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

constexpr const char* kOfflineDataBaseSplitFile = "splittedZip.txt";
// Renames of a reopened folder and of a database moved aside, and of a reopened zip part.
constexpr uint64_t kOfflineDataBaseFolderRenameAttempts = 3;
constexpr uint64_t kOfflineDataBaseZipRenameAttempts = 5;

int32_t offlineDataBaseEnglish() { return 1; }
OfflineDataBase::LanguageFunction offlineDataBaseLanguage = &offlineDataBaseEnglish;

bool offlineDataBaseIsSeparator(char c) { return c == '/' || c == '\\'; }

std::string offlineDataBaseStripSeparator(std::string path) {
  if (path.size() > 1 && offlineDataBaseIsSeparator(path.back())) path.pop_back();
  return path;
}

std::string offlineDataBaseFileName(const std::string& path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Inserts text before the last ".zip" of the path, or appends it when there is none.
std::string offlineDataBaseInsertBeforeZip(const std::string& path, const std::string& text) {
  const size_t pos = path.rfind(".zip");
  if (pos == std::string::npos) return path + text;
  return path.substr(0, pos) + text + path.substr(pos);
}

void offlineDataBaseLowerLastFour(std::string& path) {
  for (size_t i = path.size() >= 4 ? path.size() - 4 : 0; i < path.size(); ++i)
    if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
}

bool offlineDataBaseIsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of an aborted marker "_(" [digits "."]... word ")" at pos, 0 when there is none.
size_t offlineDataBaseMarkerAt(const std::string& text, size_t pos, const std::string& word) {
  if (text.compare(pos, 2, "_(") != 0) return 0;
  size_t i = pos + 2;
  for (;;) {
    size_t j = i;
    while (j < text.size() && offlineDataBaseIsDigit(text[j])) ++j;
    if (j == i || j >= text.size() || text[j] != '.') break;
    i = j + 1;
  }
  if (text.compare(i, word.size(), word) != 0) return 0;
  i += word.size();
  if (i >= text.size() || text[i] != ')') return 0;
  return i + 1 - pos;
}

std::string offlineDataBaseMarkerWord() { return offlineDataBaseLanguage() == 1 ? "Aborted" : "Abbruch"; }

// The C library's asctime layout from our own English tables, whatever the process locale.
std::string offlineDataBaseAsctimeNow() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::chrono::system_clock::to_time_t(platform::clock().systemNow());
  std::tm t{};
  ::localtime_r(&now, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d\n", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return text;
}

std::time_t offlineDataBaseNow() { return std::chrono::system_clock::to_time_t(platform::clock().systemNow()); }

constexpr const char* kOfflineDataBaseLockPrefix = ".krnxset_";
constexpr const char* kOfflineDataBaseLockSuffix = ".lock";
constexpr const char* kOfflineDataBaseRdbKey = "rdb=";
constexpr const char* kOfflineDataBaseCopyKey = "copy=";
constexpr const char* kOfflineDataBaseSetRdb = "rdb/rdb.sqlite";
// The copy of a zip part that is rewritten lies hidden beside the part: ".krnxcopy_" + its name
// + ".tmp".
constexpr const char* kOfflineDataBaseCopyPrefix = ".krnxcopy_";
constexpr const char* kOfflineDataBaseCopySuffix = ".tmp";

// Files a writer of a folder set has under way: hidden temporary files (".krnx<pid>_<n>.tmp")
// and the database being written before it takes its name.
bool offlineDataBaseIsLitter(const std::string& name) {
  return (name.rfind(".krnx", 0) == 0 && CommonFunc::endsWith(name, ".tmp", false)) ||
         name.rfind("rdb_tmp.sqlite", 0) == 0;
}

// A folder set's reference database, reached without a link.
bool offlineDataBaseHasSetRdb(const std::string& folder) {
  const int fd = openFileBelow(folder, kOfflineDataBaseSetRdb);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Puts the last progress a download stored in the set (OfflineDataBase::storeProgress) in
// place: its database as "rdb/rdb.sqlite", its status files at the top. A step that was not
// completed (the ".new" folder) is dropped. Each file is moved by a rename, so running this
// again after it was cut short finishes the job.
void offlineDataBaseApplyProgress(const std::string& folder, const LogInstance& log) {
  static const char* const kTag = "OfflineDataBase::applyProgress";
  const std::string progress = folder + "/" + OfflineDataBase::kProgressFolder;
  CommonFunc::removeDirectoryRecursive(progress + ".new");
  bool isFolder = false;
  if (!CommonFunc::pathExists(progress, &isFolder) || !isFolder) return;
  bool ok = true;
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(progress, false, false)) {
    const std::string file = offlineDataBaseFileName(entry.name);
    if (!TraceBlockNaming::isPlainFileName(file)) continue;
    const std::string from = progress + "/" + file;
    std::string to = folder + "/" + file;
    if (file == "rdb.sqlite") {
      CommonFunc::createDirectories(folder + "/rdb");
      to = folder + "/" + kOfflineDataBaseSetRdb;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
      ok = false;
      log.logError(kTag, "Failed to move " + from + " to " + to + ": " + std::strerror(errno));
    }
  }
  if (ok) CommonFunc::removeDirectoryRecursive(progress);
  log.logInfo(kTag, "Progress of the download that ended put in place: " + folder);
}

// Drops the progress of a set under its final name: a download stores progress only under the
// temporary name, so what a set under its final name holds is left from a close cut short after
// the set was complete, and applying it later would roll the set back to that step.
void offlineDataBaseDropProgress(const std::string& folder) {
  const std::string progress = folder + "/" + OfflineDataBase::kProgressFolder;
  CommonFunc::removeDirectoryRecursive(progress + ".new");
  CommonFunc::removeDirectoryRecursive(progress);
}

// A status file of a progress step that the previous step stored with the same bytes: a second
// link to that file (a regular file of that size, synced when it was written) in place of a new
// one. False when the file is new or changed, or the link cannot be made; the caller writes it.
bool offlineDataBaseLinkUnchanged(const std::vector<std::pair<std::string, std::string>>& previous,
                                  const std::string& stored, const std::string& path, const std::string& name,
                                  const std::string& bytes) {
  const auto it = std::find_if(previous.begin(), previous.end(), [&](const auto& file) { return file.first == name; });
  if (it == previous.end() || it->second != bytes) return false;
  struct stat st {};
  if (::lstat(stored.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != bytes.size())
    return false;
  return ::link(stored.c_str(), path.c_str()) == 0;
}

// Clears what a writer that is gone left under the temporary name `tmp` of the set
// `finalPath`; the caller holds the set's lock. A folder with its reference database gets the
// final name back when that is free (a resumed download that died: the set as it was).
void offlineDataBaseClearLeftover(const std::string& tmp, const std::string& finalPath, const LogInstance& log) {
  static const char* const kTag = "OfflineDataBase::clearLeftover";
  bool isFolder = false;
  if (!CommonFunc::pathExists(tmp, &isFolder)) return;
  log.logWarning(kTag, "Offline data set left by a download that ended: " + tmp);
  if (!isFolder) {
    if (::unlink(tmp.c_str()) != 0) log.logError(kTag, "Failed to remove " + tmp + ": " + std::strerror(errno));
    return;
  }
  removeFilesBelow(tmp, offlineDataBaseIsLitter);
  offlineDataBaseApplyProgress(tmp, log);
  if (offlineDataBaseHasSetRdb(tmp)) {
    if (CommonFunc::pathExists(finalPath)) return;  // kept: the name is taken, nothing is lost
    if (::rename(tmp.c_str(), finalPath.c_str()) == 0)
      log.logInfo(kTag, "Offline data set " + tmp + " has its name back: " + finalPath);
    else
      log.logError(kTag, "Failed to rename " + tmp + " to " + finalPath + ": " + std::strerror(errno));
    return;
  }
  if (!CommonFunc::removeDirectoryRecursive(tmp)) log.logError(kTag, "Failed to remove " + tmp);
}

// The folder of a file's path ("." for a bare name).
std::string offlineDataBaseFolderOf(const std::string& path) {
  std::string folder;
  return CommonFunc::getParentDirectory(path, folder) && !folder.empty() ? folder : std::string(".");
}

// Where the copy of the zip part is written while the part is rewritten (see the constants).
std::string offlineDataBaseCopyPathOf(const std::string& part) {
  return offlineDataBaseFolderOf(part) + "/" + kOfflineDataBaseCopyPrefix + offlineDataBaseFileName(part) +
         kOfflineDataBaseCopySuffix;
}

// Removes what a download that is gone noted in the set's lock file at lockPath: temporary
// databases in tempFolder, copies of zip parts beside the lock. Only files that lie there and
// carry the names we give them go: the text comes from a file in the user's folder.
void offlineDataBaseRemoveRecordedLitter(const std::string& content, const std::string& tempFolder,
                                         const std::string& lockPath) {
  const std::string rdbFolder = offlineDataBaseStripSeparator(tempFolder);
  const std::string setFolder = offlineDataBaseFolderOf(lockPath);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    start = end + 1;
    const bool rdb = line.rfind(kOfflineDataBaseRdbKey, 0) == 0;
    const bool copy = line.rfind(kOfflineDataBaseCopyKey, 0) == 0;
    if (!rdb && !copy) continue;
    const std::string path =
        line.substr(std::char_traits<char>::length(rdb ? kOfflineDataBaseRdbKey : kOfflineDataBaseCopyKey));
    std::string parent;
    const std::string name = offlineDataBaseFileName(path);
    if (!CommonFunc::getParentDirectory(path, parent)) continue;
    if (rdb && (rdbFolder.empty() || parent != rdbFolder || name.rfind("rdb_", 0) != 0 ||
                !CommonFunc::endsWith(name, ".sqlite", false)))
      continue;
    if (copy && (parent != setFolder || name.rfind(kOfflineDataBaseCopyPrefix, 0) != 0 ||
                 !CommonFunc::endsWith(name, kOfflineDataBaseCopySuffix, false)))
      continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (rdb) {
      RdbWrapper::removeRdbFile(path);
    } else {
      ::unlink(path.c_str());
    }
  }
}

}  // namespace

void OfflineDataBase::setLanguageFunction(LanguageFunction function) {
  offlineDataBaseLanguage = function ? function : &offlineDataBaseEnglish;
}

OfflineDataBase::OfflineDataBase(const LogInstance* parent, OfflineDataType setType, std::string version,
                                 uint32_t maxSizeMB)
    : LogInstance(parent),
      type(setType),
      rdbVersion(std::move(version)),
      maxZipSizeMB(maxSizeMB),
      maxZipSize(static_cast<uint64_t>(maxSizeMB) * 1048576ull) {}

OfflineDataBase::~OfflineDataBase() {
  // Completing the archive keeps what was written readable; the name is left as it is.
  if (zipStream && zipStream->isGood()) zipStream->close();
  zipStream.reset();
  // A zip set's temporary database outlives no set: after finish it is gone already.
  if (type.isZip() && !rdbFile.empty() && !tempDir.empty() && rdbFile.rfind(tempDir, 0) == 0)
    RdbWrapper::removeRdbFile(rdbFile);
  releaseSetLock();
}

// ---- create and reopen

bool OfflineDataBase::create(const std::string& path, const std::string& tempFolder, bool allowExistingFolder) {
  static const char* const kTag = "OfflineDataBase::create";
  logInfo(kTag, "Create offline set: " + path);
  if (path.empty()) {
    logError(kTag, "Empty path passed");
    lastErrorCode = 20;
    return false;
  }
  zipStream.reset();
  tempDir = tempFolder;
  if (tempDir.empty() || !offlineDataBaseIsSeparator(tempDir.back())) tempDir += '/';

  std::string p = path;
  if (type.isZip()) offlineDataBaseLowerLastFour(p);
  // A set left under its temporary name belongs to another download while that one lives
  // (it holds the set's lock); otherwise its writer is gone and what it left is cleared.
  const std::string tmp = appendTmpSuffix(p);
  // The lock lies beside the set: the set's parents are made first, for a zip as for a folder.
  std::string parent;
  if (CommonFunc::getParentDirectory(offlineDataBaseStripSeparator(p), parent) && !parent.empty())
    CommonFunc::createDirectories(parent);
  if (!takeSetLock(p, kTag, type.isZip() ? 24 : 25, tmp)) return false;
  if (CommonFunc::pathExists(tmp)) offlineDataBaseClearLeftover(offlineDataBaseStripSeparator(tmp),
                                                                offlineDataBaseStripSeparator(p), *this);
  bool isFolder = false;
  if (CommonFunc::pathExists(p, &isFolder)) {
    if (!isFolder) {
      logError(kTag, "File already exists");
      setLastError(24, path);
      return false;
    }
    if (!allowExistingFolder && !CommonFunc::getDirectoryEntries(p, false, false).empty()) {
      logError(kTag, "Directory already exists");
      setLastError(25, path);
      return false;
    }
  }
  // What is still there under the temporary name could not be cleared: it is never written
  // into or replaced.
  if (CommonFunc::pathExists(tmp)) {
    logError(kTag, type.isZip() ? "File already exists" : "Directory already exists");
    setLastError(type.isZip() ? 24 : 25, tmp);
    return false;
  }

  setOriginName(p);
  if (type.isZip()) {
    partNumber = 0;
    if (!openZipPart(tmp)) {
      logError(kTag, "Failed to create ZIP file");
      setLastError(20, tmp);
      return false;
    }
    if (rdbFile.empty()) rdbFile = CommonFunc::getUniqueFileName(tempDir, "rdb_", "sqlite");
    recordTemporaryDatabase();
    currentPath = CommonFunc::normalizePath(tmp);
  } else {
    if (!CommonFunc::createDirectories(tmp)) {
      logError(kTag, "Failed to create directory");
      setLastError(20, tmp);
      return false;
    }
    currentPath = CommonFunc::normalizePath(tmp);
    if (!offlineDataBaseIsSeparator(currentPath.back())) currentPath += '/';
    CommonFunc::createDirectories(currentPath + "etc");
    CommonFunc::createDirectories(currentPath + "rdb");
    rdbFile = currentPath + "rdb/rdb_tmp.sqlite";
  }
  traceBlocks.clear();
  isOpen = true;
  nextBlockNumber = 1;
  addedFiles.clear();
  databaseFailed_ = databaseAdded_ = false;
  return true;
}

bool OfflineDataBase::initFromOfflineDataset(DownloadResumeInfo* resume, const std::string& tempFolder) {
  static const char* const kTag = "OfflineDataBase::initFromOfflineDataset";
  const std::string path = resume ? resume->path : std::string();
  logInfo(kTag, "Init offline set: " + path);
  if (path.empty()) {
    logError(kTag, "Empty path passed");
    lastErrorCode = 20;
    return false;
  }
  resumeInfo = resume;
  zipStream.reset();
  type = OfflineDataType((resume->isZip ? 1 : 0) + (resume->isSorted ? 2 : 0));
  traceBlocks.clear();
  currentPath = path;
  isOpen = true;
  nextBlockNumber = resume->highestBlockNumber + 1;
  addedFiles.clear();
  databaseFailed_ = databaseAdded_ = false;
  statusStored_ = false;
  tempDir = tempFolder;
  if (tempDir.empty() || !offlineDataBaseIsSeparator(tempDir.back())) tempDir += '/';
  return type.isZip() ? initZipFromOfflineDataset(kTag) : initFolderFromOfflineDataset(kTag);
}

bool OfflineDataBase::initFolderFromOfflineDataset(const std::string& tag) {
  const std::string folder = offlineDataBaseStripSeparator(currentPath);
  const std::string tmp = appendTmpSuffix(folder);
  if (!takeSetLock(folder, tag, 85, folder)) return false;
  if (CommonFunc::pathExists(tmp)) offlineDataBaseClearLeftover(tmp, folder, *this);
  if (!CommonFunc::pathExists(folder)) {
    logError(tag, "path " + currentPath + "does not exist");
    lastErrorCode = 20;
    return false;
  }
  // Everything that can fail is known before the folder changes: its blocks come from the
  // database the resume brought along.
  if (!resumeInfo->rdb) {
    logError(tag, "Reference database of the offline set not readable: " + resumeInfo->rdbPath);
    setLastError(22, resumeInfo->rdbPath);
    return false;
  }
  // The set is written into again: a link inside it would lead the writes elsewhere.
  std::string link;
  if (findLinkBelow(folder, link)) {
    logError(tag, "Offline data set holds a link and is not continued: " + link);
    setLastError(20, link);
    return false;
  }
  if (!CommonFunc::renameFileWithRetries(folder, tmp, kOfflineDataBaseFolderRenameAttempts, kRenamePauseMs)) {
    logError(tag, "Failed to rename offline data set " + folder + " to " + tmp);
    setLastError(85, folder);
    return false;
  }
  rdbFile = resumeInfo->rdbPath;
  const size_t at = rdbFile.find(folder);
  if (at != std::string::npos) {
    std::string rest = rdbFile.substr(at + folder.size());
    while (!rest.empty() && offlineDataBaseIsSeparator(rest.front())) rest.erase(0, 1);
    rdbFile = tmp + "/" + rest;
  }
  currentPath = tmp;
  setOriginName(currentPath);
  currentPath += '/';
  {
    MutexLocker lock(RdbWrapper::processRdbMutex());
    traceBlocks = resumeInfo->rdb->getTraceBlockTbl();
  }
  removeConfigFolder();
  parts.push_back(folder);
  return true;
}

bool OfflineDataBase::initZipFromOfflineDataset(const std::string& tag) {
  const std::string p = currentPath;
  if (!takeSetLock(p, tag, 20, p)) return false;
  int64_t size = CommonFunc::getFileSize(p);
  for (int attempt = 0; size <= 0 && attempt < 3; ++attempt) {
    logWarning(tag, "Failed to read file size of " + p);
    platform::sleepFor(std::chrono::milliseconds(200));
    size = CommonFunc::getFileSize(p);
  }
  if (size <= 0) {
    logError(tag, "zip " + p + " does not exist");
    lastErrorCode = 22;
    return false;
  }

  // The split information of the part; its entry name only selects it, the copy goes to a
  // name of our own.
  const std::string infoFile = tempDir + kOfflineDataBaseSplitFile;
  bool extracted = false;
  for (const DirectoryEntry& entry : CommonFunc::getArchiveFileList(p)) {
    if (CommonFunc::endsWith(entry.name, kOfflineDataBaseSplitFile, false)) {
      extracted = CommonFunc::unzipFile(p, entry.name, infoFile, -1);
      break;
    }
  }
  IniFile info;
  const bool loaded = extracted && info.loadFile(infoFile, true);
  if (extracted) std::remove(infoFile.c_str());
  if (!loaded) {
    logError(tag, "Offlinedataset splitted.txt not found!");
    setLastError(22, p);
    return false;
  }
  const int32_t zipCnt = info.getInt("", "zipCnt", 2);
  if (zipCnt < 1 || zipCnt == INT32_MAX) {
    logError(tag, "Offlinedataset splitted.txt holds an invalid part count");
    setLastError(22, p);
    return false;
  }
  // Only the part's own name loses its marker: a folder above it keeps its name.
  const size_t nameStart = p.find_last_of("/\\") == std::string::npos ? 0 : p.find_last_of("/\\") + 1;
  std::string reopened = p.substr(0, nameStart) + removeAbortedMarkers(p.substr(nameStart));

  // The count includes the next part when the part announced one. A part that announced none
  // (a download that failed without an abort) counts itself last, unless its name already
  // carries the number before the count.
  const IniFile::Entry* nextEntry = info.findEntry("", "nextZip");
  const bool countsNext =
      nextEntry != nullptr || CommonFunc::endsWith(reopened, "_#" + std::to_string(zipCnt - 1) + ".zip", false);
  const int32_t ownNumber = countsNext ? zipCnt - 1 : zipCnt;
  partNumber = ownNumber;
  reopenedPartNumber_ = ownNumber;
  const std::string number = "_#" + std::to_string(ownNumber);
  if (reopened.find(number) == std::string::npos) reopened = offlineDataBaseInsertBeforeZip(reopened, number);
  const std::string reopenedOrigin = setOriginName(reopened);

  // The next part must be a plain zip file name beside this one, and never one of the parts
  // the chain has already passed: a name from the file would otherwise choose where we write.
  const std::string nextName =
      nextEntry ? nextEntry->value : offlineDataBaseFileName(makeNextPartName(reopenedOrigin));
  if (!isPlainZipPartName(nextName)) {
    logError(tag, "Failed to create ZIP file: invalid next part name " + nextName);
    setLastError(20, nextName);
    return false;
  }
  std::string folder;
  if (!CommonFunc::getParentDirectory(reopened, folder)) folder = ".";
  const std::string next = folder + "/" + nextName;
  bool loopsBack = nextName == offlineDataBaseFileName(p) || nextName == offlineDataBaseFileName(reopened);
  {
    const std::string base = offlineDataBaseFileName(reopenedOrigin.substr(0, reopenedOrigin.find(".zip"))) + "_#";
    if (!loopsBack && nextName.compare(0, base.size(), base) == 0) {
      const std::string digits = nextName.substr(base.size(), nextName.size() - base.size() - 4);
      if (!digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos &&
          std::stol(digits) <= ownNumber)
        loopsBack = true;
    }
  }
  if (loopsBack) {
    logError(tag, "Failed to create ZIP file: next part loops back to " + next);
    setLastError(20, next);
    return false;
  }
  if (CommonFunc::pathExists(next)) {
    logError(tag, "Failed to create ZIP file: already exist");
    setLastError(20, next);
    return false;
  }

  if (reopened != p) {
    if (!CommonFunc::renameFileWithRetries(p, reopened, kOfflineDataBaseZipRenameAttempts, kRenamePauseMs)) {
      logError(tag, "failed to rename zip part");
      lastErrorCode = 85;
      return false;
    }
    notifyRenamed(p, reopened);
  }
  resumeInfo->path = reopened;

  const std::string tmp = appendTmpSuffix(next);
  // A part under way when its download ended cannot be read: it goes.
  if (CommonFunc::pathExists(tmp)) offlineDataBaseClearLeftover(tmp, next, *this);
  currentPath = tmp;
  partNumber = ownNumber + 1;
  if (!openZipPart(tmp)) {
    logError(tag, "Failed to create ZIP file");
    setLastError(20, tmp);
    return false;
  }
  notifyRenamed("", next);
  rdbFile = CommonFunc::getUniqueFileName(tempDir, "rdb_", "sqlite");
  recordTemporaryDatabase();
  collectEarlierParts();
  return true;
}

// ---- content

bool OfflineDataBase::addDefaultFiles(const FileList& files) {
  logInfo("OfflineDataBase::addDefaultFiles", "Add default files");
  const FileList list = files;  // the caller may pass defaultFiles itself
  defaultFiles = list;
  deferredDefaultFiles.clear();
  for (const auto& [source, name] : list) {
    if (CommonFunc::endsWith(name, "fdb.sqlite", false) || CommonFunc::endsWith(name, "adb.sqlite", false) ||
        CommonFunc::endsWith(name, "sdb.sqlite", false))
      deferredDefaultFiles.emplace_back(source, name);
    else
      addLocalFile(source, name, true, false, false);
  }
  return true;
}

bool OfflineDataBase::addLocalFile(const std::string& source, const std::string& nameInSet, bool overwrite,
                                   bool sizeCheck, bool log) {
  static const char* const kTag = "OfflineDataBase::addLocalFile";
  if (log) logInfo(kTag, "File: " + source);
  std::string name = nameInSet;
  if (name.empty() && source.find_first_of("/\\") != std::string::npos) name = offlineDataBaseFileName(source);
  // Names may come from a logger's database: only names inside the set are taken.
  std::string relative, reason;
  if (!platform::makeSafeEntryPath(name, relative, reason) || relative.empty()) {
    logError(kTag, "Invalid name in offline set: " + name + (reason.empty() ? "" : " (" + reason + ")"));
    setLastError(20, name);
    return false;
  }

  if (type.isZip()) {
    bool isFolder = false;
    if (!CommonFunc::pathExists(source, &isFolder) || isFolder) {
      logError(kTag, "Can not find file: " + source);
      setLastError(22, source);
      return false;
    }
    if (!zipStreamGood()) return false;
    if (!std::ifstream(source, std::ios::binary).is_open()) {
      logError(kTag, "Can not read file: " + source);
      setLastError(22, source);
      return false;
    }
    if (!zipStream->addFile(relative, source, offlineDataBaseNow())) {
      logError(kTag, "Failed to write " + relative + " into " + currentPath + ": " + zipStream->error());
      setLastError(23, currentPath);
      return false;
    }
    if (relative == kOfflineDataBaseSetRdb) databaseAdded_ = true;
    partEntries_.insert(relative);
    if (statusFileNames_.count(relative) != 0) statusStored_ = true;
    if (sizeCheck && zipWritePosition() >= maxZipSize && !splitZip()) return false;
    return true;
  }

  const std::string target = currentPath + relative;
  std::string parent;
  if (CommonFunc::getParentDirectory(target, parent)) CommonFunc::createDirectories(parent);
  if (!overwrite && CommonFunc::pathExists(target)) {
    logError(kTag, "File already exists: " + target);
    return true;
  }
  if (!CommonFunc::copyFile(source, target)) {
    logError(kTag, "Failed to copy: " + target);
    setLastError(22, source);
    return false;
  }
  return true;
}

void OfflineDataBase::addListener(OfflineDataListener* listener) {
  if (listener) listeners.push_back(listener);
}

void OfflineDataBase::setClusterTable(const QLXTbl& table) {
  clusterTable = table;
  isCluster = true;
}

// ---- close and names

bool OfflineDataBase::close() {
  static const char* const kTag = "OfflineDataBase::close";
  beforeClose();
  for (const auto& [source, name] : FileList(deferredDefaultFiles)) addLocalFile(source, name, true, false, false);
  // A split goes on in the next part under the same lock; every other close ends the writing.
  struct LockRelease {
    OfflineDataBase& set;
    ~LockRelease() {
      if (!set.splitting_) set.releaseSetLock();
    }
  } release{*this};
  if (currentPath.empty()) return false;
  if (zipAbandoned_ || (zipStream && !completeZipPart())) {
    // A part that could not be completed keeps its temporary name: it is not a finished set.
    logError(kTag, "Failed to complete offline data set " + currentPath);
    setLastError(23, currentPath);
    parts.push_back(currentPath);
    return false;
  }
  // The stored progress stays until the set carries its final name: a download killed before
  // that is resumed from it, and a set that cannot be completed here keeps it for the same.
  if (!databaseInPlace()) {
    // Without its reference database the set cannot be opened again: not a finished set.
    logError(kTag, "Reference database not stored, offline data set not completed: " + currentPath);
    setLastError(23, type.isZip() ? currentPath : currentPath + kOfflineDataBaseSetRdb);
    parts.push_back(currentPath);
    return false;
  }
  const std::string from = offlineDataBaseStripSeparator(currentPath);
  const std::string to = offlineDataBaseStripSeparator(removeTmpSuffix(currentPath));
  if (from != to && !CommonFunc::renameFileWithRetries(from, to, kRenameAttempts, kRenamePauseMs)) {
    const int err = errno;
    logError(kTag, "Failed to rename offline data set to final name. Errno: " + std::string(std::strerror(err)));
    setLastError(85, currentPath);
    parts.push_back(currentPath);
    return false;
  }
  logInfo(kTag, "Renamed Offline data set from " + currentPath + " to " + to);
  currentPath = to;
  if (!type.isZip()) {
    // Complete under its name, the set carries its own status files.
    offlineDataBaseDropProgress(to);
    storedProgressFiles_.clear();
  }
  // A reopened folder set is listed when it is reopened already.
  if (parts.empty() || parts.back() != to) parts.push_back(to);
  if (!splitting_ && type.isZip() && resumeInfo != nullptr && statusStored_ && !retireStatusOfReopenedPart()) {
    // Every part is complete under its name, but the one reopened still says the set was cut
    // short, beside the last part that says it is complete: not a finished set.
    setLastError(23, resumeInfo->path);
    return false;
  }
  return true;
}

bool OfflineDataBase::retireStatusOfReopenedPart() {
  static const char* const kTag = "OfflineDataBase::close";
  const std::string part = resumeInfo->path;
  if (part.empty() || part == currentPath || CommonFunc::getFileSize(part) <= 0) return true;
  // The part after it, which its split information must name so that readers go on there.
  const auto at = std::find(parts.begin(), parts.end(), part);
  if (at == parts.end() || at + 1 == parts.end()) return true;
  const std::string next = offlineDataBaseFileName(*(at + 1));
  // A download that ended with errors announced no next part: its split information is
  // written again, naming the next part and counting it.
  std::string info;
  const std::string infoCopy = CommonFunc::getUniqueFileName(tempDir, "split_", "txt");
  const bool infoRead = CommonFunc::unzipFile(part, kOfflineDataBaseSplitFile, infoCopy, -1) &&
                        CommonFunc::readFileToString(infoCopy, info);
  std::remove(infoCopy.c_str());
  if (!infoRead) {
    logError(kTag, "Split information of the resumed part not readable: " + part);
    return false;
  }
  std::string announced;
  if (info.rfind("nextZip=", 0) != 0 && info.find("\nnextZip=") == std::string::npos) {
    announced = "nextZip=" + next + "\n";
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("zipCnt=", 0) != 0) announced += line + "\n";
    }
    announced += "zipCnt=" + std::to_string(reopenedPartNumber_ + 1);
  }
  // The part's entries are copied as they are stored; the copy takes the part's name only once
  // it is complete and on disk. It is written under a name that the set's lock notes while the
  // copy is under way, so that the copy of a download that died there is known for what it is
  // and cleared by the next download that takes the set (the part itself is still whole then).
  const std::string copy = offlineDataBaseCopyPathOf(part);
  // Under our lock nobody writes this name: what is there is a dead download's copy.
  ::unlink(copy.c_str());
  noteInLock(copy);
  platform::ArchiveZipWriter zip(1);
  bool hasAbstract = false;
  bool ok = zip.openInPlace(copy, true);
  if (ok) logInfo(kTag, "Rewriting the resumed part " + part + " without its status files into " + copy);
  ok = ok && zip.copyEntriesFrom(part, [&](const std::string& name) {
    if (statusFileNames_.count(name) != 0) return false;
    if (name == kOfflineDataBaseSplitFile && !announced.empty()) return false;
    hasAbstract = hasAbstract || name == "abstract.txt";
    return true;
  });
  if (ok && !announced.empty()) {
    ok = zip.beginEntry(kOfflineDataBaseSplitFile, offlineDataBaseNow()) && zip.write(announced.data(), announced.size());
  }
  if (ok && !hasAbstract) {
    const std::string abstract = placeholderAbstract();
    ok = zip.beginEntry("abstract.txt", offlineDataBaseNow()) && zip.write(abstract.data(), abstract.size());
  }
  ok = ok && zip.close();
  std::string why = zip.error();
  if (ok) {
    // On disk before it replaces the part: a crash must leave the one or the other whole.
    const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(copy.c_str(), part.c_str()) == 0;
    if (!ok) why = std::strerror(errno);
    if (ok) syncPath(offlineDataBaseFolderOf(part));
  }
  if (!ok) {
    zip.discard();
    ::unlink(copy.c_str());
  }
  noteInLock(std::string());
  if (!ok) {
    logError(kTag, "Failed to remove the status files of the resumed part " + part + ": " + why);
    return false;
  }
  logInfo(kTag, "Status files of the resumed part removed, the set's status is in its last part: " + part);
  return true;
}

bool OfflineDataBase::databaseInPlace() const {
  if (databaseFailed_) return false;
  if (type.isZip()) return databaseAdded_;
  return offlineDataBaseHasSetRdb(currentPath);
}

bool OfflineDataBase::rdbFolderIsInsideTheSet() const {
  if (type.isZip() || currentPath.empty() || rdbFile.rfind(currentPath, 0) != 0) return true;
  const std::string relative = rdbFile.substr(currentPath.size());
  const size_t cut = relative.find_last_of("/\\");
  const int fd = openFolderBelow(currentPath, cut == std::string::npos ? std::string() : relative.substr(0, cut), true);
  if (fd < 0) return false;
  ::close(fd);
  struct stat st {};
  return !(::lstat(rdbFile.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

bool OfflineDataBase::storeProgress(const std::vector<std::pair<std::string, std::string>>& statusFiles) {
  static const char* const kTag = "OfflineDataBase::storeProgress";
  if (type.isZip() || !isOpen || currentPath.empty()) return false;
  const std::string committed = currentPath + kProgressFolder;
  const std::string staging = committed + ".new";
  CommonFunc::removeDirectoryRecursive(staging);
  if (::mkdir(staging.c_str(), 0755) != 0) {
    logError(kTag, "Failed to create " + staging + ": " + std::strerror(errno));
    return false;
  }
  // What the previous step stored is known only while it is the committed one.
  std::vector<std::pair<std::string, std::string>> previous = std::move(storedProgressFiles_);
  storedProgressFiles_.clear();
  // The status files go first, each sent on its way to the disk at once, so that the sync that
  // completes the database takes them along and their own syncs after it have little left to
  // do: one wait for the disk where there were one per file.
  bool ok = true;
  std::vector<int> written;
  for (size_t i = 0; ok && i < statusFiles.size(); ++i) {
    const auto& [name, bytes] = statusFiles[i];
    if (!TraceBlockNaming::isPlainFileName(name) || name == "rdb.sqlite") {
      ok = false;
      break;
    }
    const std::string path = staging + "/" + name;
    if (offlineDataBaseLinkUnchanged(previous, committed + "/" + name, path, name, bytes)) continue;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      ok = false;
      break;
    }
    written.push_back(fd);
    ok = writeFully(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Only a head start: the sync below is what makes the file durable.
    if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  ok = ok && writeProgressDatabase(staging + "/rdb.sqlite");
  for (const int fd : written) {
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
  }
  ok = ok && syncPath(staging);
  if (ok) {
    // One rename makes the whole step visible: the folder of the previous step, if any, is
    // exchanged with the new one and then removed.
    const bool exchange = CommonFunc::pathExists(committed);
    ok = exchange ? ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, committed.c_str(), RENAME_EXCHANGE) == 0
                  : ::rename(staging.c_str(), committed.c_str()) == 0;
    ok = ok && syncPath(currentPath);
  }
  if (!ok) logError(kTag, "Failed to store the progress of the download in " + committed + ": " + std::strerror(errno));
  CommonFunc::removeDirectoryRecursive(staging);
  if (ok) storedProgressFiles_ = statusFiles;
  return ok;
}

std::string OfflineDataBase::lockPathOf(const std::string& path) {
  std::string set = removeTmpSuffix(offlineDataBaseStripSeparator(path));
  set = offlineDataBaseStripSeparator(set);
  std::string folder;
  if (!CommonFunc::getParentDirectory(set, folder)) folder = ".";
  std::string name = offlineDataBaseFileName(set);
  if (CommonFunc::endsWith(name, ".zip", false)) {
    // Every part of a zip set, renamed or marked as aborted, shares the origin's lock.
    offlineDataBaseLowerLastFour(name);
    name = removeAbortedMarkers(name);
    const size_t number = name.find("_#");
    const size_t zip = name.find(".zip");
    if (number != std::string::npos && zip != std::string::npos && number < zip) name.erase(number, zip - number);
  }
  return (folder.empty() ? std::string() : folder + "/") + kOfflineDataBaseLockPrefix + name +
         kOfflineDataBaseLockSuffix;
}

bool OfflineDataBase::recoverAbandonedSet(const std::string& setPath, const std::string& tempFolder,
                                          const LogInstance* log) {
  const std::string set = offlineDataBaseStripSeparator(setPath);
  if (set.empty()) return true;
  const std::string tmp = appendTmpSuffix(set);
  const std::string lockPath = lockPathOf(set);
  // A download that died keeps its lock file (a free one): it may have left a copy of a part
  // that it was rewriting when nothing is under the temporary name.
  const bool leftTmp = CommonFunc::pathExists(tmp);
  if (!leftTmp && !CommonFunc::pathExists(lockPath)) return true;
  const std::string previous = OwnerLockFile::readContent(lockPath);
  OwnerLockFile lock;
  if (lock.take(lockPath) != OwnerLockFile::TakeResult::Taken) return false;
  struct stat st {};
  if (::lstat(set.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) offlineDataBaseDropProgress(set);
  if (leftTmp) offlineDataBaseClearLeftover(tmp, set, LogInstance(log));
  offlineDataBaseRemoveRecordedLitter(previous, tempFolder, lockPath);
  return true;
}

bool OfflineDataBase::takeSetLock(const std::string& path, const std::string& tag, uint32_t busyCode,
                                  const std::string& busyPath) {
  const std::string lockPath = lockPathOf(path);
  if (setLock_ && setLock_->isHeld() && setLock_->getPath() == lockPath) return true;
  // What the previous holder noted, read before the file is taken over.
  const std::string previous = OwnerLockFile::readContent(lockPath);
  auto lock = std::make_unique<OwnerLockFile>();
  switch (lock->take(lockPath)) {
    case OwnerLockFile::TakeResult::Taken: break;
    case OwnerLockFile::TakeResult::HeldByOther:
      logError(tag, "Offline data set is written by another download: " + busyPath);
      setLastError(busyCode, busyPath);
      return false;
    case OwnerLockFile::TakeResult::Failed:
      logError(tag, "Failed to lock offline data set " + lockPath + ": " + std::strerror(errno));
      setLastError(20, busyPath);
      return false;
  }
  releaseSetLock();
  setLock_ = std::move(lock);
  offlineDataBaseRemoveRecordedLitter(previous, tempDir, lockPath);
  return true;
}

void OfflineDataBase::releaseSetLock() {
  if (setLock_) setLock_->release();
  setLock_.reset();
}

void OfflineDataBase::recordTemporaryDatabase() { noteInLock(std::string()); }

void OfflineDataBase::noteInLock(const std::string& copy) {
  if (!setLock_) return;
  std::string content;
  if (type.isZip() && !rdbFile.empty()) content += kOfflineDataBaseRdbKey + rdbFile + "\n";
  if (!copy.empty()) content += kOfflineDataBaseCopyKey + copy + "\n";
  setLock_->rewrite(content);
}

bool OfflineDataBase::completeZipPart() {
  bool ok = zipStream->isGood() && zipStream->close();
  if (!ok) logError("OfflineDataBase::close", "Zip part not completed: " + zipStream->error());
  zipStream.reset();
  return ok;
}

uint32_t OfflineDataBase::getLastError(std::string& path) const {
  path = lastErrorPath;
  return lastErrorCode;
}

std::string OfflineDataBase::getFirstPart() const { return parts.empty() ? std::string() : parts.front(); }

bool OfflineDataBase::isSplitted() const { return type.isZip() && parts.size() > 1; }

bool OfflineDataBase::isPlainZipPartName(const std::string& name) {
  return TraceBlockNaming::isPlainFileName(name) && CommonFunc::endsWith(name, ".zip", false);
}

std::string OfflineDataBase::getAbortedNameRegex() {
  return "_[(](\\d+[.])*" + offlineDataBaseMarkerWord() + "[)]";
}

bool OfflineDataBase::hasAbortedMarker(const std::string& name) {
  const std::string word = offlineDataBaseMarkerWord();
  for (size_t pos = name.find("_("); pos != std::string::npos; pos = name.find("_(", pos + 1))
    if (offlineDataBaseMarkerAt(name, pos, word) > 0) return true;
  return false;
}

std::string OfflineDataBase::removeAbortedMarkers(const std::string& name) {
  const std::string word = offlineDataBaseMarkerWord();
  std::string out;
  size_t pos = 0;
  while (pos < name.size()) {
    const size_t length = offlineDataBaseMarkerAt(name, pos, word);
    if (length > 0) {
      pos += length;
    } else {
      out += name[pos];
      ++pos;
    }
  }
  return out;
}

bool OfflineDataBase::renameSet(const std::string& newName) {
  if (parts.empty()) return false;
  if (parts.size() == 1) {
    if (!CommonFunc::renameFileWithRetries(parts.front(), newName, kRenameAttempts, kRenamePauseMs)) {
      setLastError(23, newName);
      return false;
    }
    parts.front() = newName;
    return true;
  }
  std::string base = newName;
  if (CommonFunc::endsWith(base, ".zip", false)) {
    offlineDataBaseLowerLastFour(base);
    base = base.substr(0, base.find(".zip"));
  }
  for (std::string& part : parts) {
    const size_t number = part.rfind("_#");
    const std::string target = base + (number == std::string::npos ? std::string() : part.substr(number));
    if (number == std::string::npos ||
        !CommonFunc::renameFileWithRetries(part, target, kRenameAttempts, kRenamePauseMs)) {
      setLastError(23, target);
      return false;
    }
    part = target;
  }
  return true;
}

bool OfflineDataBase::moveRdbFileAside() {
  // A reopened zip set keeps its database in its earlier part: the name in the working folder
  // is only the new part's reservation, which a copy aside would leave behind there for good.
  if (!resumeInfo || type.isZip()) return true;
  if (!rdbFolderIsInsideTheSet()) {
    logError("OfflineDataBase::moveRdbFileAside", "Reference database not inside the offline set: " + rdbFile);
    return false;
  }
  // Nothing to keep: no rename is tried (it could only fail).
  if (!CommonFunc::pathExists(rdbFile)) return false;
  std::string candidate;
  for (uint64_t n = 2;; ++n) {
    const std::string mark = "_obsolete" + std::to_string(n);
    const size_t pos = rdbFile.rfind(".sqlite");
    candidate = pos == std::string::npos ? rdbFile + mark : rdbFile.substr(0, pos) + mark + rdbFile.substr(pos);
    if (!CommonFunc::pathExists(candidate)) break;
  }
  return CommonFunc::renameFileWithRetries(rdbFile, candidate, kOfflineDataBaseFolderRenameAttempts,
                                           kRenamePauseMs);
}

std::string OfflineDataBase::appendTmpSuffix(const std::string& path) {
  if (!path.empty() && offlineDataBaseIsSeparator(path.back()))
    return path.substr(0, path.size() - 1) + ".tmp" + path.back();
  return path + ".tmp";
}

std::string OfflineDataBase::removeTmpSuffix(const std::string& path) {
  const bool separator = !path.empty() && offlineDataBaseIsSeparator(path.back());
  const std::string suffix = separator ? std::string(".tmp") + path.back() : std::string(".tmp");
  if (!CommonFunc::endsWith(path, suffix, false)) return path;
  return path.substr(0, path.size() - suffix.size());
}

void OfflineDataBase::removeConfigFolder() {
  if (type.isZip() || currentPath.empty()) return;
  std::string folder = currentPath;
  if (!offlineDataBaseIsSeparator(folder.back())) folder += '/';
  CommonFunc::removeDirectoryRecursive(folder + "etc");
}

// ---- zip parts

bool OfflineDataBase::splitZip(uint32_t* outCode) {
  static const char* const kTag = "OfflineDataBase::splitZip";
  if (!type.isZip()) return true;
  logInfo(kTag, "Max zip size reached, offline set is splitted");
  finish(false);
  currentPath = removeTmpSuffix(currentPath);
  std::string firstPartName;
  if (partNumber == 0) {
    partNumber = 1;
    firstPartName = offlineDataBaseInsertBeforeZip(currentPath, "_#1");
  }
  const std::string next = makeNextPartName(originName);
  writeSplitFiles(next);
  currentPath = appendTmpSuffix(currentPath);
  splitting_ = true;
  const bool closed = close();
  splitting_ = false;
  if (!closed) {
    if (outCode) *outCode = lastErrorCode;
    return false;
  }
  if (!firstPartName.empty()) {
    logInfo(kTag, "New offline set name: " + firstPartName);
    const bool renamed = CommonFunc::renameFileWithRetries(originName, firstPartName, kRenameAttempts, kRenamePauseMs);
    notifyRenamed(originName, firstPartName);
    if (!renamed) {
      setLastError(24, firstPartName);
      if (outCode) *outCode = 24;
      return false;
    }
    parts.front() = firstPartName;
  }
  const int32_t keptPart = partNumber;
  const uint64_t keptBlock = nextBlockNumber;
  logInfo(kTag, "Create next zip part: " + next);
  if (!create(next, tempDir, false)) {
    if (outCode) *outCode = lastErrorCode;
    return false;
  }
  partNumber = keptPart;
  nextBlockNumber = keptBlock;
  addDefaultFiles(defaultFiles);
  notifyRenamed("", next);
  return true;
}

void OfflineDataBase::writeSplitInfo(bool announceNext) {
  if (!type.isZip()) return;
  if (partNumber == 0) partNumber = 1;
  currentPath = removeTmpSuffix(currentPath);
  std::string next;
  if (announceNext) next = makeNextPartName(type.isLive() ? getFinalName(true) : originName);
  writeSplitFiles(next);
  currentPath = appendTmpSuffix(currentPath);
}

void OfflineDataBase::writeSplitFiles(const std::string& nextPart) {
  if (!zipStreamGood()) return;
  std::ostringstream info;
  if (!nextPart.empty()) info << "nextZip=" << offlineDataBaseFileName(nextPart) << "\n";
  info << "originNameOfThisPart=" << offlineDataBaseFileName(removeTmpSuffix(currentPath)) << "\n"
       << "sortedDownload=" << (type.isSorted() ? "true" : "false") << "\n"
       << "createdWithClient=" << libraryVersion() << "\n"
       << "zipCnt=" << partNumber;
  const std::string text = info.str();
  bool ok = beginZipEntry(kOfflineDataBaseSplitFile) && writeZip(text.data(), text.size());
  // A part that holds the set's own abstract (the last part of an aborted download) keeps it
  // alone: two entries of one name would leave the readers to pick one.
  if (ok && partEntries_.count("abstract.txt") == 0) {
    const std::string abstract = placeholderAbstract();
    ok = beginZipEntry("abstract.txt") && writeZip(abstract.data(), abstract.size());
  }
  if (!ok) {
    logError("OfflineDataBase::writeSplitFiles", "Failed to write split information into " + currentPath);
    setLastError(23, currentPath);
  }
}

std::string OfflineDataBase::placeholderAbstract() const {
  return std::string("splitted offline data set - original abstract file in last zip part\n") + "Downloaded at " +
         offlineDataBaseAsctimeNow() + "Created with Client " + libraryVersion() + "\n" +
         "Used download mode: " + (liveMode ? "live" : "standard");
}

std::string OfflineDataBase::makeNextPartName(const std::string& name) {
  ++partNumber;
  return offlineDataBaseInsertBeforeZip(name, "_#" + std::to_string(partNumber));
}

std::string OfflineDataBase::setOriginName(const std::string& path) {
  // Only the file name carries a part number: folders above it are left alone.
  const size_t nameStart = path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
  originName = path;
  const size_t number = path.find("_#", nameStart);
  const size_t zip = path.find(".zip", nameStart);
  if (number != std::string::npos && zip != std::string::npos && number < zip) originName.erase(number, zip - number);
  return originName;
}

std::string OfflineDataBase::collectEarlierParts() {
  const std::string base = originName.substr(0, originName.find(".zip"));
  std::string last;
  for (int64_t n = static_cast<int64_t>(partNumber) - 1; n >= 0; --n) {
    const std::string name = base + "_#" + std::to_string(n) + ".zip";
    if (CommonFunc::getFileSize(name) <= 0) break;
    parts.insert(parts.begin(), name);
    last = name;
  }
  return last.empty() ? originName : last;
}

// ---- zip streams

bool OfflineDataBase::openZipPart(const std::string& path) {
  zipAbandoned_ = false;
  partEntries_.clear();
  zipStream = std::make_unique<platform::ArchiveZipWriter>(1);
  // A part may pass its maximum size by one file of any size, so the 64-bit fields are
  // always written.
  if (zipStream->openInPlace(path, true)) return true;
  logError("OfflineDataBase::openZipPart", zipStream->error());
  zipStream.reset();
  return false;
}

bool OfflineDataBase::zipStreamGood() const { return zipStream && zipStream->isGood(); }

uint64_t OfflineDataBase::zipWritePosition() const { return zipStream ? zipStream->position() : 0; }

void OfflineDataBase::forgetZipStreams() {
  if (zipStream) {
    zipStream->discard();
    zipAbandoned_ = true;
  }
  zipStream.reset();
}

bool OfflineDataBase::beginZipEntry(const std::string& name) {
  if (!zipStreamGood() || !zipStream->beginEntry(name, offlineDataBaseNow())) return false;
  partEntries_.insert(name);
  return true;
}

bool OfflineDataBase::writeZip(const void* data, size_t size) { return zipStreamGood() && zipStream->write(data, size); }

bool OfflineDataBase::endZipEntry() { return zipStreamGood() && zipStream->endEntry(); }

void OfflineDataBase::setLastError(uint32_t code, const std::string& path) {
  lastErrorCode = code;
  lastErrorPath = path;
}

void OfflineDataBase::notifyRenamed(const std::string& oldPath, const std::string& newPath) {
  for (OfflineDataListener* listener : listeners) listener->offlineDataRenamed(oldPath, newPath);
}
