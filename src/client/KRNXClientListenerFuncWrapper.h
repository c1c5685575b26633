#pragma once

#include "client/IKRNXClientListener.h"
#include "client/KRNXClientListenerFunctionPointers.h"

// A listener object over a host's table of C functions: each operation calls the table's entry
// with the same arguments and returns its result (onLiveDownloadStopQuery reads a non-zero int
// as true). Null entries answer as no listener would (see the table's header).
class KRNXClientListenerFuncWrapper : public IKRNXClientListener {
 public:
  // The table is borrowed; the host keeps it alive while the adapter is registered.
  explicit KRNXClientListenerFuncWrapper(const KRNXClientListenerFunctionPointers* table) : table_(table) {}
  virtual ~KRNXClientListenerFuncWrapper() = default;
  KRNXClientListenerFuncWrapper(const KRNXClientListenerFuncWrapper&) = delete;
  KRNXClientListenerFuncWrapper& operator=(const KRNXClientListenerFuncWrapper&) = delete;

  const KRNXClientListenerFunctionPointers* table() const { return table_; }

  void onLoggerDetected(const OnlineLoggerInfo* info) override;
  void onLoggerLost(const OnlineLoggerInfo* info) override;
  void onLoggerChanged(const OnlineLoggerInfo* info) override;
  int onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) override;
  int onProgress(int percent) override;
  int onProgressText(int percent, const char* text) override;
  int onDeleteProgress(int percent) override;
  void onStatusText(const char* text) override;
  int onApprovalRequest(void* subject, int kind) override;
  void onMessage(int level, const char* text) override;
  int onPathTooLong(char* buffer, int capacity) override;
  int onFileExists(const char* path) override;
  const char* onCredentialsRequest(int mainboardNumber) override;
  void onInvalidPwConfigFound(int mainboardNumber) override;
  void onLoginFailed() override;
  void onCredentialsMissing() override;
  void onUserRightMissing() override;
  int onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text) override;
  void onFirmwareUpdateProgress(int percent, int step, int subStep, const char* text) override;
  void onFirmwareUpdateError(int code) override;
  int onBugReportProgress(int percent, const char* text) override;
  void onDownloadSize(uint64_t bytes) override;
  void onConversionSize(uint64_t amount) override;
  const char* onPasswordRequest(int kind) override;
  bool onLiveDownloadStopQuery() override;

 private:
  const KRNXClientListenerFunctionPointers* table_;
};
