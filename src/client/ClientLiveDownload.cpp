// The client's live download: the blocks recorded from a start time on, followed while the
// loggers go on recording (see LiveDownload), with the client's listeners, texts and device.
#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/KRNXClientException.h"
#include "clientops/GuardedOperation.h"
#include "clientops/LiveDownload.h"
#include "client/ClientLiveDownloadHost.h"
#include "clientops/TraceBlocksForSpans.h"
#include "common/TimeStampTexts.h"
#include "device/DeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "platform/StructuredExceptionWrapper.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/DownloadResumeInfo.h"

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

}  // namespace ClientLiveDownload

ClientLiveDownload::Host::Host(KRNXClient& client, ClientSession& session, DeviceInterface& device,
                               QLXMemberList& members)
    : ClientDownloadAdapter(client, ClientLiveDownload::kMethod), session_(session), device_(device), members_(members) {}

std::vector<FtpConnectionSettings> ClientLiveDownload::Host::downloadConnections() {
  std::vector<FtpConnectionSettings> all;
  for (const auto& member : members_) all.emplace_back(member->getLoggerInfo());
  return all;
}

std::optional<FtpConnectionSettings> ClientLiveDownload::Host::connectionOf(const RdbTraceBlock& block) {
  QLXMember* member = device_.getMember(static_cast<uint32_t>(block.getMemberIndex()));
  if (member == nullptr) return std::nullopt;
  return FtpConnectionSettings(member->getLoggerInfo());
}

bool ClientLiveDownload::Host::refreshDatabase(bool final) { return device_.refreshRdb(final); }

RdbTraceBlockTbl ClientLiveDownload::Host::traceBlocks() {
  RdbWrapper* rdb = device_.getRdbWrapper();
  return rdb != nullptr ? rdb->getTraceBlockTbl() : RdbTraceBlockTbl();
}

RdbEventTbl ClientLiveDownload::Host::events() {
  RdbWrapper* rdb = device_.getRdbWrapper();
  return rdb != nullptr ? rdb->getEventTbl() : RdbEventTbl();
}

std::pair<int32_t, std::string> ClientLiveDownload::Host::takeDeviceError() {
  std::string text;
  const int32_t code = device_.getLastError(text);
  session_.setLastError(code, text);
  return {code, text};
}

FileTransferConnectionStateListener* ClientLiveDownload::Host::connectionStateListener() { return &client_; }

void ClientLiveDownload::Host::progressText(const std::string& text) {
  session_.listeners().onProgressText(0, text.c_str());
}

void ClientLiveDownload::Host::onSetFileChanged(const std::string& oldPath, const std::string& newPath) {
  if (oldPath.empty()) {
    session_.logInfo(kMethod, "New part of the offline data set: " + newPath);
  } else {
    session_.listeners().onOutputRenamed(oldPath.c_str(), newPath.c_str());
  }
}

std::string ClientLiveDownload::Host::text(int32_t id) { return ClientErrorTexts::getLocalizedClientText(id); }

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
  // Its loggers are waited for as a data-span download's are, from a clean start.
  struct Watch {
    KRNXClient& client;
    explicit Watch(KRNXClient& c) : client(c) { client.beginDownloadWatch(nullptr); }
    ~Watch() { client.endDownloadWatch(); }
  } watch(*this);
  downloadErrors_.clear();
  const bool jumboFrames = device->checkAndSetJumboFrameSupport();
  KRNXClientListenerContainer& listeners = session_.listeners();
  const auto showOnDisplays = [members](const char* text) { members->sendRemoteControlText(text); };
  // Client and structured exceptions go to the client's barrier, which gives them their own
  // codes; the others end the download here with the displays told.
  GuardedOperationTexts guardTexts;
  guardTexts.method = ClientLiveDownload::kMethod;
  return runGuarded(guardTexts, [&]() -> int32_t {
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
    if (const DownloadResumeInfo* resume = resumeRecord_.get()) setup.resumedZip = resume->isZip;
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
  } catch (const KRNXClientException&) {
    throw;
  } catch (const StructuredExceptionWrapper&) {
    throw;
  } catch (const std::exception& e) {
    const std::string text = std::string("exception occurred! - ") + e.what();
    session_.setLastError(ClientLiveDownload::kErrorException, text);
    session_.logError(ClientLiveDownload::kMethod, text);
    showOnDisplays(ClientLiveDownload::kDisplayFailed);
    return 0;
  } catch (...) {
    session_.setLastError(ClientLiveDownload::kErrorException, "Unknown exception occurred! ");
    session_.logError(ClientLiveDownload::kMethod, "Unknown exception occurred! ");
    showOnDisplays(ClientLiveDownload::kDisplayFailed);
    return 0;
  }
  });
}
