#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace mdf_v4_10 {
namespace bytearray {

// Writes a block's byte array. A stream write counts in std::streamsize, and a data block may
// hold more than one write takes on every platform: the bytes go out in pieces.
inline void write(std::ostream& out, const std::vector<uint8_t>& bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t step = std::min(kPiece, bytes.size() - done);
    out.write(reinterpret_cast<const char*>(bytes.data() + done), static_cast<std::streamsize>(step));
    done += step;
  }
}

} // namespace bytearray
} // namespace mdf_v4_10
