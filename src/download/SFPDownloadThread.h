#pragma once

#include <mutex>

#include "download/DownloadThread.h"
#include "download/TransferClientFactory.h"

// A download thread with an SFP client of its own (delay adjustment on, named "Download").
// sfpLock is shared by the SFP threads of one pool, so that one SFP transfer runs at a time.
class SFPDownloadThread : public DownloadThread {
 public:
  SFPDownloadThread(const LogInstance& identity, std::mutex* sfpLock,
                    TransferClientFactory& factory = TransferClientFactory::standard());
};
