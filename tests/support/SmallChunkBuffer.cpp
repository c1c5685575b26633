/*
 * Keeps bytes in a list of vectors whose storage stays put: reserve opens a new chunk whenever the
 * last one lacks room, so the grow that follows resizes within the capacity.
 */
#include "support/SmallChunkBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

void SmallChunkBuffer::clear() {
  chunks_.clear();
  chunks_.emplace_back();
  chunks_.back().reserve(capacity_);
}

bool SmallChunkBuffer::isEmpty() const {
  return std::all_of(chunks_.begin(), chunks_.end(), [](const auto& c) { return c.empty(); });
}

void SmallChunkBuffer::reserve(uint64_t n) {
  // With capacity_ 16 and 10 bytes in the last chunk, reserve(8) finds 6 free and opens another
  // chunk of 16; reserve(40) opens one of 40.
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < n) {
    chunks_.emplace_back();
    chunks_.back().reserve(std::max<size_t>(capacity_, n));
  }
}

void SmallChunkBuffer::grow(uint64_t n) {
  // Needs a last chunk, so clear, reserve or add must have come first.
  const uint8_t* before = chunks_.back().data();
  chunks_.back().resize(chunks_.back().size() + n);
  EXPECT_TRUE(before == nullptr || before == chunks_.back().data()) << "a chunk moved";
}

uint8_t* SmallChunkBuffer::getLastData() {
  return chunks_.empty() || chunks_.back().empty() ? nullptr : chunks_.back().data();
}

uint64_t SmallChunkBuffer::getLastCapacity() {
  if (chunks_.empty()) clear();
  return chunks_.back().capacity();
}

std::string SmallChunkBuffer::joined() const {
  std::string all;
  for (const auto& c : chunks_) all.append(c.begin(), c.end());
  return all;
}

size_t SmallChunkBuffer::largestChunk() const {
  size_t largest = 0;
  for (const auto& c : chunks_) largest = std::max(largest, c.size());
  return largest;
}

}  // namespace testsupport
