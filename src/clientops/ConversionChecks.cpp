#include "clientops/ConversionChecks.h"

#include "clientops/ConversionHost.h"
#include "common/CommonFunc.h"
#include "conversion/sets/ConversionSetRegistry.h"

bool ConversionChecks::isValidNamePattern(const std::string& pattern) {
  return !pattern.empty() && pattern.find_first_of(kForbiddenPatternCharacters) == std::string::npos;
}

bool ConversionChecks::checkConversionConditions(ConversionHost& host, const IConversionSet* set,
                                                 const std::string& target) {
  if (host.initState() == 0) {
    host.writeLog(LogLevel::Error, kLogTag, "KRNXClient instance not initialised");
    host.setLastError(kErrorNotInitialised, "");
    return false;
  }
  const std::string folder = CommonFunc::normalizePath(target);
  if (folder.size() > kMaxTargetLength) {
    host.setLastError(kErrorPathTooLong, folder);
    return false;
  }
  if (!CommonFunc::createDirectories(folder)) {
    host.writeLog(LogLevel::Error, kLogTag, "Failed to create target directory: " + folder);
    host.setLastError(kErrorCreateFolder, folder);
    return false;
  }
  if (ConversionSetRegistry::find(set) == nullptr) {
    host.setLastError(kErrorSetNotFound, "");
    return false;
  }
  if (host.isTraceCutterStorageActive()) {
    const std::string pattern = host.convertedTracesNamePattern();
    // Not a failure of the check: the run goes on and its result tells.
    if (!isValidNamePattern(pattern)) host.setLastError(kErrorNamePattern, pattern);
  }
  return true;
}
