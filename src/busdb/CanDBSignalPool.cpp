#include "busdb/CanDBSignalPool.h"

#include <new>

// Room for capacity signals, of which the first made() are alive; destroyed in reverse order
// of making with the block.
class CanDBSignalPool::Block {
 public:
  explicit Block(size_t capacity) : room_(new Room[capacity]), capacity_(capacity) {}
  ~Block() {
    while (made_ > 0) at(--made_)->~CanDBSignal();
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  bool full() const { return made_ == capacity_; }
  CanDBSignal* makeNext() {
    CanDBSignal* signal = new (room_[made_].bytes) CanDBSignal();
    ++made_;
    return signal;
  }

 private:
  // Uninitialised room for one signal: constructing the block does not touch it.
  struct Room {
    alignas(CanDBSignal) unsigned char bytes[sizeof(CanDBSignal)];
  };
  CanDBSignal* at(size_t i) { return std::launder(reinterpret_cast<CanDBSignal*>(room_[i].bytes)); }

  std::unique_ptr<Room[]> room_;
  size_t capacity_;
  size_t made_ = 0;
};

std::shared_ptr<CanDBSignal> CanDBSignalPool::make() {
  if (!block_ || block_->full()) {
    block_ = std::make_shared<Block>(nextCapacity_);
    nextCapacity_ = nextCapacity_ * 2 > kMaxBlock ? kMaxBlock : nextCapacity_ * 2;
  }
  return std::shared_ptr<CanDBSignal>(block_, block_->makeNext());
}
