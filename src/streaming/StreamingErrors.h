#pragma once

#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

// The status-text codes the streaming library reports (their texts are the client library's),
// and the clock reading its threads stamp records with.
namespace StreamingErrors {

inline constexpr int32_t kNotConnected = 2;
inline constexpr int32_t kInvalidHandle = 47;
inline constexpr int32_t kConnectFailed = 67;
inline constexpr int32_t kProtocol = 68;
inline constexpr int32_t kSocket = 69;
inline constexpr int32_t kStreamingDisabled = 70;
inline constexpr int32_t kFirmwareTooOld = 71;
inline constexpr int32_t kStreamingAborted = 72;
// The status text that follows the error of a port that has no forwarded port.
inline constexpr int32_t kTextUnknownPort = 105;

}  // namespace StreamingErrors

// Milliseconds of the steady clock in force.
inline uint64_t streamingSteadyMilliseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().now().time_since_epoch()).count());
}
