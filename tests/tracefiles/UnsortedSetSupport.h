#pragma once

#include <cstdio>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/LogInstance.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/UnsortedDownloadListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/OfflineDataUnsorted.h"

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

// Downloads every block of one logger into a new unsorted folder set at `folder` (working folder
// `work`) and closes it; the folder of the set's one part, empty when it did not come out whole
// (the test then fails).
inline std::string downloadIntoFolderSet(LogInstance& owner, const std::string& folder, const std::string& work,
                                         const RdbTraceBlockTbl& rows, const FtpConnectionSettings& settings) {
  OfflineDataUnsorted set(&owner, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 1);
  EXPECT_TRUE(set.create(folder, work, false));
  RecordingSink sink;
  UnsortedDownloadListener listener(&sink, nullptr, 1u << 24);
  set.addDownloadListener(&listener);
  EXPECT_TRUE(set.createConnections({settings}));
  for (const RdbTraceBlock& r : rows) set.downloadTraceBlock(r.getLssFileId(), r, settings);
  set.waitForAllThreads();
  EXPECT_TRUE(set.getErrors(false).empty());
  set.removeDownloadListener(&listener);
  set.finish(false);
  EXPECT_TRUE(set.close());
  const std::vector<std::string> parts = set.getParts();
  EXPECT_EQ(parts.size(), 1u);
  return parts.empty() ? std::string() : parts.front();
}

}  // namespace unsortedtest
