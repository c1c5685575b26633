#include "tracefiles/MergeAhead.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>

#include "common/ShortCopy.h"
#include "messages/core/BigEndian.h"
#include "tracefiles/ChannelKeyMemo.h"
#include "tracefiles/MergeTournament.h"
#include "tracefiles/MergedRecordOutput.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceSource.h"

namespace {

namespace F = TraceFileFormat;

// Ranges merged ahead of the owner per thread that merges: enough that a helper finds work
// while the owner copies, few enough that a run that ends wastes little.
constexpr size_t kMergeAheadSlotsPerThread = 2;
// A range that outgrows this many times the bytes it was meant to hold ends the run (the times
// of the records grew dense of a sudden); the next run starts from what it learnt.
constexpr size_t kMergeAheadGrowthBound = 4;
// Records merged between two looks at a cancel.
constexpr size_t kMergeAheadCancelStep = 4096;
// How far ahead of a source's next record its bytes are asked for.
constexpr size_t kMergeAheadReadAhead = 2048;
// Records per source the first run walks to learn how dense the times are.
constexpr size_t kMergeAheadProbeRecords = 64;

// The record at `next`, the one after a source's record, when it may be read in place: its size,
// 0 otherwise. Reads only its header, and only where a record may start.
inline size_t mergeAheadReadable(const MergeAhead::Source& source, const uint8_t* next) {
  if (reinterpret_cast<uintptr_t>(next) > source.lastStart) return 0;
  const size_t size = QdtFileCache::plainRecordSize(next, source.chunkEnd);
  return size != 0 && TraceSource::readsInPlace(readUInt16BE(next + F::kRecordIdOffset)) ? size : 0;
}

inline uint64_t mergeAheadTime(const MergeAhead::Source& source, const uint8_t* record) {
  return readUInt64BE(record + F::kRecordTimeStampOffset) + source.timeAmount;
}

}  // namespace

MergeAhead::MergeAhead(size_t helpers, size_t rangeBytes)
    : helperCount_(helpers), rangeBytes_(std::max<size_t>(rangeBytes, 1024)) {}

MergeAhead::~MergeAhead() {
  stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void MergeAhead::start(std::vector<Source> sources, const Rules& rules) {
  stop();
  sources_ = std::move(sources);
  rules_ = rules;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t slots = kMergeAheadSlotsPerThread * (helperCount_ + 1);
    if (slots_.size() != slots) {
      slots_.clear();
      slots_.resize(slots);
      ready_.assign(slots, false);
    }
    const size_t count = sources_.size();
    for (Range& range : slots_) {
      range.startAt.resize(count);
      range.lastIndex.resize(count);
      range.lastAt.resize(count);
      range.lastOffset.resize(count);
    }
    std::vector<Cursor> first(count);
    firstTime_ = UINT64_MAX;
    for (size_t i = 0; i < count; ++i) {
      first[i] = {sources_[i].at, sources_[i].time};
      if (sources_[i].live) firstTime_ = std::min(firstTime_, sources_[i].time);
    }
    boundaries_.clear();
    boundaries_.emplace(0, std::move(first));
    limits_.clear();
    consumed_ = nextClaim_ = 0;
    stopAt_ = blockedFrom_ = UINT64_MAX;
    if (density_ <= 0) probeDensity();
    accepting_ = true;
    running_ = true;
  }
  // The helpers start with the first run; one that cannot be started leaves its share to the
  // others and to the owner.
  while (helpers_.size() < helperCount_) {
    try {
      helpers_.emplace_back(&MergeAhead::helperLoop, this);
    } catch (const std::system_error&) {
      break;
    }
  }
  work_.notify_all();
}

void MergeAhead::probeDensity() {
  double density = 0;
  for (const Source& source : sources_) {
    if (source.at == nullptr) continue;
    const uint8_t* at = source.at;
    uint64_t bytes = 0;
    for (size_t n = 0; n < kMergeAheadProbeRecords; ++n) {
      const size_t size = readUInt16BE(at) + F::kRecordLengthSize;
      const size_t next = mergeAheadReadable(source, at + size);
      if (next == 0) break;
      bytes += size;
      at += size;
    }
    const uint64_t first = source.time;
    const uint64_t last = mergeAheadTime(source, at);
    if (bytes > 0 && last > first) density += static_cast<double>(bytes) / static_cast<double>(last - first);
  }
  // Without a hint a range spans a millisecond.
  density_ = density > 0 ? density : static_cast<double>(rangeBytes_) / 1000.0;
}

uint64_t MergeAhead::limitOf(uint64_t range) {
  while (limits_.size() <= range) {
    const uint64_t start = limits_.empty() ? firstTime_ : limits_.back() + 1;
    if (!limits_.empty() && limits_.back() == UINT64_MAX) {
      limits_.push_back(UINT64_MAX);
      continue;
    }
    const double wanted = static_cast<double>(rangeBytes_) / density_;
    const uint64_t span = wanted >= 1e18 ? UINT64_MAX : std::max<uint64_t>(1, static_cast<uint64_t>(wanted));
    limits_.push_back(span > UINT64_MAX - start ? UINT64_MAX : start + span - 1);
  }
  return limits_[range];
}

bool MergeAhead::claimable() const {
  return accepting_ && nextClaim_ < consumed_ + slots_.size() && nextClaim_ <= stopAt_ && nextClaim_ < blockedFrom_ &&
         !boundaries_.empty() && boundaries_.begin()->first <= nextClaim_;
}

void MergeAhead::claim(Job& job) {
  job.range = nextClaim_++;
  auto known = boundaries_.upper_bound(job.range);
  --known;  // the boundary of the range being consumed is always known
  job.from = known->first;
  job.cursors = known->second;
  job.limits.clear();
  for (uint64_t k = job.from; k <= job.range; ++k) job.limits.push_back(limitOf(k));
  job.start = job.from == 0 ? firstTime_ : limitOf(job.from - 1) + 1;
  ++busy_;
}

void MergeAhead::helperLoop() {
  Job job;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return ending_ || claimable(); });
    if (ending_) return;
    claim(job);
    lock.unlock();
    work(job);
    lock.lock();
  }
}

void MergeAhead::work(Job& job) {
  // To the range's start, publishing each boundary on the way for whoever needs it next.
  for (uint64_t k = job.from; k < job.range; ++k) {
    const bool reached = scan(job.cursors, job.limits[k - job.from]);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reached) {
      blockedFrom_ = std::min(blockedFrom_, k + 1);
      --busy_;
      done_.notify_all();
      return;
    }
    boundaries_.emplace(k + 1, job.cursors);
  }
  // The slot is this job's alone: its earlier range has been released, this one is not ready.
  Range& range = slots_[job.range % slots_.size()];
  range.from = job.range == job.from ? job.start : job.limits[job.range - job.from - 1] + 1;
  range.limit = job.limits.back();
  const End end = merge(range, job.cursors, range.limit);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cancel_.load(std::memory_order_relaxed)) {
    range.end = end;
    ready_[job.range % slots_.size()] = true;
    if (end == End::Complete) {
      boundaries_.emplace(job.range + 1, job.cursors);
    } else {
      stopAt_ = std::min(stopAt_, job.range);
    }
  }
  --busy_;
  done_.notify_all();
  work_.notify_all();
}

bool MergeAhead::scan(std::vector<Cursor>& cursors, uint64_t limit) const {
  for (size_t i = 0; i < cursors.size(); ++i) {
    const Source& source = sources_[i];
    Cursor cursor = cursors[i];
    if (cursor.at == nullptr) {
      // A record the owner takes on its own path stops the range it falls in.
      if (source.live && cursor.time <= limit) return false;
      continue;
    }
    while (cursor.time <= limit) {
      const uint8_t* record = cursor.at;
      if (record == source.stopAt || !rules_.takes(readUInt16BE(record + F::kRecordIdOffset))) return false;
      const uint8_t* next = record + readUInt16BE(record) + F::kRecordLengthSize;
      if (mergeAheadReadable(source, next) == 0) return false;
      cursor = {next, mergeAheadTime(source, next)};
    }
    cursors[i] = cursor;
    if (cancel_.load(std::memory_order_relaxed)) return false;
  }
  return true;
}

MergeAhead::End MergeAhead::merge(Range& range, std::vector<Cursor>& cursors, uint64_t limit) const {
  // Everything a source's records need, side by side: the loop keeps few values of its own, and
  // each round reaches one source's lane.
  struct Lane {
    const uint8_t* at;
    uint64_t time;
    uintptr_t lastStart;
    const uint8_t* chunkEnd;
    uint64_t amount;
    const uint8_t* stopAt;
    uint32_t member;
    uint32_t lastIndex;
    size_t lastOffset;
    const uint8_t* lastAt;
    uint64_t maxTime;
  };
  const size_t count = sources_.size();
  std::vector<Lane> lanes(count);
  MergeTournament tournament;
  tournament.reset(count);
  for (size_t i = 0; i < count; ++i) {
    const Source& source = sources_[i];
    lanes[i] = Lane{cursors[i].at, cursors[i].time, source.lastStart, source.chunkEnd, source.timeAmount,
                    source.stopAt, source.member, kNoRecord, 0, nullptr, 0};
    range.startAt[i] = cursors[i].at;
    const bool present = cursors[i].at != nullptr || source.live;
    if (present && cursors[i].time <= limit) {
      tournament.keyOf(i) = MergeTournament::key(cursors[i].time, static_cast<uint32_t>(i));
    }
  }
  tournament.build();
  // Room for every record up to the bound and one more: no test of room per record.
  const size_t bound = rangeBytes_ * kMergeAheadGrowthBound;
  const size_t capacity = bound + F::kRecordMaxSize + MergedRecordOutput::kStepCopy;
  if (range.bytes.size() < capacity) range.bytes.resize(capacity);
  if (range.sources.size() < bound / F::kRecordHeaderSize + 2) range.sources.resize(bound / F::kRecordHeaderSize + 2);
  uint8_t* const out = range.bytes.data();
  uint16_t* const sourceOf = range.sources.data();
  const uint64_t fileTime = rules_.fileTime;
  const std::array<uint64_t, 4> ids = rules_.ids;
  size_t size = 0;
  size_t records = 0;
  ChannelKeyMemo memo;
  std::set<uint64_t> keys;
  End end = End::Complete;
  for (;;) {
    if (tournament.winnerKey() == MergeTournament::kNone) break;
    const uint32_t winner = tournament.winner();
    Lane& lane = lanes[winner];
    const uint8_t* record = lane.at;
    if (record == nullptr || record == lane.stopAt) {
      end = End::StopBefore;
      break;
    }
    const uint16_t id = readUInt16BE(record + F::kRecordIdOffset);
    if (id >= 256 || (ids[id >> 6] >> (id & 63) & 1) == 0) {
      end = End::StopBefore;
      break;
    }
    const size_t recordSize = readUInt16BE(record) + F::kRecordLengthSize;
    uint8_t* copy = out + size;
    if (__builtin_expect(recordSize <= MergedRecordOutput::kStepCopy &&
                             lane.chunkEnd - record >= static_cast<std::ptrdiff_t>(MergedRecordOutput::kStepCopy),
                         1)) {
      copyFixed(copy, record);
    } else {
      std::memcpy(copy, record, recordSize);
    }
    writeUInt64BE(copy + F::kRecordTimeStampOffset, lane.time - fileTime);
    memo.note(keys, record, recordSize, lane.member);
    sourceOf[records] = static_cast<uint16_t>(winner);
    lane.lastIndex = static_cast<uint32_t>(records);
    lane.lastOffset = size;
    lane.lastAt = record;
    lane.maxTime = std::max(lane.maxTime, lane.time);
    size += recordSize;
    ++records;
    const uint8_t* next = record + recordSize;
    if (reinterpret_cast<uintptr_t>(next) > lane.lastStart) {
      end = End::StopAfter;
      break;
    }
    const size_t nextSize = QdtFileCache::plainRecordSize(next, lane.chunkEnd);
    if (nextSize == 0 || !TraceSource::readsInPlace(readUInt16BE(next + F::kRecordIdOffset))) {
      end = End::StopAfter;
      break;
    }
    const uint64_t time = readUInt64BE(next + F::kRecordTimeStampOffset) + lane.amount;
    lane.at = next;
    lane.time = time;
    // Each source is read front to back, one record of many sources at a time: its bytes further
    // on are asked for now, so that they are in the cache when their turn comes.
    __builtin_prefetch(next + kMergeAheadReadAhead);
    tournament.keyOf(winner) = time <= limit ? MergeTournament::key(time, winner) : MergeTournament::kNone;
    tournament.replay();
    if (__builtin_expect(size > bound, 0)) {
      end = End::Cut;
      break;
    }
    if (__builtin_expect(records % kMergeAheadCancelStep == 0, 0) && cancel_.load(std::memory_order_relaxed)) {
      end = End::Cut;
      break;
    }
  }
  uint64_t maxTime = 0;
  for (size_t i = 0; i < count; ++i) {
    const Lane& lane = lanes[i];
    cursors[i] = {lane.at, lane.time};
    range.lastIndex[i] = lane.lastIndex;
    range.lastAt[i] = lane.lastAt;
    range.lastOffset[i] = lane.lastOffset;
    maxTime = std::max(maxTime, lane.maxTime);
  }
  range.fileTime = fileTime;
  range.size = size;
  range.records = records;
  range.maxTime = maxTime;
  range.keys.assign(keys.begin(), keys.end());
  return end;
}

const MergeAhead::Range* MergeAhead::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  Job job;
  for (;;) {
    const size_t slot = consumed_ % slots_.size();
    if (ready_[slot]) return &slots_[slot];
    if (consumed_ > stopAt_ || consumed_ >= blockedFrom_ || !accepting_) return nullptr;
    if (claimable()) {
      // Waiting is merging: the owner takes the next range nobody has begun.
      claim(job);
      lock.unlock();
      work(job);
      lock.lock();
      continue;
    }
    done_.wait(lock);
  }
}

void MergeAhead::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t slot = consumed_ % slots_.size();
    const Range& range = slots_[slot];
    // How dense the times are, for the ranges not yet laid out: halved by an empty range, so
    // that a gap in the recording is crossed in few steps.
    const uint64_t last = range.end == End::Complete ? range.limit : std::max(range.maxTime, range.from);
    const double span = static_cast<double>(last - range.from) + 1;
    if (range.size > 0) {
      density_ = 0.5 * density_ + 0.5 * static_cast<double>(range.size) / span;
    } else {
      density_ = std::max(density_ * 0.5, 1e-12);
    }
    ready_[slot] = false;
    ++consumed_;
    boundaries_.erase(boundaries_.begin(), boundaries_.lower_bound(consumed_));
  }
  work_.notify_all();
}

void MergeAhead::stop() {
  if (!running_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  accepting_ = false;
  cancel_.store(true, std::memory_order_relaxed);
  done_.wait(lock, [this] { return busy_ == 0; });
  cancel_.store(false, std::memory_order_relaxed);
  std::fill(ready_.begin(), ready_.end(), false);
  boundaries_.clear();
  limits_.clear();
  running_ = false;
}
