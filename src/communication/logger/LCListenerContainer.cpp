#include "communication/logger/LCListenerContainer.h"

#include <algorithm>

void LCListenerContainer::addListener(KRNXLoggerCommunicationListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard lock(mutex_);
  listeners_.push_back(listener);
}

size_t LCListenerContainer::removeListener(KRNXLoggerCommunicationListener* listener) {
  std::lock_guard lock(mutex_);
  const auto before = listeners_.size();
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  return before - listeners_.size();
}

std::vector<KRNXLoggerCommunicationListener*> LCListenerContainer::snapshot() {
  std::lock_guard lock(mutex_);
  return listeners_;
}

void LCListenerContainer::onFirmwareUpdateProgress(uint8_t percent, const std::string& text) {
  for (auto* listener : snapshot()) listener->onFirmwareUpdateProgress(percent, text);
}

void LCListenerContainer::onFirmwareUpdateWaitForJointRestart() {
  for (auto* listener : snapshot()) listener->onFirmwareUpdateWaitForJointRestart();
}

void LCListenerContainer::onFirmwareUpdateFailed() {
  for (auto* listener : snapshot()) listener->onFirmwareUpdateFailed();
}

void LCListenerContainer::onFirmwareUpdateWaitForStableQLX() {
  for (auto* listener : snapshot()) listener->onFirmwareUpdateWaitForStableQLX();
}

void LCListenerContainer::onFirmwareUpdateReconnected() {
  for (auto* listener : snapshot()) listener->onFirmwareUpdateReconnected();
}

void LCListenerContainer::onDeleteDataProgress(uint8_t percent) {
  for (auto* listener : snapshot()) listener->onDeleteDataProgress(percent);
}

bool LCListenerContainer::onLogReportProgress(uint8_t percent, std::string text, int32_t value) {
  for (auto* listener : snapshot()) {
    if (!listener->onLogReportProgress(percent, text, value)) return false;
  }
  return true;
}

void LCListenerContainer::onXcpDeviceAnalysisProgress(int32_t percent, const std::string& text) {
  for (auto* listener : snapshot()) listener->onXcpDeviceAnalysisProgress(percent, text);
}
