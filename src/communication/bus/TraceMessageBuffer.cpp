#include "communication/bus/TraceMessageBuffer.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "common/ConsoleOutput.h"
#include "common/StreamWriters.h"
#include "messages/BigEndian.h"
#include "messages/MessageArray.h"
#include "messages/MessageFactory.h"
#include "messages/QDException.h"

namespace {

// Holds the optional output mutex for the length of one report.
class OptionalLock {
 public:
  explicit OptionalLock(Mutex* mutex) : mutex_(mutex) {
    if (mutex_) mutex_->lock();
  }
  ~OptionalLock() {
    if (mutex_) mutex_->unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

 private:
  Mutex* mutex_;
};

}  // namespace

TraceMessageBuffer::TraceMessageBuffer(int socket, Mutex* outputMutex)
    : TraceMessageBuffer(socket, kDefaultBufferSize, outputMutex) {}

TraceMessageBuffer::TraceMessageBuffer(int socket, uint64_t bufferSize, Mutex* outputMutex)
    : socket(socket), outputMutex(outputMutex) {
  allocate(bufferSize);
}

TraceMessageBuffer::TraceMessageBuffer(Mutex* outputMutex) : TraceMessageBuffer(-1, kDefaultBufferSize, outputMutex) {}

TraceMessageBuffer::TraceMessageBuffer(const std::string& name, Mutex* outputMutex)
    : TraceMessageBuffer(-1, kDefaultBufferSize, outputMutex) {
  this->name = name;
}

TraceMessageBuffer::~TraceMessageBuffer() = default;

void TraceMessageBuffer::allocate(uint64_t size) {
  bufferSize = size;
  pbuffer = std::make_unique<uint8_t[]>(bufferSize);
  pDataStart = pDataEnd = pbuffer.get();
}

bool TraceMessageBuffer::setBufferSize(uint64_t size) {
  if (pDataEnd != pbuffer.get()) return false;
  allocate(std::max(size, kMinimumBufferSize));
  reset();
  return true;
}

void TraceMessageBuffer::reset() { pDataStart = pDataEnd = pbuffer.get(); }

void TraceMessageBuffer::reorganizeBuffer() {
  uint8_t* const arrayEnd = pbuffer.get() + bufferSize;
  if (pDataStart == pbuffer.get() || pDataEnd != arrayEnd) return;
  if (debugOutput) {
    MutexLocker lock(consoleOutputMutex);
    std::cout << "[DEBUG] TraceMessageBuffer::reorganizeBuffer (1)\n" << *this;
  }
  const size_t unread = size();
  std::memmove(pbuffer.get(), pDataStart, unread);
  pDataStart = pbuffer.get();
  pDataEnd = pDataStart + unread;
  if (debugOutput) {
    MutexLocker lock(consoleOutputMutex);
    std::cout << "[DEBUG] TraceMessageBuffer::reorganizeBuffer (2)\n" << *this;
  }
}

void TraceMessageBuffer::makeRoomAtEnd() {
  // Extraction compacts only when it meets an incomplete record; a lone byte left at the very
  // end (half a sync word) would otherwise leave no room to receive into, and a receive of
  // zero bytes reads like a closed connection.
  if (pDataEnd == pbuffer.get() + bufferSize) reorganizeBuffer();
}

int TraceMessageBuffer::read() {
  if (size() == bufferSize) {
    errno = ENOMEM;
    return -1;
  }
  if (pDataStart == pDataEnd)
    reset();
  else
    makeRoomAtEnd();
  const size_t room = static_cast<size_t>(pbuffer.get() + bufferSize - pDataEnd);
  ssize_t count;
  do {
    count = ::recv(socket, pDataEnd, room, 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    const int error = errno;
    if (errorOutput) {
      OptionalLock lock(outputMutex);
      std::cerr << "[ERROR] TraceMessageBuffer::read() recv error:" << error << std::endl;
    }
    errno = error;
    return -2;
  }
  pDataEnd += count;
  if (debugOutput) {
    MutexLocker lock(consoleOutputMutex);
    std::cout << "[DEBUG] " << "read" << "() " << count << " Bytes " << std::endl;
  }
  return static_cast<int>(count);
}

size_t TraceMessageBuffer::append(const uint8_t* bytes, size_t count) {
  if (pDataStart == pDataEnd)
    reset();
  else
    makeRoomAtEnd();
  const size_t room = static_cast<size_t>(pbuffer.get() + bufferSize - pDataEnd);
  const size_t taken = std::min(room, count);
  if (taken > 0) std::memcpy(pDataEnd, bytes, taken);
  pDataEnd += taken;
  return taken;
}

bool TraceMessageBuffer::extractRecord(RawRecord& record) {
  if (pDataStart == pDataEnd) return false;
  if (size() < 4) {
    reorganizeBuffer();
    return false;
  }
  const size_t syncBytes = useSyncMarker ? 2 : 0;
  const uint8_t* stretchStart = inInvalidData ? pDataStart : nullptr;
  for (;;) {
    const bool lastByte = pDataEnd - pDataStart < 2;
    if (useSyncMarker && lastByte && *pDataStart == (kSyncWord >> 8)) {
      // Possibly the first half of a sync word: it stays for the next receive and the
      // stretch stays open; what was skipped before it is reported now.
      if (inInvalidData && errorOutput && stretchStart && stretchStart < pDataStart)
        reportInvalidStretch(stretchStart, pDataStart, kMaxDumpBytes);
      return false;
    }
    if (!useSyncMarker || (!lastByte && readUInt16BE(pDataStart) == kSyncWord)) {
      inInvalidData = false;
      if (stretchStart && stretchStart < pDataStart && errorOutput)
        reportInvalidStretch(stretchStart, pDataStart, SIZE_MAX);
      uint8_t* const recordBegin = pDataStart;
      const uint8_t* const lengthWord = pDataStart + syncBytes;
      if (pDataEnd - lengthWord < 2 ||
          static_cast<size_t>(pDataEnd - lengthWord) < 2 + static_cast<size_t>(readUInt16BE(lengthWord))) {
        // Incomplete: tried again after the next receive, from its sync word.
        pDataStart = recordBegin;
        reorganizeBuffer();
        return false;
      }
      uint8_t* const recordEnd = pDataStart + syncBytes + 2 + readUInt16BE(lengthWord);
      record.start = recordBegin + syncBytes;
      record.end = recordEnd;
      pDataStart = recordEnd;
      lastValidRecord.assign(recordBegin, recordEnd);
      return true;
    }
    if (*pDataStart != 0 && !inInvalidData) {
      inInvalidData = true;
      stretchStart = pDataStart;
      if (errorOutput) reportLostSync(pDataStart, static_cast<size_t>(pDataEnd - pDataStart));
    }
    ++pDataStart;
    if (pDataStart == pDataEnd) {
      if (inInvalidData && errorOutput && stretchStart && stretchStart < pDataStart)
        reportInvalidStretch(stretchStart, pDataStart, kMaxDumpBytes);
      return false;
    }
  }
}

void TraceMessageBuffer::reportInvalidStretch(const uint8_t* first, const uint8_t* last, size_t maxDump) {
  const size_t count = static_cast<size_t>(last - first);
  OptionalLock lock(outputMutex);
  std::cerr << "[ERROR] invalid data (" << count << " bytes): \n";
  writeHexDump(std::cerr, first, first + std::min(count, maxDump), "[ERROR] ", 16, 0, true);
}

void TraceMessageBuffer::reportLostSync(const uint8_t* at, size_t available) {
  OptionalLock lock(outputMutex);
  std::ostream& os = std::cerr;
  const std::ios_base::fmtflags flags = os.flags();
  const char fill = os.fill();
  os << std::hex << std::setfill('0');
  os << "[WARNING] TraceMessageBuffer::" << "TraceMessageBuffer::getNextMessageV1" << "() ";
  if (!name.empty()) os << name << ": ";
  // A last single byte is shown alone: the byte after it has not arrived.
  if (available >= 2)
    os << "expected a sync marker, found 0x" << std::setw(4) << readUInt16BE(at) << '\n';
  else
    os << "expected a sync marker, found 0x" << std::setw(2) << static_cast<unsigned>(*at) << '\n';
  os << "[WARNING] last valid message (size=" << lastValidRecord.size() << "): \n";
  writeHexDump(os, lastValidRecord.data(),
               lastValidRecord.data() + std::min(lastValidRecord.size(), kMaxDumpBytes), "[WARNING] ", 16, 0, true);
  os.flags(flags);
  os.fill(fill);
}

std::unique_ptr<MessageBase> TraceMessageBuffer::getNextMessage() {
  RawRecord record;
  if (!extractRecord(record)) return nullptr;
  std::unique_ptr<MessageBase> message;
  std::string errorText;
  try {
    message = createMessage(record.start, static_cast<size_t>(record.end - record.start));
  } catch (const QDException& e) {
    errorText += e.what();
    errorText += '\n';
  } catch (...) {
    errorText += "[ERROR] unhandled exception\n";
  }
  if (!message) {
    QDException error;
    error << errorText << "[ERROR] failed to convert bytestream to trace message.\n" << "[ERROR] raw data: ";
    std::ostringstream hex;
    hex << std::hex << std::setfill('0');
    const uint8_t* const whole = record.start - (useSyncMarker ? 2 : 0);
    writeHexBytes(hex, whole, static_cast<size_t>(record.end - whole));
    error << hex.str();
    throw error;
  }
  return message;
}

std::ostream& operator<<(std::ostream& os, const TraceMessageBuffer& buffer) {
  os << "name = " << buffer.name << '\n';
  os << "bufferSize = " << std::dec << buffer.bufferSize << '\n';
  os << "pbuffer = " << static_cast<const void*>(buffer.pbuffer.get()) << '\n';
  os << "pDataStart = " << static_cast<const void*>(buffer.pDataStart) << '\n';
  os << "pDataEnd = " << static_cast<const void*>(buffer.pDataEnd) << '\n';
  const std::ios_base::fmtflags flags = os.flags();
  const char fill = os.fill();
  os << std::hex << std::setfill('0');
  writeHexBytes(os, buffer.pDataStart, buffer.size());
  os.flags(flags);
  os.fill(fill);
  return os << '\n';
}
