#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ChunkedByteBuffer.h"

namespace testsupport {

// A ChunkedByteBuffer whose chunks have a fixed, small capacity, so that data spreads over
// several of them. Like the message layer's cache its chunks never move: a grow that would
// move one fails the test.
class SmallChunkBuffer : public ChunkedByteBuffer {
 public:
  explicit SmallChunkBuffer(size_t capacity) : capacity_(capacity) {}

  void clear() override;
  bool isEmpty() const override;
  void reserve(uint64_t n) override;
  void grow(uint64_t n) override;
  uint8_t* getLastData() override;
  uint64_t getLastCapacity() override;
  size_t getChunkCount() const override { return chunks_.size(); }
  const uint8_t* getChunkData(size_t i) const override { return chunks_[i].data(); }
  size_t getChunkSize(size_t i) const override { return chunks_[i].size(); }

  // Appends a chunk holding exactly these bytes.
  void add(const std::string& bytes) { chunks_.emplace_back(bytes.begin(), bytes.end()); }
  // All chunks' bytes in order.
  std::string joined() const;
  size_t largestChunk() const;

 private:
  size_t capacity_;
  std::vector<std::vector<uint8_t>> chunks_;
};

}  // namespace testsupport
