#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CEBLOCK.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "mdf/v3_30/HDBLOCK.h"
#include "mdf/v3_30/IDBLOCK.h"
#include "mdf/v3_30/TXBLOCK.h"

// A whole MDF 3.30 file as its blocks: the block tree from the header down to the channels with
// their conversions, extensions and texts, and each data group's record bytes.
//
// read follows every link of a file from outside and checks it before it is used: a link that
// points past the end, a chain that comes back to a block already in it, a block of the wrong
// type or smaller than its type, record data past the end, and blocks shared so often that
// their copies outgrow the file all fail with Mdf3FormatError naming the block and its offset.
// Nothing read is ever larger than the file allows, so a small file never makes a large tree.
//
// write lays the tree out again from offset 0 (header, file comment, then each data group with
// its channel groups, channels and their blocks, then its records), computing every link and
// count from the tree, so write(read(write(x))) gives the bytes of write(x).
namespace mdf_v3_30 {

class Mdf3FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Mdf3Channel {
  CNBLOCK channel;
  std::optional<CCBLOCK> conversion;
  std::optional<CEBLOCK> extension;
  std::optional<TXBLOCK> comment;
  std::optional<TXBLOCK> longName;
  std::optional<TXBLOCK> displayName;
};

struct Mdf3ChannelGroup {
  CGBLOCK group;
  std::optional<TXBLOCK> comment;
  std::vector<Mdf3Channel> channels;
};

struct Mdf3DataGroup {
  DGBLOCK group;
  std::vector<Mdf3ChannelGroup> channelGroups;
  // The data block: every record of every channel group, with its record IDs.
  std::vector<uint8_t> records;
};

struct Mdf3File {
  IDBLOCK id;
  HDBLOCK header;
  std::optional<TXBLOCK> fileComment;
  std::vector<Mdf3DataGroup> dataGroups;

  // Reads the file the stream holds from its start. Throws Mdf3FormatError.
  static Mdf3File read(std::istream& in);
  // Writes the tree from the stream's start position 0. Throws Mdf3FormatError when a link
  // would not fit 32 bits.
  void write(std::ostream& out) const;
};

}  // namespace mdf_v3_30
