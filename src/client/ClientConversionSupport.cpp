// The client's small steps around a conversion: its start, its progress step with the free-space
// watch, and the second client the trace cutter converts raw traces with.
#include <exception>

#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "client/base/ClientErrorTexts.h"
#include "clientops/ConversionSupport.h"
#include "common/DiskSpaceCheck.h"
#include "device/QLXMemberList.h"

namespace ClientConversionSupport {

constexpr int32_t kTextConversionStarted = 12;

// The progress step's view of the client, on the converting thread under the client lock.
class ProgressHost final : public ConversionSupport::ProgressHost {
 public:
  explicit ProgressHost(KRNXClient& client) : client_(client) {}
  bool isInitialisedOnline() override { return client_.isInitialisedOnline(); }
  void showProgressOnLoggers(int64_t percent) override {
    client_.reportConversionProgress(static_cast<uint32_t>(percent < 0 ? 0 : percent));
  }
  bool onProgress(int64_t percent) override {
    return client_.session().listeners().onConversionProgress(static_cast<int>(percent)) != 0;
  }
  bool checkDiskSpace(const std::string& folder, uint64_t bytes) override {
    bool enough = true;
    try {
      return checkAvailableDiskSpace(folder, bytes, enough, "", true, &client_.session().listeners());
    } catch (const std::exception& e) {
      // A disk that cannot be measured is no reason to write on blindly.
      client_.session().logError("KRNXClient::checkAvailableDiskSpace", e.what());
      return false;
    }
  }

 private:
  KRNXClient& client_;
};

}  // namespace ClientConversionSupport

bool KRNXClient::isInitialisedOnline() const { return session_.initState() == 1; }

void KRNXClient::startConversion() {
  conversionErrors_.clear();
  unwrittenMessages_.clear();
  conversionAborted_.store(false);
  conversionDiskSpaceShort_.store(false);
  session_.listeners().resetProgressMemory();
  // Loggers made from offline data have no display to reach.
  if (QLXMemberList* members = session_.members(); members != nullptr && session_.initState() == 1)
    members->sendRemoteControlText("Converting data...");
  session_.listeners().onStatusText(
      ClientErrorTexts::getLocalizedClientText(ClientConversionSupport::kTextConversionStarted));
}

void KRNXClient::reportConversionProgress(uint64_t processed, uint64_t total, uint64_t& checkCount,
                                          const std::string& targetFolder) {
  ClientConversionSupport::ProgressHost host(*this);
  ConversionSupport::ProgressFlags flags;
  ConversionSupport::reportProgress(host, processed, total, checkCount, targetFolder, flags);
  if (flags.cancelled) conversionAborted_.store(true);
  if (flags.diskFull) conversionDiskSpaceShort_.store(true);
}

KRNXClient* KRNXClient::createClientFromInstance() {
  KRNXClient* clone = KRNXClient::create("");
  if (clone == nullptr) return nullptr;
  const LogInstance identity = session_.logIdentity();
  clone->setLogClassifier(identity.getLogInstanceName().c_str(), identity.getLogSubName().c_str());
  clone->setClientProperties(&session_.settings());
  clone->initFromInstance(this);
  return clone;
}
