// Trace files from outside: the input's first byte picks a chunk size, the rest is a QDT or
// XQDT file. The record reader reads it from one chunk and from chunks of that size: both
// must give the same records, no record may claim more bytes than the file has, and the
// read position must end inside the data. The loader reads the same bytes from a file; its
// records must be those of a plain length-word walk. Nothing may crash, hang or read outside
// the bytes given.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/ChunkedByteBuffer.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/QdtFileCache.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "trace_file_reader: %s\n", what);
  std::abort();
}

// Fixed chunks holding the given bytes.
class FuzzChunks : public ChunkedByteBuffer {
 public:
  FuzzChunks(const uint8_t* data, size_t size, size_t chunk) {
    for (size_t at = 0; at < size; at += chunk) chunks_.emplace_back(data + at, data + std::min(size, at + chunk));
  }
  void clear() override { chunks_.clear(); }
  bool isEmpty() const override { return chunks_.empty(); }
  void reserve(uint64_t) override {}
  void grow(uint64_t) override {}
  uint8_t* getLastData() override { return nullptr; }
  uint64_t getLastCapacity() override { return 0; }
  size_t getChunkCount() const override { return chunks_.size(); }
  const uint8_t* getChunkData(size_t i) const override { return chunks_[i].data(); }
  size_t getChunkSize(size_t i) const override { return chunks_[i].size(); }

 private:
  std::vector<std::vector<uint8_t>> chunks_;
};

std::vector<std::vector<uint8_t>> readRecords(const ChunkedByteBuffer& chunks, size_t size) {
  std::vector<std::vector<uint8_t>> records;
  RdbTraceBlock block;
  QdtFileCache reader(chunks);
  reader.setTraceBlock(&block);
  if (!reader.checkHeader()) return records;
  reader.setPosition(reader.getHeaderSize(), true);
  reader.setProcessedBytes(reader.getHeaderSize());
  const bool leading = reader.readHeaderRecords(ChannelStartOffsets{}, ChannelMapping{});
  records.push_back({static_cast<uint8_t>(leading)});
  while (!reader.isAtEnd()) {
    std::unique_ptr<MessageArray> record = reader.nextMessage(ChannelStartOffsets{}, ChannelMapping{});
    if (!record) break;
    records.emplace_back(record->getRawBytes().begin(), record->getRawBytes().end());
  }
  if (reader.getReadOffset() > size) fail("read position past the data");
  return records;
}

void checkLoader(const uint8_t* data, size_t size) {
  const int fd = memfd_create("trace", 0);
  if (fd < 0) return;
  size_t written = 0;
  while (written < size) {
    const ssize_t put = ::write(fd, data + written, size - written);
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  QDTraceFileLoader loader;
  if (loader.open("/proc/self/fd/" + std::to_string(fd)) && loader.isValid()) {
    size_t at = loader.getHeaderSize();
    for (;;) {
      std::unique_ptr<MessageBase> message = loader.nextMessage();
      if (!message && loader.isAtEnd()) break;
      if (at + 2 > size) fail("a record after the end of the data");
      const size_t length = readUInt16BE(data + at) + 2u;
      if (at + length > size) fail("a record that runs past the end");
      at += length;
    }
    if (at + 2 <= size && at + readUInt16BE(data + at) + 2u <= size) fail("the loader stopped before the end");
  }
  loader.close();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    registerAllMessageFactories();
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 64;
  ++data;
  --size;
  const FuzzChunks whole(data, size, size == 0 ? 1 : size);
  const FuzzChunks pieces(data, size, chunk);
  if (readRecords(whole, size) != readRecords(pieces, size)) fail("records depend on the chunk size");
  checkLoader(data, size);
  return 0;
}
