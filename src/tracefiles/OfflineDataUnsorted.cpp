#include "tracefiles/OfflineDataUnsorted.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "client/base/ClientErrorTexts.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/Mutex.h"
#include "common/TimeStampTexts.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/FileWriterParameter.h"
#include "download/UnsortedDownloadListener.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/QdSimpleException.h"
#include "rdb/QLXReferenceDb.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/LSSFileFunctions.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/TraceBlockNaming.h"
#include "tracefiles/UnsortedBlockTarget.h"

namespace {

constexpr const char* kUnsortedRdbEntry = "rdb/rdb.sqlite";
constexpr const char* kUnsortedClusterRdbVersion = "1.4.0";
constexpr const char* kUnsortedEndTimePlaceholder = "ENDTIME";

// The folder whose volume receives a zip part or a folder set's files.
std::string unsortedVolumeFolder(const std::string& currentPath, bool zip) {
  if (!zip) return currentPath;
  std::string parent;
  return CommonFunc::getParentDirectory(currentPath, parent) ? parent : std::string(".");
}

// Whether the name holds a time in the bracketed form "[YYYY-MM-DD]_hh.mm.ss" anywhere.
bool unsortedHasBracketedTime(const std::string& name) {
  static constexpr char pattern[] = "[dddd-dd-dd]_dd.dd.dd";
  constexpr size_t length = sizeof(pattern) - 1;
  for (size_t start = 0; start + length <= name.size(); ++start) {
    size_t i = 0;
    for (; i < length; ++i) {
      const char c = name[start + i];
      if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != pattern[i]) break;
    }
    if (i == length) return true;
  }
  return false;
}

}  // namespace

OfflineDataUnsorted::OfflineDataUnsorted(const LogInstance* parent, OfflineDataType type, std::string rdbVersion,
                                         const RdbEventTbl& events, uint32_t maxZipSizeMB,
                                         TransferClientFactory& factory)
    : OfflineDataBase(parent, type, std::move(rdbVersion), maxZipSizeMB),
      events_(events),
      freeSpace_([](const std::string& folder) { return CommonFunc::getFreeDiskSpace(folder); }),
      fileWriter_(*this, parent),
      pool_(parent, factory) {
  pool_.setListener(this);
}

OfflineDataUnsorted::~OfflineDataUnsorted() {
  logInfo("OfflineDataUnsorted::~OfflineDataUnsorted", "call waitForAllThreads from OfflineDataUnsorted Destructor");
  waitForAllThreads();
  setProgressFiles(nullptr);
}

void OfflineDataUnsorted::setProgressFiles(ProgressFiles files) {
  if (progressThread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(progressMutex_);
      progressStop_ = true;
    }
    progressWake_.notify_all();
    progressThread_.join();
  }
  progressFiles_ = std::move(files);
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    progressDue_ = progressStop_ = false;
    progressStored_ = 0;
    progressRunning_ = progressFiles_ && !type.isZip();
  }
  if (progressRunning_) progressThread_ = std::thread([this] { storeProgressLoop(); });
}

void OfflineDataUnsorted::waitForProgress(size_t fetched) {
  std::unique_lock<std::mutex> lock(progressMutex_);
  progressWake_.wait(lock, [&] { return !progressRunning_ || progressStop_ || progressStored_ >= fetched; });
}

void OfflineDataUnsorted::storeProgressLoop() {
  for (;;) {
    bool stop = false;
    {
      std::unique_lock<std::mutex> lock(progressMutex_);
      progressWake_.wait(lock, [this] { return progressDue_ || progressStop_; });
      if (!progressDue_) {
        progressRunning_ = false;
        progressWake_.notify_all();
        return;
      }
      progressDue_ = false;
      stop = progressStop_;
    }
    std::set<std::string> downloaded;
    {
      std::lock_guard<std::mutex> writeLock(writeMutex_);
      progressBlocks_ = traceBlocks;
      std::lock_guard<std::mutex> lock(bookMutex_);
      downloaded = downloadedFiles_;
    }
    storeProgress(progressFiles_(downloaded));
    {
      // A step that failed counts as well: the writes never wait on a disk that refuses it.
      std::lock_guard<std::mutex> lock(progressMutex_);
      progressStored_ = downloaded.size();
      if (stop) progressRunning_ = false;
    }
    progressWake_.notify_all();
    if (stop) return;
  }
}

// ---- set-up

bool OfflineDataUnsorted::createConnections(const std::vector<FtpConnectionSettings>& loggers) {
  pool_.setJumboFramesSupported(jumboFramesSupported);
  pool_.set10GLinkSpeedActive(linkSpeedChanged);
  if (pool_.init(loggers)) return true;
  errors_.add(kErrorNoConnection, std::string());
  return false;
}

void OfflineDataUnsorted::addDownloadListener(UnsortedDownloadListener* listener) {
  std::lock_guard<std::mutex> lock(downloadListenersMutex_);
  downloadListeners_.push_back(listener);
}

void OfflineDataUnsorted::removeDownloadListener(UnsortedDownloadListener* listener) {
  std::lock_guard<std::mutex> lock(downloadListenersMutex_);
  const auto it = std::find(downloadListeners_.begin(), downloadListeners_.end(), listener);
  if (it != downloadListeners_.end()) downloadListeners_.erase(it);
}

void OfflineDataUnsorted::addConnectionStateListener(FileTransferConnectionStateListener* listener) {
  std::lock_guard<std::mutex> lock(connectionListenersMutex_);
  connectionListeners_.push_back(listener);
}

void OfflineDataUnsorted::setFreeSpaceFunction(FreeSpaceFunction function) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  freeSpace_ = std::move(function);
}

// ---- feeding

void OfflineDataUnsorted::downloadTraceBlock(const std::string& source, const RdbTraceBlock& block,
                                             const FtpConnectionSettings& connection) {
  queueDownload(DownloadParameter(source, block, connection), false);
}

bool OfflineDataUnsorted::queueDownload(const DownloadParameter& parameter, bool atFront) {
  // Under the state lock, so that a stop either sees this download counted or refuses it.
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (stopped_) {
    ++droppedAfterStop_;
    return false;
  }
  DownloadThread* thread = pool_.getDownloadThread(parameter.getTraceBlock(),
                                                   parameter.getConnectionInfo().getHostAddress());
  if (thread == nullptr) return false;
  ++outstanding_;
  thread->addDownloadTask(parameter, atFront);
  return true;
}

void OfflineDataUnsorted::downloadSettled() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (outstanding_ > 0) --outstanding_;
  }
  settled_.notify_all();
}

void OfflineDataUnsorted::copyLocalTraceBlock(const std::string& localPath, const RdbTraceBlock& block) {
  if (stoppedOnError_) return;
  // The files that are there decide: a folder named "x.zip" or "trip.zip_copy" is a folder.
  std::string archive;
  std::string entry;
  const bool inArchive =
      !CommonFunc::pathExists(localPath) && QDTraceFileLoader::splitArchivePath(localPath, archive, entry);

  std::unique_ptr<MemoryCache> data;
  try {
    data = std::make_unique<MemoryCache>();
  } catch (const QdSimpleException&) {
    errors_.add(kErrorBadAlloc, std::string());
    return;
  } catch (const std::bad_alloc&) {
    errors_.add(kErrorBadAlloc, std::string());
    return;
  }

  bool read = false;
  if (inArchive) {
    std::replace(entry.begin(), entry.end(), '\\', '/');
    read = CommonFunc::readZipEntryToByteBuffer(archive, entry, *data);
  } else {
    read = CommonFunc::readFileToByteBuffer(localPath, *data);
  }
  if (!read) {
    // A source that cannot be read must not land in the set as an empty block counted good.
    logError("OfflineDataUnsorted::copyLocalTraceBlock", "Failed to read " + localPath);
    errors_.add(kErrorReadFailed, block.FileName);
    notifyBlockDone(block);
    return;
  }

  std::lock_guard<std::mutex> writeLock(writeMutex_);
  const bool listed = UnsortedBlockTarget::isListedInDatabase(block);
  RdbTraceBlock stored = block;
  if (isCluster) TraceBlockNaming::placeInMemberFolder(stored);
  const int32_t result = type.isZip() ? writeTraceBlockToZIP(*data, stored, listed)
                                      : writeTraceBlockToDir(*data, stored, listed);
  data.reset();
  if (result != 0) {
    errors_.add(result, block.FileName);
  } else if (UnsortedBlockTarget::isListedAfterLocalCopy(block)) {
    noteWritten(block);
  }
  notifyBlockDone(block);
}

void OfflineDataUnsorted::addDownloadedFile(const std::string& fileName, uint64_t size) {
  std::lock_guard<std::mutex> lock(bookMutex_);
  downloadedFiles_.insert(fileName);
  totalSize += size;
}

void OfflineDataUnsorted::addEvent(const RdbEvent& event) {
  std::lock_guard<std::mutex> lock(eventsMutex_);
  events_.push_back(event);
}

void OfflineDataUnsorted::setDataEndTime(uint64_t time) {
  std::lock_guard<std::mutex> lock(dataEndTimeMutex_);
  dataEndTime_ = time;
}

uint64_t OfflineDataUnsorted::getDataEndTime() const {
  std::lock_guard<std::mutex> lock(dataEndTimeMutex_);
  return dataEndTime_;
}

// ---- progress, state and results

bool OfflineDataUnsorted::isIdle() { return pool_.isIdle() && fileWriter_.isIdle(); }

bool OfflineDataUnsorted::checkConnection() {
  if (pool_.checkConnection()) {
    onFileTransferConnectionStable(std::string());
    std::lock_guard<std::mutex> lock(downloadListenersMutex_);
    for (UnsortedDownloadListener* listener : downloadListeners_) {
      if (!listener->forwardDownloadProgress()) {
        setAborted(true);
        break;
      }
    }
  } else {
    onFileTransferConnectionBroken(std::string());
  }
  return isAborted();
}

uint64_t OfflineDataUnsorted::getDroppedCount() {
  uint64_t afterStop = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    afterStop = droppedAfterStop_;
  }
  return pool_.getDiscardedTaskCount() + fileWriter_.getDiscardedTaskCount() + afterStop;
}

void OfflineDataUnsorted::waitForAllThreads() {
  {
    std::unique_lock<std::mutex> lock(stateMutex_);
    settled_.wait(lock, [this] { return outstanding_ == 0 || stopped_; });
  }
  // Nothing is queued any more (or the queues were dropped): the threads drain and end.
  pool_.stopThreads();
  fileWriter_.stop();
  fileWriter_.joinThread();
}

LockedErrorList OfflineDataUnsorted::getErrors(bool clear) {
  LockedErrorList copy(errors_);
  if (clear) errors_.clear();
  return copy;
}

bool OfflineDataUnsorted::isAborted() const {
  std::lock_guard<std::mutex> lock(abortMutex_);
  return aborted_;
}

void OfflineDataUnsorted::setAborted(bool aborted) {
  std::lock_guard<std::mutex> lock(abortMutex_);
  aborted_ = aborted;
  if (aborted) stopDownloads();
}

void OfflineDataUnsorted::stopDownloads() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    stopped_ = true;
  }
  pool_.cancel();
  fileWriter_.cancel();
  settled_.notify_all();
}

void OfflineDataUnsorted::stopOnError() {
  std::lock_guard<std::mutex> lock(abortMutex_);
  stoppedOnError_ = true;
  stopDownloads();
}

std::set<std::string> OfflineDataUnsorted::getDownloadedFiles() const {
  std::lock_guard<std::mutex> lock(bookMutex_);
  return downloadedFiles_;
}

uint64_t OfflineDataUnsorted::getLastBlockEndTime(std::string& zone) const {
  std::lock_guard<std::mutex> lock(bookMutex_);
  zone = lastBlockTimeZone_;
  return lastBlockEndTime_;
}

uint64_t OfflineDataUnsorted::getMaxBlockId() const {
  std::lock_guard<std::mutex> lock(bookMutex_);
  return maxBlockId_;
}

// ---- the pool's reports (download threads)

void OfflineDataUnsorted::onDownloadFinished(DownloadParameter parameter, MemoryCache* data, int result) {
  // May wait while the writer holds more than its memory bound.
  fileWriter_.addFileWriterTask(FileWriterParameter(std::move(parameter), std::unique_ptr<MemoryCache>(data), result));
}

bool OfflineDataUnsorted::onFileTransferConnectionBroken(const std::string& address) {
  std::lock_guard<std::mutex> lock(connectionListenersMutex_);
  for (FileTransferConnectionStateListener* listener : connectionListeners_) {
    if (!listener->onFileTransferConnectionBroken(address)) {
      setAborted(true);
      return false;
    }
  }
  return true;
}

void OfflineDataUnsorted::onFileTransferConnectionStable(const std::string& address) {
  std::vector<FileTransferConnectionStateListener*> listeners;
  {
    std::lock_guard<std::mutex> lock(connectionListenersMutex_);
    listeners = connectionListeners_;
  }
  for (FileTransferConnectionStateListener* listener : listeners) listener->onFileTransferConnectionStable(address);
}

bool OfflineDataUnsorted::isDownloadCancelled() {
  std::lock_guard<std::mutex> lock(connectionListenersMutex_);
  for (FileTransferConnectionStateListener* listener : connectionListeners_) {
    if (listener->isDownloadCancelled()) {
      setAborted(true);
      return true;
    }
  }
  return false;
}

void OfflineDataUnsorted::onDownloadThreadError(const std::string& text, unsigned /*threadId*/) {
  errors_.add(kErrorThread, text);
  stopOnError();
}

// ---- the file writer's tasks

void OfflineDataUnsorted::writeDownloadedFile(const DownloadParameter& parameter, std::unique_ptr<MemoryCache> data,
                                              int result) {
  // Settles the download however this ends, an exception included.
  struct Settle {
    OfflineDataUnsorted& set;
    ~Settle() { set.downloadSettled(); }
  } settle{*this};
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (stopped_) {
      // A transfer that was running when the download stopped: its result is not written.
      ++droppedAfterStop_;
      return;
    }
  }
  processDownloadedTraceBlock(parameter, std::move(data), result);
}

void OfflineDataUnsorted::onFileWriterError(const DownloadParameter& parameter, const std::string& text) {
  errors_.add(kErrorWriteFailed, UnsortedBlockTarget::errorText(parameter) + ": " + text);
}

void OfflineDataUnsorted::processDownloadedTraceBlock(const DownloadParameter& parameter,
                                                      std::unique_ptr<MemoryCache> data, int result) {
  int32_t code = result;
  RdbTraceBlock block = parameter.getTraceBlock();
  const bool lss = block.isLssBlock();
  LssCheck check;
  if (code == 0 && !data) code = kErrorBadAlloc;  // success without bytes: nothing to write
  if (code == 0) {
    if (lss) check = validateLSSFile(parameter, *data);
    if (!check.retry && !check.overwritten) {
      // Only a block that is in the set counts as downloaded: a resume fetches the others.
      size_t fetched = 0;
      code = writeTraceBlock(*data, block, fetched);
      // The progress may lag one block behind, no more.
      if (code == 0 && fetched > 1) waitForProgress(fetched - 1);
    }
  }
  data.reset();
  if (check.retry) return;

  if (code == 0 && check.checksumFailed)
    code = kErrorChecksum;
  else if (code == 0 && check.overwritten)
    code = kErrorOverwritten;

  recordBlockEnd(parameter.getTraceBlock());
  notifyBlockDone(block);

  if (code != 0) {
    const std::string text = UnsortedBlockTarget::errorText(parameter);
    if (check.checksumFailed && code != kErrorChecksum) errors_.add(kErrorChecksum, text);
    errors_.add(code, text);
  }

  bool stop = false;
  bool abort = false;
  checkErrorState(code, stop, abort);
  if (stop) {
    stopOnError();
  } else if (abort) {
    setAborted(true);
  } else if (code != 0) {
    const int32_t textId = code == kErrorChecksum ? ClientErrorTexts::TEXT_QDT_CHECKSUM_ERROR
                                                  : ClientErrorTexts::TEXT_DOWNLOAD_FAILED;
    std::string shown = ClientErrorTexts::clientText(textId) + (code == kErrorChecksum ? ": " : "") + block.FileName;
    if (lss) shown += ", File-ID " + parameter.getFileId();
    forwardErrorText(shown);
  }
}

void OfflineDataUnsorted::recordBlockEnd(const RdbTraceBlock& block) {
  std::lock_guard<std::mutex> lock(bookMutex_);
  if (block.DataEndTimeUTC > lastBlockEndTime_) {
    lastBlockTimeZone_ = block.TimeZone.str();
    lastBlockEndTime_ = block.DataEndTimeUTC;
  }
  if (block.DataBaseEntryId > maxBlockId_) maxBlockId_ = block.DataBaseEntryId;
}

OfflineDataUnsorted::LssCheck OfflineDataUnsorted::validateLSSFile(const DownloadParameter& parameter,
                                                                   MemoryCache& data) {
  static const char* const tag = "OfflineDataUnsorted::validateLSSFile";
  LssCheck check;
  const RdbTraceBlock& block = parameter.getTraceBlock();
  const int32_t verdict = LSSFileFunctions::checkDownloadedFile(block, data);
  if (verdict == LSSFileFunctions::kRingBufferOverwritten) {
    logWarning(tag, "Ring buffer overwritten file: " + block.FileName + ", File-ID " + parameter.getFileId());
    check.overwritten = true;
  } else if (verdict == LSSFileFunctions::kChecksumMismatch && parameter.getDownloadAttempts() > 1) {
    logWarning(tag, "Detected checksum error: " + block.FileName);
    check.checksumFailed = true;
  } else if (verdict == LSSFileFunctions::kChecksumMismatch) {
    logWarning(tag, "Detected checksum error. Retry download of " + block.FileName);
    check.retry = true;
    queueDownload(parameter, true);
  }
  return check;
}

int32_t OfflineDataUnsorted::writeTraceBlock(const MemoryCache& data, RdbTraceBlock& block, size_t& fetched) {
  UnsortedBlockTarget::mapDownloadedFolder(block);
  const bool listed = UnsortedBlockTarget::isListedInDatabase(block);
  if (isCluster) TraceBlockNaming::placeInMemberFolder(block);
  if (!type.isZip()) {
    // The block's file is written without the write lock, under which the progress thread takes
    // the rows and fetched blocks of its next step: that step does not wait for a whole block's
    // bytes. The row and the block's note go in together under the lock, so that they agree.
    const int32_t code = writeTraceBlockFile(data, block);
    if (code != 0) return code;
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (listed) traceBlocks.push_back(block);
    fetched = noteWritten(block);
    return 0;
  }
  std::lock_guard<std::mutex> lock(writeMutex_);
  const int32_t code = writeTraceBlockToZIP(data, block, listed);
  if (code == 0) fetched = noteWritten(block);
  return code;
}

size_t OfflineDataUnsorted::noteWritten(const RdbTraceBlock& block) {
  size_t fetched = 0;
  {
    std::lock_guard<std::mutex> lock(bookMutex_);
    downloadedFiles_.insert(TraceBlockNaming::fetchedName(block));
    fetched = downloadedFiles_.size();
  }
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    if (!progressRunning_) return fetched;
    progressDue_ = true;
  }
  progressWake_.notify_all();
  return fetched;
}

bool OfflineDataUnsorted::writeProgressDatabase(const std::string& path) {
  RdbEventTbl events;
  {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events = events_;
  }
  MutexLocker rdbLock(RdbWrapper::processRdbMutex());
  ReferenceDb db(0);
  bool ok = db.createNewFile(path, rdbVersion) == 0;
  ok = ok && db.insert(events, false) == 0;
  ok = ok && db.insert(progressBlocks_, false) == 0;
  if (db.isOpen() && db.finishNewFile() != 0) ok = false;
  if (ok && isCluster) {
    QLXReferenceDb cluster;
    ok = cluster.openDb(path, false, false, kUnsortedClusterRdbVersion) == 0;
    ok = ok && cluster.createQLXTbl() == 0;
    ok = ok && cluster.insert(clusterTable) == 0;
    cluster.closeDb();
    // The cluster table went in after the file's sync.
    const int fd = ok ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    ok = ok && fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  return ok;
}

int32_t OfflineDataUnsorted::writeTraceBlockToDir(const MemoryCache& data, const RdbTraceBlock& block,
                                                  bool addToTable) {
  const int32_t code = writeTraceBlockFile(data, block);
  if (code == 0 && addToTable) traceBlocks.push_back(block);
  return code;
}

int32_t OfflineDataUnsorted::writeTraceBlockFile(const MemoryCache& data, const RdbTraceBlock& block) {
  static const char* const tag = "OfflineDataUnsorted::writeTraceBlockToDir";
  std::string entry;
  std::string reason;
  if (!UnsortedBlockTarget::entryName(block, entry, reason)) {
    logError(tag, "Failed to write " + block.FilePath.str() + block.FileName + ": " + reason);
    return kErrorWriteFailed;
  }
  const std::string target = currentPath + entry;
  logInfo(tag, " Write file: " + UnsortedBlockTarget::shownName(block) + " to " + target);
  // The bytes take the block's name only when all of them are on disk; the set's folders are
  // opened without following links, so a link inside the set leads no write out of it.
  if (!writeFileBelow(currentPath, entry, data)) {
    logError(tag, "Failed to write " + target + ": " + std::strerror(errno));
    return kErrorWriteFailed;
  }
  return 0;
}

int32_t OfflineDataUnsorted::writeTraceBlockToZIP(const MemoryCache& data, const RdbTraceBlock& block,
                                                  bool addToTable) {
  static const char* const tag = "OfflineDataUnsorted::writeTraceBlockToZIP";
  std::string entry;
  std::string reason;
  if (!UnsortedBlockTarget::entryName(block, entry, reason)) {
    logError(tag, "Failed to write " + block.FilePath.str() + block.FileName + ": " + reason);
    return kErrorWriteFailed;
  }
  logInfo(tag, " Write file: " + UnsortedBlockTarget::shownName(block) + " to " + entry);

  int64_t freeBytes = 0;
  try {
    freeBytes = freeSpace_(unsortedVolumeFolder(currentPath, true));
  } catch (const std::exception&) {
    freeBytes = 0;
  }
  if (freeBytes < static_cast<int64_t>(UnsortedBlockTarget::kMinFreeBytesBeforeZipEntry)) {
    logError(tag, "Failed to write " + entry + ". Not enough free disk space!");
    return kErrorWriteFailed;
  }

  uint32_t splitCode = 0;
  bool splitFailed = false;
  if (!fitsIntoCurrentZipPart(entry, data.getSize())) splitFailed = !splitZip(&splitCode);
  if (!splitFailed) {
    bool written = beginZipEntry(entry);
    for (size_t i = 0; written && i < data.getChunkCount(); ++i)
      written = writeZip(data.getChunkData(i), data.getChunkSize(i));
    if (!written) {
      logError(tag, "Failed to write " + entry);
      return kErrorWriteFailed;
    }
    if (addToTable) traceBlocks.push_back(block);
    if (!UnsortedBlockTarget::isZipPartFull(zipWritePosition(), maxZipSize)) return 0;
    if (splitZip(&splitCode)) return 0;
  }
  // A failed split. The base keeps the failure's code; the codes of a part that could not be
  // renamed or created end the download.
  const uint32_t code = splitCode != 0 ? splitCode : lastErrorCode;
  if (code == kErrorCreateFailed || code == kErrorFileExists || code == kErrorFolderExists) {
    stoppedOnError_ = true;
    errors_.add(static_cast<int32_t>(code), lastErrorPath);
  }
  logError(tag, "Failed split zip " + lastErrorPath);
  return kErrorWriteFailed;
}

bool OfflineDataUnsorted::fitsIntoCurrentZipPart(const std::string& name, uint64_t size) const {
  return UnsortedBlockTarget::fitsIntoZipPart(name, size, zipWritePosition());
}

void OfflineDataUnsorted::checkErrorState(int32_t code, bool& stop, bool& abort) {
  static const char* const tag = "OfflineDataUnsorted::checkErrorState";
  stop = false;
  abort = false;
  if (code == kErrorWriteFailed) {
    if (!CommonFunc::pathExists(currentPath)) {
      logError(tag, "Offline target path not found " + currentPath);
      errors_.addOnce(kErrorPathNotFound, currentPath);
      stop = true;
    } else {
      std::lock_guard<std::mutex> lock(downloadListenersMutex_);
      for (UnsortedDownloadListener* listener : downloadListeners_) {
        bool enough = true;
        listener->checkAvailableDiskSpace(currentPath, UnsortedBlockTarget::kRequiredBytesAfterWriteFailure, enough);
        if (listener->isAborted()) abort = true;
        if (!enough) {
          logError(tag, "Insufficient disk space at " + currentPath);
          errors_.addOnce(kErrorDiskFull, currentPath);
          stop = true;
        }
      }
    }
  }
  if (!stop && (code == kErrorNoConnection || code == kErrorFileExists || code == kErrorBadAlloc)) stop = true;
}

void OfflineDataUnsorted::notifyBlockDone(const RdbTraceBlock& block) {
  {
    std::lock_guard<std::mutex> lock(downloadListenersMutex_);
    for (UnsortedDownloadListener* listener : downloadListeners_) {
      if (!listener->onTraceBlockDownloaded(&block)) {
        setAborted(true);
        break;
      }
    }
  }
  std::lock_guard<std::mutex> lock(bookMutex_);
  totalSize += block.DataFileSize;
}

void OfflineDataUnsorted::forwardErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(downloadListenersMutex_);
  for (UnsortedDownloadListener* listener : downloadListeners_) listener->reportDownloadError(text);
}

// ---- the set's database and name

void OfflineDataUnsorted::finish(bool writeSplitInfo) {
  static const char* const tag = "OfflineDataUnsorted::finish";
  RdbEventTbl events;
  {
    // The live worker may append while a split finishes a part.
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events = events_;
  }
  // The database goes into the set's own "rdb" folder, never through a link.
  bool written = rdbFolderIsInsideTheSet();
  if (!written) logError(tag, "Reference database not inside the offline set: " + rdbFile);
  if (written) {
    MutexLocker rdbLock(RdbWrapper::processRdbMutex());
    moveRdbFileAside();
    // A zip set's database name is reserved as an empty file: that is no database yet.
    if (CommonFunc::pathExists(rdbFile) && CommonFunc::getFileSize(rdbFile) == 0) RdbWrapper::removeRdbFile(rdbFile);
    ReferenceDb db(0);
    written = db.openDb(rdbFile, false, true, rdbVersion) == 0;
    written = written && db.insert(events, false) == 0;
    written = written && db.insert(traceBlocks, false) == 0;
    db.closeDb();
    if (written && isCluster) {
      QLXReferenceDb cluster;
      written = cluster.openDb(rdbFile, false, false, kUnsortedClusterRdbVersion) == 0;
      written = written && cluster.createQLXTbl() == 0;
      written = written && cluster.insert(clusterTable) == 0;
      cluster.closeDb();
    }
  }
  bool added = false;
  if (written && type.isZip()) {
    added = addLocalFile(rdbFile, kUnsortedRdbEntry, true, false, true);
  } else if (written) {
    const std::string target = currentPath + kUnsortedRdbEntry;
    added = CommonFunc::normalizePath(rdbFile) == CommonFunc::normalizePath(target) ||
            RdbWrapper::replaceRdbFile(rdbFile, target);
  }
  if (type.isZip()) RdbWrapper::removeRdbFile(rdbFile);
  if (!added) {
    logError(tag, "Failed to add RDB to offline set");
    setLastError(kErrorWriteFailed, rdbFile);
    databaseNotWritten();
  }
  if (type.isZip() && writeSplitInfo) OfflineDataBase::writeSplitInfo(isAborted());
}

std::string OfflineDataUnsorted::getFinalName(bool useDataEndTime) {
  if (originName.empty()) originName = currentPath;
  const size_t at = originName.find(kUnsortedEndTimePlaceholder);
  if (at == std::string::npos) return originName;
  const bool bracketed = unsortedHasBracketedTime(originName);
  uint64_t time = 0;
  std::string zone;
  if (useDataEndTime) {
    time = getDataEndTime();
  } else {
    time = getLastBlockEndTime(zone);
  }
  std::string name = originName;
  name.replace(at, std::char_traits<char>::length(kUnsortedEndTimePlaceholder),
               timestampToFileNameString(time, bracketed, zone));
  return name;
}
