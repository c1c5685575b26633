#pragma once

#include <cstdint>
#include <string>

#include "communication/logger/RSProgressRequest.h"

namespace RequestState {

// The key the logger derives from a seed. An OK answer whose key does not decode fails the
// request: an empty key must never pass as the logger's answer.
class RSGetKeyForSeed : public RSProgressRequest {
 public:
  RSGetKeyForSeed();
  std::string getKey();
  // 255 unless the last error answer carried an error type behind its text.
  uint8_t getErrorType();

 protected:
  void readResultNoMutex(const QDPMessageResponse& response) override;

 private:
  std::string key_;
  uint8_t seedKeyErrorType_ = 255;
};

}  // namespace RequestState
