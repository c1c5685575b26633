#include "clientops/LiveDownload.h"

#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <system_error>

#include "clientops/DataSpanDownload.h"
#include "clientops/LiveDownloadFlags.h"
#include "clientops/LiveDownloadHost.h"
#include "clientops/LiveDownloadWorker.h"
#include "common/CommonFunc.h"
#include "download/UnsortedDownloadListener.h"
#include "rdb/SharedTraceBlockList.h"
#include "tracefiles/OfflineDataListener.h"
#include "tracefiles/OfflineDataUnsorted.h"

namespace livedownload {

constexpr const char* kPassMethod = "KRNXClient::downloadLive";
constexpr const char* kStartMethod = "KRNXClient::startLiveDownload";

bool exists(const std::string& path) {
  std::error_code error;
  std::string plain = path;
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return std::filesystem::symlink_status(plain, error).type() != std::filesystem::file_type::not_found;
}

// Inserts text before the last ".zip" of the path, or appends it (before a closing "/").
std::string insertBeforeZip(const std::string& path, const std::string& text) {
  const size_t zip = path.rfind(".zip");
  if (zip != std::string::npos && zip + 4 == path.size()) return path.substr(0, zip) + text + path.substr(zip);
  if (!path.empty() && path.back() == '/') return path.substr(0, path.size() - 1) + text + "/";
  return path + text;
}

std::string folderOf(const std::string& path) {
  std::string plain = path;
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return std::filesystem::path(plain).parent_path().string();
}

// The set's renames, passed on to the client.
class SetEvents final : public OfflineDataListener {
 public:
  explicit SetEvents(LiveDownloadHost& host) : host_(host) {}
  void offlineDataRenamed(const std::string& oldPath, const std::string& newPath) override {
    host_.onSetFileChanged(oldPath, newPath);
  }

 private:
  LiveDownloadHost& host_;
};

}  // namespace livedownload

LiveDownload::LiveDownload(LiveDownloadHost& host, LiveDownloadFlags& flags, const LogInstance* log)
    : host_(host), flags_(flags), log_(log) {}

int LiveDownload::downloadLive(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t& expectedBytes,
                               Setup& setup) {
  log_.logInfo(livedownload::kPassMethod, "Create FTP connections for parallel download");
  if (!set.createConnections(host_.downloadConnections())) {
    log_.logError(livedownload::kPassMethod, "Create FTP connections failed");
    lastError_ = {kErrorNoConnections, {}};
    return -2;
  }
  UnsortedDownloadListener listener(&host_.progressSink(), &log_, expectedBytes);
  set.addDownloadListener(&listener);
  if (FileTransferConnectionStateListener* connections = host_.connectionStateListener()) {
    set.addConnectionStateListener(connections);
  }
  errors_.clear();

  SharedTraceBlockList queue(blocks);
  blocks.clear();
  flags_.reset();
  LiveDownloadWorker worker(host_, flags_, queue, set, listener, &log_);
  std::thread thread([&worker] { worker.run(); });
  bool joined = false;
  bool following = true;
  bool waitingNoteShown = true;  // the note follows a dry spell after a block, not the start
  const auto join = [&] {
    if (!joined) thread.join();
    joined = true;
  };

  while (!listener.isAborted() && (!queue.isEmpty() || following)) {
    if (following && listener.isStopRequested() && !flags_.isFollowStopped()) {
      // The worker's last check puts what was recorded up to now into the queue before the
      // join returns; the loop still fetches it.
      flags_.setFollowStopped();
      join();
      following = false;
    }
    std::optional<RdbTraceBlock> next = queue.tryTakeNext();
    if (!next) {
      if (set.isStoppedOnError()) break;
      if (set.isIdle() && set.checkConnection()) {
        flags_.setTerminated();
        join();
        // Everything accepted was written: the loggers are gone, not the data. Downloads that
        // a stop dropped were not, and keep the download cancelled.
        if (set.getDroppedCount() == 0) {
          set.setAborted(false);
          log_.logInfo(livedownload::kPassMethod, "All data downloaded, device not reachable - terminate live download.");
        }
        break;
      }
      if (!waitingNoteShown && set.isIdle()) {
        host_.progressText(host_.text(LiveDownloadHost::kTextWaiting));
        waitingNoteShown = true;
      }
      if (following) queue.waitForBlock(LiveDownloadWorker::kWake);
      continue;
    }
    RdbTraceBlock& block = *next;
    std::string source;
    try {
      source = block.getLssFileId();
    } catch (const std::exception& e) {
      // A row whose file id cannot be read names no file: reported, the others go on.
      errors_.add(kErrorStorage, block.FileName + ": " + e.what());
      continue;
    }
    block.setAlternativeFileName(block.FileName);
    block.FileName = host_.blockFileName(block);
    const std::optional<FtpConnectionSettings> connection = host_.connectionOf(block);
    if (!connection) continue;
    set.downloadTraceBlock(source, block, *connection);
    waitingNoteShown = false;
  }
  if (!joined) {
    flags_.setTerminated();
    queue.wakeWaiters();
    join();
  }

  set.waitForAllThreads();
  DownloadErrorList skipped = errors_;
  errors_ = setup.preparationErrors;
  for (const auto& entry : skipped.entries()) errors_.add(entry.first, entry.second);
  for (const auto& entry : set.getErrors(true).entries()) errors_.add(entry.first, entry.second);
  if (flags_.isFinalRefreshFailed()) {
    lastError_ = host_.takeDeviceError();
    errors_.add(lastError_.first, lastError_.second);
  }

  int result = 1;
  int32_t status = DownloadStatusFiles::kFinished;
  if (!errors_.empty()) {
    const DownloadErrorList::Entry* critical = errors_.firstOf(kErrorCritical);
    lastError_ = critical != nullptr ? *critical : DownloadErrorList::Entry{kErrorStorage, {}};
    status = DownloadStatusFiles::kFailed;
    if (set.isAborted()) {
      log_.logError(livedownload::kPassMethod, "Download cancelled by user -  errors occured");
      result = -3;
    } else if (set.isStoppedOnError()) {
      log_.logError(livedownload::kPassMethod, "Download cancelled -  critical error occured");
      result = -2;
    } else {
      log_.logError(livedownload::kPassMethod, "Download finished -  errors occured");
      result = 0;
    }
  } else if (set.isAborted() || listener.isAborted()) {
    log_.logInfo(livedownload::kPassMethod, "User cancelled download");
    status = DownloadStatusFiles::kCancelled;
    result = -1;
  }
  // A resumed download goes on just after the newest data the set knows of; without any, the
  // span keeps its end.
  if (result < 0 && !setup.spans.empty() && set.getDataEndTime() != 0) {
    setup.spans.front().end = set.getDataEndTime() - 1;
  }

  blocks = queue.getAllBlocks();
  DownloadStatusFiles::Report report;
  report.status = status;
  report.live = true;
  report.finishedFiles = set.getDownloadedFiles();
  report.blocks = &blocks;
  report.spans = setup.spans;
  DownloadStatusFiles::storeInSet(set, setup.statusFolder, setup.texts, report, log_);
  set.removeDownloadListener(&listener);
  expectedBytes = listener.addToTotalSize(0);
  return result;
}

std::string LiveDownload::abortedName(const std::string& path, const std::string& word) {
  for (uint64_t i = 1;; ++i) {
    const std::string mark = "_(" + (i > 1 ? std::to_string(i) + "." : std::string()) + word + ")";
    const std::string candidate = livedownload::insertBeforeZip(path, mark);
    if (!livedownload::exists(candidate)) return candidate;
  }
}

std::string LiveDownload::freeName(const std::string& path) {
  if (!livedownload::exists(path)) return path;
  for (uint64_t i = 2;; ++i) {
    const std::string candidate = livedownload::insertBeforeZip(path, "_" + std::to_string(i));
    if (!livedownload::exists(candidate)) return candidate;
  }
}

int LiveDownload::run(const std::string& targetPath, const std::string& workFolder, RdbTraceBlockTbl& blocks,
                      uint64_t expectedBytes, Setup& setup, const OfflineDataBase::FileList& defaultFiles,
                      uint32_t maxZipSizeMB, const std::string& rdbVersion, const RdbEventTbl& events,
                      uint64_t dataEndTime) {
  finalPath_.clear();
  passResult_ = 0;
  const OfflineDataType type =
      CommonFunc::endsWith(targetPath, ".zip", false) ? OfflineDataType::LIVE_ZIP : OfflineDataType::LIVE_FOLDER;
  livedownload::SetEvents setEvents(host_);
  OfflineDataUnsorted set(&log_, type, rdbVersion, events, maxZipSizeMB);
  set.addListener(&setEvents);
  set.setDataEndTime(dataEndTime);
  set.setLiveMode(true);
  set.setJumboFramesSupported(setup.jumboFrames);
  if (!set.create(targetPath, workFolder, false)) {
    std::string path;
    const uint32_t code = set.getLastError(path);
    lastError_ = {static_cast<int32_t>(code), path};
    return 0;
  }
  log_.logInfo(livedownload::kStartMethod, "Start download");
  set.addDefaultFiles(defaultFiles);
  if (setup.clusterTable) set.setClusterTable(*setup.clusterTable);

  int result = downloadLive(blocks, set, expectedBytes, setup);
  passResult_ = result;

  log_.logInfo(livedownload::kStartMethod, "Finish offline set");
  set.finish(result < 0 || !set.getParts().empty());
  log_.logInfo(livedownload::kStartMethod, "Close offline set");
  set.close();
  maxBlockId_ = set.getMaxBlockId();
  std::string zone;
  maxBlockEndTime_ = set.getLastBlockEndTime(zone);
  if (targetPath.find(kEndTimePlaceholder) != std::string::npos) {
    // The end time is digits and separators; the name stays in the target's folder and never
    // takes the place of another set.
    const std::string wanted = freeName(set.getFinalName(result < 0));
    const std::string before = set.getFirstPart();
    if (livedownload::folderOf(wanted) == livedownload::folderOf(targetPath) && set.renameSet(wanted)) {
      host_.onSetFileChanged(before, set.getFirstPart());
    }
  }
  finalPath_ = set.getFirstPart();
  const bool split = set.isSplitted();
  if (result < 0) {
    const std::string lastPart = set.getParts().empty() ? std::string() : set.getParts().back();
    const std::string word = host_.text(kTextAborted);
    if (!lastPart.empty() && lastPart.find(word + ")") == std::string::npos) {
      const std::string renamed = abortedName(lastPart, word);
      if (CommonFunc::renameFileWithRetries(lastPart, renamed, OfflineDataBase::kRenameAttempts,
                                            OfflineDataBase::kRenamePauseMs)) {
        if (setup.resumedZip || !split) finalPath_ = renamed;
        host_.onSetFileChanged(lastPart, renamed);
      }
    }
    if (result != -1) result = 0;
  }
  // A resumed folder set that finished with errors keeps the status files its pass wrote.
  if (result == 1 && setup.resumedZip && !*setup.resumedZip) dropAbortedMarkers(targetPath);
  return result;
}

void LiveDownload::dropAbortedMarkers(const std::string& targetPath) {
  std::string folder = targetPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ignored;
  std::filesystem::remove(folder + "/aborted.txt", ignored);
  const std::string cleaned = DataSpanDownload::withoutAbortedMarkers(folder, host_.text(kTextAborted));
  if (cleaned == folder) return;
  // The cleaned name may belong to another set: that one stays, this one keeps its name.
  if (!livedownload::exists(cleaned) &&
      CommonFunc::renameFileWithRetries(folder, cleaned, OfflineDataBase::kRenameAttempts,
                                        OfflineDataBase::kRenamePauseMs)) {
    host_.onSetFileChanged(folder, cleaned);
    finalPath_ = cleaned;
    return;
  }
  const std::string text = host_.text(kTextRenameFailed);
  log_.logError(livedownload::kStartMethod, text);
  errors_.add(kErrorSetRenamed, text);
}
