// The local-time names of an offline data set's trace files, under the client's set-up mutex.
// The work is LocalTimeFileNames'; this file lends it the client's texts, temporary folder,
// listeners and log.
#include <string>

#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "client/base/ClientErrorTexts.h"
#include "clientops/LocalTimeFileNames.h"
#include "common/Mutex.h"

namespace ClientLocalTimeNames {

class Host final : public LocalTimeFileNames::Host {
 public:
  explicit Host(ClientSession& session) : session_(session) {}
  std::string clientText(int32_t number) override { return ClientErrorTexts::clientText(number); }
  std::string errorText(int32_t code) override { return ClientErrorTexts::getClientMessageText(code, ""); }
  std::string temporaryFolder() override { return session_.workingFolder(); }
  BlockRecoveryListener* recoveryListener() override { return session_.listeners().recoveryListener(); }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override {
    session_.writeLog(level, method, text);
  }

 private:
  ClientSession& session_;
};

}  // namespace ClientLocalTimeNames

int32_t KRNXClient::convertFileNameTimeStampsToLocalTime(const char* path) {
  const MutexLocker setUpLock(session_.memberListMutex());
  ClientLocalTimeNames::Host host(session_);
  LocalTimeFileNames renaming(host);
  int32_t code = 0;
  std::string text;
  const bool done = renaming.renameSet(path != nullptr ? path : "", code, text);
  if (code != 0) setLastError(code, text);
  return done ? 1 : 0;
}
