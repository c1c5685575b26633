#include "formats/text/SerialLineBuffer.h"

#include <bit>
#include <cstring>

void SerialLineBuffer::append(std::string_view bytes) {
  // Bytes already taken go first, so the buffer holds no more than the open line and the chunk.
  if (head_ == text_.size()) {
    text_.clear();
    head_ = 0;
  } else if (head_ > 0) {
    text_.erase(0, head_);
    head_ = 0;
  }
  text_.append(bytes.data(), bytes.size());
}

const char* SerialLineBuffer::firstLineEnd(const char* p, const char* end) {
  // Eight bytes at a time, each CR and LF flagged exactly (a byte of the word XOR the pattern is
  // zero where the low seven bits plus 0x7F do not carry into the top bit and the top bit is
  // clear): lines are short, and two library scans for CR and LF cost more than their bytes.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kLow7 = 0x7F * kOnes;
  const auto zeros = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & (0x80 * kOnes); };
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t flags = zeros(word ^ (kOnes * '\r')) | zeros(word ^ (kOnes * '\n'));
    if (flags != 0) return p + std::countr_zero(flags) / 8;
  }
  for (; p != end; ++p)
    if (*p == '\r' || *p == '\n') return p;
  return end;
}

bool SerialLineBuffer::getLine(std::string_view& line) {
  if (empty()) return false;
  size_t start = head_;
  if (crPending_ && text_[start] == '\n') {
    ++start;
    if (start == text_.size()) {
      // The LF of the last CR LF, and nothing after it yet: that line end is complete, and a
      // further LF is a line of its own.
      head_ = start;
      crPending_ = false;
      return false;
    }
  }
  const char* const stop = text_.data() + text_.size();
  const char* const found = firstLineEnd(text_.data() + start, stop);
  if (found == stop) return false;
  const size_t end = static_cast<size_t>(found - text_.data());
  crPending_ = false;
  line = std::string_view(text_.data() + start, end - start);
  size_t lineEnd = 1;
  if (text_[end] == '\r') {
    if (end + 1 == text_.size()) {
      crPending_ = true;
      head_ = text_.size();
      return true;
    }
    if (text_[end + 1] == '\n') lineEnd = 2;
  }
  head_ = end + lineEnd;
  return true;
}

std::string_view SerialLineBuffer::takeRest() {
  size_t start = head_;
  if (crPending_ && start < text_.size() && text_[start] == '\n') ++start;
  head_ = text_.size();
  return std::string_view(text_.data() + start, text_.size() - start);
}

void SerialLineBuffer::reset() {
  text_.clear();
  head_ = 0;
  crPending_ = false;
}
