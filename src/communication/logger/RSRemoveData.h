#pragma once

#include "communication/logger/RSProgressRequest.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// Deletion of recorded data: progress only.
class RSRemoveData : public RSProgressRequest {
 public:
  RSRemoveData() : RSProgressRequest(QDPMessageBase::QDPID_RMDATA) {}
};

}  // namespace RequestState
