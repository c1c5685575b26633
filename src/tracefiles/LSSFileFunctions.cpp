#include "tracefiles/LSSFileFunctions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/LogInstance.h"
#include "messages/core/BigEndian.h"
#include "messages/system/EofMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileFormat.h"

namespace {

namespace F = TraceFileFormat;

constexpr uint16_t kLssFileFunctionsFlagUpdated = 1;
constexpr size_t kLssFileFunctionsChecksumSize = 4;

// Adds count / 4 little-endian words to the sum (count a multiple of 4). On a little-endian
// host a word is one plain load, which lets the compiler vectorise the loop; the checksum of a
// download runs over every byte of it.
uint32_t lssFileFunctionsAddWords(uint32_t sum, const uint8_t* bytes, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < count; i += 4) {
      uint32_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      sum += word;
    }
    return sum;
  } else {
    return EofMessage::addChecksumWords(sum, bytes, count);
  }
}

bool lssFileFunctionsIsLssPath(const RdbTraceBlock& block) {
  return std::string_view(block.getFilePath()).substr(0, 3) == "lss";
}

std::string lssFileFunctionsHex(uint32_t value) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << std::hex << value;
  return os.str();
}

// Logical offset of the end-of-file record that ends the file, when it does with an accepted
// flag word. The whole record must lie in the file; its chunks do not matter.
bool lssFileFunctionsFindEof(const MemoryCache& cache, bool acceptUpdated, uint64_t& offset,
                             std::array<uint8_t, F::kEndRecordSize>& record) {
  const uint64_t size = cache.getSize();
  if (size < F::kEndRecordSize) return false;
  offset = size - F::kEndRecordSize;
  if (cache.read(offset, record.data(), record.size()) != record.size()) return false;
  const uint16_t flag = readUInt16BE(record.data() + F::kRecordFlagWordOffset);
  return readUInt16BE(record.data()) == F::kEndLengthWord &&
         readUInt16BE(record.data() + F::kRecordIdOffset) == MSGID_ENDOFFILE &&
         (flag == 0 || (acceptUpdated && flag == kLssFileFunctionsFlagUpdated));
}

}  // namespace

uint32_t LSSFileFunctions::calculateChecksum(const MemoryCache& cache, uint32_t& storedChecksum) {
  std::array<uint8_t, F::kEndRecordSize> eof{};
  uint64_t eofOffset = 0;
  if (lssFileFunctionsFindEof(cache, true, eofOffset, eof)) {
    storedChecksum = readUInt32BE(eof.data() + F::kEndChecksumOffset);
  }
  // The last 4 bytes of the file are left out whether or not they are a checksum.
  const uint64_t size = cache.getSize();
  uint64_t remaining = size > kLssFileFunctionsChecksumSize ? size - kLssFileFunctionsChecksumSize : 0;

  uint32_t sum = 0;
  std::array<uint8_t, 4> carry{};
  size_t carried = 0;
  for (size_t chunk = 0; chunk < cache.getChunkCount() && remaining > 0; ++chunk) {
    const uint8_t* data = cache.getChunkData(chunk);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(cache.getChunkSize(chunk), remaining));
    remaining -= n;
    size_t i = 0;
    // A word that began in the chunk before is completed first.
    if (carried != 0) {
      const size_t take = std::min(carry.size() - carried, n);
      std::copy(data, data + take, carry.begin() + static_cast<std::ptrdiff_t>(carried));
      carried += take;
      i = take;
      if (carried == carry.size()) {
        sum = EofMessage::addChecksumWords(sum, carry.data(), carry.size());
        carried = 0;
      }
    }
    const size_t whole = (n - i) / 4 * 4;
    sum = lssFileFunctionsAddWords(sum, data + i, whole);
    i += whole;
    // What is left is shorter than a word, and the carry is empty here: either the chunk began
    // with no word open, or it completed that word before the whole words.
    if (i < n) {
      std::copy(data + i, data + n, carry.begin());
      carried = n - i;
    }
  }
  if (carried != 0) {
    std::fill(carry.begin() + static_cast<std::ptrdiff_t>(carried), carry.end(), 0);
    sum = EofMessage::addChecksumWords(sum, carry.data(), carry.size());
  }
  return sum;
}

bool LSSFileFunctions::updateEofChecksum(MemoryCache& cache) {
  std::array<uint8_t, F::kEndRecordSize> eof{};
  uint64_t offset = 0;
  if (!lssFileFunctionsFindEof(cache, false, offset, eof)) return false;
  // The flag word is part of what the checksum covers, so it is set before summing.
  writeUInt16BE(eof.data() + F::kRecordFlagWordOffset, kLssFileFunctionsFlagUpdated);
  cache.writeAt(offset, eof.data(), eof.size());
  uint32_t stored = 0;
  const uint32_t checksum = calculateChecksum(cache, stored);
  writeUInt32BE(eof.data() + F::kEndChecksumOffset, checksum);
  cache.writeAt(offset, eof.data(), eof.size());
  return true;
}

bool LSSFileFunctions::fixFileTime(MemoryCache& cache, const RdbTraceBlock& block) {
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block);
  reader.setUseTimeOffset(false);
  if (!reader.checkHeader()) return false;
  // Files of the oldest version put one more byte in front of every record; the loggers'
  // storage files never have that form.
  if (reader.getVersion()[0] == F::kLegacyMajorVersion) return false;

  const uint64_t size = cache.getSize();
  uint64_t offset = reader.getHeaderSize();
  std::array<uint8_t, F::kFileTimeRecordSize> record{};
  for (;;) {
    if (cache.read(offset, record.data(), 4) != 4) return false;
    const uint64_t recordSize = readUInt16BE(record.data()) + F::kRecordLengthSize;
    const uint16_t id = readUInt16BE(record.data() + F::kRecordIdOffset);
    if (recordSize < F::kRecordHeaderSize || recordSize > size - offset) return false;
    if (id == MSGID_TIMEZONE || id == MSGID_SYSTEMMESSAGE || id == MSGID_CONFIGURATIONDATA || id == MSGID_TESTTOOLS) {
      offset += recordSize;
      continue;
    }
    if (id != MSGID_FILETIME || recordSize < F::kFileTimeRecordSize) return false;
    break;
  }
  cache.read(offset, record.data(), record.size());
  if (readUInt64BE(record.data() + F::kFileTimeValueOffset) != 0) return false;

  const auto stamp = static_cast<int64_t>(readUInt64BE(record.data() + F::kRecordTimeStampOffset));
  const int64_t fileTime = static_cast<int64_t>(block.getDataStartTimeUTC()) - block.getQlxTimeOffset() - stamp;
  LogInstance().logInfo("LSSFileFunctions::fixFileTime", "Fix file time of file " + std::string(block.getFileName()) +
                                                              " to " + std::to_string(fileTime));
  writeUInt16BE(record.data() + F::kRecordFlagWordOffset, kLssFileFunctionsFlagUpdated);
  writeUInt64BE(record.data() + F::kFileTimeValueOffset, static_cast<uint64_t>(fileTime));
  cache.writeAt(offset, record.data(), record.size());
  return true;
}

bool LSSFileFunctions::isRingBufferOverwritten(const MemoryCache& cache, const RdbTraceBlock& block) {
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block);
  reader.setUseTimeOffset(true);
  if (!reader.checkHeader()) return false;
  const ChannelStartOffsets offsets;
  const ChannelMapping mapping;
  // The leading records only teach the reader the file time; a file time of 0 is allowed here.
  reader.learnFileTimeAndRestart(offsets, mapping);
  const std::unique_ptr<MessageArray> first = reader.nextMessage(offsets, mapping);
  if (!first) return false;
  return block.getDataEndTimeUTC() < first->getTimeStamp();
}

bool LSSFileFunctions::validateChecksum(const MemoryCache& cache, const RdbTraceBlock& block) {
  if (!lssFileFunctionsIsLssPath(block)) return true;
  uint32_t stored = 0xFFFFFFFF;
  const uint32_t computed = calculateChecksum(cache, stored);
  if (computed == stored) return true;
  LogInstance().logWarning("LSSFileFunctions::validateChecksum", "Checksum check failed for " +
                                                                     std::string(block.getFileName()) + ": 0x" +
                                                                     lssFileFunctionsHex(computed) + " != 0x" +
                                                                     lssFileFunctionsHex(stored));
  return false;
}

int32_t LSSFileFunctions::checkDownloadedFile(const RdbTraceBlock& block, MemoryCache& cache) {
  if (!lssFileFunctionsIsLssPath(block)) return kNotLss;
  if (isRingBufferOverwritten(cache, block)) return kRingBufferOverwritten;
  if (!validateChecksum(cache, block)) return kChecksumMismatch;
  if (fixFileTime(cache, block)) updateEofChecksum(cache);
  return kPassed;
}
