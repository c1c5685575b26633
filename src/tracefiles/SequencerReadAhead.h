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
#include <utility>
#include <vector>

#include "common/StdMutex.h"
#include "common/Thread.h"
#include "messages/core/MessageRecycler.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceSequencer2.h"

class MessageBase;

// The decoded messages of an initialised sequencer, read on threads of their own ahead of the
// thread that writes them, so that reading, merging and decoding the trace files overlap with
// the writing. next hands out exactly what getNextDecodedMessage would, in the same order, each
// message with what the sequencer showed right after handing it out: whether the header
// changed, the place of the message's source, and the header state (time zone, configuration
// backups, Eso trace channels), which changes only with the header.
//
// Two stages: the reading thread takes the records from the sequencer, a batch at a time, and a
// decoding thread decodes each batch into its messages (kDecoders of them, each the batches of
// its turn), so that merging and decoding, each about half a record's cost, run side by side.
// The records that lie in place in their sources' buffers are not copied: the decoding threads
// read them there. Before a source loads another file into such a buffer, the reading thread
// copies those of the batch it is filling and waits until the batches it handed on are decoded.
// A record that does not decode is listed with its source's errors as getNextDecodedMessage lists
// it, from the place the reading thread kept with the record, in the records' order; it is
// listed when its batch is handed out, which may be after errors the reading met further on.
//
// Messages are lent, in batches: an item lives until the next call of next, and the batch goes
// back to the decoding thread that made its messages, which decodes the next records into them
// or destroys them where it made them (one heap, no locks between the threads). A message the
// caller needs longer is kept: keep(item) makes it the one kept() shows, for as long as this
// object lives or until another is kept.
//
// A caller that hands the messages on to other threads (the writers of a conversion) holds the
// batches: each batch it has moved past stays lent, its items unchanged and readable, until it
// gives the oldest back with releaseBatch. At most kBatches are lent at a time, the current one
// included; before a next that takes a new batch (nextTakesBatch) with all of them lent, the
// caller gives one back, or next would wait for ever.
//
// Calling order: construct, start, next until it gives null, stop (the destructor stops too).
// While reading runs, the sequencer belongs to the reading threads: the caller asks it nothing
// but getProcessedBytes. After stop it is the caller's again, with every message read taken
// from it: after the end, after a null message (nothing is read beyond one) and after an
// exception of the reading, that is the last message handed out; a caller that stops early, or
// after an exception of the decoding (no memory for a message), finds the sequencer up to the
// lead further on (its error lists with the records read, the records that did not decode
// listed for the batches handed out).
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
  // Decoding threads; each owns kBatches / kDecoders of the batches.
  static constexpr size_t kDecoders = 2;
  static_assert(kBatches % kDecoders == 0);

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
  bool nextTakesBatch() const { return position_ == current_.items.size(); }
  // The batches lent now, the current one included.
  size_t lentBatches() const { return lent_.size() + (current_.items.empty() ? 0 : 1); }
  // Gives the oldest lent batch before the current one back to be refilled; its messages end.
  // Nothing when there is none.
  void releaseBatch();

  // Keeps the item's message (one handed out by the last next) beyond its batch.
  void keep(Item& item) { kept_ = &item; }
  // The message kept last; null when none was.
  const MessageBase* kept() const { return kept_ != nullptr ? kept_->message.get() : keptOwned_.get(); }

 private:
  using Batch = std::vector<Item>;
  // A record taken, waiting for its decoding: where its bytes lie, and what the sequencer
  // showed right after it.
  struct Record {
    // In its source's buffer (with the time stamp stored there; time is the absolute one), or,
    // when null, at offset in the slot's bytes.
    const uint8_t* inPlace = nullptr;
    uint64_t time = 0;
    size_t offset = 0;
    size_t size = 0;
    int32_t moduleIndex = 0;
    int32_t sourceIndex = -1;
    bool null = false;  // the sequencer delivered no record: nothing follows
    bool headerChanged = false;
    const HeaderState* header = nullptr;
    // Where it came from, for the error of a record that does not decode.
    uint64_t bytePosition = 0;
    const TraceSequencer2::RecordFile* file = nullptr;
  };
  // What the threads hand round: a batch of messages, and the records that its next decoding
  // turns into messages (spent ones decoded into again).
  struct Slot {
    Batch items;
    std::vector<uint8_t> bytes;
    std::vector<Record> records;
    size_t decoder = 0;  // the decoding thread that makes (and ends) its messages
    // The items whose records did not decode, listed with their sources' errors when the batch
    // is handed out.
    std::vector<size_t> undecodable;
    bool last = false;   // nothing is read after it
    std::exception_ptr error;  // raised after its items
  };
  class Decoder;

  void threadCode() override;
  // Takes the next records into the slot until it is full or the data end; true at the end (or
  // a null record).
  bool take(Slot& slot);
  const TraceSequencer2::RecordFile* fileOf(const TraceSequencer2::RecordPlace& place);
  // A decoding thread's work: its slots in turn, until the last one or stop.
  void decodeSlots(size_t decoder, MessageRecycler& recycler, std::vector<uint8_t>& scratch);
  void decode(Slot& slot, MessageRecycler& recycler, std::vector<uint8_t>& scratch);
  // The reading thread's part before a source reuses a buffer (see the class comment).
  void settleInPlace();
  // The caller's thread without threads: reads into batch until it holds `messages`; true at
  // the end (or a null message).
  bool fill(Batch& batch, size_t messages);
  void readOne(Item& item);
  // Takes the kept message out of the batch the caller is done with.
  void release(Batch& batch);
  // Back to its decoding thread (or, without threads, destroyed here).
  void giveBack(Slot slot);
  // The next batch for the caller; false when none comes.
  bool nextBatch();
  void stopThreads();

  TraceSequencer2& sequencer_;
  // The caller's thread's when no thread reads: the messages of the batches given back, decoded
  // into again.
  MessageRecycler recycler_;
  // Every state so far, the newest last; the items point at them (a deque keeps its elements
  // in place as it grows). Grown by the reading side only.
  std::deque<HeaderState> headers_;
  // The files the records came from, for their errors; grown by the reading thread only, which
  // knows each source's current one by its count of file changes.
  std::deque<TraceSequencer2::RecordFile> files_;
  std::vector<std::pair<uint64_t, const TraceSequencer2::RecordFile*>> sourceFiles_;
  std::vector<std::unique_ptr<Decoder>> decoders_;

  StdMutex mutex_;
  std::condition_variable readyChanged_;
  std::condition_variable freeChanged_;
  std::condition_variable takenChanged_;
  // By decoding thread: slots taken by the reading thread, not decoded yet; decoded, not yet
  // handed out; handed back, for the reading thread to fill again.
  std::vector<std::deque<Slot>> taken_;
  std::vector<std::deque<Slot>> ready_;
  std::vector<std::vector<Slot>> free_;
  std::atomic<bool> stopping_{false};
  // By decoding thread: slots handed to it, slots it has decoded, whether it has ended (it reads
  // no record after that). The reading thread waits on decodedChanged_ in settleInPlace.
  std::vector<uint64_t> handed_;
  std::vector<uint64_t> decoded_;
  std::vector<bool> ended_;
  std::condition_variable decodedChanged_;
  // The reading thread's: the slot it fills, and the record being taken into it.
  Slot* filling_ = nullptr;
  TraceSequencer2::RecordInPlace taking_;

  // The caller's side: the batch being handed out (holding_: one of the pool's), the decoding
  // thread whose batch comes next, whether threads read, whether the reading has been stopped,
  // whether the last batch has been handed out (and what it raised), and the kept message (in
  // the current batch, or owned here once that batch went back).
  Slot current_;
  size_t position_ = 0;
  size_t nextDecoder_ = 0;
  bool holding_ = false;
  bool threaded_ = false;
  bool stopped_ = false;
  bool directEnded_ = false;
  bool lastTaken_ = false;
  std::exception_ptr error_;
  Item* kept_ = nullptr;
  std::unique_ptr<MessageBase> keptOwned_;
  // Holding: the batches moved past and not given back, oldest first.
  bool holdBatches_ = false;
  std::deque<Slot> lent_;
};
