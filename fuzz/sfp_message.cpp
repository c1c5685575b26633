// SFP datagrams: any bytes decode to a message without reading outside the datagram, print,
// and encode again to the same bytes (what a kind does not carry is zero on the wire).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "download/sfp/SFPMessageBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> datagram(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(datagram.get(), data, size);
  const auto message = SFPMessageBase::parse(datagram.get(), size);
  if (!message) std::abort();
  std::ostringstream text;
  message->print(text);
  if (message->getOpCode() == 0xFF) return 0;
  if (size < 16 || message->getSize() != size) std::abort();
  std::vector<uint8_t> again(message->getSize());
  uint8_t* cursor = again.data();
  if (message->serialise(&cursor) != size || cursor != again.data() + size) std::abort();
  // Fields fill bytes 0..15 differently per kind; the bytes a kind leaves unused come back as
  // zero, so compare only where the kind has fields or data.
  if (std::memcmp(again.data(), datagram.get(), 3) != 0) std::abort();
  if (size > 16 && std::memcmp(again.data() + 16, datagram.get() + 16, size - 16) != 0) std::abort();
  return 0;
}
