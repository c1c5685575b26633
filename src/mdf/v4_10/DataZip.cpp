/*
 * Turns raw data into a zlib stream inside a DZ block and back. Zipping optionally transposes the
 * bytes, then deflates them; unzipping checks the block's fields, inflates, and undoes the
 * transposition last. Both zlib loops feed input in pieces of at most 1 GiB and grow the output as
 * they go. The transposing helpers rely on their callers having ruled out a column count of 0.
 */
#include "mdf/v4_10/DataZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace mdf_v4_10 {

namespace datazip {

// zlib counts its buffers in 32-bit fields: data of more than 4 GiB goes through in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

// With the 7 bytes abcdefg and 3 columns there are 2 rows, and the result is adbecfg: g, from the
// incomplete row, keeps the place the initial copy gave it. Fewer bytes than columns make 0 rows
// and come back unchanged.
std::vector<uint8_t> transpose(const uint8_t* data, std::size_t size, std::size_t columns) {
  std::vector<uint8_t> out(data, data + size);
  const std::size_t rows = size / columns;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      out[column * rows + row] = data[row * columns + column];
    }
  }
  return out;
}

// Swaps the two index expressions of transpose, so adbecfg with 3 columns becomes abcdefg again.
std::vector<uint8_t> untranspose(const std::vector<uint8_t>& data, std::size_t columns) {
  std::vector<uint8_t> out(data);
  const std::size_t rows = data.size() / columns;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      out[row * columns + column] = data[column * rows + row];
    }
  }
  return out;
}

std::vector<uint8_t> deflateAll(const uint8_t* data, std::size_t size) {
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("MDF DZ block: zlib cannot start compressing");
  }
  std::vector<uint8_t> out;
  std::size_t consumed = 0;
  int result = Z_OK;
  // Runs once even for empty data, because zlib still has to write the header and trailer of an
  // empty stream.
  do {
    const std::size_t input = std::min(kPiece, size - consumed);
    stream.next_in = const_cast<Bytef*>(data + consumed);
    stream.avail_in = static_cast<uInt>(input);
    const bool last = consumed + input == size;
    // Calls zlib until it has taken the whole piece and, on the last piece, has ended the stream.
    // Output it holds back from an earlier piece comes out in a later call.
    do {
      const std::size_t before = out.size();
      const std::size_t room = std::min<std::size_t>(kPiece, deflateBound(&stream, stream.avail_in) + 64);
      out.resize(before + room);
      // The buffer may move when it grows, so the output pointer is set afresh before each call.
      stream.next_out = out.data() + before;
      stream.avail_out = static_cast<uInt>(room);
      result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.resize(before + room - stream.avail_out);
      if (result == Z_STREAM_ERROR) {
        deflateEnd(&stream);
        throw std::runtime_error("MDF DZ block: zlib failed while compressing");
      }
    } while (stream.avail_in > 0 || (last && result != Z_STREAM_END));
    consumed += input;
  } while (consumed < size);
  deflateEnd(&stream);
  return out;
}

std::vector<uint8_t> inflateExactly(const std::vector<uint8_t>& zipped, uint64_t expected) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    throw std::runtime_error("MDF DZ block: zlib cannot start inflating");
  }
  std::vector<uint8_t> out;
  std::size_t consumed = 0;
  int result = Z_OK;
  std::string error;
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0 && consumed < zipped.size()) {
      const std::size_t input = std::min(kPiece, zipped.size() - consumed);
      stream.next_in = const_cast<Bytef*>(zipped.data() + consumed);
      stream.avail_in = static_cast<uInt>(input);
      consumed += input;
    }
    // Room grows with what is inflated, never ahead of it by more than one step; one byte past
    // the declared length is room enough to notice data that runs longer.
    const std::size_t before = out.size();
    // Cannot wrap: a pass that goes beyond expected leaves the loop below. With expected 10 and
    // nothing inflated yet, room is 11, so an eleventh byte shows up as too much data; with all 10
    // present it is 1, which still lets zlib reach the end of the stream.
    const uint64_t left = expected - before;
    constexpr uint64_t kStep = uint64_t{1} << 20;
    const std::size_t room = static_cast<std::size_t>(left >= kStep ? kStep : left + 1);
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    const uInt inputBefore = stream.avail_in;
    result = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + room - stream.avail_out);
    if (out.size() > expected) {
      error = "inflates to more than its declared " + std::to_string(expected) + " bytes";
      break;
    }
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR) {
      error = "zipped bytes are not a valid zlib stream";
      break;
    }
    // No progress is not yet an error: when the current piece is used up and more zipped bytes
    // wait, the next pass refills the input.
    const bool stuck = result == Z_BUF_ERROR || (stream.avail_in == inputBefore && out.size() == before);
    if (result != Z_STREAM_END && stuck) {
      const bool inputLeft = stream.avail_in > 0 || consumed < zipped.size();
      if (!inputLeft) {
        error = "zipped bytes end before the zlib stream does";
        break;
      }
      if (stream.avail_in == inputBefore && stream.avail_in > 0) {
        error = "zlib stream makes no progress";
        break;
      }
    }
  }
  // Adds what zlib left of the current piece to what was never handed over. The errors found in
  // the loop are thrown after inflateEnd, so that the zlib state is released first.
  const std::size_t unused = stream.avail_in + (zipped.size() - consumed);
  inflateEnd(&stream);
  if (!error.empty()) {
    throw DataZipError(error);
  }
  if (out.size() != expected) {
    throw DataZipError("inflates to " + std::to_string(out.size()) + " bytes, not its declared " +
                       std::to_string(expected));
  }
  if (unused != 0) {
    throw DataZipError(std::to_string(unused) + " bytes follow the zlib stream");
  }
  return out;
}

} // namespace datazip

DZBLOCK zipData(std::string_view blockType, const void* data, std::size_t byteCount, uint8_t zipType,
                uint32_t columns) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> zipped;
  if (zipType == DZBLOCK::kZipDeflate) {
    zipped = datazip::deflateAll(bytes, byteCount);
    // Plain deflate stores a zip parameter of 0, whatever the caller passed.
    columns = 0;
  } else if (zipType == DZBLOCK::kZipTransposeDeflate) {
    if (columns == 0) {
      throw std::invalid_argument("MDF DZ block: transposition needs a column count above 0");
    }
    const std::vector<uint8_t> transposed = datazip::transpose(bytes, byteCount, columns);
    zipped = datazip::deflateAll(transposed.data(), transposed.size());
  } else {
    throw std::invalid_argument("MDF DZ block: unknown zip type " + std::to_string(zipType));
  }
  DZBLOCK block(blockType, zipType, zipped.data(), zipped.size());
  block.setZipParameter(columns);
  block.setUnzippedLength(byteCount);
  return block;
}

std::vector<uint8_t> unzipData(const DZBLOCK& block, uint64_t maxUnzippedBytes) {
  const uint8_t zipType = block.getZipType();
  if (zipType != DZBLOCK::kZipDeflate && zipType != DZBLOCK::kZipTransposeDeflate) {
    throw DataZipError("unknown zip type " + std::to_string(zipType));
  }
  if (zipType == DZBLOCK::kZipTransposeDeflate && block.getZipParameter() == 0) {
    throw DataZipError("transposition with a column count of 0");
  }
  const uint64_t expected = block.getUnzippedLength();
  if (expected > maxUnzippedBytes) {
    throw DataZipError("declares " + std::to_string(expected) + " unzipped bytes, more than the " +
                       std::to_string(maxUnzippedBytes) + " allowed");
  }
  // Transposition keeps the length, so the declared length can be checked on the still transposed
  // bytes.
  std::vector<uint8_t> data = datazip::inflateExactly(block.getData(), expected);
  if (zipType == DZBLOCK::kZipTransposeDeflate) {
    data = datazip::untranspose(data, block.getZipParameter());
  }
  return data;
}

} // namespace mdf_v4_10
