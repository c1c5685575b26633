#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

 private:
  // The first CR or LF in [p, end), or end.
  static const char* firstLineEnd(const char* p, const char* end);

  std::string text_;
  size_t head_ = 0;  // the first byte not yet taken
  // The last line taken ended with a CR that was the last byte received: an LF that arrives
  // next belongs to that line end.
  bool crPending_ = false;
};
