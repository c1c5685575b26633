/*
 * Keeps the byte counts and the abort flag of one download and turns them into reports to the
 * sink. A finished block adds its size, then forwardProgressUnlocked copies both counts in one
 * locked step, calls the sink with the mutex free and locks again to record a refusal. A refused
 * report and a lack of disk space set the same flag, which the progress calls return inverted.
 */
#include "download/UnsortedDownloadListener.h"

#include "common/DiskSpaceCheck.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "rdb/RdbTraceBlock.h"

UnsortedDownloadListener::UnsortedDownloadListener(UnsortedDownloadProgressSink* sink, const LogInstance* logParent,
                                                   uint64_t totalBytes)
    : LogInstance(logParent), sink_(sink), totalBytes_(totalBytes) {}

int UnsortedDownloadListener::calcCappedPercentage(uint64_t downloadedBytes, uint64_t totalBytes) {
  if (totalBytes == 0) return 0;
  // Computed in double, so the multiplication by 100 cannot overflow 64 bits. 1 of 3 bytes gives
  // 33; 995 of 1000 gives 99.5 and so 99, as does a count above the total.
  const double percent = static_cast<double>(downloadedBytes) * 100.0 / static_cast<double>(totalBytes);
  return percent >= 99.0 ? 99 : static_cast<int>(percent);
}

void UnsortedDownloadListener::addDownloadedBytes(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  downloadedBytes_ += n;
}

uint64_t UnsortedDownloadListener::addToTotalSize(uint64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  totalBytes_ += n;
  return totalBytes_;
}

uint64_t UnsortedDownloadListener::getDownloadedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return downloadedBytes_;
}

bool UnsortedDownloadListener::forwardProgressUnlocked(int& percentage) {
  uint64_t downloaded = 0;
  uint64_t total = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    downloaded = downloadedBytes_;
    total = totalBytes_;
  }
  percentage = calcCappedPercentage(downloaded, total);
  const bool refused = sink_ != nullptr && sink_->onDownloadProgress(percentage, downloaded, total) == 0;
  if (refused) logInfo("UnsortedDownloadListener::forwardDownloadProgress", "Download aborted");
  // The flag is read after the sink has returned, so an abort set meanwhile by another thread, or
  // by the sink calling back, also makes this report return false.
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused) aborted_ = true;
  return !aborted_;
}

bool UnsortedDownloadListener::forwardDownloadProgress() {
  int percentage = 0;
  return forwardProgressUnlocked(percentage);
}

bool UnsortedDownloadListener::onTraceBlockDownloaded(const RdbTraceBlock* block) {
  if (block != nullptr) addDownloadedBytes(block->DataFileSize);  // the recorded size, not the bytes received
  int percentage = 0;
  if (!forwardProgressUnlocked(percentage)) return false;
  if (sink_ != nullptr && sink_->areFileTransferConnectionsStable()) sink_->reportDownloadProgress(percentage);
  return !isAborted();
}

// The leading :: selects the free function; without it, name lookup would stop at this member.
// That function fills `enough`, which alone decides the result here.
bool UnsortedDownloadListener::checkAvailableDiskSpace(const std::string& path, uint64_t requiredBytes, bool& enough) {
  ::checkAvailableDiskSpace(path, requiredBytes, enough, std::string(), false, nullptr);
  if (enough) return true;
  logError("UnsortedDownloadListener::checkAvailableDiskSpace", "Download aborted on critical disc space");
  std::lock_guard<std::mutex> lock(mutex_);
  aborted_ = true;
  return false;
}

bool UnsortedDownloadListener::isAborted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return aborted_;
}

bool UnsortedDownloadListener::isStopRequested() { return sink_ != nullptr && sink_->isDownloadStopRequested(); }

void UnsortedDownloadListener::reportDownloadError(const std::string& text) {
  if (sink_ != nullptr) sink_->onDownloadError(text);
}
