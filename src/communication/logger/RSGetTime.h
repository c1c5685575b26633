#pragma once

#include <cstdint>
#include <optional>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The logger's clock: one unsigned 64-bit value. An answer that does not decode fails.
class RSGetTime : public RequestStateBase<QDPMessageBase::QDPID_GETTIME> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override;
  // Set after an OK answer that decoded.
  std::optional<uint64_t> getTime();

 private:
  std::optional<uint64_t> loggerTime_;
};

}  // namespace RequestState
