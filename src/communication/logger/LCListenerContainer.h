#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/StdMutex.h"
#include "communication/logger/KRNXLoggerCommunicationListener.h"

// The communication object's listeners, not owned, in the order of registration. Each call goes
// to a copy of the list taken under the lock, and the lock is released before any listener
// runs: a listener may call back into the communication object or remove itself.
class LCListenerContainer : public KRNXLoggerCommunicationListener {
 public:
  // No duplicate check: a listener added twice is called twice.
  void addListener(KRNXLoggerCommunicationListener* listener);
  // Removes every entry of the listener; answers how many there were. A notification that is
  // already running may still reach it.
  size_t removeListener(KRNXLoggerCommunicationListener* listener);

  void onFirmwareUpdateProgress(uint8_t percent, const std::string& text) override;
  void onFirmwareUpdateWaitForJointRestart() override;
  void onFirmwareUpdateFailed() override;
  void onFirmwareUpdateWaitForStableQLX() override;
  void onFirmwareUpdateReconnected() override;
  void onDeleteDataProgress(uint8_t percent) override;
  // Stops at the first listener that answers false and answers false.
  bool onLogReportProgress(uint8_t percent, std::string text, int32_t value) override;
  void onXcpDeviceAnalysisProgress(int32_t percent, const std::string& text) override;

 private:
  std::vector<KRNXLoggerCommunicationListener*> snapshot();

  StdMutex mutex_;
  std::vector<KRNXLoggerCommunicationListener*> listeners_;
};
