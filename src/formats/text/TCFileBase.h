#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/TraceFileBase.h"

class MessageBase;

// The trace-client formats (TCLOG, and TCLOG_TS with a time column): the entries that a device
// speaking the trace-client protocol sends over a serial line, one tab-separated line each, in
// a text file (CR LF line ends).
//
// The logger records the line's bytes in chunks (serial records of protocol "TraceClient"); the
// writer joins them and cuts out the frames (multi-byte values big-endian):
//
//   offset  size  content
//    0      1     '{'
//    1      2     length L; the frame is L + 5 bytes (at most 512 is taken)
//    5      1     entry byte
//    6      4     entry number, signed
//   12      ...   first text, up to a NUL or the frame's end
//   22      ...   second text, up to a NUL or the frame's end
//
// and writes for each frame longer than 20 (shorter ones are control frames without an entry)
//
//   [DD.MM.YYYY hh:mm:ss.mmm  ]EEE<TAB>NNNNNNNN <TAB>first text<TAB>second text
//
// E the entry byte as a signed value in hexadecimal (three digits, eight when negative), N the
// entry number (0 when negative), and the time that of the chunk that completed the frame.
// The texts come from the device: a line end at the end of a text is the entry's own and is
// left out (the line gets the file's), and a CR, LF or tab inside one is shown as ".", so that
// every entry stays one line of four fields.
//
// Bytes outside frames become "Synch Error (" with each byte as two hexadecimal digits and a
// blank, then ")": when the next frame starts, at close, or once more than kMaxStrayBytes of
// them wait without a frame start in sight. Chunks of other protocols are reported as invalid.
// An unfinished frame waits for its bytes also across the files of a split.
class TCFileBase : public TraceFileBase {
 public:
  explicit TCFileBase(bool withTimeStamp);

  // Writes bytes held outside a frame as a synch error first.
  bool close() override;
  void write(const MessageBase& message) override;

  // The largest length taken from a frame's length field.
  static constexpr uint32_t kMaxFrameLength = 512;
  // Frames of this length or less carry no entry.
  static constexpr uint32_t kMinEntryLength = 20;
  // Bytes outside frames held at most before they are written.
  static constexpr size_t kMaxStrayBytes = 64 * 1024;

 private:
  // Writes the frames and synch errors at the front of pending; the bytes taken.
  size_t takeFrames(std::string_view pending, uint64_t timeStamp);
  void writeSynchError(std::string_view bytes);
  void writeEntry(std::string_view frame, uint64_t timeStamp);
  // Writes the text of a frame at offset as a field of the entry line at out; its end.
  static char* putField(char* out, std::string_view frame, size_t offset);
  bool withTimeStamp() const { return withTimeStamp_; }

  // Bytes received and not yet written, in a store that only grows: most records add a few
  // bytes to the front of a frame, fewer than a string's general append costs.
  class HeldBytes {
   public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    char front() const { return store_[0]; }
    std::string_view view() const { return std::string_view(store_.data(), size_); }
    void clear() { size_ = 0; }
    [[gnu::always_inline]] void append(std::string_view bytes) {
      if (bytes.size() > store_.size() - size_) grow(bytes.size());
      copy(store_.data() + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
    }
    [[gnu::always_inline]] void assign(std::string_view bytes) {
      size_ = 0;
      append(bytes);
    }
    // Drops the first count bytes (at most size()).
    void dropFront(size_t count) {
      if (count != 0 && count != size_) std::memmove(store_.data(), store_.data() + count, size_ - count);
      size_ -= count;
    }

   private:
    // The records' few bytes in place, without a call: two pieces that overlap cover any size
    // up to twice theirs; larger copies go to memcpy.
    [[gnu::always_inline]] static void copy(char* to, const char* from, size_t count) {
      const auto twoPieces = [&](auto piece) {
        constexpr size_t kPiece = sizeof piece;
        std::memcpy(&piece, from, kPiece);
        decltype(piece) last;
        std::memcpy(&last, from + count - kPiece, kPiece);
        std::memcpy(to, &piece, kPiece);
        std::memcpy(to + count - kPiece, &last, kPiece);
      };
      struct Sixteen {
        char bytes[16];
      };
      if (count >= 8) {
        if (count > 32) {
          std::memcpy(to, from, count);
        } else if (count > 16) {
          twoPieces(Sixteen{});
        } else {
          twoPieces(uint64_t{});
        }
      } else if (count >= 4) {
        twoPieces(uint32_t{});
      } else if (count != 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
      }
    }
    // Room for count more bytes; at first for a frame of the longest length and a record, so
    // that a file's frames take one allocation.
    [[gnu::noinline]] void grow(size_t count) {
      store_.resize(std::max({2 * store_.size(), size_ + count, kFirstRoom}));
    }
    static constexpr size_t kFirstRoom = 1024;

    std::vector<char> store_;
    size_t size_ = 0;
  };

  HeldBytes pendingBytes_;
  bool withTimeStamp_;
};
