#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testseq {

enum class ReadResult { Ok, Closed, TimedOut, Failed };

// Where reply bytes come from: the server's socket, or a buffer for the decoder's own tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits for at least one byte and reads up to `size` bytes; `got` is set on Ok. `error`
  // holds the system error number on Failed.
  virtual ReadResult readSome(char* buffer, size_t size, size_t& got, int& error) = 0;
};

// The bytes of a buffer, then the end of the connection.
class BufferSource final : public ByteSource {
 public:
  explicit BufferSource(std::string_view bytes) : bytes_(bytes) {}
  ReadResult readSome(char* buffer, size_t size, size_t& got, int& error) override;

 private:
  std::string_view bytes_;
};

// Upper bounds on what a reply may announce. They are checked before anything is allocated,
// so a length or count from a confused server cannot exhaust memory.
struct ReplyLimits {
  uint32_t maxTextBytes = 16u << 20;
  uint32_t maxRecords = 65536;
};

// Reads the numbers and texts of one reply. The first read that fails (the connection closed
// or timed out, or a length or count above the limits) ends the reply: every later read fails
// too, and problem() tells why.
class ReplyReader {
 public:
  ReplyReader(ByteSource& source, const ReplyLimits& limits) : source_(source), limits_(limits) {}

  bool readNumber(uint32_t& value);
  // A length-prefixed text, converted from UTF-8 to Windows-1252.
  bool readText(std::string& text);
  // Checks a record count against the limit before records are read.
  bool acceptCount(uint32_t count);

  bool failed() const { return failed_; }
  const std::string& problem() const { return problem_; }

 private:
  bool readExact(char* out, size_t size);
  bool fail(std::string why);

  ByteSource& source_;
  ReplyLimits limits_;
  bool failed_ = false;
  std::string problem_;
};

}  // namespace testseq
