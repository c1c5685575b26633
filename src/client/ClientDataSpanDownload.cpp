// The client's data-span downloads and their resume: the client's side of DataSpanDownload and
// DownloadResume (its state, loggers, settings and listeners), and the status files of a pass.
#include <algorithm>
#include <exception>
#include <set>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "client/base/ClientMode.h"
#include "clientops/DataSpanDownload.h"
#include "clientops/DownloadPass.h"
#include "clientops/DownloadProgress.h"
#include "clientops/DownloadResume.h"
#include "clientops/PseudoEventBlock.h"
#include "clientops/TraceBlocksForSpans.h"
#include "common/CommonFunc.h"
#include "common/DiskSpaceCheck.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataListener.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"

namespace ClientDataSpanDownload {

constexpr const char* kResumeTag = "KRNXClient::resumeDownload";

// The client as its data-span download sees it. Lives for one download, on the caller's
// thread, with the client lock held.
class Host final : public DataSpanDownload::Host, public OfflineDataListener {
 public:
  // log_ is built from session_, and members are initialised in the order of their declaration, so
  // client_, session_ and log_ have to stay declared in that order.
  explicit Host(KRNXClient& client) : client_(client), session_(client.session()), log_(session_.logIdentity()) {}
  // The download's progress and the wait for its loggers end with it.
  ~Host() override {
    // The client holds a bare pointer to progress_ since onDownloadSize. It is taken back before
    // the object is destroyed; in the reverse order forwardDownloadProgress could still pick up a
    // pointer to a progress that is gone. After this call, reports go straight to the listeners
    // again.
    client_.endDownloadWatch();
    progress_.reset();
  }

  const LogInstance& log() override { return log_; }
  std::string text(int32_t number) override { return ClientErrorTexts::clientText(number); }
  int32_t initState() override { return session_.initState(); }
  // The host's mode, for the whole process: with it an offline client downloads as well.
  bool javaClientMode() override { return ClientMode::isJavaClientMode(); }
  void setLastError(int32_t code, const std::string& text) override { session_.setLastError(code, text); }
  void clearDownloadErrors() override { client_.downloadErrors().clear(); }
  void addDownloadError(int32_t code, const std::string& text) override { client_.downloadErrors().add(code, text); }
  void setLastDownloadedPath(const std::string& path) override { session_.lastDownloadedOfflinePath() = path; }

  void onProgressText(const std::string& text) override { session_.listeners().onProgressText(-1, text.c_str()); }
  void onDownloadComplete(uint64_t done, uint64_t total) override {
    // A download that ends before its size was announced has no progress object; its completion is
    // then told to the listeners directly as 100 percent, so they hear of the end either way.
    if (progress_ != nullptr) {
      progress_->finish();
    } else {
      session_.listeners().onDownloadProgress(100, done, total);
    }
  }
  // The size starts the watch: from here on every progress report goes through one gate, and
  // a logger whose transfers break is waited for at most the reconnect time-out.
  void onDownloadSize(uint64_t bytes) override {
    session_.listeners().onDownloadSize(bytes);
    // The callback captures this host, which is sound because the host owns the progress and so
    // outlives it. What the listener returns is handed back to the progress, not dropped here.
    progress_ = std::make_unique<DownloadProgress>(
        [this](int percent, uint64_t done, uint64_t total) {
          return session_.listeners().onDownloadProgress(percent, done, total);
        },
        bytes);
    // The client has to know the progress before it starts: only then does forwardDownloadProgress
    // send the reports of the transfers into update() instead of past it to the listeners. The
    // call also clears the loggers given up in an earlier download.
    client_.beginDownloadWatch(progress_.get());
    progress_->start();
  }
  void onFileRenamed(const std::string& oldPath, const std::string& newPath) override {
    session_.listeners().onOutputRenamed(oldPath.c_str(), newPath.c_str());
  }
  int onFileExists(const std::string& path) override { return session_.listeners().onFileExists(path.c_str()); }
  void showOnDisplays(const std::string& text) override {
    if (QLXMemberList* members = session_.members()) members->sendRemoteControlText(text);
  }
  // Nothing is set here, whatever the name suggests: the host offers itself as the listener, and
  // renames of the set's files come back through offlineDataRenamed.
  OfflineDataListener* setListener() override { return this; }
  void offlineDataRenamed(const std::string& oldPath, const std::string& newPath) override {
    // An empty old path means that there was no earlier name to tell the listeners about, so such
    // a call is dropped.
    if (!oldPath.empty()) onFileRenamed(oldPath, newPath);
  }

  bool isTargetPathTooLong(std::string& path) override { return client_.checkDownloadPathLength(path); }
  bool checkJumboFrames() override { return device() != nullptr && device()->checkAndSetJumboFrameSupport(); }
  bool use10GLink() override { return session_.settings().isUse10GLinkSpeed() != 0; }
  std::string systemSoftwareVersion() override {
    IImage* image = device() != nullptr ? device()->getDeviceImage() : nullptr;
    return image != nullptr ? image->getSystemSoftwareVersion() : std::string();
  }
  void setLink10G(bool on) override {
    if (device() == nullptr) return;
    if (on) {
      device()->enableLinkSpeed10G();
    } else {
      device()->disableLinkSpeed10G();
    }
  }
  // The client has no setting that stops data logging during downloads.
  bool stopLoggingDuringDownload() override { return false; }
  void stopDataLogging() override {
    if (device() != nullptr) device()->stopDataLogging();
  }
  void startDataLogging() override {
    if (device() != nullptr) device()->startDataLogging();
  }
  // The pass names these spans in the set's status files, which a resume reads them from.
  void setDownloadSpans(const std::vector<DataSpan>& spans) override { client_.setDownloadSpans(spans); }
  RdbTraceBlockTbl selectBlocks(const std::vector<DataSpan>& spans, std::vector<uint32_t>& sfpLoggers) override {
    return client_.getTraceBlocksForSpans(spans, sfpLoggers);
  }
  bool requestMissingSfpAddresses(const std::vector<uint32_t>& loggers) override {
    return client_.requestMissingSFPIps(loggers);
  }
  void noteConfigBackups(const RdbTraceBlockTbl& blocks) override {
    // Kept for collectSetFiles, which turns these references into files of the set. It therefore
    // has to run first; otherwise backups_ is still empty and the files are gathered without any
    // backup reference.
    backups_ = client_.getConfigBackupsForTraceBlocks(blocks);
  }
  RdbTraceBlockTbl pseudoEventBlock(const std::vector<DataSpan>& spans, const RdbTraceBlockTbl& blocks) override {
    RdbWrapper* rdb = device() != nullptr ? device()->getRdbWrapper() : nullptr;
    // The extra block is built from the database, so without a device or database the result is an
    // empty table, not an error.
    if (rdb == nullptr) return {};
    return PseudoEventBlock::build(*rdb, spans, blocks, session_.workingFolder());
  }
  bool checkDiskSpace(const std::string& path, uint64_t bytes) override {
    bool enough = true;
    return checkAvailableDiskSpace(path, bytes, enough, "", true, &session_.listeners());
  }

  OfflineDataBase::FileList collectSetFiles() override {
    OfflineDataBase::FileList files;
    for (const OfflineSetFile& file : client_.collectOfflineSetFiles(backups_)) {
      files.emplace_back(file.source, file.destination);
    }
    return files;
  }
  size_t memberCount() override {
    QLXMemberList* members = session_.members();
    return members != nullptr ? members->size() : 0;
  }
  uint64_t mainboardSerialNumber() override {
    IImage* image = device() != nullptr ? device()->getDeviceImage() : nullptr;
    return image != nullptr ? image->getMainboardNumber() : 0;
  }
  std::string rdbVersion() override { return rdb() != nullptr ? rdb()->getFormatVersion() : std::string(); }
  RdbEventTbl rdbEvents() override { return rdb() != nullptr ? rdb()->getEventTbl() : RdbEventTbl{}; }
  uint64_t latestBlockEndTime() override { return rdb() != nullptr ? rdb()->getLatestDataEndTime() : 0; }
  QLXTbl clusterTable() override {
    // The cast doubles as the null check: a missing database and one that is not a cluster's both
    // give a null pointer, and with it an empty table.
    auto* cluster = dynamic_cast<QLXRdbWrapper*>(rdb());
    return cluster != nullptr ? cluster->copyQLXTbl() : QLXTbl{};
  }
  uint32_t maxZipSizeMB() override {
    const int32_t size = session_.settings().getMaxOfflineZipSize();
    // Zero and negative settings count as not set and give 3891; a setting of 500 is used as 500.
    return size > 0 ? static_cast<uint32_t>(size) : 3891;
  }
  uint32_t maxSortedFileSizeMB() override {
    const int32_t size = session_.settings().getMaxOutputSizeSortedDownload();
    // Negative settings become 0 before the conversion to unsigned; cast directly, -1 would turn
    // into 4294967295. Unlike the zip size, an unset value has no replacement here and is passed
    // on as 0.
    return size > 0 ? static_cast<uint32_t>(size) : 0;
  }
  std::string workingFolder() override { return session_.workingFolder(); }
  DownloadResumeInfo* resumeRecord() override { return client_.downloadResumeRecord(); }
  int32_t prepareNmlDownload(RdbTraceBlockTbl& blocks) override { return client_.prepareNMLDownload(blocks); }
  // Control returns to the client here: runDownloadPass matches the kind of set with the sorted
  // flag and starts the sorted or the unsorted pass.
  int32_t runPass(bool sorted, RdbTraceBlockTbl& blocks, OfflineDataBase& set, uint64_t bytes) override {
    return client_.runDownloadPass(sorted, blocks, set, bytes);
  }


 private:
  // Looked up again at each use and null while the session has no device, so each caller tests it
  // before going on. A new method of this host has to do the same.
  DeviceInterface* device() { return session_.deviceInterface(); }
  RdbWrapper* rdb() { return device() != nullptr ? device()->getRdbWrapper() : nullptr; }

  KRNXClient& client_;
  ClientSession& session_;
  LogInstance log_;
  std::vector<ConfigBackupReference> backups_;
  // Null until onDownloadSize has run; onDownloadComplete tells by this whether there is a
  // progress to finish.
  std::unique_ptr<DownloadProgress> progress_;
};

}  // namespace ClientDataSpanDownload

// Returns what the download's run returns, where 1 is success, or 0 if it was refused before it
// began. The session lock is held for the whole download.
int32_t KRNXClient::downloadDataSpans(uint16_t count, const DataSpan* spans, const char* targetPath, int32_t sorted) {
  const ClientSession::Lock lock(session_);
  // Without the lock the session must not be touched, so this refusal is the one that leaves the
  // last error as it was.
  if (!lock) return 0;
  // A null span pointer is accepted together with a count of 0: the copy below is then an empty
  // vector and the download decides what that means.
  if (targetPath == nullptr || (count != 0 && spans == nullptr)) {
    session_.setLastError(kErrorInvalidParameter, "");
    return 0;
  }
  // The order of declaration matters: download works with host and is destroyed before it, then
  // the host ends the watch, and the lock, declared first, is released last.
  ClientDataSpanDownload::Host host(*this);
  DataSpanDownload download(host);
  const std::vector<DataSpan> requested(spans, spans + count);
  const int32_t result = download.run(requested, targetPath, sorted != 0);
  // A success sets no error: what the loggers failed at on the way did not fail it.
  if (result == 1) {
    session_.setLastError(0, "");
    session_.discardLoggerErrors();
  }
  return result;
}

bool KRNXClient::checkDownloadPathLength(std::string& path) {
  return TraceBlocksForSpans::isDownloadPathTooLong(
      path, [this](char* buffer, int capacity) { return session_.listeners().onPathTooLong(buffer, capacity); });
}

RdbTraceBlockTbl KRNXClient::getTraceBlocksForSpans(const std::vector<DataSpan>& spans,
                                                    std::vector<uint32_t>& sfpLoggers) {
  DeviceInterface* device = session_.deviceInterface();
  RdbWrapper* rdb = device != nullptr ? device->getRdbWrapper() : nullptr;
  // Without a database sfpLoggers keeps what the caller passed in. On the normal way its content
  // is replaced by the numbers from the set, ascending and without duplicates: loggers found as 7,
  // 3, 7 come out as 3, 7.
  if (rdb == nullptr) return {};
  std::set<uint32_t> loggers;
  const LogInstance log = session_.logIdentity();
  RdbTraceBlockTbl blocks =
      TraceBlocksForSpans::select(*rdb, spans, TraceBlocksForSpans::readDownloadSwitches(), loggers, log);
  sfpLoggers.assign(loggers.begin(), loggers.end());
  return blocks;
}

std::vector<std::string> KRNXClient::writeDownloadStatusFiles(const DownloadStatusFiles::Report& report) {
  std::vector<std::string> errors;
  DeviceInterface* device = session_.deviceInterface();
  if (device == nullptr) return {};
  const std::string source = session_.initState() == DataSpanDownload::kOffline ? session_.deviceImagePath() : "";
  const LogInstance log = session_.logIdentity();
  return DownloadStatusFiles::write(session_.workingFolder(), DownloadStatusFiles::deviceTexts(*device, source), report,
                                    log, errors);
}

std::unique_ptr<DownloadResumeInfo> KRNXClient::readDownloadStatusFiles(const std::string& path, bool isZip,
                                                                         std::string& why) {
  return DownloadStatusFiles::read(path, isZip, session_.workingFolder(), why);
}

bool KRNXClient::checkResumability(const std::string& path) {
  // The record of an earlier check goes first, so that even a check ended by an exception leaves
  // none behind that belongs to another set.
  resumeRecord_.reset();
  DeviceInterface* device = session_.deviceInterface();
  RdbWrapper* rdb = device != nullptr ? device->getRdbWrapper() : nullptr;
  // A missing database does not end the check: it runs against an empty block table and gives its
  // own reason if it refuses.
  const RdbTraceBlockTbl loggerBlocks = rdb != nullptr ? rdb->getTraceBlockTbl() : RdbTraceBlockTbl{};
  int32_t refusal = 0;
  std::string reason;
  const LogInstance log = session_.logIdentity();
  resumeRecord_ = DownloadResume::check(path, loggerBlocks, session_.workingFolder(), log, refusal, &reason);
  if (resumeRecord_ == nullptr) {
    // The error code is the same for each refusal; the text tells them apart. Its first line is
    // the client text with the number in refusal, its second line is "resumeDownload: " and the
    // detailed reason.
    session_.setLastError(DownloadResume::kErrorNotResumable,
                          ClientErrorTexts::clientText(refusal) + "\nresumeDownload: " + reason);
    return false;
  }
  return true;
}

// Checks the set under the lock, then runs an ordinary download into the same path with the spans
// and the order read from its status files. The record left in resumeRecord_ is what makes
// runDownloadPass continue the set.
int32_t KRNXClient::resumeDownload(const char* path) {
  std::vector<DataSpan> spans;
  bool sorted = false;
  {
    const ClientSession::Lock lock(session_);
    if (!lock) return 0;
    if (path == nullptr || *path == '\0') {
      session_.setLastError(kErrorInvalidParameter, "");
      return 0;
    }
    // Resuming fetches data from the loggers, so a client working offline is refused just like one
    // that was not initialised, and with the same error.
    if (session_.initState() != DataSpanDownload::kOnline) {
      session_.logError(ClientDataSpanDownload::kResumeTag, "Not initialised!");
      session_.setLastError(DataSpanDownload::kErrorNotInitialised, "");
      return 0;
    }
    if (!checkResumability(path)) return 0;
    // A successful check guarantees a record, so it can be read without a test. Its values are
    // copied because the lock ends with this block and downloadDataSpans takes it anew.
    spans = resumeRecord_->spans;
    sorted = resumeRecord_->isSorted;
  }
  // The spans fit the 16-bit count: the status-file reader takes no more.
  const int32_t result =
      downloadDataSpans(static_cast<uint16_t>(std::min<size_t>(spans.size(), 0xFFFF)), spans.data(), path, sorted);
  // A record left behind would make the next download reopen this set: it goes in any case.
  const ClientSession::Lock lock(session_);
  resumeRecord_.reset();
  return result;
}

int32_t KRNXClient::runDownloadPass(bool sorted, RdbTraceBlockTbl& blocks, OfflineDataBase& set, uint64_t bytes) {
  // The flag and the real type of the set must agree. With sorted true and an unsorted set, the
  // cast leaves sortedSet null and the flag leaves unsortedSet null, so the test below refuses the
  // pass before anything is transferred.
  auto* sortedSet = sorted ? dynamic_cast<OfflineDataSorted*>(&set) : nullptr;
  auto* unsortedSet = sorted ? nullptr : dynamic_cast<OfflineDataUnsorted*>(&set);
  if (sortedSet == nullptr && unsortedSet == nullptr) {
    session_.setLastError(DataSpanDownload::kErrorException, "exception occurred! - the set does not fit the pass");
    return 0;
  }
  // The record lives as long as the resumed download; the pass must not keep it beyond.
  passResume_ = resumeRecord_.get();
  // Both calls build their pass host from passResume_, so the pointer has to be set before them;
  // for a download that resumes nothing it is null.
  const int32_t result =
      sortedSet != nullptr ? downloadSorted(blocks, *sortedSet, bytes) : downloadUnsorted(blocks, *unsortedSet, bytes);
  passResume_ = nullptr;
  // A logger that went away and did not come back ends the download: that is its failure, not
  // what the stopped transfers left in the error list. The set is incomplete, so it is given
  // up as one a critical error ended, marked aborted, never left under the name asked for.
  if (const std::string gone = loggersGivenUp(); !gone.empty()) {
    session_.setLastError(ClientSession::kErrorNotConnected,
                          "downloadDataSpans: " + gone + " did not come back within " +
                              std::to_string(reconnectTimeOut().count()) +
                              " s; the set can be resumed (resumeDownload)");
    // A result of 0 or 1 is turned into the critical one, since the set lacks data even if the
    // pass reported success. A negative result already tells of a failure and is returned
    // unchanged.
    if (result >= 0) return DownloadPass::kCritical;
  }
  return result;
}
