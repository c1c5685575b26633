#pragma once

#include <cstdint>

#include "clientops/DownloadPassHost.h"

class DownloadErrorList;

// What the sorted and the unsorted download pass share: their results, the client error codes
// they report, and the host they run for.
//
// Results: kFinished, kFinishedWithErrors, kCancelled (by the user), kCritical (a critical
// error ended the pass), kCancelledWithErrors (by the user, after errors).
class DownloadPass {
 public:
  static constexpr int32_t kFinished = 1;
  static constexpr int32_t kFinishedWithErrors = 0;
  static constexpr int32_t kCancelled = -1;
  static constexpr int32_t kCritical = -2;
  static constexpr int32_t kCancelledWithErrors = -3;

  static constexpr int32_t kErrorStorage = 44;
  static constexpr int32_t kErrorCritical = 101;

 protected:
  explicit DownloadPass(DownloadPassHost& host) : host_(host) {}
  ~DownloadPass() = default;

  // The host's last error for a pass that recorded errors: the first critical error with its
  // text when there is one, else `otherwise` with no text.
  void setLastErrorOf(const DownloadErrorList& errors, int32_t otherwise);

  DownloadPassHost& host_;
};
