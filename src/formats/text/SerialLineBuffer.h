#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Collects the chunks of a serial line or a terminal (any byte values, NUL included) and hands
// them out as text lines. CR, LF and CR LF each end one line, also when the CR ends one chunk
// and its LF begins the next; LF followed by CR ends two lines (the second one empty).
//
// The views that getLine and takeRest return point into the buffer and stay valid until the
// next append, takeRest or reset. Taking lines moves a read position rather than the bytes
// behind it, so a chunk of many short lines costs one pass over its bytes.
class SerialLineBuffer {
 public:
  // Whether the bytes hold a CR or an LF: a chunk without either only adds to the open line.
  // Eight bytes at a time (the chunks are short: two library scans, or a test per byte, would
  // cost more than the bytes).
  static bool hasLineEnd(std::string_view bytes) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    // A byte of the word equal to that of the pattern.
    const auto holds = [](uint64_t word, uint64_t pattern) {
      const uint64_t x = word ^ pattern;
      return ((x - kOnes) & ~x & kHighs) != 0;
    };
    const auto endIn = [&holds](const char* at) {
      uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      return holds(word, kOnes * '\r') || holds(word, kOnes * '\n');
    };
    const char* p = bytes.data();
    const size_t n = bytes.size();
    if (n < 8) {
      for (size_t i = 0; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n') return true;
      return false;
    }
    for (size_t i = 0; i + 8 <= n; i += 8)
      if (endIn(p + i)) return true;
    // The last bytes, in a word that overlaps the one before.
    return endIn(p + n - 8);
  }

  void append(std::string_view bytes);
  // Bytes collected and not yet taken.
  size_t size() const { return text_.size() - head_; }
  bool empty() const { return size() == 0; }

  // Takes the next complete line, without its line end. False when no complete line is held.
  bool getLine(std::string_view& line);
  // Takes every byte held as it stands (without an LF that completes a CR already taken as a
  // line end). The pending CR stays pending: the line just taken out is ended, and an LF that
  // comes next is its line end.
  std::string_view takeRest();
  // Drops what is held and forgets a pending CR: the next bytes start afresh.
  void reset();

  // What append(bytes) and then getLine until it gives no line would do, in one pass over the
  // bytes and copying only those left held: onLine(held, part) for each line taken, the line
  // being held (the bytes held before, for the first line only; empty for the others)
  // followed by part. Both views are valid during the call only.
  template <class OnLine>
  void appendTakingLines(std::string_view bytes, OnLine&& onLine) {
    LineEnds ends(bytes);
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char* found = ends.next(0);
    if (found == end) {
      append(bytes);
      return;
    }
    if (!empty()) {
      // The held bytes hold no line end (but the LF of a split CR LF at their front): the
      // first line ends in these bytes.
      size_t start = head_;
      if (crPending_ && text_[start] == '\n') ++start;
      crPending_ = false;
      onLine(std::string_view(text_.data() + start, text_.size() - start),
             std::string_view(p, static_cast<size_t>(found - p)));
      p = pastLineEnd(found, end);
    }
    text_.clear();
    head_ = 0;
    while (p != end) {
      const char* start = p;
      if (crPending_ && *start == '\n') {
        ++start;
        if (start == end) {
          crPending_ = false;
          return;
        }
      }
      found = ends.next(static_cast<size_t>(start - bytes.data()));
      if (found == end) {
        // Held from p, as getLine leaves the LF of a split CR LF in front.
        text_.assign(p, static_cast<size_t>(end - p));
        return;
      }
      crPending_ = false;
      onLine(std::string_view(), std::string_view(start, static_cast<size_t>(found - start)));
      p = pastLineEnd(found, end);
    }
  }

 private:
  // Bit i set: byte i of the count bytes (1 to 64) at from is a CR or an LF. Reads only those
  // bytes.
  static uint64_t lineEndBits(const char* from, size_t count) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto bitsOf = [&](__m128i bytes) {
      return static_cast<uint64_t>(static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)))));
    };
    if (count >= 16) {
      uint64_t bits = 0;
      size_t at = 0;
      for (; at + 16 <= count; at += 16) bits |= bitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at))) << at;
      // The last bytes in a block that ends with them.
      if (at != count) bits |= bitsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16))) << (count - 16);
      return bits;
    }
    if (count >= 4) {
      // Two halves that overlap: the lanes below half hold the first bytes, the lanes from half
      // the last ones.
      uint64_t low = 0;
      uint64_t high = 0;
      size_t half = 8;
      if (count >= 8) {
        std::memcpy(&low, from, 8);
        std::memcpy(&high, from + count - 8, 8);
      } else {
        half = 4;
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        low = first | static_cast<uint64_t>(last) << 32;
      }
      const uint64_t lanes = bitsOf(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
      return (lanes & ((uint64_t{1} << half) - 1)) | (lanes >> half) << (count - half);
    }
#endif
    uint64_t bits = 0;
    for (size_t i = 0; i < count; ++i) bits |= static_cast<uint64_t>(from[i] == '\r' || from[i] == '\n') << i;
    return bits;
  }

  // The line ends of a chunk, classified 64 bytes at a time as the search reaches them.
  class LineEnds {
   public:
    explicit LineEnds(std::string_view bytes) : bytes_(bytes) { load(); }
    // The first CR or LF at or after offset (never less than the last offset asked for), or
    // the end of the bytes.
    const char* next(size_t offset) {
      for (;;) {
        const size_t from = offset > base_ ? offset - base_ : 0;
        if (from < 64) {
          const uint64_t bits = bits_ & (~uint64_t{0} << from);
          if (bits != 0) return bytes_.data() + base_ + static_cast<size_t>(std::countr_zero(bits));
        }
        base_ += 64;
        if (base_ >= bytes_.size()) return bytes_.data() + bytes_.size();
        load();
      }
    }

   private:
    void load() { bits_ = base_ < bytes_.size() ? lineEndBits(bytes_.data() + base_, std::min<size_t>(64, bytes_.size() - base_)) : 0; }

    std::string_view bytes_;
    size_t base_ = 0;
    uint64_t bits_ = 0;
  };

  // The first CR or LF in [p, end), or end.
  static const char* firstLineEnd(const char* p, const char* end);
  // Past the line end at found (CR, LF or CR LF) in bytes that end at end; a CR that is the
  // last byte leaves its LF pending.
  const char* pastLineEnd(const char* found, const char* end) {
    if (*found != '\r') return found + 1;
    if (found + 1 == end) {
      crPending_ = true;
      return end;
    }
    return found[1] == '\n' ? found + 2 : found + 1;
  }

  std::string text_;
  size_t head_ = 0;  // the first byte not yet taken
  // The last line taken ended with a CR that was the last byte received: an LF that arrives
  // next belongs to that line end.
  bool crPending_ = false;
};
