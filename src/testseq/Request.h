#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testseq {

// One request to the server as it goes on the wire: command number, argument count, then the
// arguments. A number is four big-endian bytes; a text is its length as a number followed by
// its bytes, unterminated and unconverted.
class Request {
 public:
  Request(uint32_t command, uint32_t argumentCount);

  void addNumber(uint32_t value);
  // False, and nothing added, when the text is longer than a length field can hold.
  bool addText(std::string_view text);

  uint32_t command() const { return command_; }
  const std::string& bytes() const { return bytes_; }

 private:
  uint32_t command_;
  std::string bytes_;
};

}  // namespace testseq
