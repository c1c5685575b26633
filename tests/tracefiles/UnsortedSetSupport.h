#pragma once

#include <cstdio>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download/UnsortedDownloadProgressSink.h"

// What the tests of unsorted offline data sets share: the client side of a download, and the
// independent tools (unzip, sqlite3) they check a set with.
namespace unsortedtest {

// Output (with errors) of a command line of the test itself; its exit status to `status`.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = rc;
  return out;
}

// What reaches the client through the download listener; `refuse` makes it stop the download.
class RecordingSink : public UnsortedDownloadProgressSink {
 public:
  int onDownloadProgress(int, uint64_t, uint64_t) override { return refuse ? 0 : 1; }
  bool isDownloadStopRequested() override { return false; }
  void onDownloadError(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(text);
  }
  bool areFileTransferConnectionsStable() override { return true; }
  void reportDownloadProgress(int) override {}

  std::atomic<bool> refuse{false};
  std::mutex mutex;
  std::vector<std::string> errors;
};

}  // namespace unsortedtest
