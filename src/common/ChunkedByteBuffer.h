#pragma once

#include <cstddef>
#include <cstdint>

// What the file and zip readers of the foundation need of a growable byte store made of
// chunks that never move once reserved. MemoryCache (message layer) implements it; the
// foundation only sees this interface, so it does not link the message layer.
class ChunkedByteBuffer {
 public:
  virtual ~ChunkedByteBuffer() = default;

  // Releases every chunk and starts one fresh, empty chunk.
  virtual void clear() = 0;
  // True when there is no chunk or every chunk is empty.
  virtual bool isEmpty() const = 0;
  // Makes sure the last chunk has room for n more bytes without moving, else starts a new chunk.
  virtual void reserve(uint64_t n) = 0;
  // Enlarges the last chunk by n bytes for the caller to write (what they hold before is not
  // defined); a preceding reserve(n) keeps it from moving.
  virtual void grow(uint64_t n) = 0;
  // First byte of the last chunk; null when there is no chunk or the last one is empty.
  virtual uint8_t* getLastData() = 0;
  // Reserved capacity of the last chunk (a chunk is started first when there is none).
  virtual uint64_t getLastCapacity() = 0;

  // The chunks in order, each with its bytes and size.
  virtual size_t getChunkCount() const = 0;
  virtual const uint8_t* getChunkData(size_t index) const = 0;
  virtual size_t getChunkSize(size_t index) const = 0;
};
