#pragma once

#include <stdint.h>

#include "client/base/OnlineLoggerInfo.h"

// The listener tables of hosts that register plain C functions instead of listener objects.
// The host fills a table and keeps it alive and unchanged while it is registered; the library
// never copies or frees it. A null entry is allowed: the event is then not passed on, and a
// question gets the answer that no listener at all would give (continue, buffer not filled,
// no answer for a file or a text, do not stop).
//
// The order of the entries is the host's binary interface: never reorder. In the first table
// the download, deletion and stop-query entries close the table, after the 22 others in the
// order of IKRNXClientListener.
extern "C" {

struct KRNXClientListenerFunctionPointers {
  void (*onLoggerDetected)(const OnlineLoggerInfo* info);
  void (*onLoggerLost)(const OnlineLoggerInfo* info);
  void (*onLoggerChanged)(const OnlineLoggerInfo* info);
  int (*onProgress)(int percent);
  int (*onProgressText)(int percent, const char* text);
  void (*onStatusText)(const char* text);
  int (*onApprovalRequest)(void* subject, int kind);
  void (*onMessage)(int level, const char* text);
  int (*onPathTooLong)(char* buffer, int capacity);
  int (*onFileExists)(const char* path);
  const char* (*onCredentialsRequest)(int mainboardNumber);
  void (*onInvalidPwConfigFound)(int mainboardNumber);
  void (*onLoginFailed)(void);
  void (*onCredentialsMissing)(void);
  void (*onUserRightMissing)(void);
  int (*onLowDiskSpace)(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text);
  void (*onFirmwareUpdateProgress)(int percent, int step, int subStep, const char* text);
  void (*onFirmwareUpdateError)(int code);
  int (*onBugReportProgress)(int percent, const char* text);
  void (*onDownloadSize)(uint64_t bytes);
  void (*onConversionSize)(uint64_t amount);
  const char* (*onPasswordRequest)(int kind);
  int (*onDeleteProgress)(int percent);
  // Non-zero stops the live download.
  int (*onLiveDownloadStopQuery)(void);
  int (*onDownloadProgress)(int percent, uint64_t bytesDone, uint64_t bytesTotal);
};

struct PrivListenerFunctionPointers {
  void (*onPrivateNotice)(void* subject);
  void (*onFirmwareUpdateReconnected)(bool reconnected);
  void (*onMemberFirmwareUpdateProgress)(int percent, int step, int subStep, const char* text, int mainboardNumber);
  void (*onMemberFirmwareUpdateError)(int code, int mainboardNumber);
  int (*onMemberBugReportProgress)(int percent, const char* text, int mainboardNumber);
  void (*onMemberFirmwareUpdateReconnected)(bool reconnected, int mainboardNumber);
  void (*onXcpDeviceAnalysisProgress)(int percent, const char* text);
  void (*onPrivateText)(void* subject);
  void (*onOutputRenamed)(const char* oldPath, const char* newPath);
  void (*onLastRecord)(const uint8_t* bytes, int length);
  void* (*onPrivateRequest)(void* subject, void* argument);
  void (*onPrivateSignal)(void* subject);
};

}  // extern "C"
