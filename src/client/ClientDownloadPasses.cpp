/*
 * Runs the client's sorted and unsorted download passes. Each of the two entry methods builds a
 * host from the stored pass context, lets the pass run on it and returns the pass's result. The
 * host answers the pass from the session, its device, image and members, and also acts as progress
 * sink, sequencer listener and source of channel offsets. The context (resume record, preparation
 * errors and spans) has to be set before a pass starts, because the host takes it over when it is
 * built.
 */
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/ClientDownloadAdapter.h"
#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "clientops/ConfigBackups.h"
#include "clientops/DownloadPassHost.h"
#include "clientops/SortedDownloadPass.h"
#include "clientops/UnsortedDownloadPass.h"
#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "rdb/QLXRdbWrapper.h"
#include "tracefiles/ITraceStartOffsetsSource.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"

namespace client_download_passes {

constexpr const char* kSortedMethod = "KRNXClient::downloadSorted";
constexpr const char* kBackupFolder = "etc_backup/";

// The client as its download passes see it.
class ClientPassHost final : public DownloadPassHost,
                             public ClientDownloadAdapter,
                             public TraceSequencerListener,
                             public ITraceStartOffsetsSource {
 public:
  // The host keeps its own lists of errors and spans, so later changes to the client's lists do
  // not reach a running pass. The resume record is only pointed to and must outlive the host.
  ClientPassHost(KRNXClient& client, DownloadResumeInfo* resume, std::vector<DownloadErrorList::Entry> preparation,
                 std::vector<DataSpan> spans)
      : ClientDownloadAdapter(client, "KRNXClient::onDownloadError"),
        log_(client.session().logIdentity()),
        resume_(resume),
        preparation_(std::move(preparation)),
        spans_(std::move(spans)) {}

  const LogInstance& passLog() override { return log_; }
  // State 1 counts as online here, and state 2 as offline in statusTexts and backupCopies; in any
  // other state neither holds.
  bool isOnline() override { return client_.session().initState() == 1; }
  std::vector<FtpConnectionSettings> loggerConnections(bool withSfpAddress) override {
    std::vector<FtpConnectionSettings> connections;
    QLXMemberList* members = client_.session().members();
    if (members == nullptr) return connections;
    for (const auto& [number, info] : members->getLoggerInfos()) {
      connections.emplace_back(info);
      // Emptied in the entry just added, so that a caller who asked for no SFP addresses gets a
      // list without them.
      if (!withSfpAddress) connections.back().sfpAddress.clear();
    }
    return connections;
  }
  bool blockConnection(const RdbTraceBlock& block, FtpConnectionSettings& connection) override {
    QLXMember* member = client_.cameraBlockMember(block.LoggerModuleName.str());
    // For a block whose logger is no known member, connection is left as the caller passed it;
    // only a true result makes it usable.
    if (member == nullptr) return false;
    connection = FtpConnectionSettings(member->copyLoggerInfo());
    return true;
  }
  std::string blockOutputName(const RdbTraceBlock& block) override {
    // The class name is needed: an unqualified call would find this override again and recurse
    // without end.
    return ClientDownloadAdapter::blockOutputName(block);
  }

  UnsortedDownloadProgressSink& progressSink() override { return *this; }
  FileTransferConnectionStateListener& connectionStateListener() override { return client_; }
  TraceSequencerListener& sequencerListener() override { return *this; }
  int onProgress(int percent, uint64_t doneBytes, uint64_t totalBytes) override {
    return client_.forwardDownloadProgress(percent, doneBytes, totalBytes);
  }
  // loggersGivenUp names a logger without a name "the logger", so an empty text really means that
  // none was given up.
  bool loggerGone() override { return !client_.loggersGivenUp().empty(); }
  void showDisplayProgress(int percent) override {
    client_.reportDownloadProgress(static_cast<uint32_t>(percent < 0 ? 0 : percent));
  }

  void setLastError(int32_t code, const std::string& text) override { client_.setLastError(code, text); }
  DownloadErrorList& downloadErrors() override { return client_.downloadErrors(); }
  std::vector<DownloadErrorList::Entry> preparationErrors() override { return preparation_; }
  DownloadResumeInfo* resumeInfo() override { return resume_; }
  std::vector<DataSpan> requestedSpans() override { return spans_; }

  std::string statusFolder() override { return client_.session().workingFolder(); }
  DownloadStatusFiles::DeviceTexts statusTexts() override {
    DeviceInterface* device = client_.session().deviceInterface();
    if (device == nullptr) return {};
    const bool offline = client_.session().initState() == 2;
    return DownloadStatusFiles::deviceTexts(*device, offline ? client_.session().deviceImagePath() : std::string());
  }

  bool isCluster() override {
    QLXMemberList* members = client_.session().members();
    // One member is a single logger, two or more are a cluster; this also decides how the
    // sequencer is initialised.
    return members != nullptr && members->size() > 1;
  }
  std::string workingFolder() override { return client_.session().workingFolder(); }
  bool initialiseSequencer(TraceSequencer2& sequencer, std::vector<RdbTraceBlockTbl> tables) override {
    QLXMemberList* members = client_.session().members();
    if (members == nullptr || members->first() == nullptr) return false;
    // A single logger needs just the connection of the first member. A cluster gets the
    // connections of all members, keyed by their number, and this host as the source of the
    // channel offsets, which the sequencer asks for through getChannelStartOffsets. The tables are
    // moved, so only one of the two calls may run.
    if (!isCluster()) {
      return sequencer.initialise(std::move(tables), false, nullptr,
                                  FtpConnectionSettings(members->first()->copyLoggerInfo()));
    }
    std::map<int32_t, FtpConnectionSettings> loggers;
    for (const auto& [number, info] : members->getLoggerInfos()) {
      loggers.emplace(static_cast<int32_t>(number), FtpConnectionSettings(info));
    }
    return sequencer.initialiseCluster(std::move(tables), false, nullptr, *this, loggers);
  }
  // A single logger's sorted files say which channels its configuration had: read from the
  // backup the data was recorded under, else from the image's default configuration.
  bool metaInfoFor(const TraceSequencer2& sequencer, TraceFileMetaInfo& meta) override {
    QLXMemberList* members = client_.session().members();
    if (members == nullptr || members->first() == nullptr) return false;
    QLXMember& logger = *members->first();
    DeviceInterface* device = client_.session().deviceInterface();
    IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
    // The device's image comes first; the logger's own image is the fallback, and both may be
    // missing.
    if (image == nullptr) image = logger.getDeviceImage();
    const std::string backup = sequencer.getDefaultCfgBackupFile();
    // Blocks that name no backup were recorded under no archived configuration: the default
    // one stands for it, which is no fault. A named backup that cannot be read is one.
    bool fromBackup = false;
    if (!ConfigBackups::namesBackup(backup)) {
      log_.logInfo(kSortedMethod, "No config backup named by the trace blocks, default config used");
    } else {
      // The name is tested before it is joined to the folder, so a name with a path in it is never
      // opened; it is treated like a backup that cannot be read.
      fromBackup = isPlainFileName(backup) && meta.initFromConfiguration(backupCopies(image) + backup);
      if (!fromBackup)
        log_.logWarning(kSortedMethod,
                        "Couldn't initialise meta container from config backup. Default config used instead: " +
                            backup);
    }
    if (!fromBackup) {
      // A failed attempt with the backup may have filled meta in part, so it starts afresh before
      // the default configuration is read. Without an image it stays empty except for the
      // mainboard number and mix mode set below.
      meta = TraceFileMetaInfo();
      if (image != nullptr) {
        std::string folder = image->getEtcDir();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        meta.initFromConfiguration(folder + "default/");
      }
    }
    meta.addMainboard(image != nullptr ? image->getMainboardNumber() : logger.getMainboardNumber());
    meta.setDataMixMode(0);
    return true;
  }
  const ChannelMapping& channelMapping(const RdbTraceBlock& block) override {
    DeviceInterface* device = client_.session().deviceInterface();
    IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
    // The result is a reference, so the empty mapping has to be a member; a temporary would be
    // gone on return.
    if (image == nullptr) return noMapping_;
    const int32_t number = TraceSequencer2::mainboardNumberOf(block.LoggerModuleName.str());
    // A negative number means that none could be taken from the logger's name; the image's own
    // mainboard number is used then.
    return image->getChannelMapping(number < 0 ? image->getMainboardNumber() : static_cast<uint32_t>(number));
  }

  // ---- TraceSequencerListener
  void onTraceFileError(std::string text) override { log_.logWarning("KRNXClient::onTraceFileError", text); }

  // ---- ITraceStartOffsetsSource: each member's first channel numbers from the cluster's
  // database, so that the members' channels stay apart in the merge.
  ChannelStartOffsets getChannelStartOffsets(int32_t mainboardNumber) const override {
    DeviceInterface* device = client_.session().deviceInterface();
    auto* cluster = device != nullptr ? dynamic_cast<QLXRdbWrapper*>(device->getRdbWrapper()) : nullptr;
    // Without a cluster database there is nothing to keep apart, and default offsets are returned.
    return cluster != nullptr ? cluster->getChannelOffsets(mainboardNumber) : ChannelStartOffsets();
  }

 private:
  // A backup name from the logger's rows names one file of the backup folder, nothing else.
  static bool isPlainFileName(const std::string& name) {
    // The length 3 is given explicitly because the third character is a NUL, at which a plain
    // literal would end. So "a/b", ".." and names with an embedded NUL are refused, while
    // "cfg.zip" passes.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
  }
  // Where the client keeps its copies of the configuration backups of the download's blocks
  // (the folder the set's accompanying files are gathered in).
  std::string backupCopies(const IImage* image) {
    // Online, the copies lie under the working folder. Offline they lie under the image's path, or
    // under its temporary folder if the image is a zip, whose content has no folder at that path.
    // An offline image at "/data/img" gives "/data/img/etc_backup/".
    const bool offline = client_.session().initState() == 2;
    std::string folder = offline ? client_.session().deviceImagePath() : std::string();
    if (offline && image != nullptr && image->isZip()) folder = image->getTempDir();
    if (folder.empty()) folder = client_.session().workingFolder();
    if (folder.back() != '/') folder += '/';
    return folder + kBackupFolder;
  }

  LogInstance log_;
  DownloadResumeInfo* resume_;
  std::vector<DownloadErrorList::Entry> preparation_;
  std::vector<DataSpan> spans_;
  ChannelMapping noMapping_;
};

}  // namespace client_download_passes

void KRNXClient::setDownloadPassContext(DownloadResumeInfo* resume,
                                        std::vector<DownloadErrorList::Entry> preparationErrors,
                                        std::vector<DataSpan> spans) {
  // Replaces the whole context at once. The record is not owned here: whoever sets it has to clear
  // the pointer before the record is destroyed, as runDownloadPass does after each pass.
  passResume_ = resume;
  preparationErrors_ = std::move(preparationErrors);
  downloadSpans_ = std::move(spans);
}

int32_t KRNXClient::downloadUnsorted(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t expectedBytes) {
  // The host lives on the stack for just this run, so nothing may keep a reference to it after the
  // pass has returned.
  client_download_passes::ClientPassHost host(*this, passResume_, preparationErrors_, downloadSpans_);
  return UnsortedDownloadPass(host).run(blocks, set, expectedBytes);
}

int32_t KRNXClient::downloadSorted(RdbTraceBlockTbl& blocks, OfflineDataSorted& set, uint64_t expectedBytes) {
  client_download_passes::ClientPassHost host(*this, passResume_, preparationErrors_, downloadSpans_);
  return SortedDownloadPass(host).run(blocks, set, expectedBytes);
}
