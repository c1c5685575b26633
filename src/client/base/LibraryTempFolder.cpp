#include "client/base/LibraryTempFolder.h"

#include <exception>
#include <mutex>

#include "common/ClientLogHandler.h"
#include "platform/KnownFolders.h"

namespace LibraryTempFolder {
namespace {

constexpr const char* kFolderName = "FERROWYN";

std::mutex& folderMutex() {
  static std::mutex mutex;
  return mutex;
}
// Empty: the default, found on use. Never destroyed: first made inside a call (a client's
// creation), it would go at exit before the handlers registered earlier, while calls under way
// on other threads still read it.
std::string& chosenFolder() {
  static std::string* const folder = new std::string;
  return *folder;
}

}  // namespace

std::string get(std::string* problem) {
  {
    const std::lock_guard<std::mutex> lock(folderMutex());
    if (!chosenFolder().empty()) return chosenFolder();
  }
  try {
    return platform::privateTempFolder(kFolderName);
  } catch (const std::exception& e) {
    ClientLogHandler::log(LogLevel::Error, "LibraryTempFolder::get", e.what());
    if (problem != nullptr) *problem = e.what();
    return {};
  }
}

void set(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(folderMutex());
  chosenFolder() = folder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') chosenFolder() += '/';
}

}  // namespace LibraryTempFolder
