#pragma once

#include <cstdint>
#include <istream>

// Following a link of a block read from a file: the stream moves to the linked block, where
// the caller builds it with its reading constructor.
namespace mdf_v4_10 {
namespace linkseek {

// Positions the stream at link and returns it. A link that points nowhere (0, or negative as
// only a damaged file holds) fails the stream instead, so the reading constructor that follows
// fails too rather than reading whatever lies at the start of the file.
inline int64_t seekTo(std::istream& in, int64_t link) {
  if (link <= 0) {
    in.setstate(std::ios::failbit);
    return link;
  }
  in.seekg(static_cast<std::streamoff>(link));
  return link;
}

} // namespace linkseek
} // namespace mdf_v4_10
