#include "formats/text/SerialLineBuffer.h"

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
  const char* const first = text_.data() + start;
  const size_t count = text_.size() - start;
  const auto* cr = static_cast<const char*>(std::memchr(first, '\r', count));
  const auto* lf = static_cast<const char*>(std::memchr(first, '\n', cr != nullptr ? static_cast<size_t>(cr - first) : count));
  if (cr == nullptr && lf == nullptr) return false;
  const size_t end = static_cast<size_t>((lf != nullptr ? lf : cr) - text_.data());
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
