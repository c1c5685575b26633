// The client's test-drive reports: the report run of clientops over this client, its lock, its
// settings and its listeners.
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "client/base/KRNXClientException.h"
#include "clientops/FFMPEGConversionProcess.h"
#include "clientops/TestReportRun.h"
#include "clientops/TraceBlocksForSpans.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DeviceInterface.h"
#include "platform/StructuredExceptionWrapper.h"
#include "rdb/RdbWrapper.h"

namespace ClientTestReports {

constexpr const char* kMethod = TestReportRun::kLogMethod;

// The report run's view of the client. Everything but convertFailure runs under the client
// lock that createTestReport holds; convertFailure lets it go while the conversion takes it.
class Host final : public TestReportHost {
 public:
  Host(KRNXClient& client, std::optional<ClientSession::Lock>& lock, KRNXClient::TestReportConversion conversion)
      : client_(client),
        session_(client.session()),
        lock_(lock),
        conversion_(std::move(conversion)),
        log_(session_.logIdentity()) {}

  bool isInitialised() override { return session_.initState() != 0; }
  const LogInstance& log() override { return log_; }
  RdbEventTbl events() override {
    RdbWrapper* rdb = rdbWrapper();
    return rdb != nullptr ? rdb->getEventTbl() : RdbEventTbl{};
  }
  uint64_t selectionSize(const ConversionSet& set) override {
    RdbWrapper* rdb = rdbWrapper();
    if (rdb == nullptr) return 0;
    std::vector<DataSpan> spans;
    for (const ConversionSpan& span : set.getDataSelectionSpans())
      spans.push_back(DataSpan{span.type, span.start, span.end, span.markerNumber});
    std::set<uint32_t> loggersNeedingSfp;
    uint64_t size = 0;
    for (const RdbTraceBlock& block :
         TraceBlocksForSpans::select(*rdb, spans, TraceBlocksForSpans::DownloadSwitches{}, loggersNeedingSfp, log_))
      size += block.DataSize;
    return size;
  }
  int32_t convertFailure(ConversionSet& set, const std::string& folder, int32_t& errorCode,
                         std::string& errorDetail) override {
    const auto snapshot = session_.device();
    lock_.reset();
    int32_t result = 0;
    if (conversion_) {
      result = conversion_(client_, set, folder);
    } else {
      session_.setLastError(51, "No standard conversion available");
    }
    if (result != 1) errorCode = session_.takeStoredError(errorDetail);
    // The loggers may have been replaced meanwhile: then the report cannot go on.
    if (!session_.relock(lock_, ClientSession::Lock::Mode::Wait, snapshot))
      throw KRNXClientException(ClientSession::kErrorInvalidCall, "The loggers changed during the test report");
    return result;
  }
  void statusText(const std::string& text) override { session_.listeners().onStatusText(text.c_str()); }
  void setLastError(int32_t code, const std::string& detail) override { session_.setLastError(code, detail); }
  void clearConversionErrors() override {
    client_.conversionErrors().clear();
    client_.unwrittenMessages().clear();
  }
  void logConversionSet(const ConversionSet& set) override {
    for (const ConversionSet::ChannelConvInfo& info : set.getChannels())
      log_.logInfo(kMethod, "Channel: " + std::string(info.channel.getName()) + ", formatID: " + info.formatId +
                                ", fileID: " + std::to_string(info.fileId));
    for (const ConversionSpan& span : set.getDataSelectionSpans())
      log_.logInfo(kMethod, std::string("Span: ") + span.typeName() + " " + std::to_string(span.start) + " - " +
                                std::to_string(span.end) + ", event: " + std::to_string(span.markerNumber));
  }
  Switches disableReportSettings() override {
    const Switches saved = Switches::of(session_.settings());
    Switches{}.applyTo(session_.settings());
    client_.setTestReportActive(true);
    return saved;
  }
  void restoreReportSettings(const Switches& saved) override {
    saved.applyTo(session_.settings());
    session_.listeners().endPartProgress();
    client_.setTestReportActive(false);
  }
  void startPartedProgress(const std::vector<uint64_t>& sizes) override {
    session_.listeners().beginPartProgress(sizes);
  }
  void nextProgressPart() override { session_.listeners().nextPartProgress(); }
  std::unique_ptr<FFMPEGConversionProcess> makeVideoConverter(const LogInstance&) override {
    return client_.createVideoConversionProcess();
  }

 private:
  RdbWrapper* rdbWrapper() {
    DeviceInterface* device = session_.deviceInterface();
    return device != nullptr ? device->getRdbWrapper() : nullptr;
  }

  KRNXClient& client_;
  ClientSession& session_;
  std::optional<ClientSession::Lock>& lock_;
  KRNXClient::TestReportConversion conversion_;
  LogInstance log_;
};

}  // namespace ClientTestReports

void KRNXClient::setTestReportConversion(TestReportConversion conversion) {
  const std::lock_guard<std::mutex> lock(testReportConversionMutex_);
  testReportConversion_ = std::move(conversion);
}

int32_t KRNXClient::createTestReport(IConversionSet* set, const char* targetFolder) {
  std::optional<ClientSession::Lock> lock;
  lock.emplace(session_);
  if (!*lock) return 0;
  TestReportConversion conversion;
  {
    const std::lock_guard<std::mutex> guard(testReportConversionMutex_);
    conversion = testReportConversion_;
  }
  installStructuredExceptionTranslator();
  try {
    ClientTestReports::Host host(*this, lock, std::move(conversion));
    return TestReportRun(host).run(set, targetFolder != nullptr ? targetFolder : "");
  } catch (const KRNXClientException& e) {
    session_.setLastError(e.getErrorCode(), e.getErrorText());
  } catch (const StructuredExceptionWrapper& e) {
    session_.logError(ClientTestReports::kMethod, "Unhandled Exception occurred - create mini dump");
    const std::string dump = writeMiniDump(e.getExceptionPointers());
    session_.setLastError(101, dump);
    session_.logError(ClientTestReports::kMethod, dump);
  } catch (const std::exception&) {
    session_.logError(ClientTestReports::kMethod, "Unknown exception occurred! ");
    session_.setLastError(51, "Unknown exception occurred! ");
  }
  return 0;
}
