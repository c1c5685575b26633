#pragma once

#include "download/DownloadThread.h"
#include "download/TransferClientFactory.h"

// A download thread with an FTP client of its own.
class FTPDownloadThread : public DownloadThread {
 public:
  explicit FTPDownloadThread(const LogInstance& identity,
                             TransferClientFactory& factory = TransferClientFactory::standard());
};
