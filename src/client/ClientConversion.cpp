// The client's conversion: the entry, the standard run and the client's side of the run (its
// state, loggers, listeners and files), which the run in the client's operations drives.

#include <cstring>

#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "clientops/ConversionRun.h"
#include "clientops/ConversionRunHost.h"
#include "clientops/GuardedOperation.h"
#include "common/DiskSpaceCheck.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/ITraceStartOffsetsSource.h"
#include "tracefiles/TraceSequencer2.h"

// The client as the host of one conversion run; made for the run, on the converting thread,
// which holds the client lock.
class ClientConversionRun final : public ConversionRunHost {
 public:
  explicit ClientConversionRun(KRNXClient& client) : client_(client), session_(client.session()) {}

  int32_t initState() override { return session_.initState(); }
  void setLastError(int32_t code, const std::string& text) override { session_.setLastError(code, text); }
  int32_t lastErrorCode() override { return session_.peekErrorCode(); }
  std::string lastErrorText() override {
    // Read without clearing: the caller still gets it from getLastError.
    std::string detail;
    const int32_t code = session_.takeStoredError(detail);
    session_.setLastError(code, detail);
    return ClientErrorTexts::getClientMessageText(code, detail);
  }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override {
    session_.writeLog(level, method, text);
  }
  bool isTraceCutterStorageActive() override { return session_.settings().isTraceCutterStorageActive() != 0; }
  std::string convertedTracesNamePattern() override { return session_.settings().getTraceCutterConvertedZipPattern(); }

  void showStatusText(const std::string& text) override { session_.listeners().onStatusText(text.c_str()); }
  void showMessage(int32_t kind, const std::string& text) override { session_.listeners().onMessage(kind, text.c_str()); }
  bool showProgress(int32_t percent, const std::string& /*text*/) override {
    return session_.listeners().onConversionProgress(percent) != 0;
  }
  void sendRemoteControlText(const std::string& text) override {
    if (session_.initState() != 1) return;
    if (QLXMemberList* members = session_.members()) members->sendRemoteControlText(text);
  }

  void addConversionError(int32_t code, const std::string& text) override { client_.conversionErrors().add(code, text); }
  std::vector<ErrorEntry> conversionErrors() override {
    std::vector<ErrorEntry> entries;
    int32_t code = 0;
    std::string text;
    for (size_t i = 0; client_.conversionErrors().at(static_cast<int64_t>(i), code, text); ++i)
      entries.emplace_back(code, text);
    return entries;
  }
  void addConversionWarning(const std::string& text) override { warnings_.push_back(text); }
  std::vector<std::string> conversionWarnings() override { return warnings_; }
  bool isConversionCancelled() override { return client_.isConversionAborted(); }
  void setConversionCancelled() override { client_.setConversionAborted(); }
  bool isDiskSpaceShort() override { return client_.conversionDiskSpaceShort_.load(); }
  UnwrittenCounts unwrittenMessageCounts() override { return client_.unwrittenMessages().counts(); }
  std::string conversionLogFileName() override {
    const std::string& first = client_.sideFileFirstPartName();
    if (!first.empty()) return first;
    // A log that could not be stored holds none of the messages: no file to name.
    return client_.sideFile().hasLostPart() ? std::string() : logPath_;
  }

  const LogInstance* logParent() override {
    logIdentity_ = session_.logIdentity();
    return &logIdentity_;
  }
  ClientPropertiesWrapper settingsCopy() override { return session_.settings(); }
  IImage* deviceImage() override {
    DeviceInterface* device = session_.deviceInterface();
    return device != nullptr ? device->getDeviceImage() : nullptr;
  }
  // The client's table as it stands when the run starts.
  const DatabaseAssignmentList* databaseAssignments() override {
    databases_ = client_.databaseAssignmentList();
    return &databases_;
  }
  std::string workingFolder() override { return session_.workingFolder(); }
  bool jumboFrames() override { return client_.jumboFrames_.load(); }
  size_t memberCount() override {
    QLXMemberList* members = session_.members();
    return members != nullptr ? members->size() : 0;
  }
  bool initialiseSequencer(TraceSequencer2& sequencer, std::vector<RdbTraceBlockTbl> tables) override {
    QLXMemberList* members = session_.members();
    if (members != nullptr && members->size() > 1) {
      std::map<int32_t, FtpConnectionSettings> loggers;
      for (const auto& [number, info] : members->getLoggerInfos())
        loggers.emplace(static_cast<int32_t>(number), FtpConnectionSettings(info));
      return sequencer.initialiseCluster(std::move(tables), true, nullptr, memberOffsets_, loggers);
    }
    FtpConnectionSettings settings;
    if (session_.initState() == 1 && members != nullptr && members->size() == 1)
      settings = FtpConnectionSettings((*members->begin())->copyLoggerInfo());
    return sequencer.initialise(std::move(tables), true, nullptr, settings);
  }

  IConversionOutputOwner& outputOwner() override { return client_; }
  ostrelin::ConversionFileListener& outputListener() override { return client_; }
  OutputFileWriter& outputWriter() override { return client_.outputFileWriter(); }
  SpanFileRouter& spanRouter() override { return client_.spanFileRouter(); }
  void discardOpenOutputs(const ConversionFileContainer& files) override {
    const bool cancelled = client_.conversionAborted_.exchange(true);
    client_.outputFileWriter().closeTraceFiles(files);
    client_.conversionAborted_.store(cancelled);
  }

  bool openConversionLog(const std::string& path) override {
    logPath_ = path;
    return client_.openSideFile(path);
  }
  bool closeConversionLog() override { return client_.closeSideFile(); }
  void handOutResumeMessage(const std::vector<uint8_t>& bytes) override {
    session_.listeners().onLastRecord(bytes.data(), static_cast<int>(bytes.size()));
  }

  bool prepareCfgBackups(const std::map<uint32_t, std::string>& names,
                         std::map<uint32_t, std::string>& prepared) override {
    return client_.prepareCfgBackups(names, prepared);
  }
  bool readAndForwardCfgBackup(IConfigBackupTargets& targets, const std::map<uint32_t, std::string>& prepared,
                               const std::set<std::string>& formats, int32_t sourceIndex) override {
    return client_.readAndForwardCfgBackup(targets, prepared, formats, sourceIndex);
  }
  bool validateEsoTraceConversion(const std::vector<EsoCheckChannel>& channels,
                                  const std::vector<RdbTraceBlockTbl>& blocksPerSource) override {
    const std::vector<std::vector<RdbTraceBlock>> blocks(blocksPerSource.begin(), blocksPerSource.end());
    return client_.validateConfigurationAndBackupsForEsoTraceConversion(channels, blocks);
  }

  void reportConversionProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter,
                                const std::string& folder) override {
    client_.reportConversionProgress(done, total, diskCheckCounter, folder);
  }

  void resetConversionState() override { client_.startConversion(); }
  TraceFileSelection selectFiles(ConversionSet& set, uint64_t resumeTime) override {
    return client_.selectTraceFiles(set, resumeTime);
  }
  void* askQuestion(int32_t question) override {
    return const_cast<char*>(session_.listeners().onPasswordRequest(question));
  }
  void announceTotalSize(uint64_t bytes) override { session_.listeners().onConversionSize(bytes); }
  bool writeEventsFile(const ConversionSet& set, const std::string& folder) override {
    return client_.writeConvertedEventsFile(set, folder);
  }
  void convertCameraAndAudioData(const ConversionSet& set, const TraceFileSelection& selection,
                                 const std::string& folder, bool& critical) override {
    client_.convertCameraAndAudioData(set, selection, folder, critical);
  }

 private:
  // A member's records move to the member's place in the cluster's channel numbering, which
  // the cluster's database holds (online as offline), and carry the member's mainboard number:
  // the conversion's channels are keyed by both, so every member's records reach its own.
  struct MemberStartOffsets final : ITraceStartOffsetsSource {
    explicit MemberStartOffsets(ClientSession& session) : session_(session) {}
    ChannelStartOffsets getChannelStartOffsets(int32_t mainboardNumber) const override {
      DeviceInterface* device = session_.deviceInterface();
      auto* cluster = device != nullptr ? dynamic_cast<QLXRdbWrapper*>(device->getRdbWrapper()) : nullptr;
      ChannelStartOffsets offsets =
          cluster != nullptr ? cluster->getChannelOffsets(mainboardNumber) : ChannelStartOffsets();
      offsets.setMainboardNumber(mainboardNumber);
      return offsets;
    }
    ClientSession& session_;
  };

  KRNXClient& client_;
  ClientSession& session_;
  LogInstance logIdentity_;
  MemberStartOffsets memberOffsets_{session_};
  std::string logPath_;
  std::vector<std::string> warnings_;
  DatabaseAssignmentList databases_;
};

namespace clientconversion {

constexpr const char* kConvertDataTag = "KRNXClient::convertData";

}  // namespace clientconversion

int32_t KRNXClient::convertDataStandard(IConversionSet* set, const std::string& targetFolder,
                                        const MessageBase* resume) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientConversionRun host(*this);
  return ConversionRun::convertDataStandard(host, set, targetFolder, resume);
}

int32_t KRNXClient::convertData(IConversionSet* set, const char* targetFolder) {
  GuardedOperationTexts texts;
  texts.method = clientconversion::kConvertDataTag;
  texts.unknownText = "Unknown exception occurred! ";
  texts.logUnknown = true;
  const std::string target = targetFolder != nullptr ? targetFolder : "";
  return runGuarded(texts, [this, set, &target] {
    if (session_.initState() == 1) {
      if (DeviceInterface* device = session_.deviceInterface()) jumboFrames_.store(device->checkAndSetJumboFrameSupport());
    }
    if (session_.settings().isTraceCutterStorageActive() != 0) return convertDataTraceCutter(set, target);
    return convertDataStandard(set, target, nullptr);
  });
}

int32_t KRNXClient::withConversionRunHost(const std::function<int32_t(ConversionRunHost&)>& body) {
  ClientConversionRun host(*this);
  return body(host);
}
