#include "platform/blf/ContainerPipeline.h"

#include <libdeflate.h>

#include <cstring>
#include <system_error>

#include "platform/blf/BlfBytes.h"
#include "platform/blf/BlfFileWriter.h"
#include "platform/blf/BlfLibrary.h"
#include "platform/blf/BlfObjects.h"

namespace blf {

namespace pipeline {

// Container compression methods.
constexpr uint16_t kStored = 0;
constexpr uint16_t kZlib = 2;

}  // namespace pipeline

// libdeflate at the zlib levels: the same stream format at about twice zlib's speed.
struct ContainerPipeline::Encoder {
  libdeflate_compressor* compressor = nullptr;
  uint32_t level = 0;
  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder() {
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
  }
  libdeflate_compressor* at(uint32_t wanted) {
    if (compressor != nullptr && level == wanted) return compressor;
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
    compressor = libdeflate_alloc_compressor(static_cast<int>(wanted));
    level = wanted;
    return compressor;
  }
};

void ContainerPipeline::encode(Container& container, Encoder& encoder) {
  constexpr uint32_t kContainerHeaderSize = BlfFileWriter::kContainerHeaderSize;
  const size_t raw = container.rawSize;
  // Room for the bytes as they are.
  if (container.stored.size() < kContainerHeaderSize + raw + 3) container.stored.resize(kContainerHeaderSize + raw + 3);
  uint8_t* const h = container.stored.data();
  uint16_t method = pipeline::kStored;
  size_t data = raw;
  // zlib is kept when it saves at least 4 bytes: with its padding the container then never
  // takes more room than stored as it is, which the size so far counts on.
  if (container.level > 0 && raw > 4) {
    libdeflate_compressor* compressor = encoder.at(container.level);
    if (compressor == nullptr) {
      container.error = "no memory for a compressor of level " + std::to_string(container.level);
      return;
    }
    const size_t packed =
        libdeflate_zlib_compress(compressor, container.raw.data(), raw, h + kContainerHeaderSize, raw - 4);
    if (packed != 0) {
      method = pipeline::kZlib;
      data = packed;
    }
  }
  if (method == pipeline::kStored) std::memcpy(h + kContainerHeaderSize, container.raw.data(), raw);
  const uint32_t objectSize = static_cast<uint32_t>(kContainerHeaderSize + data);
  std::memset(h, 0, kContainerHeaderSize);
  bytes::putLe32(h, kObjectSignature);
  bytes::putLe16(h + 4, 16);
  bytes::putLe16(h + 6, 1);
  bytes::putLe32(h + 8, objectSize);
  bytes::putLe32(h + 12, kLogContainer);
  bytes::putLe16(h + 16, method);
  bytes::putLe32(h + 24, static_cast<uint32_t>(raw));
  const size_t padding = objectSize % 4;
  std::memset(h + objectSize, 0, padding);
  container.storedSize = objectSize + padding;
}

ContainerPipeline::ContainerPipeline(unsigned workers, size_t slots)
    : slots_(slots == 0 ? 1 : slots), workerCount_(workers), callerEncoder_(std::make_unique<Encoder>()) {}

ContainerPipeline::~ContainerPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

Container& ContainerPipeline::current() {
  Container& container = slots_[submitted_ % slots_.size()].container;
  if (container.raw.size() < kContainerSize) container.raw.resize(kContainerSize);
  container.rawSize = 0;
  container.storedSize = 0;
  container.error.clear();
  return container;
}

void ContainerPipeline::startWorkers() {
  // Threads start with the first container that needs one; a system out of threads leaves
  // fewer workers, and none means the caller compresses.
  while (workers_.size() < workerCount_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  workerCount_ = static_cast<unsigned>(workers_.size());
}

void ContainerPipeline::submit(uint32_t level) {
  const uint64_t number = submitted_++;
  Slot& slot = slots_[number % slots_.size()];
  slot.container.level = level;
  if (level != 0 && workerCount_ > 0 && workers_.empty()) startWorkers();
  if (level == 0 || workers_.empty()) {
    encode(slot.container, *callerEncoder_);
    std::lock_guard<std::mutex> lock(mutex_);
    slot.done = true;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.done = false;
    queue_.push_back(number);
  }
  work_.notify_one();
}

Container* ContainerPipeline::oldest(bool wait) {
  if (released_ == submitted_) return nullptr;
  Slot& slot = slots_[released_ % slots_.size()];
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) done_.wait(lock, [&slot] { return slot.done; });
  return slot.done ? &slot.container : nullptr;
}

void ContainerPipeline::release() {
  if (released_ < submitted_) ++released_;
}

void ContainerPipeline::work() {
  Encoder encoder;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    const uint64_t number = queue_.front();
    queue_.pop_front();
    Slot& slot = slots_[number % slots_.size()];
    lock.unlock();
    encode(slot.container, encoder);
    lock.lock();
    slot.done = true;
    // Only the caller waits for a container to be done.
    done_.notify_one();
  }
}

}  // namespace blf
