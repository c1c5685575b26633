#pragma once

#include <cstdint>

// The client's second listener interface: the per-member forms of the cluster events and a few
// events of the library's own tools. Same rules as IKRNXClientListener (calls outside every
// lock, texts valid during the call only). A member of a cluster raises only the member forms
// with its mainboard number; a single logger raises the public forms instead.
//
// The slot order is the host's binary interface: never reorder.
class IKRNXClientPrivateListener {
 public:
  // Raised by nothing in the library; forwarded as given.
  virtual void onPrivateNotice(void* subject) = 0;
  // A single logger is connected again after its firmware update restart (flag always true).
  virtual void onFirmwareUpdateReconnected(bool reconnected) = 0;
  virtual void onMemberFirmwareUpdateProgress(int percent, int step, int subStep, const char* text,
                                              int mainboardNumber) = 0;
  virtual void onMemberFirmwareUpdateError(int code, int mainboardNumber) = 0;
  // Continue (non-zero) or cancel (0) the member's bug report.
  virtual int onMemberBugReportProgress(int percent, const char* text, int mainboardNumber) = 0;
  virtual void onMemberFirmwareUpdateReconnected(bool reconnected, int mainboardNumber) = 0;
  virtual void onXcpDeviceAnalysisProgress(int percent, const char* text) = 0;
  // Raised by nothing in the library; forwarded as given.
  virtual void onPrivateText(void* subject) = 0;
  // A download moved an output file or set to a new name.
  virtual void onOutputRenamed(const char* oldPath, const char* newPath) = 0;
  // The raw bytes of the last record a conversion read, after it closed its files.
  virtual void onLastRecord(const uint8_t* bytes, int length) = 0;
  // Raised by nothing in the library; the first non-null answer wins.
  virtual void* onPrivateRequest(void* subject, void* argument) = 0;
  virtual void onPrivateSignal(void* subject) = 0;

 protected:
  ~IKRNXClientPrivateListener() = default;
};
