#include "communication/bus/TraceMessageBuffer.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>

#include "common/ClientLogHandler.h"
#include "common/StreamWriters.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "protocol/QDPMessageBase.h"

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

constexpr std::string_view kExtractMethod = "TraceMessageBuffer::getNextMessageV1";

// Bytes of a record header from its message ID: ID, header word, time stamp. The protocol
// identifier of a request follows; a response has its own identifier, the request's and a
// status there.
constexpr size_t kIdToPayload = 2 + 2 + 8;

// How many bytes of [first, last) a report may show. Reports dump what the link received, and
// that can be a protocol record carrying a secret (a password file, WLAN credentials, a seed or
// a key), whole, inside a router envelope or in a stretch of garbage. The bytes stop behind the
// identifiers (and status) of the first such record; its payload and everything after it are
// left out.
size_t showableBytes(const uint8_t* first, const uint8_t* last) {
  const size_t size = static_cast<size_t>(last - first);
  for (size_t at = 0; at + 1 < size; ++at) {
    if (first[at] != (MSGID_QDP_CLIENT_REQUEST >> 8)) continue;
    const size_t identifier = at + kIdToPayload;
    if (first[at + 1] == (MSGID_QDP_CLIENT_REQUEST & 0xFF)) {
      if (identifier < size &&
          QDPMessageBase::requestCarriesSecret(static_cast<QDPMessageBase::qdpMsgID_t>(first[identifier])))
        return identifier + 1;
    } else if (first[at + 1] == (MSGID_QDP_CLIENT_RESPONSE & 0xFF)) {
      // Own identifier, the request's identifier, status.
      if (identifier + 1 < size &&
          QDPMessageBase::responseCarriesSecret(static_cast<QDPMessageBase::qdpMsgID_t>(first[identifier + 1])))
        return std::min(identifier + 3, size);
    }
  }
  return size;
}

// The line that stands for the bytes a report leaves out.
std::string hiddenLine(size_t count) {
  return std::string(kQdpHiddenText) + " " + std::to_string(count) + " bytes of a record that carries a secret";
}

// Hands each line of the text to the client log.
void logLines(LogLevel level, std::string_view method, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ClientLogHandler::log(level, method, std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}

// A hex dump of [first, last), 16 bytes a line, as lines of text; bytes of a secret are
// replaced by one line that counts them.
std::string hexDumpLines(const uint8_t* first, const uint8_t* last) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  const size_t shown = showableBytes(first, last);
  const size_t all = static_cast<size_t>(last - first);
  if (shown > 0 || all == 0) writeHexDump(text, first, first + shown, "", 16, 0, true);
  if (shown < all) text << hiddenLine(all - shown) << '\n';
  return text.str();
}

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
  saveLastValid();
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

void TraceMessageBuffer::reset() {
  saveLastValid();
  pDataStart = pDataEnd = pbuffer.get();
}

void TraceMessageBuffer::saveLastValid() {
  if (!lastValidInArray) return;
  lastValidCopy.assign(lastValidBytes, lastValidBytes + std::min(lastValidSize, kMaxDumpBytes));
  lastValidBytes = lastValidCopy.data();
  lastValidInArray = false;
}

void TraceMessageBuffer::reorganizeBuffer() {
  uint8_t* const arrayEnd = pbuffer.get() + bufferSize;
  if (pDataStart == pbuffer.get() || pDataEnd != arrayEnd) return;
  if (debugOutput) logDebugState("reorganizeBuffer (1)");
  saveLastValid();
  const size_t unread = size();
  std::memmove(pbuffer.get(), pDataStart, unread);
  pDataStart = pbuffer.get();
  pDataEnd = pDataStart + unread;
  if (debugOutput) logDebugState("reorganizeBuffer (2)");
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
      ClientLogHandler::log(LogLevel::Error, "TraceMessageBuffer::read", "recv error:" + std::to_string(error));
    }
    errno = error;
    return -2;
  }
  pDataEnd += count;
  if (debugOutput)
    ClientLogHandler::log(LogLevel::Debug, "TraceMessageBuffer::read", "read() " + std::to_string(count) + " Bytes ");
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

std::span<uint8_t> TraceMessageBuffer::roomAtEnd() {
  if (pDataStart == pDataEnd)
    reset();
  else
    makeRoomAtEnd();
  return {pDataEnd, pbuffer.get() + bufferSize};
}

bool TraceMessageBuffer::extractRecord(RawRecord& record) {
  if (pDataStart == pDataEnd) return false;
  if (size() < 4) {
    reorganizeBuffer();
    return false;
  }
  if (takeWholeRecord(record)) return true;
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
    const bool syncHere = useSyncMarker && !lastByte && readUInt16BE(pDataStart) == kSyncWord;
    if (syncHere && announcesOverlongRecord(pDataStart)) {
      // A length the array can never hold: the header is damaged (or no header at all), and
      // waiting for its bytes would swallow every record behind it. The sync word counts as
      // damaged data and the search goes on behind it.
      if (!inInvalidData) {
        inInvalidData = true;
        stretchStart = pDataStart;
      }
      if (errorOutput) reportOverlongRecord(pDataStart);
      const uint8_t* const skipFrom = pDataStart;
      ++pDataStart;
      void* const next = std::memchr(pDataStart, kSyncWord >> 8, static_cast<size_t>(pDataEnd - pDataStart));
      pDataStart = next ? static_cast<uint8_t*>(next) : pDataEnd;
      skippedBytes += static_cast<uint64_t>(pDataStart - skipFrom);
      if (pDataStart == pDataEnd) {
        if (errorOutput && stretchStart < pDataStart) reportInvalidStretch(stretchStart, pDataStart, kMaxDumpBytes);
        return false;
      }
      continue;
    }
    if (!useSyncMarker || syncHere) {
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
      keepAsLastValid(recordBegin, recordEnd);
      return true;
    }
    if (*pDataStart != 0 && !inInvalidData) {
      inInvalidData = true;
      stretchStart = pDataStart;
      if (errorOutput) reportLostSync(pDataStart, static_cast<size_t>(pDataEnd - pDataStart));
    }
    const uint8_t* const skipFrom = pDataStart;
    const bool wasInvalid = inInvalidData;
    ++pDataStart;
    if (inInvalidData && pDataStart != pDataEnd) {
      // Inside a stretch only the first byte of a sync word can end it: skip to the next one.
      void* const next = std::memchr(pDataStart, kSyncWord >> 8, static_cast<size_t>(pDataEnd - pDataStart));
      pDataStart = next ? static_cast<uint8_t*>(next) : pDataEnd;
    }
    // Zero filler between records is no loss; a damaged stretch is (from its first byte on, also
    // when that is 0 after a drop).
    if (inInvalidData || wasInvalid) skippedBytes += static_cast<uint64_t>(pDataStart - skipFrom);
    if (pDataStart == pDataEnd) {
      if (inInvalidData && errorOutput && stretchStart && stretchStart < pDataStart)
        reportInvalidStretch(stretchStart, pDataStart, kMaxDumpBytes);
      return false;
    }
  }
}

bool TraceMessageBuffer::announcesOverlongRecord(const uint8_t* sync) const {
  // Only a whole length word tells; a lone first byte waits for the next receive.
  if (pDataEnd - sync < 4) return false;
  return 2 + 2 + static_cast<uint64_t>(readUInt16BE(sync + 2)) > bufferSize;
}

void TraceMessageBuffer::reportOverlongRecord(const uint8_t* sync) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  if (!name.empty()) text << name << ": ";
  text << "record length " << readUInt16BE(sync + 2) << " beyond the largest record of " << bufferSize - 4
       << ": framing lost, looking for the next sync marker";
  OptionalLock lock(outputMutex);
  ClientLogHandler::log(LogLevel::Warning, kExtractMethod, text.str());
}

void TraceMessageBuffer::reportInvalidStretch(const uint8_t* first, const uint8_t* last, size_t maxDump) {
  const size_t count = static_cast<size_t>(last - first);
  std::string text = "invalid data (" + std::to_string(count) + " bytes): \n";
  text += hexDumpLines(first, first + std::min(count, maxDump));
  OptionalLock lock(outputMutex);
  logLines(LogLevel::Error, kExtractMethod, text);
}

void TraceMessageBuffer::reportLostSync(const uint8_t* at, size_t available) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::hex << std::setfill('0');
  if (!name.empty()) text << name << ": ";
  // A last single byte is shown alone: the byte after it has not arrived.
  if (available >= 2)
    text << "expected a sync marker, found 0x" << std::setw(4) << readUInt16BE(at) << '\n';
  else
    text << "expected a sync marker, found 0x" << std::setw(2) << static_cast<unsigned>(*at) << '\n';
  text << "last valid message (size=" << lastValidSize << "): \n";
  text << hexDumpLines(lastValidBytes, lastValidBytes + std::min(lastValidSize, kMaxDumpBytes));
  OptionalLock lock(outputMutex);
  logLines(LogLevel::Warning, kExtractMethod, text.str());
}

void TraceMessageBuffer::logDebugState(const char* what) const {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << what << '\n' << *this;
  logLines(LogLevel::Debug, "TraceMessageBuffer::reorganizeBuffer", text.str());
}

std::unique_ptr<MessageBase> TraceMessageBuffer::getNextMessage() {
  RawRecord record;
  if (!takeWholeRecord(record) && !extractRecord(record)) return nullptr;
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
    hex.imbue(std::locale::classic());
    hex << std::hex << std::setfill('0');
    const uint8_t* const whole = record.start - (useSyncMarker ? 2 : 0);
    // The text ends up in the client log: the bytes of a secret stay out of it.
    const size_t all = static_cast<size_t>(record.end - whole);
    const size_t shown = showableBytes(whole, record.end);
    writeHexBytes(hex, whole, shown);
    if (shown < all) hex << ' ' << hiddenLine(all - shown);
    error << hex.str();
    throw error;
  }
  if (keepRawBytes) message->mutableByteArray().assign(record.start - (useSyncMarker ? 2 : 0), record.end);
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
  const size_t shown = showableBytes(buffer.pDataStart, buffer.pDataEnd);
  writeHexBytes(os, buffer.pDataStart, shown);
  os.flags(flags);
  os.fill(fill);
  if (shown < buffer.size()) os << ' ' << hiddenLine(buffer.size() - shown);
  return os << '\n';
}
