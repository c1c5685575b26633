#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "common/StdMutex.h"

// The time merge of records that lie in place in their sources' buffers, split over threads by
// time. The owner (TraceSequencer2, merging into a file's buffer) starts a run from where its
// sources stand; helper threads, and the owner while it waits, then merge the records ahead of
// it in ranges of time, each range into a buffer of its own, which the owner takes in order
// and copies into its output.
//
// Why it is the same merge: a range ends, in each source, before the first record at or past
// its end time, and starts where the range before it ended. Every record before such a cut lies
// before the end time and the record at the cut does not, so while any source still has records
// before its cut, no record at a cut can win: the merge of all sources is the merge of the first
// range followed by the merge of the rest, whatever order the times within a source come in. A
// range after the first finds its start by walking each source from an earlier cut, record
// length by record length, which costs a small part of merging.
//
// A range stops (and the run ends there) before a record the owner must take on its own path (a
// source whose current record does not lie in place or comes with a header change, a record of
// an ID the output does not take), and right after a record whose next one cannot be read in
// place (its file's buffer ends or is not read that far yet, the record spans a chunk, is an
// end-of-file, invalid, lost-messages or container record): the owner then goes on with its
// sources one record at a time, exactly as without ranges. Ranges after a stop are never
// handed out.
//
// Threads: start, next, release and stop come from the owner's thread. Helpers only read the
// sources' bytes, which must not change until stop has returned; they take nothing of the
// sources' objects. The owner's thread merges ranges too while it waits for the next one.
class MergeAhead {
 public:
  // One source at the start of a run. Records that start at or before lastStart may be read in
  // place, up to chunkEnd; their times are the stored ones plus timeAmount.
  struct Source {
    bool live = false;             // it has a current record
    const uint8_t* at = nullptr;   // its current record, when that lies in place (else null)
    uint64_t time = 0;             // its current record's absolute time
    const uint8_t* stopAt = nullptr;  // a record the merge stops before (null: none)
    uintptr_t lastStart = 0;       // 0: no record after the current one is read in place
    const uint8_t* chunkEnd = nullptr;
    uint64_t timeAmount = 0;
    uint32_t member = 0;
  };
  // What the output takes: the IDs (below 256, one bit each) and the file time its records'
  // times are made relative to.
  struct Rules {
    uint64_t fileTime = 0;
    std::array<uint64_t, 4> ids{};
    bool takes(uint16_t id) const { return id < 256 && (ids[id >> 6] >> (id & 63) & 1) != 0; }
  };

  enum class End : uint8_t {
    Complete,    // every record of the range is in it; the next range follows on
    StopBefore,  // the run ends before the next record
    StopAfter,   // the run ends after the last record, whose next one is not read in place
    Cut,         // the range outgrew its buffer's bound; the run ends after its last record
  };
  static constexpr uint32_t kNoRecord = ~uint32_t{0};

  // One merged range.
  struct Range {
    End end = End::Complete;
    // The records back to back, times relative to fileTime; MergedRecordOutput::kStepCopy
    // bytes may be read past the last one.
    std::vector<uint8_t> bytes;
    size_t size = 0;
    // Per record, its source.
    std::vector<uint16_t> sources;
    size_t records = 0;
    uint64_t fileTime = 0;
    uint64_t maxTime = 0;       // the latest absolute time of its records
    std::vector<uint64_t> keys;  // the channel keys of its records
    // Per source: where its records of the range start in its buffer; its last record's index
    // (kNoRecord for none), place in its buffer and offset in `bytes`.
    std::vector<const uint8_t*> startAt;
    std::vector<uint32_t> lastIndex;
    std::vector<const uint8_t*> lastAt;
    std::vector<size_t> lastOffset;
    // The time span it covers: from `from` to `limit` (inclusive).
    uint64_t from = 0;
    uint64_t limit = 0;
  };

  // helpers: threads beside the owner's; rangeBytes: about how many bytes one range is to hold.
  MergeAhead(size_t helpers, size_t rangeBytes);
  ~MergeAhead();
  MergeAhead(const MergeAhead&) = delete;
  MergeAhead& operator=(const MergeAhead&) = delete;

  // Starts a run (none may be running): the sources in merge order, at most 65536.
  void start(std::vector<Source> sources, const Rules& rules);
  bool isRunning() const { return running_; }
  const Rules& rules() const { return rules_; }
  // The next range in order, merged; waits for it. Valid until release or stop. Null when the run
  // cannot go on (only after a range that did not end Complete, which the owner does not ask
  // past).
  const Range* next();
  // The owner is done with the range next gave.
  void release();
  // Ends the run; returns once no thread reads the sources any more.
  void stop();

 private:
  // A source's place in a merge: its next record (null: none in place) and that record's time.
  struct Cursor {
    const uint8_t* at;
    uint64_t time;
  };
  // A range to merge: its number, the boundary to start from, and the time limits of every range
  // from there up to it.
  struct Job {
    uint64_t range = 0;
    uint64_t from = 0;
    std::vector<Cursor> cursors;
    std::vector<uint64_t> limits;  // of ranges from .. range
    uint64_t start = 0;            // the time the first of them starts at
  };

  void helperLoop();
  // Under the lock.
  bool claimable() const;
  void claim(Job& job);
  uint64_t limitOf(uint64_t range);
  void probeDensity();
  // Without the lock.
  void work(Job& job);
  // Moves every cursor past the records up to `limit`; false where a record on the way stops
  // the merge (the range that holds it ends there).
  bool scan(std::vector<Cursor>& cursors, uint64_t limit) const;
  End merge(Range& range, std::vector<Cursor>& cursors, uint64_t limit) const;

  const size_t helperCount_;
  const size_t rangeBytes_;
  // Set by the owner only, while no helper works.
  std::vector<Source> sources_;
  Rules rules_;
  bool running_ = false;

  StdMutex mutex_;
  std::condition_variable work_;  // helpers wait for work
  std::condition_variable done_;  // the owner waits for ranges and for idle helpers
  // Guarded by mutex_.
  std::vector<Range> slots_;  // range k in slot k % size
  std::vector<bool> ready_;
  std::map<uint64_t, std::vector<Cursor>> boundaries_;  // where range k starts, once known
  std::vector<uint64_t> limits_;                        // range k's last time
  uint64_t firstTime_ = 0;
  uint64_t consumed_ = 0;
  uint64_t nextClaim_ = 0;
  uint64_t stopAt_ = UINT64_MAX;       // the first range that ends the run
  uint64_t blockedFrom_ = UINT64_MAX;  // no range from here on can be reached
  size_t busy_ = 0;
  bool accepting_ = false;
  bool ending_ = false;
  double density_ = 0;  // bytes per µs, from the ranges merged so far
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> helpers_;
};
