#pragma once

#include <string>

#include "download/DownloadParameter.h"
#include "messages/core/MemoryCache.h"

// What a download thread reports to its owner (the pool). Calls come on the thread's worker.
class DownloadThreadListener {
 public:
  // One file is done. The listener owns `data` from now on (null when no buffer exists); the
  // default frees it.
  virtual void onDownloadFinished(DownloadParameter /*parameter*/, MemoryCache* data, int /*result*/) {
    delete data;
  }
  // The thread's transfer connection broke. True: keep retrying.
  virtual bool onConnectionBroken(unsigned /*threadId*/) { return true; }
  virtual void onConnectionStable(unsigned /*threadId*/) {}
  virtual bool isDownloadCancelled() { return false; }
  // The thread met an error that ends the download (the text may be empty).
  virtual void onDownloadThreadError(const std::string& /*text*/, unsigned /*threadId*/) {}

 protected:
  ~DownloadThreadListener() = default;
};
