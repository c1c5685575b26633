#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "common/ShortCopy.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MemoryCache.h"
#include "tracefiles/ChannelKeyMemo.h"
#include "tracefiles/TraceFileFormat.h"

// The end of an output file's buffer, which the time merge fills straight from its sources'
// buffers (TraceSequencer2::writeRecordsInPlace): each record is copied once, as it lies in its
// file, with its time stamp made relative to the output's file time. Only records that need
// nothing else are taken this way; the output says which message IDs those are for it, and
// every other record is left to the merge's record-by-record path.
//
// The output's owner opens it on the last chunk of its buffer, the merge fills it, and close
// gives the owner what was written (the records, the time of the last one, the channel keys).
// The chunk grows as records come, a step at a time, never past its capacity: every byte
// written lies inside the chunk's size. One thread.
class MergedRecordOutput {
 public:
  using Chunk = MemoryCache::Chunk;

  // Records go to [at, end); room grows by makeRoom.
  uint8_t* at = nullptr;
  uint8_t* end = nullptr;
  // Taking stops after the record that reaches this point (the output's maximum size).
  const uint8_t* full = nullptr;
  // Taking may stop after the record, or the range merged ahead, that reaches this point (a
  // slice of the output, no further than full): where it stops between records changes no byte
  // of the output, so whole ranges go past it in one copy.
  const uint8_t* enough = nullptr;
  // Subtracted from each record's absolute time stamp (unsigned, wrapping).
  uint64_t fileTime = 0;
  // Only records up to this absolute time are taken.
  uint64_t until = UINT64_MAX;

  // What the merge took: the records and the absolute time of the last one.
  uint64_t records = 0;
  uint64_t lastTime = 0;

  // For an owner that keeps each source's last record (trackSources set): per source of the
  // merge, by its place there, the last record taken from it since the merge began to fill the
  // output, where it lies in the output, its absolute time and its number among the records
  // taken (1 for the first); a source with none keeps a null record.
  struct SourceMark {
    const uint8_t* record = nullptr;
    size_t size = 0;
    uint64_t time = 0;
    uint64_t number = 0;
  };
  bool trackSources = false;
  std::vector<SourceMark> sourceMarks;

  // The channel keys of the records taken go into this set; records of IDs with no key or with
  // several (containers, analog and digital ports, PHY states) are never taken.
  explicit MergedRecordOutput(std::set<uint64_t>& keys) : keys_(keys) {}

  // Records go after what the chunk holds; taking stops once `maxBytes` have been written, and
  // may stop once `sliceBytes` have.
  void open(Chunk& chunk, uint64_t maxBytes, uint64_t fileTimeOfOutput, uint64_t lastTimeUntil,
            uint64_t sliceBytes = UINT64_MAX) {
    chunk_ = &chunk;
    start_ = chunk.data() + chunk.size();
    at = end = start_;
    const uint64_t room = chunk.capacity() - chunk.size();
    full = start_ + (maxBytes < room ? maxBytes : room);
    enough = sliceBytes < static_cast<uint64_t>(full - start_) ? start_ + sliceBytes : full;
    fileTime = fileTimeOfOutput;
    until = lastTimeUntil;
    records = 0;
  }
  // Cuts the chunk to what was written; returns the bytes written.
  size_t close() {
    const auto written = static_cast<size_t>(at - start_);
    chunk_->resize(static_cast<size_t>(start_ - chunk_->data()) + written);
    chunk_ = nullptr;
    return written;
  }
  // Room for a record of that size; false when the chunk has no more.
  bool makeRoom(size_t size) { return static_cast<size_t>(end - at) >= size || grow(size); }

  // Takes records of this ID (below 256) as they are.
  void take(uint16_t id) { ids_[id >> 6] |= uint64_t{1} << (id & 63); }
  bool takes(uint16_t id) const { return id < 256 && (ids_[id >> 6] >> (id & 63) & 1) != 0; }

  // The IDs taken, one bit each (ID 64 * i + b in bit b of word i).
  const std::array<uint64_t, 4>& takenIds() const { return ids_; }

  // After the owner's keys were cleared: no signature counts as known.
  void forgetKeys() { memo_.forget(); }

  // Copies one record of absolute time t recorded by that member; `readable` bytes may be read
  // from its start on. makeRoom has made room for it.
  void put(const uint8_t* record, size_t size, size_t readable, uint64_t t, uint32_t member) {
    uint8_t* copy = at;
    if (size <= kStepCopy && readable >= kStepCopy && static_cast<size_t>(end - at) >= kStepCopy) {
      // Short records (all CAN frames among them) in one fixed-width copy, without a call and
      // without a branch on their size; what lands past the record is overwritten by the next
      // one or cut off by the owner.
      copyFixed(copy, record);
    } else {
      __builtin_memcpy(copy, record, size);
    }
    writeUInt64BE(copy + TraceFileFormat::kRecordTimeStampOffset, t - fileTime);
    at += size;
    ++records;
    lastTime = t;
    memo_.note(keys_, record, size, member);
  }
  // Copies `count` records merged elsewhere, back to back and already relative to this output's
  // file time, the last of absolute time `last`, with their channel keys. makeRoom has made
  // room for them.
  template <typename Keys>
  void putMerged(const uint8_t* bytes, size_t size, uint64_t count, uint64_t last, const Keys& keys) {
    __builtin_memcpy(at, bytes, size);
    at += size;
    records += count;
    lastTime = last;
    keys_.insert(keys.begin(), keys.end());
  }

  // Records up to this size are copied in one fixed-width step of this many bytes: both sides
  // must have room for all of them.
  static constexpr size_t kStepCopy = kFixedCopySize;

 private:
  // The chunk grows by this much at least: often enough that its size stays close to what was
  // written, seldom enough to cost nothing per record.
  static constexpr size_t kGrowStep = 16 * 1024;
  bool grow(size_t size);

  std::set<uint64_t>& keys_;
  Chunk* chunk_ = nullptr;
  uint8_t* start_ = nullptr;
  std::array<uint64_t, 4> ids_{};
  ChannelKeyMemo memo_;
};
