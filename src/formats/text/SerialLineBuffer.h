#pragma once

#include <cstddef>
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
  std::string text_;
  size_t head_ = 0;  // the first byte not yet taken
  // The last line taken ended with a CR that was the last byte received: an LF that arrives
  // next belongs to that line end.
  bool crPending_ = false;
};
