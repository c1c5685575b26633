#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Bytes that a writer must put behind what follows them, kept out of memory until the file is
// composed: the records of many data groups, or a map document's path through its positions.
//
// An MDF 3.30 data group stores its records in one contiguous run, and a signal file holds one
// data group per message and multiplexer value, so records arrive interleaved but must leave
// grouped; a map document lists every position as a placemark and then once more in its path.
// Each stream of bytes appends to its own Chain: bytes gather in the chain's small buffer and
// move in one piece to a scratch file when it is full. In the scratch file every piece is
//
//     0  8  offset of the chain's next piece (0: none yet)   8  4  length n   12  n  bytes
//
// so a chain is found from its first piece alone and memory does not grow with the records.
// The buffers of all chains together stay near the budget: each one holds at most the budget
// shared out over the chains alive.
//
// The scratch file lies beside the output (same disk, same rights) and is unlinked as soon as
// it is created, so nothing is left behind whatever happens to the process. A failed write
// sticks: failed() tells, and errorText says what failed.
class RecordSpill {
 public:
  static constexpr size_t kDefaultBudget = 8u << 20;

  class Chain {
   public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    uint64_t size() const { return bytes_; }

   private:
    friend class RecordSpill;
    static constexpr uint64_t kNone = UINT64_MAX;
    uint64_t first_ = kNone;
    uint64_t last_ = kNone;
    uint64_t bytes_ = 0;
    std::vector<uint8_t> pending_;
  };

  RecordSpill() = default;
  ~RecordSpill();
  RecordSpill(const RecordSpill&) = delete;
  RecordSpill& operator=(const RecordSpill&) = delete;

  // A fresh scratch file in the folder of besidePath; closes one still open. False, with the
  // error text set, when it cannot be created.
  bool open(const std::string& besidePath);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // Bytes the chains may hold in memory together (at least 64 per chain).
  void setBudget(size_t bytes) {
    budget_ = bytes;
    shareBudget();
  }

  // Chains count against the budget while they are attached.
  void attach() {
    ++chains_;
    shareBudget();
  }
  void detach() {
    if (chains_ > 0) --chains_;
    shareBudget();
  }

  // Called for every record: the share of the budget is worked out when the chains change.
  void append(Chain& chain, const uint8_t* data, size_t size) {
    chain.pending_.insert(chain.pending_.end(), data, data + size);
    chain.bytes_ += size;
    if (chain.pending_.size() >= chainLimit_) flush(chain);
  }
  // Hands the chain's bytes to the sink in order, in pieces of at most 64 KiB, then empties the
  // chain. False when a piece cannot be read back (or an earlier write failed).
  bool drain(Chain& chain, const std::function<void(const uint8_t*, size_t)>& sink);
  // Forgets the chain's bytes (its pieces stay in the scratch file unused).
  static void clear(Chain& chain);

  bool failed() const { return failed_; }
  const std::string& errorText() const { return errorText_; }
  // Bytes written to the scratch file since open.
  uint64_t scratchSize() const { return end_; }

 private:
  void shareBudget();
  void flush(Chain& chain);
  bool writeAt(uint64_t offset, const void* data, size_t size);
  bool readAt(uint64_t offset, void* data, size_t size);
  void fail(const char* operation, int error);

  int fd_ = -1;
  uint64_t end_ = 0;
  size_t budget_ = kDefaultBudget;
  size_t chains_ = 0;
  size_t chainLimit_ = kDefaultBudget;  // what one chain may hold in memory
  bool failed_ = false;
  std::string errorText_;
};
