#include "download/sfp/SFPFileBuffer.h"

#include <algorithm>
#include <bit>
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
  return size == kChunkSize ? storeChunk(cc) : storeChunkPart(cc);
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
  updateRequestRange(cc.getRcMessageId(), chunk);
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
  PartTable& table = partialChunks_[chunk];
  if (table.parts.contains(cc.getChunkCounter())) {
    redundantCount_.fetch_add(1);
    return ChunkResult::Duplicate;
  }
  const auto data = cc.getDataSpan();
  if (table.total + data.size() > kChunkSize) {
    // Parts of two different splits met: the table could never add up to one chunk. Drop it
    // so that a retransmission can complete the chunk.
    partialChunks_.erase(chunk);
    staleCount_.fetch_add(1);
    return ChunkResult::Stale;
  }
  table.parts.emplace(cc.getChunkCounter(), std::vector<uint8_t>(data.begin(), data.end()));
  table.total += static_cast<uint32_t>(data.size());
  if (table.total < kChunkSize) return ChunkResult::NewPart;
  assembleChunk(chunk, table);  // removes the table
  updateRequestRange(cc.getRcMessageId(), chunk);
  return ChunkResult::NewChunk;
}

void SFPFileBuffer::assembleChunk(uint32_t chunk, PartTable& table) {
  uint64_t offset = static_cast<uint64_t>(chunk) * kChunkSize;
  for (const auto& [counter, bytes] : table.parts) {
    cache_->writeAt(offset, bytes.data(), bytes.size());
    offset += bytes.size();
  }
  markReceived(chunk);
  partialChunks_.erase(chunk);
}

void SFPFileBuffer::updateRequestRange(uint16_t rcMessageId, uint32_t chunk) {
  auto it = requests_.find(rcMessageId);
  if (it == requests_.end()) return;
  // A chunk outside the range its request asked for says nothing about that request's gaps.
  const uint64_t first = it->second.firstChunk;
  if (chunk < first || chunk >= first + it->second.count) return;
  if (hasLastRequestMessageId_ && isLaterMessageId(rcMessageId, lastRequestMessageId_)) closeOlderRequests(rcMessageId);
  hasLastRequestMessageId_ = true;
  lastRequestMessageId_ = rcMessageId;
  RangeAndLastReceived& record = it->second;
  const uint32_t expected = record.lastReceived + 1;  // wraps from firstChunk - 1 to firstChunk
  if (chunk > expected) reportMissing(expected, chunk);
  // Also lowered by a late chunk; the next chunk of the request may then report again some
  // chunks that did arrive, which only costs a redundant request.
  record.lastReceived = chunk;
}

void SFPFileBuffer::closeOlderRequests(uint16_t rcMessageId) {
  std::vector<uint16_t> finished;
  for (SFPFileBufferListener* listener : listeners_) {
    const auto ids = listener->takeRequestsBefore(rcMessageId);
    finished.insert(finished.end(), ids.begin(), ids.end());
  }
  for (uint16_t id : finished) {
    if (id == rcMessageId) continue;  // the answering request stays open
    auto it = requests_.find(id);
    if (it == requests_.end()) continue;
    const RangeAndLastReceived& record = it->second;
    const uint64_t next = static_cast<uint32_t>(record.lastReceived + 1);
    reportMissing(next, static_cast<uint64_t>(record.firstChunk) + record.count);
    requests_.erase(it);
  }
}

void SFPFileBuffer::reportMissing(uint64_t first, uint64_t end) {
  end = std::min<uint64_t>(end, numChunks_);
  if (first >= end) return;
  for (SFPFileBufferListener* listener : listeners_)
    listener->onMissingChunks(static_cast<uint32_t>(first), static_cast<uint32_t>(end - first));
}

void SFPFileBuffer::addRequest(uint16_t messageId, uint32_t firstChunk, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (requestCount_.fetch_add(1) == 0) firstRequestMessageId_.store(messageId);
  requestedChunkCount_.fetch_add(count);
  requests_[messageId] = RangeAndLastReceived{firstChunk, count, firstChunk - 1};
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
  const uint64_t n = numChunks_;
  // First chunk at or after `from` whose bit equals `set`, or n.
  const auto findNext = [&](uint64_t from, bool set) {
    while (from < n) {
      const uint64_t word = set ? received_[from >> 6] : ~received_[from >> 6];
      const uint64_t bits = word >> (from & 63);
      if (bits != 0) return std::min<uint64_t>(n, from + std::countr_zero(bits));
      from = (from | 63) + 1;
    }
    return n;
  };
  std::vector<Range> ranges;
  uint64_t chunk = 0;
  while (chunk < n) {
    const uint64_t start = findNext(chunk, false);
    if (start >= n) break;
    const uint64_t end = findNext(start, true);
    ranges.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(end - start));
    chunk = end;
  }
  return ranges;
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
