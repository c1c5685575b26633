#include "formats/text/TCFileBase.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace tcfilebase {

constexpr char kFrameStart = '{';
constexpr size_t kHeaderSize = 5;  // '{', the length, two bytes not used
constexpr size_t kEntryByteOffset = 5;
constexpr size_t kEntryNumberOffset = 6;
constexpr size_t kFirstTextOffset = 12;
constexpr size_t kSecondTextOffset = 22;

// The bytes of the frame at the front of bytes (its header at least): the length field, at
// most kMaxFrameLength, and the header.
[[gnu::always_inline]] inline size_t frameSizeAt(std::string_view bytes) {
  const uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) * 256U + static_cast<uint8_t>(bytes[2]);
  return std::min(length, TCFileBase::kMaxFrameLength) + kHeaderSize;
}

// "%08d" of a number not below 0: two halves of four digits, each by pairs.
[[gnu::always_inline]] inline char* putEightDigits(char* p, uint32_t value) {
  if (value >= 100000000) return textappend::putDecimal(p, value);
  const uint32_t high = value / 10000;
  const uint32_t low = value % 10000;
  std::memcpy(p, textappend::kPairs + 2 * (high / 100), 2);
  std::memcpy(p + 2, textappend::kPairs + 2 * (high % 100), 2);
  std::memcpy(p + 4, textappend::kPairs + 2 * (low / 100), 2);
  std::memcpy(p + 6, textappend::kPairs + 2 * (low % 100), 2);
  return p + 8;
}

}  // namespace tcfilebase

TCFileBase::TCFileBase(bool withTimeStamp) : withTimeStamp_(withTimeStamp) {
  hasWrittenData_ = false;
  acceptedMessageIds_ = {MSGID_SERIAL, MSGID_MARKER};
}

bool TCFileBase::close() {
  if (isOpen() && !pendingBytes_.empty() && pendingBytes_.front() != tcfilebase::kFrameStart) {
    writeSynchError(pendingBytes_.view());
    pendingBytes_.clear();
  }
  return TraceFileBase::close();
}

void TCFileBase::write(const MessageBase& message) {
  using namespace tcfilebase;
  // The set's own test, inline: every message of a conversion passes here.
  if (!acceptedMessageIds_.contains(message.getMessageId())) return;
  if (message.getMessageId() == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker != nullptr && hasWrittenData_) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* record = messageAs<SerialDataTraceMessage>(message);
  if (record == nullptr || record->getProtocol() != SERIAL_PROTO_TRACECLIENT) {
    notifyInvalidMessage(message);
    return;
  }
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  // Most records carry whole frames: they are cut from the record itself, and only what is
  // left waits in pendingBytes_ for the next one.
  const std::string_view data = record->getData();
  const uint64_t timeStamp = message.getTimeStamp();
  // The bytes after the frames written: mostly the front of the next frame, held as they are.
  const auto holdFrom = [this, timeStamp](std::string_view bytes) {
    if (bytes.empty() ||
        (bytes.front() == kFrameStart && (bytes.size() < kHeaderSize || bytes.size() < frameSizeAt(bytes)))) {
      pendingBytes_.assign(bytes);
    } else {
      pendingBytes_.assign(bytes.substr(takeFrames(bytes, timeStamp)));
    }
  };
  if (pendingBytes_.empty()) {
    holdFrom(data);
  } else if (pendingBytes_.front() == kFrameStart && pendingBytes_.size() >= kHeaderSize) {
    // A frame begun earlier: only the bytes it lacks join it, the frames after it are cut
    // from the record itself. A frame is held only while it lacks bytes.
    const size_t frameSize = frameSizeAt(pendingBytes_.view());
    const size_t lack = frameSize - std::min(frameSize, pendingBytes_.size());
    if (data.size() < lack) {
      // Not complete with these bytes either: nothing to cut yet.
      pendingBytes_.append(data);
    } else {
      pendingBytes_.append(data.substr(0, lack));
      if (frameSize - kHeaderSize > kMinEntryLength) writeEntry(pendingBytes_.view(), timeStamp);
      holdFrom(data.substr(lack));
    }
  } else {
    // Bytes outside frames held (they and those up to the next frame start make one synch
    // error), or the front of a frame's header.
    pendingBytes_.append(data);
    pendingBytes_.dropFront(takeFrames(pendingBytes_.view(), timeStamp));
  }
  lastTimeStamp_ = timeStamp;
}

size_t TCFileBase::takeFrames(std::string_view pending, uint64_t timeStamp) {
  using namespace tcfilebase;
  // Frames are cut from a read position; the caller drops the bytes taken in one piece.
  // The next frame mostly starts where the last one ended.
  const auto nextStart = [pending](size_t from) {
    return from < pending.size() && pending[from] == kFrameStart ? from : pending.find(kFrameStart, from);
  };
  size_t head = 0;
  size_t pos = nextStart(0);
  while (pos != std::string_view::npos && pending.size() - head > 3) {
    if (pending[head] != kFrameStart) {
      writeSynchError(pending.substr(head, pos - head));
      head = pos;
    }
    const size_t held = pending.size() - head;
    if (held < kHeaderSize) break;
    const size_t frameSize = frameSizeAt(pending.substr(head));
    if (held < frameSize) break;
    if (frameSize - kHeaderSize > kMinEntryLength) writeEntry(pending.substr(head, frameSize), timeStamp);
    head += frameSize;
    pos = nextStart(head);
  }
  // A line that sends no frame start must not fill the memory.
  if (pos == std::string_view::npos && pending.size() - head > kMaxStrayBytes) {
    writeSynchError(pending.substr(head));
    head = pending.size();
  }
  return head;
}

void TCFileBase::writeSynchError(std::string_view bytes) {
  constexpr std::string_view kHead = "Synch Error (";
  putLine(kHead.size() + 3 * bytes.size() + 1, [&](char* p) {
    p = textappend::put(p, kHead);
    for (const char c : bytes) {
      std::memcpy(p, textappend::kLowerHexPairs.data() + 2 * static_cast<uint8_t>(c), 2);
      p[2] = ' ';
      p += 3;
    }
    *p++ = ')';
    return p;
  });
}

void TCFileBase::writeEntry(std::string_view frame, uint64_t timeStamp) {
  using namespace tcfilebase;
  const auto entryByte = static_cast<int8_t>(frame[kEntryByteOffset]);
  const auto* number = reinterpret_cast<const uint8_t*>(frame.data() + kEntryNumberOffset);
  const auto entryNumber = static_cast<int32_t>(static_cast<uint32_t>(number[0]) << 24 |
                                                static_cast<uint32_t>(number[1]) << 16 |
                                                static_cast<uint32_t>(number[2]) << 8 | number[3]);
  // The time and its blanks, the entry byte and number with their tabs (24 at most), two texts
  // no longer than the frame each, the tab between them and the last word putField stores whole.
  const size_t maxSize = kDisplayTimeCapacity + 2 + 24 + 2 * frame.size() + 1 + 8;
  putLine(maxSize, [&](char* p) {
    if (withTimeStamp()) {
      p += formatDisplayTime(timeStamp, false, p);
      p = textappend::put(p, "  ");
    }
    // "%03x\t%08d \t": the entry byte as a signed byte seen unsigned, the number not below 0.
    const char* const pair = textappend::kLowerHexPairs.data() + 2 * static_cast<uint8_t>(entryByte);
    p = entryByte < 0 ? textappend::put(p, "ffffff") : textappend::put(p, "0");
    std::memcpy(p, pair, 2);
    p[2] = '\t';
    p += 3;
    p = putEightDigits(p, static_cast<uint32_t>(entryNumber < 0 ? 0 : entryNumber));
    p = textappend::put(p, " \t");
    p = putField(p, frame, kFirstTextOffset);
    *p++ = '\t';
    return putField(p, frame, kSecondTextOffset);
  });
}

char* TCFileBase::putField(char* out, std::string_view frame, size_t offset) {
  if (offset >= frame.size()) return out;
  const char* const text = frame.data() + offset;
  const char* const limit = frame.data() + frame.size();
  // One pass copies the text eight bytes at a time up to its NUL or the frame's end, and writes
  // tabs and line breaks inside as ".", which would split the entry. Each byte below 14 (NUL,
  // tab, CR and LF among them, and rare in texts) is flagged in the word, exactly: the low seven
  // bits plus 0x72 carry into the top bit for 14 and above, and bytes of 0x80 and above are
  // taken out by the byte itself. The last bytes of the frame come from the word that ends with
  // the frame (entries are longer than a word), the bytes beyond them read as 0xFF, never
  // flagged; all eight are stored, which the room of the line allows for.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = 0x7F * kOnes;
  constexpr uint64_t kTops = 0x80 * kOnes;
  const char* s = text;
  char* o = out;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the frame has them: a block without a byte below 14 is
  // stored as it is; in one with such a byte, tabs and line breaks become "." and a NUL ends
  // the text. The bytes after the last whole block come from the block that ends with the
  // frame, stored over output it repeats byte for byte, when that block starts inside the text.
  {
    const __m128i below14 = _mm_set1_epi8(13);
    const __m128i dot = _mm_set1_epi8('.');
    // Bit i: byte i of the block is a NUL (after storing the block with its breaks replaced).
    const auto putBlock = [&](const char* from, char* to) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, below14), bytes);
      if (_mm_movemask_epi8(low) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
        return 0U;
      }
      const __m128i breaks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                       _mm_or_si128(_mm_andnot_si128(breaks, bytes), _mm_and_si128(breaks, dot)));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    };
    for (; limit - s >= 16; s += 16, o += 16) {
      if (const unsigned nuls = putBlock(s, o); nuls != 0) {
        const auto i = static_cast<size_t>(std::countr_zero(nuls));
        s += i;
        o += i;
        goto ended;
      }
    }
    if (s != limit && limit - text >= 16) {
      const auto back = static_cast<size_t>(16 - (limit - s));
      if (const unsigned nuls = putBlock(s - back, o - back) >> back; nuls != 0) {
        const auto i = static_cast<size_t>(std::countr_zero(nuls));
        s += i;
        o += i;
        goto ended;
      }
      o += limit - s;
      s = limit;
    }
  }
#endif
  while (s < limit) {
    const auto n = static_cast<size_t>(limit - s);
    uint64_t word;
    if (n >= 8) {
      std::memcpy(&word, s, sizeof word);
    } else if (frame.size() >= 8) {
      std::memcpy(&word, limit - 8, sizeof word);
      word = word >> (8 * (8 - n)) | ~uint64_t{0} << (8 * n);
    } else {
      word = ~uint64_t{0};
      std::memcpy(&word, s, n);
    }
    std::memcpy(o, &word, sizeof word);
    for (uint64_t flags = ~(((word & kLow7) + (0x80 - 14) * kOnes) | word) & kTops; flags != 0; flags &= flags - 1) {
      const auto i = static_cast<size_t>(std::countr_zero(flags) / 8);
      const char c = s[i];
      if (c == '\0') {
        s += i;
        o += i;
        goto ended;
      }
      if (c == '\r' || c == '\n' || c == '\t') o[i] = '.';
    }
    s += std::min<size_t>(n, 8);
    o += std::min<size_t>(n, 8);
  }
ended:
  // A line end at the end of the text is the entry's own: the line gets the file's.
  if (s != text && s[-1] == '\n') --s, --o;
  if (s != text && s[-1] == '\r') --s, --o;
  return o;
}
