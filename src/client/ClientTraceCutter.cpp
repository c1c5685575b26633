// The client's trace-cutter conversion: the work is TraceCutterConversion's over the client's
// conversion run; this file lends it the client's settings, span progress, questions and the
// markers of its reference database.
#include <string>

#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "clientops/ConversionRunHost.h"
#include "clientops/TraceCutterConversion.h"
#include "device/DeviceInterface.h"
#include "rdb/RdbWrapper.h"

namespace ClientTraceCutter {

class Host final : public TraceCutterConversion::Host {
 public:
  Host(ClientSession& session, std::string loggerName) : session_(session), loggerName_(std::move(loggerName)) {}

  std::string loggerName() override { return loggerName_; }
  bool isRawTracesStorageActive() override { return session_.settings().isTraceCutterRawStorageActive(); }
  std::string rawTracesNamePattern() override { return session_.settings().getTraceCutterRawZipPattern(); }
  bool isMarkerDateNameActive() override { return session_.settings().isTraceCutterDateMarkerNames() != 0; }
  bool findMarker(uint64_t index, RdbEvent& marker) override {
    DeviceInterface* device = session_.deviceInterface();
    RdbWrapper* rdb = device != nullptr ? device->getRdbWrapper() : nullptr;
    if (rdb == nullptr) return false;
    for (const RdbEvent& event : rdb->getEventTbl()) {
      if (event.Type == TraceCutterConversion::kEventMarker && event.TypeIndex == index) {
        marker = event;
        return true;
      }
    }
    return false;
  }
  RunSettings runSettings() override { return RunSettings::of(session_.settings()); }
  void setRunSettings(const RunSettings& wanted) override { wanted.applyTo(session_.settings()); }
  void beginSpanProgress(const std::vector<uint64_t>& sizes) override { session_.listeners().beginPartProgress(sizes); }
  void nextSpanProgress() override { session_.listeners().nextPartProgress(); }
  void endSpanProgress() override { session_.listeners().endPartProgress(); }
  int32_t askFileExists(const std::string& path) override { return session_.listeners().onFileExists(path.c_str()); }
  void storeRawSpan(const ConversionSpan& /*span*/, const std::string& target) override {
    // This client has no download of spans into an offline data set yet.
    session_.logError(TraceCutterConversion::kLogTag, "Raw traces cannot be stored: no span download for " + target);
  }

 private:
  ClientSession& session_;
  std::string loggerName_;
};

}  // namespace ClientTraceCutter

int32_t KRNXClient::convertDataTraceCutter(IConversionSet* set, const std::string& targetFolder) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientTraceCutter::Host host(session_, cameraImageLoggerName());
  return withConversionRunHost([&](ConversionRunHost& run) {
    return TraceCutterConversion(run, host).convertDataTraceCutter(set, targetFolder);
  });
}
