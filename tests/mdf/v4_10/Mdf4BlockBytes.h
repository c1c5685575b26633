#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Helpers of the MDF 4.10 block tests: the bytes a block writes, and little-endian fields read
// out of them at the offsets of the layouts, independent of the blocks' own readers.
namespace mdf4test {

template <typename Block>
std::string bytesOf(const Block& block) {
  std::ostringstream out;
  out << block;
  return out.str();
}

// A block read back from bytes and written again; a failed read gives a text saying so.
template <typename Block>
std::string rewritten(const std::string& bytes) {
  std::istringstream in(bytes);
  const Block block(in);
  if (!in.good()) {
    return "reading failed";
  }
  return bytesOf(block);
}

// The 24 header bytes of a block as the layout gives them.
std::string header(const char* id, uint64_t length, uint64_t links);

uint64_t le(const std::string& bytes, std::size_t offset, int width);
int64_t link(const std::string& bytes, std::size_t index);
double f64(const std::string& bytes, std::size_t offset);
// The 24-byte block header as "##XX length linkCount", reserved bytes checked to be zero.
std::string headerText(const std::string& bytes);
// Little-endian bytes of a value, for building expected layouts.
std::string leBytes(uint64_t value, int width);
std::string f64Bytes(double value);

} // namespace mdf4test
