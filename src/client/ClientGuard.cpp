// The client's exception barrier for its long operations; see GuardedOperation.
#include "client/KRNXClient.h"
#include "clientops/GuardedOperation.h"

namespace ClientGuardHelpers {

// The barrier writes into the client's last error and log.
class SessionGuardHost : public IGuardedOperationHost {
 public:
  explicit SessionGuardHost(ClientSession& session) : session_(session) {}
  void setLastError(int32_t code, const std::string& text) override { session_.setLastError(code, text); }
  void logError(const std::string& method, const std::string& text) override { session_.logError(method, text); }

 private:
  ClientSession& session_;
};

}  // namespace ClientGuardHelpers

int32_t KRNXClient::runGuarded(const GuardedOperationTexts& texts, const std::function<int32_t()>& body) {
  ClientGuardHelpers::SessionGuardHost host(session_);
  return GuardedOperation::run(host, texts, body);
}
