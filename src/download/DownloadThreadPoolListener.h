#pragma once

#include <string>

#include "download/DownloadParameter.h"
#include "messages/core/MemoryCache.h"

// What a download thread pool reports to the download it serves (the unsorted offline data
// set). Calls come on the download threads.
class DownloadThreadPoolListener {
 public:
  // One file is done. The listener owns `data` from now on (null when no buffer exists); the
  // default frees it.
  virtual void onDownloadFinished(DownloadParameter /*parameter*/, MemoryCache* data, int /*result*/) {
    delete data;
  }
  // The FTP link of the logger with this address (host ":" FTP port) is down. True: keep retrying.
  virtual bool onFileTransferConnectionBroken(const std::string& /*address*/) { return true; }
  // A transfer of that logger ended on a working connection.
  virtual void onFileTransferConnectionStable(const std::string& /*address*/) {}
  // True: stop retrying.
  virtual bool isDownloadCancelled() { return false; }
  // A thread met an error that ends the download.
  virtual void onDownloadThreadError(const std::string& /*text*/, unsigned /*threadId*/) {}

 protected:
  ~DownloadThreadPoolListener() = default;
};
