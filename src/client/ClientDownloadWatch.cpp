// The watch over a running data-span download: its progress gate and the bounded wait for
// loggers whose transfers broke (the connection states themselves are KRNXClientConnection's).
#include "client/KRNXClient.h"
#include "clientops/DownloadProgress.h"
#include "common/ClientLogHandler.h"
#include "common/HiddenSettings.h"

void KRNXClient::beginDownloadWatch(DownloadProgress* progress) {
  // Read at every download: a host may change the setting between two.
  const int32_t seconds = getHiddenInt("reconnectTimeOut", static_cast<int32_t>(kReconnectTimeOut.count()));
  const std::lock_guard<std::mutex> lock(transferStateMutex_);
  downloadProgress_ = progress;
  reconnectTimeOut_ = std::chrono::seconds(seconds >= 0 ? seconds : kReconnectTimeOut.count());
  brokenSince_.clear();
  givenUp_.clear();
}

void KRNXClient::endDownloadWatch() {
  bool collapsed = false;
  {
    const std::lock_guard<std::mutex> lock(transferStateMutex_);
    downloadProgress_ = nullptr;
    collapsed = collapsingRepeats_;
    collapsingRepeats_ = false;
    brokenSince_.clear();
  }
  if (collapsed) ClientLogHandler::endCollapsingRepeats(session_.logIdentity().getLogInstanceName());
}

int KRNXClient::forwardDownloadProgress(int percent, uint64_t done, uint64_t total) {
  DownloadProgress* progress = nullptr;
  {
    const std::lock_guard<std::mutex> lock(transferStateMutex_);
    progress = downloadProgress_;
  }
  if (progress != nullptr) return progress->update(done);
  return session_.listeners().onDownloadProgress(percent, done, total);
}

std::string KRNXClient::loggersGivenUp() const {
  const std::lock_guard<std::mutex> lock(transferStateMutex_);
  std::string names;
  for (const auto& [key, name] : givenUp_) {
    if (!name.empty()) names += (names.empty() ? "" : ", ") + name;
  }
  return names.empty() && !givenUp_.empty() ? std::string("the logger") : names;
}

std::chrono::seconds KRNXClient::reconnectTimeOut() const {
  const std::lock_guard<std::mutex> lock(transferStateMutex_);
  return reconnectTimeOut_;
}
