#include "client/TraceCutterDownloadClientListener.h"

#include "client/KRNXClientListenerContainer.h"

int TraceCutterDownloadClientListener::secondHalf(int percent) {
  // The marks are not percentages: scaled they would read as 49 %.
  if (percent == -1 || percent == -2) return percent;
  return static_cast<int>(50.0 + 50.0 * (percent / 100.0));
}

int TraceCutterDownloadClientListener::onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) {
  return target_.onDownloadProgress(secondHalf(percent), bytesDone, bytesTotal);
}
int TraceCutterDownloadClientListener::onProgress(int percent) { return target_.onProgress(secondHalf(percent)); }
void TraceCutterDownloadClientListener::onStatusText(const char* text) { target_.onStatusText(text); }
int TraceCutterDownloadClientListener::onApprovalRequest(void* subject, int kind) {
  return target_.onApprovalRequest(subject, kind);
}
void TraceCutterDownloadClientListener::onMessage(int level, const char* text) { target_.onMessage(level, text); }
int TraceCutterDownloadClientListener::onPathTooLong(char* buffer, int capacity) {
  return target_.onPathTooLong(buffer, capacity);
}
int TraceCutterDownloadClientListener::onFileExists(const char* path) { return target_.onFileExists(path); }
const char* TraceCutterDownloadClientListener::onCredentialsRequest(int mainboardNumber) {
  return target_.onCredentialsRequest(mainboardNumber);
}
void TraceCutterDownloadClientListener::onInvalidPwConfigFound(int mainboardNumber) {
  target_.onInvalidPwConfigFound(mainboardNumber);
}
void TraceCutterDownloadClientListener::onLoginFailed() { target_.onLoginFailed(); }
void TraceCutterDownloadClientListener::onCredentialsMissing() { target_.onCredentialsMissing(); }
void TraceCutterDownloadClientListener::onUserRightMissing() { target_.onUserRightMissing(); }
int TraceCutterDownloadClientListener::onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path,
                                                      const char* text) {
  return target_.onLowDiskSpace(freeBytes, requiredBytes, path, text);
}
void TraceCutterDownloadClientListener::onDownloadSize(uint64_t bytes) { target_.onDownloadSize(bytes); }
const char* TraceCutterDownloadClientListener::onPasswordRequest(int kind) { return target_.onPasswordRequest(kind); }
void TraceCutterDownloadClientListener::onPrivateText(void* subject) { target_.onPrivateText(subject); }
void TraceCutterDownloadClientListener::onOutputRenamed(const char* oldPath, const char* newPath) {
  target_.onOutputRenamed(oldPath, newPath);
}
