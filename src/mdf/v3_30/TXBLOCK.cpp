/*
 * Builds, reads and writes a text block, keeping blockSize in step with the text buffer. The text
 * constructors go through setText, so the length limit is checked in one place. The stream
 * constructor takes the size from the input instead, and output follows that declared size.
 */
#include "mdf/v3_30/TXBLOCK.h"

#include <cstring>
#include <stdexcept>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

TXBLOCK::TXBLOCK() : text(1, '\0') { std::memcpy(id, "TX", 2); }

TXBLOCK::TXBLOCK(const char* bytes, size_t count) : TXBLOCK() {
  if (!setText(bytes, count)) throw std::length_error("MDF text block: text of " + std::to_string(count) +
                                                      " bytes is longer than a text block holds");
}

TXBLOCK::TXBLOCK(std::string_view text) : TXBLOCK(text.data(), text.size()) {}

TXBLOCK::TXBLOCK(std::istream& in) {
  std::memcpy(id, "TX", 2);
  // Zero instead of the default 5, so a read that ends before the size field leaves neither text
  // nor a declared size.
  blockSize = 0;
  uint8_t head[kHeaderSize];
  if (!bytes::readExact(in, head, 2)) return;
  std::memcpy(id, head, 2);
  if (!bytes::readExact(in, head + 2, 2)) return;
  blockSize = bytes::getU16(head + 2);
  // A size of 4 or less has no text, and the test keeps the subtraction from turning into a huge
  // length.
  if (blockSize > kHeaderSize) {
    text.assign(blockSize - kHeaderSize, '\0');
    bytes::readExact(in, text.data(), text.size());
  }
}

bool TXBLOCK::setText(const char* bytes, size_t count) {
  if (!fits(count)) return false;
  text.assign(bytes, bytes + count);
  text.push_back('\0');
  // The fits check keeps this sum within 16 bits: 3 text bytes give 4 + 3 + 1 = 8, and 65530 give
  // exactly 65535.
  blockSize = static_cast<uint16_t>(kHeaderSize + count + 1);
  return true;
}

std::string_view TXBLOCK::textView() const {
  // The search is bounded by the buffer because text read from a stream may lack a zero byte.
  return std::string_view(text.data(), ::strnlen(text.data(), text.size()));
}

std::ostream& operator<<(std::ostream& os, const TXBLOCK& block) {
  uint8_t head[TXBLOCK::kHeaderSize];
  std::memcpy(head, block.id, 2);
  bytes::putU16(head + 2, block.blockSize);
  bytes::writeBytes(os, head, sizeof head);
  // The declared size governs; a buffer shorter than it (only after a damaged read) is padded.
  const size_t declared = block.blockSize > TXBLOCK::kHeaderSize ? block.blockSize - TXBLOCK::kHeaderSize : 0;
  const size_t have = declared < block.text.size() ? declared : block.text.size();
  bytes::writeBytes(os, block.text.data(), have);
  bytes::writeZeros(os, declared - have);
  return os;
}

void TXBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== TXBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "text data = " << std::endl;
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  os << "[DEBUG] ==================== End of TXBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
