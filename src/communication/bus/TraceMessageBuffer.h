#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/Mutex.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"

// The receive side of a TCP link that carries trace records: bytes are received into one
// contiguous array, cut into records and each record turned into a message in place.
//
// Record on the stream:
//   0  2  sync word 0x55AA (only in sync mode)
//   2  2  L, big-endian: the bytes that follow this word
//   4  L  message ID, header word, time stamp, payload
// After garbage the buffer searches the next sync word; every stretch of bytes that was
// skipped is reported in the client log with a hex dump, together with the last good record,
// so that a damaged stream can be read back from the report. A header whose length announces
// a record larger than the array is damage too (framing lost): it is reported and the search
// for the next sync word goes on behind it, instead of waiting for bytes that would swallow
// every good record that follows. Zero bytes between records are
// filler and skipped silently. Nothing is written to the standard streams: relayed or recorded
// streams of odd shape would flood them. A dump never shows the payload of a protocol record
// that carries a secret (password files, WLAN credentials, seeds and keys): it stops behind
// that record's identifiers and says how many bytes it left out.
//
// The buffer has no lock: its owner serialises read, extraction and reset (with the one
// exception of roomAtEnd's span, which a receiving thread fills outside the lock).
class TraceMessageBuffer {
 public:
  static constexpr uint16_t kSyncWord = 0x55AA;
  static constexpr uint64_t kDefaultBufferSize = 4096;
  static constexpr uint64_t kMinimumBufferSize = 1024;
  // The largest record the length word allows, with its sync word: 2 + 2 + 65535 bytes.
  static constexpr uint64_t kLargestRecordSize = 2 + 2 + 0xFFFF;
  // A report dumps at most this many bytes of a stretch or of the last good record.
  static constexpr size_t kMaxDumpBytes = 2048;

  TraceMessageBuffer(int socket, Mutex* outputMutex);
  // No lower bound on the capacity here; a buffer smaller than a record can never deliver it.
  TraceMessageBuffer(int socket, uint64_t bufferSize, Mutex* outputMutex);
  explicit TraceMessageBuffer(Mutex* outputMutex = nullptr);
  TraceMessageBuffer(const std::string& name, Mutex* outputMutex);
  virtual ~TraceMessageBuffer();
  TraceMessageBuffer(const TraceMessageBuffer&) = delete;
  TraceMessageBuffer& operator=(const TraceMessageBuffer&) = delete;

  // Only while nothing has been received: the capacity becomes max(size, 1024) and the array
  // is allocated anew. False, with nothing changed, when received bytes are present.
  virtual bool setBufferSize(uint64_t size);
  // Drops the unread bytes.
  virtual void reset();
  // Drops the unread bytes of a stream that goes on: what comes next starts inside a record, and
  // the bytes up to the next record count as skipped (zero bytes included).
  void dropUnread() {
    reset();
    inInvalidData = true;
  }
  // Moves the unread bytes to the start of the array when they reach its end.
  virtual void reorganizeBuffer();

  // Receives once. Returns the byte count, 0 when the peer closed, -1 (errno ENOMEM) when the
  // array is full of unread bytes, -2 on a socket error.
  int read();
  uint64_t size() const { return static_cast<uint64_t>(pDataEnd - pDataStart); }
  uint64_t getBufferSize() const { return bufferSize; }
  // The bytes skipped as damaged data so far (zero filler between records not counted).
  uint64_t getSkippedByteCount() const { return skippedBytes; }
  // The received bytes not yet taken out, valid until the next call that changes the buffer.
  std::span<const uint8_t> unreadBytes() const { return {pDataStart, pDataEnd}; }

  // The next complete record as a message (owned by the caller), or null when none is
  // buffered. A complete record that does not become a message throws QDException (with the
  // record in hex); it counts as consumed and the next call goes on behind it.
  std::unique_ptr<MessageBase> getNextMessage();
  // The next complete record, from its length word to its end, without turning it into a
  // message; empty when none is buffered. The bytes stay valid until the next call that
  // receives, appends, extracts or resets. Damaged data is skipped and reported as for
  // getNextMessage.
  std::span<const uint8_t> getNextRecord() {
    RawRecord record;
    if (!takeWholeRecord(record) && !extractRecord(record)) return {};
    return {record.start, record.end};
  }

  void setName(const std::string& newName) { name = newName; }
  const std::string& getName() const { return name; }
  void setSocket(int newSocket) { socket = newSocket; }
  int getSocket() const { return socket; }

  // Reports of receive errors and damaged data (on by default), the framing (sync word on by
  // default) and the DEBUG lines on receives and on moves of the unread bytes (off by default).
  void setErrorOutput(bool on) { errorOutput = on; }
  void setUseSyncMarker(bool on) { useSyncMarker = on; }
  void setDebugOutput(bool on) { debugOutput = on; }
  // When on, each message of getNextMessage also keeps the bytes of its record (from the sync
  // word on in sync mode) in its byte array; off by default.
  void setKeepRawBytes(bool on) { keepRawBytes = on; }
  bool getKeepRawBytes() const { return keepRawBytes; }
  // Appends received bytes as if they had come from the socket (for readers fed from memory).
  // Returns the count taken: as many as fit behind the unread bytes.
  size_t append(const uint8_t* bytes, size_t count);
  // For a thread that receives into the buffer without holding its owner's lock while the
  // kernel copies: the free bytes behind the unread ones, made as append makes them (the unread
  // bytes moved to the front when they reach the end of the array); empty when the unread bytes
  // fill the whole array. The caller writes into the span without the lock and then makes what
  // it wrote unread with receivedInto. Meanwhile the calls that take records out may go on (under
  // the lock): they only read the unread bytes, and they never move them while the end of the
  // array is free. Calls that change the buffer otherwise (append, read, reset, dropUnread,
  // setBufferSize) wait for receivedInto.
  std::span<uint8_t> roomAtEnd();
  // Makes the first count bytes of the span roomAtEnd handed out last unread.
  void receivedInto(size_t count) { pDataEnd += count; }

  friend std::ostream& operator<<(std::ostream& os, const TraceMessageBuffer& buffer);

 private:
  struct RawRecord {
    const uint8_t* start = nullptr;  // the length word
    const uint8_t* end = nullptr;
  };

  void allocate(uint64_t size);
  // Copies the last good record out of the array before its bytes are overwritten.
  void saveLastValid();
  void keepAsLastValid(const uint8_t* begin, const uint8_t* end) {
    lastValidBytes = begin;
    lastValidSize = static_cast<size_t>(end - begin);
    lastValidInArray = true;
  }
  // Frees the end of the array when the unread bytes already reach it.
  void makeRoomAtEnd();
  // The everyday case, kept inline: a whole record starts at the first unread byte. False
  // when anything else is there (too few bytes, no sync word, an incomplete record); the full
  // search of extractRecord handles those.
  bool takeWholeRecord(RawRecord& record) {
    const size_t unread = static_cast<size_t>(pDataEnd - pDataStart);
    if (unread < 4) return false;
    const size_t syncBytes = useSyncMarker ? 2 : 0;
    if (useSyncMarker && readUInt16BE(pDataStart) != kSyncWord) return false;
    const size_t whole = syncBytes + 2 + readUInt16BE(pDataStart + syncBytes);
    if (whole > unread) return false;
    // A stretch that was open ends right here: nothing was skipped before the record.
    inInvalidData = false;
    record.start = pDataStart + syncBytes;
    record.end = pDataStart + whole;
    keepAsLastValid(pDataStart, pDataStart + whole);
    pDataStart += whole;
    return true;
  }
  bool extractRecord(RawRecord& record);
  // In sync mode: the header at the sync word announces a record larger than the array, which
  // can never complete.
  bool announcesOverlongRecord(const uint8_t* sync) const;
  void reportOverlongRecord(const uint8_t* sync);
  void reportInvalidStretch(const uint8_t* first, const uint8_t* last, size_t maxDump);
  void reportLostSync(const uint8_t* at, size_t available);
  void logDebugState(const char* what) const;

  int socket = -1;
  uint64_t bufferSize = kDefaultBufferSize;
  std::unique_ptr<uint8_t[]> pbuffer;
  uint8_t* pDataStart = nullptr;
  uint8_t* pDataEnd = nullptr;
  std::string name;
  bool debugOutput = false;
  bool errorOutput = true;
  bool useSyncMarker = true;
  bool inInvalidData = false;
  bool keepRawBytes = false;
  uint64_t skippedBytes = 0;
  // The last good record (with its sync word in sync mode) for the lost-sync report, which
  // hardly ever comes: it is not copied per record. lastValidBytes points at it in the array
  // until the array's bytes are about to be moved, dropped or freed; then its first
  // kMaxDumpBytes (all that a report shows) are saved into lastValidCopy and lastValidBytes
  // points there. lastValidSize stays the whole record's size.
  const uint8_t* lastValidBytes = nullptr;
  size_t lastValidSize = 0;
  bool lastValidInArray = false;
  std::vector<uint8_t> lastValidCopy;
  Mutex* outputMutex = nullptr;
};

// "name = ", "bufferSize = ", "pbuffer = ", "pDataStart = ", "pDataEnd = " lines, then the
// unread bytes in hex (up to a secret's payload, as in the reports).
std::ostream& operator<<(std::ostream& os, const TraceMessageBuffer& buffer);
