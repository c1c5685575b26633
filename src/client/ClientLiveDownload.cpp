// The client's live download: the blocks recorded from a start time on, followed while the
// loggers go on recording (see LiveDownload), with the client's listeners, texts and device.
#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "clientops/LiveDownload.h"
#include "clientops/LiveDownloadHost.h"
#include "clientops/TraceBlocksForSpans.h"
#include "common/TimeStampTexts.h"
#include "device/DeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"

namespace ClientLiveDownload {

constexpr const char* kMethod = "KRNXClient::startLiveDownload";
constexpr int32_t kErrorPathTooLong = 26;
constexpr int32_t kErrorException = 51;
constexpr int32_t kTextDetermine = 1;
constexpr int32_t kTextStarted = 0;
constexpr int32_t kTextFinished = 3;
constexpr int32_t kTextError = 4;
constexpr int32_t kTextAborted = 5;
constexpr int32_t kTextStoredAt = 50;
constexpr const char* kDisplayRunning = "Downloading data...";
constexpr const char* kDisplayFinished = "Downloading data    finished";
constexpr const char* kDisplayFailed = "Downloading data    canceled (error)";
constexpr const char* kDisplayCancelled = "Downloading data    canceled by user";

// The client as the live download sees it. Called from the caller's thread and the worker's.
class Host final : public LiveDownloadHost, public UnsortedDownloadProgressSink {
 public:
  Host(KRNXClient& client, ClientSession& session, DeviceInterface& device, QLXMemberList& members)
      : client_(client), session_(session), device_(device), members_(members) {}

  std::vector<FtpConnectionSettings> downloadConnections() override {
    std::vector<FtpConnectionSettings> all;
    for (const auto& member : members_) all.emplace_back(member->getLoggerInfo());
    return all;
  }
  std::optional<FtpConnectionSettings> connectionOf(const RdbTraceBlock& block) override {
    QLXMember* member = device_.getMember(static_cast<uint32_t>(block.getMemberIndex()));
    if (member == nullptr) return std::nullopt;
    return FtpConnectionSettings(member->getLoggerInfo());
  }
  // The logger's own name; names of the "_Block" form get their local times where the unsorted
  // pass builds them.
  std::string blockFileName(const RdbTraceBlock& block) override { return block.FileName; }
  bool refreshDatabase(bool final) override { return device_.refreshRdb(final); }
  RdbTraceBlockTbl traceBlocks() override {
    RdbWrapper* rdb = device_.getRdbWrapper();
    return rdb != nullptr ? rdb->getTraceBlockTbl() : RdbTraceBlockTbl();
  }
  RdbEventTbl events() override {
    RdbWrapper* rdb = device_.getRdbWrapper();
    return rdb != nullptr ? rdb->getEventTbl() : RdbEventTbl();
  }
  std::pair<int32_t, std::string> takeDeviceError() override {
    std::string text;
    const int32_t code = device_.getLastError(text);
    session_.setLastError(code, text);
    return {code, text};
  }
  UnsortedDownloadProgressSink& progressSink() override { return *this; }
  FileTransferConnectionStateListener* connectionStateListener() override { return &client_; }
  void progressText(const std::string& text) override { session_.listeners().onProgressText(0, text.c_str()); }
  void onSetFileChanged(const std::string& oldPath, const std::string& newPath) override {
    if (oldPath.empty()) {
      session_.logInfo(kMethod, "New part of the offline data set: " + newPath);
    } else {
      session_.listeners().onOutputRenamed(oldPath.c_str(), newPath.c_str());
    }
  }
  std::string text(int32_t id) override { return ClientErrorTexts::getLocalizedClientText(id); }

  int onDownloadProgress(int percentage, uint64_t done, uint64_t total) override {
    return session_.listeners().onDownloadProgress(percentage, done, total);
  }
  bool isDownloadStopRequested() override { return session_.listeners().onLiveDownloadStopQuery(); }
  void onDownloadError(const std::string& text) override { session_.logError(kMethod, text); }
  bool areFileTransferConnectionsStable() override { return client_.allTransfersStable(); }
  void reportDownloadProgress(int percentage) override {
    client_.reportDownloadProgress(static_cast<uint32_t>(std::max(percentage, 0)));
  }

 private:
  KRNXClient& client_;
  ClientSession& session_;
  DeviceInterface& device_;
  QLXMemberList& members_;
};

}  // namespace ClientLiveDownload

int32_t KRNXClient::startLiveDownload(uint64_t startTime, const char* targetPath) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  const std::string given = targetPath != nullptr ? targetPath : "";
  std::string target = given;
  if (TraceBlocksForSpans::isDownloadPathTooLong(
          target, [this](char* buffer, int capacity) { return session_.listeners().onPathTooLong(buffer, capacity); })) {
    session_.logError(ClientLiveDownload::kMethod, "Path of downloaded data would exceed max path length");
    session_.setLastError(ClientLiveDownload::kErrorPathTooLong, given);
    return 0;
  }
  DeviceInterface* device = session_.deviceInterface();
  QLXMemberList* members = session_.members();
  if (session_.initState() != 1 || device == nullptr || members == nullptr || device->getRdbWrapper() == nullptr) {
    session_.logError(ClientLiveDownload::kMethod, "Not initialised!");
    session_.setLastError(ClientSession::kErrorInvalidCall, "");
    return 0;
  }
  session_.logInfo(ClientLiveDownload::kMethod, "Started live download to target: " + target);
  downloadErrors_.clear();
  const bool jumboFrames = device->checkAndSetJumboFrameSupport();
  KRNXClientListenerContainer& listeners = session_.listeners();
  const auto showOnDisplays = [members](const char* text) { members->sendRemoteControlText(text); };
  try {
    listeners.onProgressText(0, ClientErrorTexts::getLocalizedClientText(ClientLiveDownload::kTextDetermine));
    session_.logInfo(ClientLiveDownload::kMethod, "Determine trace files newer than " +
                                                      timestampToFileNameString(startTime, false, "UTC0") + " UTC");
    const std::vector<DataSpan> spans = {DataSpan{DataSpan::kTimeSpan, startTime, ~0ull, 0}};
    RdbWrapper& rdb = *device->getRdbWrapper();
    std::set<uint32_t> needSfp;
    const LogInstance log = session_.logIdentity();
    RdbTraceBlockTbl blocks =
        TraceBlocksForSpans::select(rdb, spans, TraceBlocksForSpans::readDownloadSwitches(), needSfp, log);
    session_.logInfo(ClientLiveDownload::kMethod,
                     "Number of initially selected trace files: " + std::to_string(blocks.size()));
    if (!requestMissingSFPIps(std::vector<uint32_t>(needSfp.begin(), needSfp.end()))) return 0;
    uint64_t bytes = 0;
    uint64_t recordedUpTo = 0;
    for (const RdbTraceBlock& block : rdb.getTraceBlockTbl()) recordedUpTo = std::max(recordedUpTo, block.DataEndTimeUTC);
    for (const RdbTraceBlock& block : blocks) bytes += block.DataFileSize;
    listeners.onDownloadSize(bytes);
    showOnDisplays(ClientLiveDownload::kDisplayRunning);
    session_.lastDownloadedOfflinePath().clear();
    downloadErrors_.clear();

    listeners.onProgressText(0, ClientErrorTexts::getLocalizedClientText(ClientLiveDownload::kTextStarted));
    OfflineDataBase::FileList files;
    for (const OfflineSetFile& file : collectOfflineSetFiles(getConfigBackupsForTraceBlocks(blocks))) {
      files.emplace_back(file.source, file.destination);
    }
    ClientLiveDownload::Host host(*this, session_, *device, *members);
    LiveDownload live(host, liveFlags_, &log);
    LiveDownload::Setup setup;
    setup.spans = spans;
    setup.jumboFrames = jumboFrames;
    if (members->size() > 1) {
      if (auto* cluster = dynamic_cast<QLXRdbWrapper*>(&rdb)) setup.clusterTable = cluster->copyQLXTbl();
    }
    setup.statusFolder = device->getTmpImageFolder();
    setup.texts = DownloadStatusFiles::deviceTexts(*device, std::string());
    const int32_t maxZip = session_.settings().getMaxOfflineZipSize();
    int result = live.run(target, session_.workingFolder(), blocks, bytes, setup, files,
                          static_cast<uint32_t>(std::max(maxZip, 1)), ReferenceDb::kFormatVersion, rdb.getEventTbl(),
                          recordedUpTo);
    downloadErrors_ = live.errors();
    if (live.lastError().first != 0) session_.setLastError(live.lastError().first, live.lastError().second);
    session_.liveDownloadMaxBlockId().store(live.maxBlockId());
    session_.liveDownloadMaxBlockEndTime().store(live.maxBlockEndTime());
    session_.lastDownloadedOfflinePath() = live.finalPath();
    if (result == 1) listeners.onDownloadProgress(100, bytes, bytes);
    if (live.passResult() < 0) {
      listeners.onProgressText(0, ClientErrorTexts::getLocalizedClientText(
                                      live.passResult() == -2 ? ClientLiveDownload::kTextError : ClientLiveDownload::kTextAborted));
    } else {
      listeners.onProgressText(0, ClientErrorTexts::getLocalizedClientText(ClientLiveDownload::kTextFinished));
    }
    const std::string stored =
        std::string(ClientErrorTexts::getLocalizedClientText(ClientLiveDownload::kTextStoredAt)) + live.finalPath();
    listeners.onProgressText(0, stored.c_str());
    showOnDisplays(result == 1    ? ClientLiveDownload::kDisplayFinished
                   : result == -1 ? ClientLiveDownload::kDisplayCancelled
                                  : ClientLiveDownload::kDisplayFailed);
    return result;
  } catch (const std::exception& e) {
    session_.setLastError(ClientLiveDownload::kErrorException, std::string("exception occurred! - ") + e.what());
    session_.logError(ClientLiveDownload::kMethod, e.what());
    showOnDisplays(ClientLiveDownload::kDisplayFailed);
    return 0;
  } catch (...) {
    session_.setLastError(ClientLiveDownload::kErrorException, "Unknown exception occurred! ");
    session_.logError(ClientLiveDownload::kMethod, "Unknown exception occurred! ");
    showOnDisplays(ClientLiveDownload::kDisplayFailed);
    return 0;
  }
}
