/*
 * Sets the host's last error after a pass: a recorded critical error wins over the code the caller
 * gives.
 */
#include "clientops/DownloadPass.h"

#include <string>

#include "clientops/DownloadErrorList.h"

void DownloadPass::setLastErrorOf(const DownloadErrorList& errors, int32_t otherwise) {
  if (const DownloadErrorList::Entry* critical = errors.firstOf(kErrorCritical)) {
    host_.setLastError(kErrorCritical, critical->second);
  } else {
    host_.setLastError(otherwise, std::string());
  }
}
