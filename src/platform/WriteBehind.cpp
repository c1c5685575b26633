#include "platform/WriteBehind.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace platform {

int WriteBehind::FileOutput::write(uint64_t offset, const char* data, std::size_t size) {
  return writes_.write(fd_, data, size, offset);
}

WriteBehind::WriteBehind(Output& output, uint64_t position, std::size_t chunks)
    : output_(&output),
      chunks_(std::clamp<std::size_t>(chunks, 1, kMaxChunks)),
      position_(position),
      end_(position) {
  current_.offset = position;
  current_.data.reset(new (std::nothrow) char[kChunkSize]);
  if (!current_.data) setFailure(ENOMEM);
}

WriteBehind::WriteBehind(int fd, uint64_t position, std::size_t chunks) : WriteBehind(fileOutput_, position, chunks) {
  fileOutput_ = FileOutput(fd, position);
}

WriteBehind::~WriteBehind() { finish(); }

void WriteBehind::setFailure(int err) {
  int none = 0;
  failure_.compare_exchange_strong(none, err != 0 ? err : EIO);
}

std::size_t WriteBehind::write(const void* data, std::size_t size) {
  if (finished_ || error() != 0) return 0;
  const char* bytes = static_cast<const char*>(data);
  std::size_t left = size;
  while (left > 0) {
    std::size_t available = 0;
    char* to = room(&available);
    if (to == nullptr) return size - left;
    const std::size_t n = std::min(left, available);
    std::memcpy(to, bytes, n);
    advance(n);
    bytes += n;
    left -= n;
  }
  return size;
}

char* WriteBehind::room(std::size_t* available) {
  *available = 0;
  if (finished_ || error() != 0) return nullptr;
  if (position_ - current_.offset >= kChunkSize) {
    submit();
    if (error() != 0) return nullptr;
  }
  const std::size_t at = static_cast<std::size_t>(position_ - current_.offset);
  *available = kChunkSize - at;
  return current_.data.get() + at;
}

void WriteBehind::advance(std::size_t n) {
  position_ += n;
  current_.size = std::max(current_.size, static_cast<std::size_t>(position_ - current_.offset));
}

void WriteBehind::seek(uint64_t offset) {
  if (finished_) return;
  // Inside the chunk being gathered (or at its end) the cursor just moves; elsewhere the chunk
  // goes on and a new one starts at the target.
  if (offset < current_.offset || offset > gatheredEnd()) {
    position_ = offset;
    submit();
  }
  position_ = offset;
}

void WriteBehind::patch(uint64_t offset, const void* data, std::size_t size) {
  if (finished_ || error() != 0 || size == 0) return;
  const uint64_t cursor = position_;
  if (offset + size > current_.offset) {
    // Touches the chunk being gathered (or what comes after it): replaced in place.
    seek(offset);
    write(data, size);
    seek(cursor);
    return;
  }
  try {
    current_.patches.emplace_back(offset, std::string(static_cast<const char*>(data), size));
  } catch (const std::bad_alloc&) {
    setFailure(ENOMEM);
  }
}

int WriteBehind::writeChunk(const Chunk& chunk) {
  if (chunk.size > 0)
    if (const int err = output_->write(chunk.offset, chunk.data.get(), chunk.size); err != 0) return err;
  for (const auto& [offset, bytes] : chunk.patches)
    if (const int err = output_->write(offset, bytes.data(), bytes.size()); err != 0) return err;
  return 0;
}

void WriteBehind::writeHere(uint64_t next) {
  if (const int err = writeChunk(current_); err != 0) setFailure(err);
  current_.size = 0;
  current_.patches.clear();
  current_.offset = next;
}

void WriteBehind::submit() {
  const uint64_t next = position_;
  if (current_.size == 0 && current_.patches.empty()) {
    current_.offset = next;
    return;
  }
  end_ = std::max(end_, gatheredEnd());
  // After a failure nothing more reaches the output: what was gathered is dropped.
  if (error() != 0) {
    current_.size = 0;
    current_.patches.clear();
    current_.offset = next;
    return;
  }
  if (!writer_.joinable()) {
    if (!firstWritten_ || noWriter_) {
      firstWritten_ = true;
      writeHere(next);
      return;
    }
    try {
      writer_ = std::thread([this] { writerLoop(); });
    } catch (const std::system_error&) {
      noWriter_ = true;
      writeHere(next);
      return;
    }
  }
  std::unique_ptr<char[]> spare;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_[(head_ + queued_) % chunks_] = std::move(current_);
    ++queued_;
    ++inFlight_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return inFlight_ < chunks_ || failure_.load() != 0; });
    if (spares_ > 0) spare = std::move(free_[--spares_]);
  }
  if (!spare) spare.reset(new (std::nothrow) char[kChunkSize]);
  if (!spare) setFailure(ENOMEM);
  current_ = Chunk{};
  current_.data = std::move(spare);
  current_.offset = next;
}

void WriteBehind::writerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || queued_ > 0; });
    if (queued_ == 0) return;
    Chunk chunk = std::move(queue_[head_]);
    head_ = (head_ + 1) % chunks_;
    --queued_;
    lock.unlock();
    const int err = failure_.load() == 0 ? writeChunk(chunk) : 0;
    lock.lock();
    if (err != 0) setFailure(err);
    if (spares_ < chunks_) free_[spares_++] = std::move(chunk.data);
    --inFlight_;
    changed_.notify_all();
  }
}

void WriteBehind::stopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  writer_.join();
}

int WriteBehind::flush() {
  if (finished_) return error();
  submit();
  if (writer_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return inFlight_ == 0; });
  }
  return error();
}

int WriteBehind::finish() {
  if (finished_) return error();
  submit();
  stopWriter();
  finished_ = true;
  current_ = Chunk{};
  return error();
}

void WriteBehind::abandon() {
  stopWriter();
  finished_ = true;
  current_ = Chunk{};
}

}  // namespace platform
