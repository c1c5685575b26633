#include "download/sfp/SFPFileBuffer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPFileBufferListener.h"
#include "messages/core/MemoryCache.h"

namespace {

uint32_t sfpFileBufferChunkCount(uint64_t fileSize) {
  const uint64_t chunks = fileSize / SFPFileBuffer::kChunkSize + (fileSize % SFPFileBuffer::kChunkSize != 0 ? 1 : 0);
  if (chunks > SFPFileBuffer::kMaxChunks)
    throw std::length_error("SFP file of " + std::to_string(fileSize) +
                            " bytes has more chunks than a request can name");
  return static_cast<uint32_t>(chunks);
}

}  // namespace

SFPFileBuffer::SFPFileBuffer(MemoryCache* cache, uint64_t fileSize, uint32_t fileId)
    : cache_(cache), fileSize_(fileSize), fileId_(fileId), numChunks_(sfpFileBufferChunkCount(fileSize)) {
  received_.assign((static_cast<uint64_t>(numChunks_) + 63) / 64, 0);
  cache_->resize(static_cast<uint64_t>(numChunks_) * kChunkSize);
}

void SFPFileBuffer::markReceived(uint32_t chunk) {
  received_[chunk >> 6] |= uint64_t{1} << (chunk & 63);
  receivedCount_.fetch_add(1);
}

size_t SFPFileBuffer::chunkBytes(uint32_t chunk) const {
  const uint64_t offset = static_cast<uint64_t>(chunk) * kChunkSize;
  return static_cast<size_t>(std::min<uint64_t>(kChunkSize, fileSize_ - offset));
}

SFPFileBuffer::ChunkResult SFPFileBuffer::addCompletionChunk(const SFPCompletionChunksMessage& cc) {
  // Checked before anything is stored or any request record moves: a chunk number outside the
  // file would otherwise report gaps of up to 2^32 chunks, a size above one chunk would write
  // into the next chunk.
  const uint64_t size = cc.getDataSize();
  if (cc.getFileId() != fileId_ || cc.getChunkNumber() >= numChunks_ || size == 0 || size > kChunkSize) {
    staleCount_.fetch_add(1);
    return ChunkResult::Stale;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const ChunkResult result = size == kChunkSize ? storeChunk(cc) : storeChunkPart(cc);
  if (result == ChunkResult::NewChunk || result == ChunkResult::NewPart) noteNewData();
  // A copy of a chunk that came already still shows the logger serving its request.
  if (result == ChunkResult::NewChunk || (result == ChunkResult::Duplicate && isReceived(cc.getChunkNumber())))
    updateRequestRange(cc.getRcMessageId(), cc.getChunkNumber());
  return result;
}

void SFPFileBuffer::noteNewData() {
  const auto now = platform::clock().now().time_since_epoch().count();
  const auto last = lastNewData_.exchange(now);
  if (last == 0) {
    for (SFPFileBufferListener* listener : listeners_) listener->onFirstData();
    return;
  }
  const auto pause = now - last;
  if (pause < naturalPauseCeiling_.load() && pause > longestNaturalPause_.load()) longestNaturalPause_.store(pause);
}

SFPFileBuffer::ChunkResult SFPFileBuffer::storeChunk(const SFPCompletionChunksMessage& cc) {
  const uint32_t chunk = cc.getChunkNumber();
  if (isReceived(chunk)) {
    redundantCount_.fetch_add(1);
    return ChunkResult::Duplicate;
  }
  cache_->writeAt(static_cast<uint64_t>(chunk) * kChunkSize, cc.getData(), kChunkSize);
  markReceived(chunk);
  // Parts that came before the whole chunk are of no further use.
  partialChunks_.erase(chunk);
  return ChunkResult::NewChunk;
}

SFPFileBuffer::ChunkResult SFPFileBuffer::storeChunkPart(const SFPCompletionChunksMessage& cc) {
  const uint32_t chunk = cc.getChunkNumber();
  // A part of a chunk already stored brings nothing new; taking it would let retransmitted
  // parts pass as new data and keep a stalled transfer alive.
  if (isReceived(chunk)) {
    redundantCount_.fetch_add(1);
    return ChunkResult::Duplicate;
  }
  const auto data = cc.getDataSpan();
  PartTable& table = partialChunks_[chunk];
  std::vector<std::vector<uint8_t>>& copies = table.parts[cc.getChunkCounter()];
  for (const std::vector<uint8_t>& copy : copies) {
    if (copy.size() == data.size()) {
      redundantCount_.fetch_add(1);
      return ChunkResult::Duplicate;
    }
  }
  if (copies.size() == kMaxPartCopies || table.bytes + data.size() > kMaxPartTableBytes) {
    partialChunks_.erase(chunk);
    staleCount_.fetch_add(1);
    return ChunkResult::Stale;
  }
  // A second size for a counter is a copy damaged on the way (or the part that a damaged copy
  // came before): both are kept until the sizes of the chunk's parts tell which is the part.
  const bool firstOfCounter = copies.empty();
  copies.emplace_back(data.begin(), data.end());
  table.bytes += data.size();

  const PartChoice choice = chooseParts(chunk, table);
  switch (choice.kind) {
    case PartChoice::Kind::Unique:
      // A whole chunk that came in one copy of each part shows the logger's split.
      if (choice.clean && chunkBytes(chunk) == kChunkSize) {
        split_.clear();
        for (const auto& [counter, copies] : table.parts) split_.push_back(copies.front().size());
      }
      assembleChunk(chunk, table, choice.copies);  // removes the table
      return ChunkResult::NewChunk;
    case PartChoice::Kind::Dropped:
      partialChunks_.erase(chunk);
      staleCount_.fetch_add(1);
      return ChunkResult::Stale;
    case PartChoice::Kind::Waiting:
      break;
  }
  if (firstOfCounter) return ChunkResult::NewPart;
  redundantCount_.fetch_add(1);
  return ChunkResult::Duplicate;
}

SFPFileBuffer::PartChoice SFPFileBuffer::chooseParts(uint32_t chunk, const PartTable& table) const {
  // The sizes the parts may add up to: the chunk's bytes, and 4096 for a padded last chunk.
  const size_t need = chunkBytes(chunk);
  const size_t most = kChunkSize;
  const auto isTotal = [&](size_t total) { return total == need || (chunk + 1 == numChunks_ && total == most); };
  const size_t counters = static_cast<size_t>(table.parts.rbegin()->first) + 1;
  PartChoice choice;

  // The split the logger has used for whole chunks: a copy of the size it gives is the part.
  // It also fits a padded last chunk.
  if (!split_.empty() && (need == most || chunk + 1 == numChunks_) && counters >= split_.size()) {
    choice.copies.assign(split_.size(), 0);
    bool found = true;
    for (size_t counter = 0; found && counter < split_.size(); ++counter) {
      const auto it = table.parts.find(static_cast<uint8_t>(counter));
      found = false;
      if (it == table.parts.end()) break;
      for (size_t i = 0; i < it->second.size(); ++i) {
        if (it->second[i].size() != split_[counter]) continue;
        choice.copies[counter] = i;
        found = true;
        break;
      }
    }
    if (found) {
      choice.kind = PartChoice::Kind::Unique;
      return choice;
    }
    choice.copies.clear();
  }

  // Even the shortest copies (and a byte for each counter still missing) are too long: parts of
  // two different splits met, or a copy that no split can have.
  size_t shortest = 0;
  for (size_t counter = 0; counter < counters; ++counter) {
    const auto it = table.parts.find(static_cast<uint8_t>(counter));
    size_t least = 1;
    if (it != table.parts.end()) {
      least = std::numeric_limits<size_t>::max();
      for (const auto& copy : it->second) least = std::min(least, copy.size());
    }
    shortest += least;
  }
  if (shortest > most) {
    choice.kind = PartChoice::Kind::Dropped;
    return choice;
  }
  if (table.parts.size() < counters) return choice;  // a counter is still missing
  bool oneCopyEach = true;
  size_t total = 0;
  for (const auto& [counter, copies] : table.parts) {
    oneCopyEach = oneCopyEach && copies.size() == 1;
    total += copies.front().size();
  }
  if (oneCopyEach) {
    // The everyday case: nothing to choose. Against a known split of as many parts the sizes
    // cannot be new: two copies damaged by as many bytes as they differ from their parts.
    if (isTotal(total) && (split_.empty() || need != most || counters != split_.size())) {
      choice.kind = PartChoice::Kind::Unique;
      choice.copies.assign(counters, 0);
      choice.clean = true;
    }
    return choice;
  }
  // Once the split is known, a whole chunk is taken only in that split or in one that came
  // clean: copies whose sizes merely happen to add up (a part cut short by as many bytes as
  // another runs on) must not place a part at the wrong offset.
  if (!split_.empty() && need == most) return choice;

  // Walks the counters with the offsets reachable so far; for each offset how many choices of
  // copies lead there (2 means two or more) and the step that first led there. The choice of
  // the last counter's copy does not move any part, so choices differing only there are one.
  struct Reach {
    uint8_t ways = 0;
    size_t from = 0;
    size_t copy = 0;
  };
  std::vector<std::map<size_t, Reach>> steps(counters);
  steps[0][0] = Reach{1, 0, 0};
  for (size_t counter = 0; counter + 1 < counters; ++counter) {
    const auto& copies = table.parts.at(static_cast<uint8_t>(counter));
    for (const auto& [offset, reach] : steps[counter]) {
      for (size_t i = 0; i < copies.size(); ++i) {
        const size_t next = offset + copies[i].size();
        if (next >= most) continue;  // no room left for the parts after it
        Reach& to = steps[counter + 1][next];
        if (to.ways == 0) to = Reach{0, offset, i};
        to.ways = static_cast<uint8_t>(std::min(2, to.ways + reach.ways));
      }
    }
  }
  const auto& lastCopies = table.parts.at(static_cast<uint8_t>(counters - 1));
  unsigned ways = 0;
  size_t endOffset = 0;
  size_t endCopy = 0;
  for (const auto& [offset, reach] : steps[counters - 1]) {
    for (size_t i = 0; i < lastCopies.size(); ++i) {
      if (!isTotal(offset + lastCopies[i].size())) continue;
      ways += reach.ways;
      endOffset = offset;
      endCopy = i;
      break;
    }
  }
  if (ways == 0) return choice;
  if (ways > 1) {
    choice.kind = PartChoice::Kind::Dropped;
    return choice;
  }
  choice.kind = PartChoice::Kind::Unique;
  choice.copies.assign(counters, 0);
  choice.copies[counters - 1] = endCopy;
  for (size_t counter = counters - 1, offset = endOffset; counter > 0; --counter) {
    const Reach& reach = steps[counter].at(offset);
    choice.copies[counter - 1] = reach.copy;
    offset = reach.from;
  }
  return choice;
}

void SFPFileBuffer::assembleChunk(uint32_t chunk, PartTable& table, const std::vector<size_t>& copies) {
  const uint64_t start = static_cast<uint64_t>(chunk) * kChunkSize;
  uint64_t offset = start;
  for (size_t counter = 0; counter < copies.size(); ++counter) {
    const std::vector<uint8_t>& bytes = table.parts.at(static_cast<uint8_t>(counter))[copies[counter]];
    const uint64_t size = std::min<uint64_t>(bytes.size(), start + kChunkSize - offset);
    cache_->writeAt(offset, bytes.data(), size);
    offset += size;
  }
  markReceived(chunk);
  partialChunks_.erase(chunk);
}

namespace {

// Chunks of the request accounted for so far (received or reported), from its first on.
uint64_t sfpFileBufferAccounted(const SFPFileBuffer::RangeAndLastReceived& record) {
  return static_cast<uint32_t>(record.lastReceived - record.firstChunk + 1);
}

}  // namespace

void SFPFileBuffer::updateRequestRange(uint16_t rcMessageId, uint32_t chunk) {
  auto it = requests_.find(rcMessageId);
  if (it == requests_.end()) {
    if (forgottenRequests_.contains(rcMessageId) || closedByQuiet_.contains(rcMessageId)) lateCount_.fetch_add(1);
    return;
  }
  // A chunk outside the range its request asked for says nothing about that request's gaps.
  RangeAndLastReceived& record = it->second;
  const uint64_t first = record.firstChunk;
  if (chunk < first || chunk >= first + record.count) return;
  if (record.probed) {
    // Only probed at the last quiet: the logger was still serving it.
    record.probed = false;
    lateCount_.fetch_add(1);
  }

  // What this chunk shows of the requests sent before it.
  const uint64_t silenceLimit = kBurstChunks * (std::max<uint64_t>(requests_.size(), kServedRequests) + 1);
  for (auto older = requests_.begin(); older != requests_.end();) {
    if (older == it || !isLaterMessageId(rcMessageId, older->first)) {
      ++older;
      continue;
    }
    RangeAndLastReceived& o = older->second;
    const uint64_t accounted = sfpFileBufferAccounted(o);
    bool finished = false;
    if (accounted == 0) {
      // Started by now: its first chunk went out and was lost.
      reportMissing(o.firstChunk, static_cast<uint64_t>(o.firstChunk) + 1);
      o.lastReceived = o.firstChunk;
      o.laterChunks = 0;
      finished = o.count == 1;
    } else if (o.count - accounted <= kMaxProbeChunks && ++o.laterChunks > silenceLimit) {
      // Served in turn it would have sent more by now: the rest went out and was lost. Only
      // for a short rest, so that a wrong call costs little.
      reportMissing(o.firstChunk + accounted, static_cast<uint64_t>(o.firstChunk) + o.count);
      finished = true;
    }
    if (finished) {
      auto done = older++;
      finishRequest(done);
    } else {
      ++older;
    }
  }

  const uint64_t accounted = sfpFileBufferAccounted(record);
  const uint64_t index = chunk - first;
  record.laterChunks = 0;
  if (index > accounted) reportMissing(first + accounted, chunk);
  // A late chunk behind the mark leaves it where it is: what lies between was reported or came.
  if (index + 1 > accounted) record.lastReceived = chunk;
  if (std::max<uint64_t>(accounted, index + 1) == record.count) finishRequest(it);
}

void SFPFileBuffer::finishRequest(std::map<uint16_t, RangeAndLastReceived>::iterator it) {
  const uint16_t id = it->first;
  requests_.erase(it);
  doneRequests_.insert(id);
  for (SFPFileBufferListener* listener : listeners_) listener->onRequestFinished(id);
}

std::vector<SFPFileBuffer::Range> SFPFileBuffer::missingWithinLocked(uint64_t first, uint64_t end) const {
  end = std::min<uint64_t>(end, numChunks_);
  // First chunk at or after `from` whose bit equals `set`, or end.
  const auto findNext = [&](uint64_t from, bool set) {
    while (from < end) {
      const uint64_t word = set ? received_[from >> 6] : ~received_[from >> 6];
      const uint64_t bits = word >> (from & 63);
      if (bits != 0) return std::min<uint64_t>(end, from + std::countr_zero(bits));
      from = (from | 63) + 1;
    }
    return end;
  };
  std::vector<Range> ranges;
  uint64_t chunk = first;
  while (chunk < end) {
    const uint64_t start = findNext(chunk, false);
    if (start >= end) break;
    const uint64_t stop = findNext(start, true);
    ranges.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(stop - start));
    chunk = stop;
  }
  return ranges;
}

void SFPFileBuffer::reportMissing(uint64_t first, uint64_t end) {
  if (first >= std::min<uint64_t>(end, numChunks_)) return;
  for (const Range& range : missingWithinLocked(first, end))
    for (SFPFileBufferListener* listener : listeners_) listener->onMissingChunks(range.first, range.second);
}

void SFPFileBuffer::addRequest(uint16_t messageId, uint32_t firstChunk, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (requestCount_.fetch_add(1) == 0) firstRequestMessageId_.store(messageId);
  requestedChunkCount_.fetch_add(count);
  requests_.erase(messageId);
  doneRequests_.erase(messageId);
  forgottenRequests_.erase(messageId);
  closedByQuiet_.erase(messageId);
  if (count == 0) {
    doneRequests_.insert(messageId);
    return;
  }
  requests_[messageId] = RangeAndLastReceived{firstChunk, count, firstChunk - 1, 0, false};
}

std::vector<uint16_t> SFPFileBuffer::closeQuietRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint16_t> probed;
  for (auto it = requests_.begin(); it != requests_.end();) {
    RangeAndLastReceived& record = it->second;
    const uint64_t from = static_cast<uint64_t>(record.firstChunk) + sfpFileBufferAccounted(record);
    const uint64_t end = static_cast<uint64_t>(record.firstChunk) + record.count;
    if (end - from <= kMaxProbeChunks) {
      reportMissing(from, end);
      closedByQuiet_.insert(it->first);
      auto done = it++;
      finishRequest(done);
    } else {
      // Much left: the logger may only have paused. Its next chunks are asked for; the silence
      // of the request while they come shows whether the rest is lost.
      reportMissing(from, from + kMaxProbeChunks);
      record.probed = true;
      probed.push_back(it->first);
      ++it;
    }
  }
  return probed;
}

void SFPFileBuffer::forgetRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [id, record] : requests_) forgottenRequests_.insert(id);
  requests_.clear();
}

bool SFPFileBuffer::isRequestDone(uint16_t messageId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return doneRequests_.contains(messageId);
}

platform::Clock::TimePoint SFPFileBuffer::getLastNewDataTime() const {
  return platform::Clock::TimePoint(platform::Clock::Duration(lastNewData_.load()));
}

platform::Clock::Duration SFPFileBuffer::getLongestNaturalPause() const {
  return platform::Clock::Duration(longestNaturalPause_.load());
}

void SFPFileBuffer::setNaturalPauseCeiling(platform::Clock::Duration ceiling) {
  naturalPauseCeiling_.store(ceiling.count());
}

bool SFPFileBuffer::getRequest(uint16_t messageId, RangeAndLastReceived& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = requests_.find(messageId);
  if (it == requests_.end()) return false;
  out = it->second;
  return true;
}

std::vector<SFPFileBuffer::Range> SFPFileBuffer::getMissingRanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return missingWithinLocked(0, numChunks_);
}

std::vector<SFPFileBuffer::Range> SFPFileBuffer::getMissingWithin(uint32_t firstChunk, uint32_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return missingWithinLocked(firstChunk, static_cast<uint64_t>(firstChunk) + count);
}

SFPRequestStatus SFPFileBuffer::getStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

void SFPFileBuffer::setStatus(SFPRequestStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
}

void SFPFileBuffer::setRequestStatus(uint16_t messageId, SFPRequestStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  // A refused request delivers nothing: its record must not report its chunks as lost.
  if (status == SFPRequestStatus::NACK || status == SFPRequestStatus::ERROR ||
      status == SFPRequestStatus::INVALID_FILE) {
    if (requests_.erase(messageId) != 0) doneRequests_.insert(messageId);
  }
  for (SFPFileBufferListener* listener : listeners_) listener->onRequestStatus(messageId, status);
}

bool SFPFileBuffer::hasFailed() const {
  switch (getStatus()) {
    case SFPRequestStatus::ERROR:
    case SFPRequestStatus::INVALID_FILE:
    case SFPRequestStatus::SOCKET_ERROR:
    case SFPRequestStatus::SOCKET_SELECT_HANGUP:
      return true;
    default:
      return false;
  }
}

void SFPFileBuffer::addListener(SFPFileBufferListener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(listener);
}

void SFPFileBuffer::removeListener(SFPFileBufferListener* listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}
