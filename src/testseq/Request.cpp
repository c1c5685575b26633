/*
 * Builds the bytes of one request front to back: the constructor writes the header, and arguments
 * follow in the order they are added, without a check against the announced count.
 */
#include "testseq/Request.h"

#include <limits>

namespace testseq {

Request::Request(uint32_t command, uint32_t argumentCount) : command_(command) {
  addNumber(command);
  addNumber(argumentCount);
}

void Request::addNumber(uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>((value >> shift) & 0xFF);
}

bool Request::addText(std::string_view text) {
  if (text.size() > std::numeric_limits<uint32_t>::max()) return false;
  addNumber(static_cast<uint32_t>(text.size()));
  bytes_.append(text);
  return true;
}

}  // namespace testseq
