// The CCP/XCP set-up files under the client lock. The work is CCPXCPFiles'; this file lends it
// the client's error state, log and list of false measure signals.
#include <string>

#include "client/KRNXClient.h"
#include "clientops/CCPXCPFiles.h"

namespace ClientCCPXCPFiles {

class Host final : public CCPXCPFiles::Host {
 public:
  explicit Host(ClientSession& session) : session_(session) {}
  void setLastError(int32_t code, const std::string& detail) override { session_.setLastError(code, detail); }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override {
    session_.writeLog(level, method, text);
  }

 private:
  ClientSession& session_;
};

std::string text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace ClientCCPXCPFiles

int32_t KRNXClient::createCCPXCPSeqFile(const char* firstPath, const char* xmlFolder, uint8_t force) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientCCPXCPFiles::Host host(session_);
  return CCPXCPFiles(host).createSequenceFile(ClientCCPXCPFiles::text(firstPath), ClientCCPXCPFiles::text(xmlFolder),
                                              force != 0);
}

int32_t KRNXClient::createCCPXCPDbcFiles(const char* dbcFolder, const char* firstPath, const char* xmlFolder) {
  const ClientSession::Lock lock(session_);
  if (!lock) return 0;
  ClientCCPXCPFiles::Host host(session_);
  return CCPXCPFiles(host).createDbcFiles(ClientCCPXCPFiles::text(dbcFolder), ClientCCPXCPFiles::text(firstPath),
                                          ClientCCPXCPFiles::text(xmlFolder), session_.falseMeasureSignals());
}
