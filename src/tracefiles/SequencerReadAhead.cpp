#include "tracefiles/SequencerReadAhead.h"

#include <utility>

#include "messages/core/MessageBase.h"
#include "platform/CrashGuard.h"
#include "tracefiles/TraceSequencer2.h"

namespace sequencerreadahead {

// Spent messages fetched ahead of the one given to the recycler.
constexpr size_t kPrefetchAhead = 8;

SequencerReadAhead::HeaderState stateOf(const TraceSequencer2& sequencer) {
  return {sequencer.getCurrentTimeZone(), sequencer.getCfgBackupFiles(), sequencer.getEsoTraceChannelConfigs()};
}

}  // namespace sequencerreadahead

std::string SequencerReadAhead::HeaderState::cfgBackupFile(int32_t mainboardNumber) const {
  const auto found = cfgBackupFiles.find(mainboardNumber);
  return found == cfgBackupFiles.end() ? std::string() : found->second;
}

SequencerReadAhead::SequencerReadAhead(TraceSequencer2& sequencer) : sequencer_(sequencer) {
  headers_.push_back(sequencerreadahead::stateOf(sequencer_));
}

SequencerReadAhead::~SequencerReadAhead() { stop(); }

void SequencerReadAhead::start() {
  if (threaded_ || stopped_) return;
  free_.resize(kBatches);
  for (Batch& batch : free_) batch.reserve(kBatchMessages);
  threaded_ = Thread::start() == 0;
  if (!threaded_) free_.clear();
}

void SequencerReadAhead::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  freeChanged_.notify_all();
  join();
}

SequencerReadAhead::Item* SequencerReadAhead::next() {
  if (stopped_) return nullptr;
  while (position_ == current_.size())
    if (!nextBatch()) return nullptr;
  Item* item = &current_[position_++];
  // The writing that follows reads the message first: fetched from the reading thread's cache
  // while the item before it is written.
  if (position_ < current_.size()) __builtin_prefetch(current_[position_].message.get());
  return item;
}

void SequencerReadAhead::release(Batch& batch) {
  if (kept_ != nullptr && !batch.empty() && kept_ >= batch.data() && kept_ < batch.data() + batch.size()) {
    keptOwned_ = std::move(kept_->message);
    kept_ = nullptr;
  }
}

void SequencerReadAhead::giveBack(Batch batch) {
  if (!threaded_) return;  // made here: its messages end with it
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(batch));
  }
  freeChanged_.notify_one();
}

void SequencerReadAhead::releaseBatch() {
  if (lent_.empty()) return;
  Batch batch = std::move(lent_.front());
  lent_.pop_front();
  release(batch);
  giveBack(std::move(batch));
}

bool SequencerReadAhead::nextBatch() {
  position_ = 0;
  if (holdBatches_ && !current_.empty()) {
    // Lent on: a moved vector keeps its elements where they are, so items handed out stay put.
    lent_.push_back(std::move(current_));
    current_.clear();
    holding_ = false;
  }
  release(current_);
  if (!threaded_) {
    // One message at a time, read here.
    current_.clear();
    if (directEnded_) return false;
    fill(current_, 1);
    directEnded_ = current_.empty() || !current_.back().message;
    return !current_.empty();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {
    free_.push_back(std::move(current_));
    freeChanged_.notify_one();
  }
  holding_ = false;
  current_.clear();
  readyChanged_.wait(lock, [this] { return !ready_.empty() || ended_; });
  if (ready_.empty()) {
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return false;
  }
  current_ = std::move(ready_.front());
  ready_.pop_front();
  holding_ = true;
  return true;
}

void SequencerReadAhead::readOne(Item& item) {
  item.message = sequencer_.getNextDecodedMessage(item.headerChanged, recycler_);
  if (item.headerChanged) headers_.push_back(sequencerreadahead::stateOf(sequencer_));
  item.header = &headers_.back();
  item.sourceIndex = sequencer_.getCurrentSourceIndex();
}

bool SequencerReadAhead::fill(Batch& batch, size_t messages) {
  // The batch comes back with the messages the caller is done with. Each is given to the
  // recycler (or ends) just before the message that takes its place is decoded: the next record
  // of its kind is decoded into it, and the heap hands what it does allocate the memory it was
  // just given back, from this thread's own cache, where a whole batch freed at once would
  // overflow that cache and send every allocation of the next batch to the arena.
  struct Trim {
    Batch& batch;
    size_t count = 0;
    // Also when a read throws: the spent messages behind the last one read end too.
    ~Trim() { batch.resize(count); }
  } trim{batch};
  size_t bytes = 0;
  while (trim.count < messages && bytes < kBatchBytes) {
    if (sequencer_.isEmpty() || stopping_.load(std::memory_order_relaxed)) return true;
    const bool reused = trim.count < batch.size();
    // The spent messages were last touched by the writers: fetched a few records ahead.
    const size_t ahead = trim.count + sequencerreadahead::kPrefetchAhead;
    if (ahead < batch.size()) __builtin_prefetch(batch[ahead].message.get());
    if (reused) recycler_.recycle(std::move(batch[trim.count].message));
    // Read aside first: a read that throws leaves no item behind.
    Item item;
    readOne(item);
    const bool delivered = item.message != nullptr;
    if (delivered) bytes += item.message->getLength();
    if (reused) {
      batch[trim.count] = std::move(item);
    } else {
      batch.push_back(std::move(item));
    }
    ++trim.count;
    if (!delivered) return true;
  }
  return sequencer_.isEmpty();
}

void SequencerReadAhead::threadCode() {
  // A stack overflow while reading gets its crash report like one on the converting thread.
  platform::prepareCrashGuardThread();
  Batch batch;
  try {
    for (bool end = false; !end;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        freeChanged_.wait(lock, [this] { return stopping_.load(std::memory_order_relaxed) || !free_.empty(); });
        if (stopping_.load(std::memory_order_relaxed)) return;
        batch = std::move(free_.back());
        free_.pop_back();
      }
      // The messages the caller is done with end here, on the thread that made them, as fill
      // replaces them.
      end = fill(batch, kBatchMessages);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(std::move(batch));
        ended_ = end;
      }
      readyChanged_.notify_one();
    }
  } catch (...) {
    {
      // The messages read before the failure come first.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!batch.empty()) ready_.push_back(std::move(batch));
      error_ = std::current_exception();
      ended_ = true;
    }
    readyChanged_.notify_one();
  }
}
