#pragma once

#include <cstdint>

#include "client/base/OnlineLoggerInfo.h"

// What a client tells its host while it works, and what it asks. A host implements it and
// registers the object with a client; the client's listener container hands every event to
// each registered listener in turn and folds their answers into one.
//
// Answers: a "continue" int goes on when non-zero and cancels when 0. An answer text is a
// NUL-terminated string that the listener keeps valid until the library has copied it (the
// library copies it before the raising call returns); null gives no answer. Percentages run
// from 0 to 100; onDownloadProgress also carries -1 (the file-transfer connections are not
// all stable; both byte counts 0 when the client asks whether to keep waiting for a broken
// connection) and -2 (the download is about to prepare NML trace blocks, byte counts 0).
// Every text argument is valid only during the call.
//
// Calls come on the thread that raises the event (a caller's, a discovery, download or
// logger-answer thread), never under a lock of the library: a listener may call back into the
// client, raise further events and add or remove listeners (itself included).
//
// The slot order is the host's binary interface: never reorder.
class IKRNXClientListener {
 public:
  // Discovery: a logger was found (or found again), is gone, was reported again changed.
  // The record is valid during the call only.
  virtual void onLoggerDetected(const OnlineLoggerInfo* info) = 0;
  virtual void onLoggerLost(const OnlineLoggerInfo* info) = 0;
  virtual void onLoggerChanged(const OnlineLoggerInfo* info) = 0;
  // A download's progress; the same listener's onProgress follows when this one goes on.
  virtual int onDownloadProgress(int percent, uint64_t bytesDone, uint64_t bytesTotal) = 0;
  virtual int onProgress(int percent) = 0;
  virtual int onProgressText(int percent, const char* text) = 0;
  // Deletion on the loggers: the mean over the members that take part.
  virtual int onDeleteProgress(int percent) = 0;
  virtual void onStatusText(const char* text) = 0;
  // Raised by nothing in the library; forwarded as given.
  virtual int onApprovalRequest(void* subject, int kind) = 0;
  // level: 1 status of a member's steps, 2 warning, 3 error (4 and 5 as the raiser says).
  virtual void onMessage(int level, const char* text) = 0;
  // The library's path for a file is too long: answer 1 after writing a shorter one, at most
  // capacity bytes with its NUL, into buffer.
  virtual int onPathTooLong(char* buffer, int capacity) = 0;
  // An output file exists: 1 overwrite it, 2 overwrite it and every later one, 0 cancel the
  // whole operation, -1 keep it (no answer), -2 keep it and every later one.
  virtual int onFileExists(const char* path) = 0;
  // "user/password" for the logger of that mainboard number; an empty text cancels the login.
  // A secret: the library neither logs it nor keeps it beyond the check.
  virtual const char* onCredentialsRequest(int mainboardNumber) = 0;
  virtual void onInvalidPwConfigFound(int mainboardNumber) = 0;
  virtual void onLoginFailed() = 0;
  virtual void onCredentialsMissing() = 0;
  virtual void onUserRightMissing() = 0;
  virtual int onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text) = 0;
  // A single logger's firmware update; step and substep -1 when unknown.
  virtual void onFirmwareUpdateProgress(int percent, int step, int subStep, const char* text) = 0;
  virtual void onFirmwareUpdateError(int code) = 0;
  virtual int onBugReportProgress(int percent, const char* text) = 0;
  virtual void onDownloadSize(uint64_t bytes) = 0;
  virtual void onConversionSize(uint64_t amount) = 0;
  // Kind 0: the password a conversion needs; also an archive's password. Null cancels.
  virtual const char* onPasswordRequest(int kind) = 0;
  // Polled by a live download: true stops it.
  virtual bool onLiveDownloadStopQuery() = 0;

 protected:
  // The library never deletes a host's listener.
  ~IKRNXClientListener() = default;
};
