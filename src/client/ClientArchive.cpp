// The client's archive extraction: the archive's items below the target folder, with the
// questions about existing files and passwords going to the client's listeners.

#include "client/ClientArchiveQuestions.h"
#include "client/KRNXClient.h"
#include "clientops/SevenZipUtil.h"

int32_t KRNXClient::extractArchive(const char* archivePath, const char* targetFolder) {
  if (archivePath == nullptr || targetFolder == nullptr || *archivePath == '\0' || *targetFolder == '\0') {
    session_.setLastError(kErrorInvalidParameter, "No archive or target folder given");
    return 0;
  }
  // No client lock: the listeners may be asked, and may use the client meanwhile.
  ClientArchiveQuestions questions(session_.listeners(), true);
  SevenZipUtil archive(archivePath);
  bool aborted = false;
  return archive.extractArchive(targetFolder, aborted, &questions) ? 1 : 0;
}
