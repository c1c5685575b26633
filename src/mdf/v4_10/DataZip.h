#pragma once

#include "mdf/v4_10/DZBLOCK.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Zipping the data of a DT, SD or RD block into a DZ block and back, with zlib (the zlib
// stream format, which is what a DZ block holds).
//
// Transposition (zip type 1) first rearranges the data as a table of rows of `columns` bytes
// (one record each), column by column: byte c of every row, for c = 0 .. columns-1. The bytes
// of an incomplete last row stay at the end as they are. Records of slowly changing values
// compress far better that way.
namespace mdf_v4_10 {

// A DZ block whose bytes cannot be unzipped into the data it declares.
class DataZipError : public std::runtime_error {
public:
  explicit DataZipError(const std::string& what) : std::runtime_error("MDF DZ block: " + what) {}
};

// A DZ block with the data zipped: its type letters, zip type, zip parameter (the columns
// for transposition, else 0) and unzipped length set. Zip type 1 needs columns above 0, and
// only zip types 0 and 1 exist: std::invalid_argument otherwise.
DZBLOCK zipData(std::string_view blockType, const void* data, std::size_t byteCount, uint8_t zipType,
                uint32_t columns = 0);

// The data the block holds, exactly its declared unzipped length. The declared length must
// not exceed maxUnzippedBytes (checked before anything is inflated); the zipped bytes must
// inflate to exactly that many bytes with nothing behind the zlib stream. Throws DataZipError
// naming what is wrong; memory grows only with the bytes actually inflated.
std::vector<uint8_t> unzipData(const DZBLOCK& block, uint64_t maxUnzippedBytes);

} // namespace mdf_v4_10
