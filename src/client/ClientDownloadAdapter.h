#pragma once

#include <cstdint>
#include <string>

#include "download/UnsortedDownloadProgressSink.h"

class KRNXClient;
class RdbTraceBlock;

// What the client's download passes and its live download share: the progress, stop queries
// and failed files of the download threads go to the client's listeners, and a block fetched
// from a connected logger gets the set's name with its local times. Both hosts use this one
// adapter, so the two downloads cannot drift apart.
//
// The sink calls come from the download threads too; the client's listener container and its
// transfer states carry their own locks.
class ClientDownloadAdapter : public UnsortedDownloadProgressSink {
 public:
  // method: the name the failed files are logged under.
  ClientDownloadAdapter(KRNXClient& client, std::string method);

  int onDownloadProgress(int percentage, uint64_t downloadedBytes, uint64_t totalBytes) override;
  bool isDownloadStopRequested() override;
  void onDownloadError(const std::string& text) override;
  bool areFileTransferConnectionsStable() override;
  void reportDownloadProgress(int percentage) override;

  // The name under which a block read from a connected logger is stored in the set: its
  // logger-side name with the local times of its data and their offsets (see BlockOutputName).
  static std::string blockOutputName(const RdbTraceBlock& block);

 protected:
  KRNXClient& client_;

 private:
  std::string method_;
};
