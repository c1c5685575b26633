#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "download/DownloadThread.h"

// The download threads of one logger in a download thread pool: always an SFP and an FTP
// thread, and a second FTP thread when the logger has no SFP address.
class DeviceDownloadThreads {
 public:
  DeviceDownloadThreads() = default;
  // Cancels the threads, then stops and joins the SFP, the FTP and the second FTP thread, in
  // this order.
  ~DeviceDownloadThreads();
  DeviceDownloadThreads(const DeviceDownloadThreads&) = delete;
  DeviceDownloadThreads& operator=(const DeviceDownloadThreads&) = delete;

  // Queued bytes of the threads together.
  uint64_t getQueuedBytes() const;
  bool isIdle() const;

  // The logger's FTP address (host ":" FTP port), the pool's key.
  std::string address;
  std::unique_ptr<DownloadThread> sfpThread;
  std::unique_ptr<DownloadThread> ftpThread;
  std::unique_ptr<DownloadThread> secondFtpThread;  // null when the logger has an SFP address
};
