#include "client/KRNXClientListenerFuncWrapper.h"

#include <cstddef>

// The tables are the hosts' binary interface: 25 and 12 pointers, the closing three of the first
// after the 22 in interface order.
static_assert(sizeof(KRNXClientListenerFunctionPointers) == 25 * sizeof(void (*)()));
static_assert(offsetof(KRNXClientListenerFunctionPointers, onPasswordRequest) == 21 * sizeof(void (*)()));
static_assert(offsetof(KRNXClientListenerFunctionPointers, onDeleteProgress) == 22 * sizeof(void (*)()));
static_assert(offsetof(KRNXClientListenerFunctionPointers, onLiveDownloadStopQuery) == 23 * sizeof(void (*)()));
static_assert(offsetof(KRNXClientListenerFunctionPointers, onDownloadProgress) == 24 * sizeof(void (*)()));
static_assert(sizeof(PrivListenerFunctionPointers) == 12 * sizeof(void (*)()));

// A null entry gives the answer of an empty listener list: continue, no file or text answer, the
// buffer not filled, do not stop.

void KRNXClientListenerFuncWrapper::onLoggerDetected(const OnlineLoggerInfo* info) {
  if (table_->onLoggerDetected != nullptr) table_->onLoggerDetected(info);
}

void KRNXClientListenerFuncWrapper::onLoggerLost(const OnlineLoggerInfo* info) {
  if (table_->onLoggerLost != nullptr) table_->onLoggerLost(info);
}

void KRNXClientListenerFuncWrapper::onLoggerChanged(const OnlineLoggerInfo* info) {
  if (table_->onLoggerChanged != nullptr) table_->onLoggerChanged(info);
}

int KRNXClientListenerFuncWrapper::onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) {
  return table_->onDownloadProgress != nullptr ? table_->onDownloadProgress(percent, bytesDone, bytesTotal) : 1;
}

int KRNXClientListenerFuncWrapper::onProgress(int percent) {
  return table_->onProgress != nullptr ? table_->onProgress(percent) : 1;
}

int KRNXClientListenerFuncWrapper::onProgressText(int percent, const char* text) {
  return table_->onProgressText != nullptr ? table_->onProgressText(percent, text) : 1;
}

int KRNXClientListenerFuncWrapper::onDeleteProgress(int percent) {
  return table_->onDeleteProgress != nullptr ? table_->onDeleteProgress(percent) : 1;
}

void KRNXClientListenerFuncWrapper::onStatusText(const char* text) {
  if (table_->onStatusText != nullptr) table_->onStatusText(text);
}

int KRNXClientListenerFuncWrapper::onApprovalRequest(void* subject, int kind) {
  return table_->onApprovalRequest != nullptr ? table_->onApprovalRequest(subject, kind) : 1;
}

void KRNXClientListenerFuncWrapper::onMessage(int level, const char* text) {
  if (table_->onMessage != nullptr) table_->onMessage(level, text);
}

int KRNXClientListenerFuncWrapper::onPathTooLong(char* buffer, int capacity) {
  return table_->onPathTooLong != nullptr ? table_->onPathTooLong(buffer, capacity) : 0;
}

int KRNXClientListenerFuncWrapper::onFileExists(const char* path) {
  return table_->onFileExists != nullptr ? table_->onFileExists(path) : -1;
}

const char* KRNXClientListenerFuncWrapper::onCredentialsRequest(int mainboardNumber) {
  return table_->onCredentialsRequest != nullptr ? table_->onCredentialsRequest(mainboardNumber) : nullptr;
}

void KRNXClientListenerFuncWrapper::onInvalidPwConfigFound(int mainboardNumber) {
  if (table_->onInvalidPwConfigFound != nullptr) table_->onInvalidPwConfigFound(mainboardNumber);
}

void KRNXClientListenerFuncWrapper::onLoginFailed() {
  if (table_->onLoginFailed != nullptr) table_->onLoginFailed();
}

void KRNXClientListenerFuncWrapper::onCredentialsMissing() {
  if (table_->onCredentialsMissing != nullptr) table_->onCredentialsMissing();
}

void KRNXClientListenerFuncWrapper::onUserRightMissing() {
  if (table_->onUserRightMissing != nullptr) table_->onUserRightMissing();
}

int KRNXClientListenerFuncWrapper::onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path,
                                                  const char* text) {
  return table_->onLowDiskSpace != nullptr ? table_->onLowDiskSpace(freeBytes, requiredBytes, path, text) : 1;
}

void KRNXClientListenerFuncWrapper::onFirmwareUpdateProgress(int percent, int step, int subStep, const char* text) {
  if (table_->onFirmwareUpdateProgress != nullptr) table_->onFirmwareUpdateProgress(percent, step, subStep, text);
}

void KRNXClientListenerFuncWrapper::onFirmwareUpdateError(int code) {
  if (table_->onFirmwareUpdateError != nullptr) table_->onFirmwareUpdateError(code);
}

int KRNXClientListenerFuncWrapper::onBugReportProgress(int percent, const char* text) {
  return table_->onBugReportProgress != nullptr ? table_->onBugReportProgress(percent, text) : 1;
}

void KRNXClientListenerFuncWrapper::onDownloadSize(uint64_t bytes) {
  if (table_->onDownloadSize != nullptr) table_->onDownloadSize(bytes);
}

void KRNXClientListenerFuncWrapper::onConversionSize(uint64_t amount) {
  if (table_->onConversionSize != nullptr) table_->onConversionSize(amount);
}

const char* KRNXClientListenerFuncWrapper::onPasswordRequest(int kind) {
  return table_->onPasswordRequest != nullptr ? table_->onPasswordRequest(kind) : nullptr;
}

bool KRNXClientListenerFuncWrapper::onLiveDownloadStopQuery() {
  return table_->onLiveDownloadStopQuery != nullptr && table_->onLiveDownloadStopQuery() != 0;
}
