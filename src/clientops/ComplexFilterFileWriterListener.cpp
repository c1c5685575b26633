#include "clientops/ComplexFilterFileWriterListener.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "clientops/ComplexFilterRunHost.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/LogInstance.h"
#include "common/OutputNamingSettings.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "filter/writers/FileWriterRegistry.h"

namespace complexfilterfilewriterlistener {

constexpr const char* kMethod = "ComplexFilterFileWriterListener::fileClosed";

}  // namespace complexfilterfilewriterlistener

ComplexFilterFileWriterListener::ComplexFilterFileWriterListener(ComplexFilterRunHost& host,
                                                                 ComplexFilterTraceWorker& worker,
                                                                 std::string destination, FileWriterRegistry& writers)
    : host_(host), worker_(worker), destination_(std::move(destination)), writers_(writers) {
  appendPathSeparator(destination_);
}

void ComplexFilterFileWriterListener::fileClosed(const std::string& finalPath, uint64_t startTime,
                                                 const std::string& timeZone) {
  using complexfilterfilewriterlistener::kMethod;
  const LogInstance log;
  const size_t cut = finalPath.find_last_of("/\\");
  const std::string fileName = cut == std::string::npos ? finalPath : finalPath.substr(cut + 1);
  std::string subFolder;
  try {
    subFolder = OutputNamingSettings(host_.namingOptions(), host_.loggerName(), timeZone.empty() ? "UTC0" : timeZone)
                    .getDayFolderName(startTime);
  } catch (const std::exception& e) {
    // A zone no rule reads: the file goes into the destination itself rather than nowhere.
    log.logWarning(kMethod, std::string("no day folder for ") + fileName + ": " + e.what());
  }
  const std::string folder = destination_ + subFolder;
  CommonFunc::createDirectories(folder);
  const std::string target = folder + fileName;
  if (CommonFunc::pathExists(target) && !mayOverwrite(target)) {
    log.logError(kMethod, "File already exists:" + target);
    return;
  }
  // The rename takes the place of a file the listeners allowed to be replaced in one step.
  if (std::rename(finalPath.c_str(), target.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    log.logError(kMethod, "Failed to move complex filter file to final destination:");
    log.logError(kMethod, "From: " + finalPath);
    log.logError(kMethod, "To: " + target);
    writers_.noteFailure("cannot move " + finalPath + " to " + target + ": " + why);
    return;
  }
  moved_.push_back(target);
}

bool ComplexFilterFileWriterListener::mayOverwrite(const std::string& path) {
  if (overwriteAll_ || skipAll_) return overwriteAll_;
  const int32_t answer = host_.askFileExists(path);
  switch (answer) {
    case -2:
      skipAll_ = true;
      overwriteAll_ = false;
      break;
    case 0:
      worker_.stop();
      cancelled_ = true;
      break;
    case 2:
      overwriteAll_ = true;
      skipAll_ = false;
      break;
    default: break;
  }
  return answer > 0;
}
