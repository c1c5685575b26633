#pragma once

#include "client/IKRNXClientPrivateListener.h"
#include "client/KRNXClientListenerFunctionPointers.h"

// A private listener object over a host's table of C functions: each operation calls the entry
// at the same position and returns its result. Null entries answer as no listener would.
class PrivListenerFuncWrapper : public IKRNXClientPrivateListener {
 public:
  // The table is borrowed; the host keeps it alive while the adapter is registered.
  explicit PrivListenerFuncWrapper(const PrivListenerFunctionPointers* table) : table_(table) {}
  virtual ~PrivListenerFuncWrapper() = default;
  PrivListenerFuncWrapper(const PrivListenerFuncWrapper&) = delete;
  PrivListenerFuncWrapper& operator=(const PrivListenerFuncWrapper&) = delete;

  const PrivListenerFunctionPointers* table() const { return table_; }

  void onPrivateNotice(void* subject) override;
  void onFirmwareUpdateReconnected(bool reconnected) override;
  void onMemberFirmwareUpdateProgress(int percent, int step, int subStep, const char* text,
                                      int mainboardNumber) override;
  void onMemberFirmwareUpdateError(int code, int mainboardNumber) override;
  int onMemberBugReportProgress(int percent, const char* text, int mainboardNumber) override;
  void onMemberFirmwareUpdateReconnected(bool reconnected, int mainboardNumber) override;
  void onXcpDeviceAnalysisProgress(int percent, const char* text) override;
  void onPrivateText(void* subject) override;
  void onOutputRenamed(const char* oldPath, const char* newPath) override;
  void onLastRecord(const uint8_t* bytes, int length) override;
  void* onPrivateRequest(void* subject, void* argument) override;
  void onPrivateSignal(void* subject) override;

 private:
  const PrivListenerFunctionPointers* table_;
};
