#pragma once

#include <string>

#include "communication/logger/RSProgressRequest.h"

namespace RequestState {

// A log report: progress while the logger collects it, then a type byte and the report text.
// An OK answer without payload finishes with an empty report.
class RSGetLogReport : public RSProgressRequest {
 public:
  RSGetLogReport();
  std::string getReport();

 protected:
  void readResultNoMutex(const QDPMessageResponse& response) override;

 private:
  std::string report_;
};

}  // namespace RequestState
