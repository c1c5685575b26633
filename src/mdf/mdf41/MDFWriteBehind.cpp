#include "mdf/mdf41/MDFWriteBehind.h"

#include <utility>

namespace mdf41 {

MDFWriteBehind::MDFWriteBehind(Output output, uint64_t position)
    : output_(std::move(output)), handedOff_(position), current_(kChunkSize), stream_(this) {
  setp(current_.data(), current_.data() + current_.size());
  thread_ = std::thread([this] { work(); });
}

MDFWriteBehind::~MDFWriteBehind() { finish(); }

bool MDFWriteBehind::handOff() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  std::unique_lock<std::mutex> lock(mutex_);
  if (size > 0) {
    Item item;
    item.bytes = std::move(current_);
    item.size = size;
    queue_.push_back(std::move(item));
    queued_.notify_one();
    handedOff_ += size;
    if (!free_.empty()) {
      current_ = std::move(free_.back());
      free_.pop_back();
    } else if (allocated_ < kChunks) {
      ++allocated_;
      lock.unlock();
      current_.assign(kChunkSize, 0);
      lock.lock();
    } else {
      freed_.wait(lock, [this] { return !free_.empty(); });
      current_ = std::move(free_.back());
      free_.pop_back();
    }
  }
  setp(current_.data(), current_.data() + current_.size());
  return !failed_;
}

MDFWriteBehind::int_type MDFWriteBehind::overflow(int_type ch) {
  if (finished_ || !handOff()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int MDFWriteBehind::sync() { return finished_ || !handOff() ? -1 : 0; }

MDFWriteBehind::pos_type MDFWriteBehind::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                 std::ios_base::openmode mode) {
  // Only the position can be asked: the bytes go out in order.
  if (offset != 0 || dir != std::ios_base::cur || (mode & std::ios_base::out) == 0 || finished_) {
    return pos_type(off_type(-1));
  }
  return pos_type(static_cast<off_type>(handedOff_ + static_cast<uint64_t>(pptr() - pbase())));
}

void MDFWriteBehind::replaceLater(uint64_t offset, const uint8_t* data, std::size_t size) {
  if (finished_ || !handOff()) return;
  Item item;
  item.bytes.assign(data, data + size);
  item.size = size;
  item.replace = true;
  item.offset = offset;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(item));
  queued_.notify_one();
}

bool MDFWriteBehind::finish() {
  if (finished_) return !failed_;
  handOff();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  queued_.notify_one();
  thread_.join();
  finished_ = true;
  setp(nullptr, nullptr);
  return !failed_;
}

void MDFWriteBehind::work() {
  uint64_t sinceWriteBack = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    const bool failed = failed_;
    lock.unlock();
    bool ok = true;
    if (!failed) {
      if (item.replace) {
        ok = output_.replace(item.offset, reinterpret_cast<const uint8_t*>(item.bytes.data()), item.size);
      } else {
        ok = output_.write(item.bytes.data(), item.size);
        sinceWriteBack += item.size;
        if (ok && sinceWriteBack >= kWriteBackStep) {
          output_.writeBack();
          sinceWriteBack = 0;
        }
      }
    }
    lock.lock();
    if (!ok) failed_ = true;
    if (!item.replace) {
      free_.push_back(std::move(item.bytes));
      freed_.notify_one();
    }
  }
}

} // namespace mdf41
