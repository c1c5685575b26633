// The client's archive extraction: the archive's items below the target folder, with the
// questions about existing files and passwords going to the client's listeners.

#include <string>

#include "client/KRNXClient.h"
#include "clientops/SevenZipUtil.h"
#include "common/IArchiveExtractListener.h"

namespace ClientArchive {

// The client's listeners as the extraction asks them. Hosts answer a password request without
// an attempt number: each wrong password asks again, and a host that answers with a password
// already tried ends the extraction as aborted.
class ListenerQuestions final : public IArchiveExtractListener {
 public:
  explicit ListenerQuestions(KRNXClientListenerContainer& listeners) : listeners_(listeners) {}
  int onFileExists(const char* path) override { return listeners_.onFileExists(path); }
  bool getArchivePassword(uint32_t, std::string& password) override {
    const char* answer = listeners_.onPasswordRequest(ClientLoggerQueries::kArchivePasswordKind);
    if (answer == nullptr) return false;
    password = answer;
    return true;
  }

 private:
  KRNXClientListenerContainer& listeners_;
};

}  // namespace ClientArchive

int32_t KRNXClient::extractArchive(const char* archivePath, const char* targetFolder) {
  if (archivePath == nullptr || targetFolder == nullptr || *archivePath == '\0' || *targetFolder == '\0') {
    session_.setLastError(kErrorInvalidParameter, "No archive or target folder given");
    return 0;
  }
  // No client lock: the listeners may be asked, and may use the client meanwhile.
  ClientArchive::ListenerQuestions questions(session_.listeners());
  SevenZipUtil archive(archivePath);
  bool aborted = false;
  return archive.extractArchive(targetFolder, aborted, &questions) ? 1 : 0;
}
