#pragma once

#include "client/IKRNXClientListener.h"
#include "client/IKRNXClientPrivateListener.h"

class KRNXClientListenerContainer;

// Registered with the auxiliary client that stores a trace cutter's raw data, it passes that
// client's events on to the main client's listener container: the raw download's progress
// becomes the second half of the current part (50 to 100 %), questions and notices about files,
// logins and disk space reach the caller, and the auxiliary client's other progress, discovery
// and firmware events stay away from it (their questions are answered with "go on").
//
// No lock of its own: it runs on whatever thread the auxiliary client raises on.
class TraceCutterDownloadClientListener final : public IKRNXClientListener, public IKRNXClientPrivateListener {
 public:
  // The target is borrowed and outlives the listener.
  explicit TraceCutterDownloadClientListener(KRNXClientListenerContainer& target) : target_(target) {}

  // 0 gives 50, 37 gives 68, 100 gives 100; the marks -1 (connection not stable) and -2
  // (preparing blocks) pass unchanged.
  static int secondHalf(int percent);

  void onLoggerDetected(const OnlineLoggerInfo*) override {}
  void onLoggerLost(const OnlineLoggerInfo*) override {}
  void onLoggerChanged(const OnlineLoggerInfo*) override {}
  int onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) override;
  int onProgress(int percent) override;
  int onProgressText(int, const char*) override { return 1; }
  int onDeleteProgress(int) override { return 1; }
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
  void onFirmwareUpdateProgress(int, int, int, const char*) override {}
  void onFirmwareUpdateError(int) override {}
  int onBugReportProgress(int, const char*) override { return 1; }
  void onDownloadSize(uint64_t bytes) override;
  void onConversionSize(uint64_t) override {}
  const char* onPasswordRequest(int kind) override;
  bool onLiveDownloadStopQuery() override { return false; }

  void onPrivateNotice(void*) override {}
  void onFirmwareUpdateReconnected(bool) override {}
  void onMemberFirmwareUpdateProgress(int, int, int, const char*, int) override {}
  void onMemberFirmwareUpdateError(int, int) override {}
  int onMemberBugReportProgress(int, const char*, int) override { return 1; }
  void onMemberFirmwareUpdateReconnected(bool, int) override {}
  void onXcpDeviceAnalysisProgress(int, const char*) override {}
  void onPrivateText(void* subject) override;
  void onOutputRenamed(const char* oldPath, const char* newPath) override;
  void onLastRecord(const uint8_t*, int) override {}
  void* onPrivateRequest(void*, void*) override { return nullptr; }
  void onPrivateSignal(void*) override {}

 private:
  KRNXClientListenerContainer& target_;
};
