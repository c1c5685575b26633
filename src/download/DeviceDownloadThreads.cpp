#include "download/DeviceDownloadThreads.h"

DeviceDownloadThreads::~DeviceDownloadThreads() {
  // All cancelled before the first is joined, so that they end side by side.
  for (std::unique_ptr<DownloadThread>* t : {&sfpThread, &ftpThread, &secondFtpThread})
    if (*t) (*t)->cancel();
  for (std::unique_ptr<DownloadThread>* t : {&sfpThread, &ftpThread, &secondFtpThread}) {
    if (!*t) continue;
    (*t)->stop();
    (*t)->joinThread();
    t->reset();
  }
}

uint64_t DeviceDownloadThreads::getQueuedBytes() const {
  uint64_t bytes = 0;
  for (const auto* t : {&sfpThread, &ftpThread, &secondFtpThread})
    if (*t) bytes += (*t)->getQueuedBytes();
  return bytes;
}

bool DeviceDownloadThreads::isIdle() const {
  for (const auto* t : {&sfpThread, &ftpThread, &secondFtpThread})
    if (*t && !(*t)->isIdle()) return false;
  return true;
}
