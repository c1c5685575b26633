#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/StdMutex.h"
#include "communication/logger/ProgressRequestStateListener.h"
#include "communication/logger/RequestStateBase.h"

namespace RequestState {

// A long-running request: its progress reports keep the wait alive (the progress flag) and go to
// the listeners. The listeners are called after the state's locks are released, with the values
// of the report that caused the call available through the getters.
class RSProgressRequest : public RequestStateBase<-1> {
 public:
  explicit RSProgressRequest(int32_t id);

  void readResponseMessage(const QDPMessageResponse& response) override;

  void addListener(ProgressRequestStateListener* listener);
  void setProgressDivisor(uint8_t divisor);
  uint8_t getProgress();
  std::optional<uint16_t> getProgressValue();
  std::string getProgressDescription();

 protected:
  // The reading of a progress state; the caller holds stateMutex. Answers whether listeners
  // are to be told, and sets the line to log (empty: none); the caller does both after it has
  // released the lock, since log listeners are callers' code too.
  bool readProgressNoMutex(const QDPMessageResponse& response, std::string& progressLine);
  void logProgress(const std::string& progressLine);
  // Calls the listeners; no lock of this state is held.
  void notifyListeners();
  // What a derived state reads from an answer after the progress reading, under stateMutex.
  virtual void readResultNoMutex(const QDPMessageResponse& /*response*/) {}

 private:
  StdMutex progressDataMutex_;
  uint8_t progressDivisor_ = 1;
  uint8_t progressPercent_ = 0;
  std::string progressDescription_;
  std::optional<uint16_t> progressValue_;
  std::vector<ProgressRequestStateListener*> listeners_;
};

}  // namespace RequestState
