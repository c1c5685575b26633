// The client's settings of the outside video converter and the converters made with them.
#include <mutex>

#include "client/KRNXClient.h"
#include "clientops/FFMPEGConversionProcess.h"

void KRNXClient::setVideoConverterProgram(const std::string& path) {
  std::lock_guard<std::mutex> lock(videoConverterMutex_);
  videoConverterProgram_ = path;
}

std::string KRNXClient::videoConverterProgram() const {
  std::lock_guard<std::mutex> lock(videoConverterMutex_);
  return videoConverterProgram_;
}

void KRNXClient::setVideoConverterTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(videoConverterMutex_);
  videoConverterTimeout_ = timeout;
}

std::unique_ptr<FFMPEGConversionProcess> KRNXClient::createVideoConversionProcess() {
  const LogInstance identity = session_.logIdentity();
  std::lock_guard<std::mutex> lock(videoConverterMutex_);
  auto process = std::make_unique<FFMPEGConversionProcess>(&identity, videoConverterProgram_);
  if (videoConverterTimeout_) process->setTimeout(*videoConverterTimeout_);
  return process;
}
