#include "tracefiles/SequencerReadAhead.h"

#include <utility>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "platform/CrashGuard.h"
#include "tracefiles/TraceFileFormat.h"

namespace sequencerreadahead {

// Spent messages fetched ahead of the one given to the recycler.
constexpr size_t kPrefetchAhead = 8;

SequencerReadAhead::HeaderState stateOf(const TraceSequencer2& sequencer) {
  return {sequencer.getCurrentTimeZone(), sequencer.getCfgBackupFiles(), sequencer.getEsoTraceChannelConfigs()};
}

// A record in place appended to bytes with its absolute time, as the sequencer copies one.
void appendInPlace(std::vector<uint8_t>& bytes, const uint8_t* at, size_t size, uint64_t time) {
  const size_t offset = bytes.size();
  bytes.insert(bytes.end(), at, at + size);
  if (size >= TraceFileFormat::kRecordHeaderSize)
    writeUInt64BE(bytes.data() + offset + TraceFileFormat::kRecordTimeStampOffset, time);
}

// Records taken ahead of the one whose place in the slot is fetched for writing.
constexpr size_t kRecordsAhead = 16;

// Fetches a line for writing: taken from another processor's cache without being shared first
// (the compiler's prefetch builtin asks for reading only on the base instruction set). A hint:
// it never faults.
inline void prefetchForWriting(const void* at) {
#if defined(__x86_64__)
  asm volatile("prefetchw (%0)" : : "r"(at));
#else
  __builtin_prefetch(at, 1);
#endif
}

// Fetches a spent message for writing (both lines of a pooled block): it is destroyed or decoded
// into next, and the lines the writers only read are still shared with their processors' caches.
inline void prefetchSpent(const MessageBase* message) {
  const char* at = reinterpret_cast<const char*>(message);
  prefetchForWriting(at);
  prefetchForWriting(at + 64);
}

}  // namespace sequencerreadahead

// One decoding thread: the slots of its turn, with a recycler of its own.
class SequencerReadAhead::Decoder final : private Thread {
 public:
  Decoder(SequencerReadAhead& owner, size_t index) : owner_(owner), index_(index) {
    scratch_.reserve(TraceFileFormat::kRecordMaxSize);
  }
  ~Decoder() override { join(); }
  bool start() { return Thread::start() == 0; }
  void wait() { join(); }

 private:
  void threadCode() override {
    // A stack overflow while decoding gets its crash report like one on the converting thread.
    platform::prepareCrashGuardThread();
    owner_.decodeSlots(index_, recycler_, scratch_);
  }

  SequencerReadAhead& owner_;
  size_t index_;
  MessageRecycler recycler_;
  // A record in place is decoded from here, with its absolute time.
  std::vector<uint8_t> scratch_;
};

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
  taken_.resize(kDecoders);
  ready_.resize(kDecoders);
  free_.resize(kDecoders);
  handed_.assign(kDecoders, 0);
  decoded_.assign(kDecoders, 0);
  ended_.assign(kDecoders, false);
  for (size_t i = 0; i < kBatches; ++i) {
    Slot slot;
    slot.decoder = i % kDecoders;
    slot.items.reserve(kBatchMessages);
    slot.records.reserve(kBatchMessages);
    free_[slot.decoder].push_back(std::move(slot));
  }
  bool started = true;
  for (size_t d = 0; d < kDecoders && started; ++d) {
    decoders_.push_back(std::make_unique<Decoder>(*this, d));
    started = decoders_.back()->start();
  }
  // Set before the reading thread takes a record, and cleared once it has ended.
  if (started) sequencer_.setEntryReuseHook([this] { settleInPlace(); });
  threaded_ = started && Thread::start() == 0;
  if (threaded_) return;
  // Without every thread, the caller reads: the decoders started end at once.
  stopThreads();
  sequencer_.setEntryReuseHook({});
  decoders_.clear();
  taken_.clear();
  ready_.clear();
  free_.clear();
  stopping_.store(false, std::memory_order_relaxed);
}

void SequencerReadAhead::stopThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  freeChanged_.notify_all();
  takenChanged_.notify_all();
  join();
  for (const auto& decoder : decoders_) decoder->wait();
}

void SequencerReadAhead::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!threaded_) return;
  stopThreads();
  sequencer_.setEntryReuseHook({});
}

SequencerReadAhead::Item* SequencerReadAhead::next() {
  if (stopped_) return nullptr;
  while (position_ == current_.items.size())
    if (!nextBatch()) return nullptr;
  Item* item = &current_.items[position_++];
  // The writing that follows reads the message first: fetched from the decoding thread's cache
  // while the item before it is written.
  if (position_ < current_.items.size()) __builtin_prefetch(current_.items[position_].message.get());
  return item;
}

void SequencerReadAhead::release(Batch& batch) {
  if (kept_ != nullptr && !batch.empty() && kept_ >= batch.data() && kept_ < batch.data() + batch.size()) {
    keptOwned_ = std::move(kept_->message);
    kept_ = nullptr;
  }
}

void SequencerReadAhead::giveBack(Slot slot) {
  if (!threaded_) return;  // made here: its messages end with it
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_[slot.decoder].push_back(std::move(slot));
  }
  freeChanged_.notify_one();
}

void SequencerReadAhead::releaseBatch() {
  if (lent_.empty()) return;
  Slot slot = std::move(lent_.front());
  lent_.pop_front();
  release(slot.items);
  giveBack(std::move(slot));
}

bool SequencerReadAhead::nextBatch() {
  position_ = 0;
  if (holdBatches_ && !current_.items.empty()) {
    // Lent on: a moved vector keeps its elements where they are, so items handed out stay put.
    lent_.push_back(std::move(current_));
    current_ = Slot();
    holding_ = false;
  }
  release(current_.items);
  if (!threaded_) {
    // One message at a time, read here.
    current_.items.clear();
    if (directEnded_) return false;
    fill(current_.items, 1);
    directEnded_ = current_.items.empty() || !current_.items.back().message;
    return !current_.items.empty();
  }
  if (holding_) giveBack(std::move(current_));
  holding_ = false;
  current_ = Slot();
  if (lastTaken_) {
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Every slot comes out of its decoder, the last one too: the wait ends.
  std::deque<Slot>& ready = ready_[nextDecoder_];
  readyChanged_.wait(lock, [&ready] { return !ready.empty(); });
  current_ = std::move(ready.front());
  ready.pop_front();
  lock.unlock();
  nextDecoder_ = (nextDecoder_ + 1) % kDecoders;
  holding_ = true;
  if (current_.last) {
    lastTaken_ = true;
    error_ = std::exchange(current_.error, nullptr);
  }
  // Listed here, batch by batch, so that the list is in the records' order whichever decoding
  // thread met them.
  for (const size_t at : current_.undecodable) {
    if (at >= current_.items.size()) break;
    const Record& record = current_.records[at];
    sequencer_.reportUndecodable(static_cast<InvalidMessage&>(*current_.items[at].message), *record.file,
                                 record.bytePosition);
  }
  if (!current_.items.empty()) return true;
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return !lastTaken_ && nextBatch();
}

// ---- the caller's thread, without threads

void SequencerReadAhead::readOne(Item& item) {
  item.message = sequencer_.getNextDecodedMessage(item.headerChanged, recycler_);
  if (item.headerChanged) headers_.push_back(sequencerreadahead::stateOf(sequencer_));
  item.header = &headers_.back();
  item.sourceIndex = sequencer_.getCurrentSourceIndex();
}

bool SequencerReadAhead::fill(Batch& batch, size_t messages) {
  // The batch comes back with the messages the caller is done with; each is given to the
  // recycler just before the message that takes its place is decoded.
  struct Trim {
    Batch& batch;
    size_t count = 0;
    // Also when a read throws: the spent messages behind the last one read end too.
    ~Trim() { batch.resize(count); }
  } trim{batch};
  while (trim.count < messages) {
    if (sequencer_.isEmpty()) return true;
    const bool reused = trim.count < batch.size();
    if (reused) recycler_.recycle(std::move(batch[trim.count].message));
    // Read aside first: a read that throws leaves no item behind.
    Item item;
    readOne(item);
    const bool delivered = item.message != nullptr;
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

// ---- the reading thread

const TraceSequencer2::RecordFile* SequencerReadAhead::fileOf(const TraceSequencer2::RecordPlace& place) {
  if (place.sourceIndex >= sourceFiles_.size()) sourceFiles_.resize(place.sourceIndex + 1, {0, nullptr});
  auto& known = sourceFiles_[place.sourceIndex];
  if (known.second == nullptr || known.first != place.fileChanges) {
    files_.push_back(sequencer_.getCurrentRecordFile());
    known = {place.fileChanges, &files_.back()};
  }
  return known.second;
}

bool SequencerReadAhead::take(Slot& slot) {
  slot.bytes.clear();
  slot.records.clear();
  // The records' bytes, those left in place included: a batch ends where it did when every
  // record was copied.
  size_t recordBytes = 0;
  filling_ = &slot;
  struct Unfill {
    Slot*& filling;
    ~Unfill() { filling = nullptr; }
  } unfill{filling_};
  while (slot.records.size() < kBatchMessages && recordBytes < kBatchBytes) {
    if (sequencer_.isEmpty() || stopping_.load(std::memory_order_relaxed)) return true;
    // The slot's records were last read by a decoding thread on another processor: their lines
    // are asked for, for writing, a few records ahead, so that the stores do not wait for them
    // one by one.
    const size_t ahead = slot.records.size() + sequencerreadahead::kRecordsAhead;
    if (ahead < slot.records.capacity()) sequencerreadahead::prefetchForWriting(slot.records.data() + ahead);
    Record record;
    // Left where it lies in its source when it lies in place; any other is copied once.
    uint32_t moduleIndex = 0;
    const bool taken = sequencer_.takeNextRecord(record.headerChanged, slot.bytes, &moduleIndex, &taking_);
    if (record.headerChanged) headers_.push_back(sequencerreadahead::stateOf(sequencer_));
    record.header = &headers_.back();
    record.sourceIndex = sequencer_.getCurrentSourceIndex();
    if (!taken) {
      record.null = true;
      record.offset = 0;
      slot.records.push_back(record);
      return true;
    }
    record.inPlace = taking_.at;
    record.time = taking_.time;
    record.offset = taking_.offset;
    record.size = taking_.size;
    taking_ = {};
    recordBytes += record.size;
    record.moduleIndex = static_cast<int32_t>(moduleIndex);
    const TraceSequencer2::RecordPlace place = sequencer_.getCurrentRecordPlace();
    record.bytePosition = place.bytePosition;
    record.file = fileOf(place);
    slot.records.push_back(record);
  }
  return sequencer_.isEmpty();
}

void SequencerReadAhead::threadCode() {
  // A stack overflow while reading gets its crash report like one on the converting thread.
  platform::prepareCrashGuardThread();
  for (size_t decoder = 0;; decoder = (decoder + 1) % kDecoders) {
    Slot slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      std::vector<Slot>& free = free_[decoder];
      freeChanged_.wait(lock, [&] { return stopping_.load(std::memory_order_relaxed) || !free.empty(); });
      if (stopping_.load(std::memory_order_relaxed)) return;
      slot = std::move(free.back());
      free.pop_back();
    }
    try {
      slot.last = take(slot);
    } catch (...) {
      // The records taken before the failure come first.
      slot.error = std::current_exception();
      slot.last = true;
    }
    const bool last = slot.last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken_[decoder].push_back(std::move(slot));
      ++handed_[decoder];
    }
    takenChanged_.notify_all();
    if (last) return;
  }
}

void SequencerReadAhead::settleInPlace() {
  // The batch being filled (its records, and the one being taken, which the sequencer has not
  // handed over yet) gets its own copies.
  if (filling_ != nullptr) {
    std::vector<uint8_t>& bytes = filling_->bytes;
    for (Record& record : filling_->records) {
      if (record.inPlace == nullptr) continue;
      record.offset = bytes.size();
      sequencerreadahead::appendInPlace(bytes, record.inPlace, record.size, record.time);
      record.inPlace = nullptr;
    }
    if (taking_.at != nullptr) {
      taking_.offset = bytes.size();
      sequencerreadahead::appendInPlace(bytes, taking_.at, taking_.size, taking_.time);
      taking_.at = nullptr;
    }
  }
  // The batches handed on: decoded, or their decoding thread has ended.
  std::unique_lock<std::mutex> lock(mutex_);
  decodedChanged_.wait(lock, [this] {
    for (size_t d = 0; d < kDecoders; ++d)
      if (!ended_[d] && decoded_[d] != handed_[d]) return false;
    return true;
  });
}

// ---- the decoding threads

void SequencerReadAhead::decodeSlots(size_t decoder, MessageRecycler& recycler, std::vector<uint8_t>& scratch) {
  // However it ends, it reads no record after: the reading thread need not wait for it.
  struct Ended {
    SequencerReadAhead& owner;
    size_t decoder;
    ~Ended() {
      {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        owner.ended_[decoder] = true;
      }
      owner.decodedChanged_.notify_all();
    }
  } ended{*this, decoder};
  for (;;) {
    Slot slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      std::deque<Slot>& taken = taken_[decoder];
      takenChanged_.wait(lock, [&] { return stopping_.load(std::memory_order_relaxed) || !taken.empty(); });
      if (stopping_.load(std::memory_order_relaxed)) return;
      slot = std::move(taken.front());
      taken.pop_front();
    }
    try {
      decode(slot, recycler, scratch);
    } catch (...) {
      // The messages decoded before the failure come first.
      slot.error = std::current_exception();
      slot.last = true;
    }
    const bool last = slot.last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_[decoder].push_back(std::move(slot));
      ++decoded_[decoder];
    }
    readyChanged_.notify_one();
    decodedChanged_.notify_all();
    // After a failure here the caller ends with it; what the reading thread takes on waits for
    // the stop.
    if (last) return;
  }
}

void SequencerReadAhead::decode(Slot& slot, MessageRecycler& recycler, std::vector<uint8_t>& scratch) {
  // The slot comes back with the messages the caller is done with. Each is given to the
  // recycler (or ends) just before the message that takes its place is decoded: the next record
  // of its kind is decoded into it, and the heap hands what it does allocate the memory it was
  // just given back, from this thread's own cache, where a whole batch freed at once would
  // overflow that cache and send every allocation of the next batch to the arena.
  Batch& batch = slot.items;
  slot.undecodable.clear();
  struct Trim {
    Batch& batch;
    size_t count = 0;
    // Also when a decoding throws: the spent messages behind the last one made end too.
    ~Trim() { batch.resize(count); }
  } trim{batch};
  for (const Record& record : slot.records) {
    const bool reused = trim.count < batch.size();
    // The spent messages were last touched by the writers: fetched a few records ahead.
    const size_t ahead = trim.count + sequencerreadahead::kPrefetchAhead;
    if (ahead < batch.size()) sequencerreadahead::prefetchSpent(batch[ahead].message.get());
    // The items too were last read on the caller's processor.
    if (ahead < batch.capacity()) sequencerreadahead::prefetchForWriting(batch.data() + ahead);
    if (reused) recycler.recycle(std::move(batch[trim.count].message));
    // Made aside first: a decoding that throws leaves no item behind.
    Item item;
    item.headerChanged = record.headerChanged;
    item.header = record.header;
    item.sourceIndex = record.sourceIndex;
    if (!record.null) {
      const uint8_t* bytes = slot.bytes.data() + record.offset;
      if (record.inPlace != nullptr) {
        // Copied here, beside the decoding, with its absolute time, as the sequencer copies it.
        scratch.clear();
        sequencerreadahead::appendInPlace(scratch, record.inPlace, record.size, record.time);
        bytes = scratch.data();
      }
      item.message = TraceSequencer2::decodeRecord(bytes, record.size, record.moduleIndex, &recycler);
      if (item.message->getMessageId() == MSGID_INVALID && dynamic_cast<InvalidMessage*>(item.message.get()) != nullptr)
        slot.undecodable.push_back(trim.count);
    }
    if (reused) {
      batch[trim.count] = std::move(item);
    } else {
      batch.push_back(std::move(item));
    }
    ++trim.count;
  }
}
