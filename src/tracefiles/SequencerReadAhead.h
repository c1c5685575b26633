#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/StdMutex.h"
#include "common/Thread.h"
#include "messages/core/MessageRecycler.h"
#include "tracefiles/QdtFileCache.h"

class MessageBase;
class TraceSequencer2;

// The decoded messages of an initialised sequencer, read on a thread of their own ahead of the
// thread that writes them, so that reading, merging and decoding the trace files overlap with
// the writing. next hands out exactly what getNextDecodedMessage would, in the same order, each
// message with what the sequencer showed right after handing it out: whether the header
// changed, the place of the message's source, and the header state (time zone, configuration
// backups, Eso trace channels), which changes only with the header.
//
// Messages are lent, in batches: an item lives until the next call of next, and the batch goes
// back to the reading thread, which decodes the next records into its messages or destroys them
// where it made them (one heap, no locks between the two). A message the caller needs longer
// is kept: keep(item) makes it the one kept() shows, for as long as this object lives or until
// another is kept.
//
// A caller that hands the messages on to other threads (the writers of a conversion) holds the
// batches: each batch it has moved past stays lent, its items unchanged and readable, until it
// gives the oldest back with releaseBatch. At most kBatches are lent at a time, the current one
// included; before a next that takes a new batch (nextTakesBatch) with all of them lent, the
// caller gives one back, or next would wait for ever.
//
// Calling order: construct, start, next until it gives null, stop (the destructor stops too).
// While reading runs, the sequencer belongs to the reading thread: the caller asks it nothing
// but getProcessedBytes. After stop it is the caller's again, with every message read taken
// from it: after the end, after a null message (nothing is read beyond one) and after an
// exception of the reading, that is the last message handed out; a caller that stops early
// finds the sequencer up to the lead further on (its error lists with the records read).
//
// The lead is kBatches batches of at most kBatchMessages messages or kBatchBytes record bytes.
// Held, they are also how far apart the writers of a conversion may drift: enough for a writer
// that loses its processor for a while on a busy machine to catch up without stopping the others.
// An exception of the reading thread comes out of next where the messages read before it end.
// When no thread can be started, next reads the sequencer itself. One consuming thread.
class SequencerReadAhead final : private Thread {
 public:
  static constexpr size_t kBatchMessages = 1024;
  static constexpr size_t kBatchBytes = size_t{1} << 20;
  static constexpr size_t kBatches = 16;

  // The header state as the sequencer shows it.
  struct HeaderState {
    std::string timeZone;
    std::map<int32_t, std::string> cfgBackupFiles;
    std::vector<EsoTraceChannelConfig> esoConfigs;

    // The configuration backup of the member (-1: the logger's own), empty when none.
    std::string cfgBackupFile(int32_t mainboardNumber) const;
  };

  struct Item {
    // Null: the sequencer delivered no message (its errors say why); nothing follows.
    std::unique_ptr<MessageBase> message;
    bool headerChanged = false;
    int32_t sourceIndex = -1;
    // Valid while the read-ahead lives.
    const HeaderState* header = nullptr;
  };

  // Borrows the sequencer, which outlives this object.
  explicit SequencerReadAhead(TraceSequencer2& sequencer);
  ~SequencerReadAhead() override;
  SequencerReadAhead(const SequencerReadAhead&) = delete;
  SequencerReadAhead& operator=(const SequencerReadAhead&) = delete;

  // Starts the reading thread; without one, next reads on the calling thread.
  void start();
  // The next message, valid and changeable by the caller until the next call; null when the
  // sequencer has none left, and after stop.
  Item* next();
  // Ends the reading and waits for the thread. The item handed out last stays valid, and so do
  // the batches held.
  void stop();

  // Holding (see the class comment); called before the first next.
  void holdBatches() { holdBatches_ = true; }
  // Whether the next call of next starts a new batch.
  bool nextTakesBatch() const { return position_ == current_.size(); }
  // The batches lent now, the current one included.
  size_t lentBatches() const { return lent_.size() + (current_.empty() ? 0 : 1); }
  // Gives the oldest lent batch before the current one back to be refilled; its messages end.
  // Nothing when there is none.
  void releaseBatch();

  // Keeps the item's message (one handed out by the last next) beyond its batch.
  void keep(Item& item) { kept_ = &item; }
  // The message kept last; null when none was.
  const MessageBase* kept() const { return kept_ != nullptr ? kept_->message.get() : keptOwned_.get(); }

 private:
  using Batch = std::vector<Item>;

  void threadCode() override;
  // Reads into batch until it is full or the data end; true at the end (or a null message).
  bool fill(Batch& batch, size_t messages);
  void readOne(Item& item);
  // Takes the kept message out of the batch the caller is done with.
  void release(Batch& batch);
  // Back to the reading side (or, without a thread, destroyed here).
  void giveBack(Batch batch);
  // The next batch for the caller; false when none comes.
  bool nextBatch();

  TraceSequencer2& sequencer_;
  // The reading side's: the messages of the batches given back, decoded into again.
  MessageRecycler recycler_;
  // Every state so far, the newest last; the items point at them (a deque keeps its elements
  // in place as it grows). Grown by the reading side only.
  std::deque<HeaderState> headers_;

  StdMutex mutex_;
  std::condition_variable readyChanged_;
  std::condition_variable freeChanged_;
  std::deque<Batch> ready_;  // read, not yet handed out
  std::vector<Batch> free_;  // handed out, for the reading side to clear and refill
  bool ended_ = false;       // nothing more comes after ready_
  std::exception_ptr error_;
  std::atomic<bool> stopping_{false};

  // The caller's side: the batch being handed out (holding_: one of the pool's), whether a
  // thread reads, whether the reading has been stopped, and the kept message (in the current
  // batch, or owned here once that batch went back).
  Batch current_;
  size_t position_ = 0;
  bool holding_ = false;
  bool threaded_ = false;
  bool stopped_ = false;
  bool directEnded_ = false;
  Item* kept_ = nullptr;
  std::unique_ptr<MessageBase> keptOwned_;
  // Holding: the batches moved past and not given back, oldest first.
  bool holdBatches_ = false;
  std::deque<Batch> lent_;
};
