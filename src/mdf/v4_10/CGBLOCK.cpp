/*
 * Turns a channel group block into its 104 stored bytes and back. The links live in the inherited
 * header section and the remaining fields in members, so reading and writing each combine both.
 * The stream constructor and the stream operator walk the fields in the same order, which has to
 * stay the same on both sides for a block to survive a round trip.
 */
#include "mdf/v4_10/CGBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <vector>

namespace mdf_v4_10 {

CGBLOCK::CGBLOCK() : BlockBase(HeaderSection("CG", kLength, kLinkCount)) {}

CGBLOCK::CGBLOCK(int64_t nextLink, uint16_t flags, uint64_t recordId, int64_t firstChannelLink,
                 int64_t acquisitionNameLink, int64_t acquisitionSourceLink, int64_t firstSampleReductionLink,
                 uint64_t cycleCount, uint16_t pathSeparator, uint32_t dataBytes, uint32_t invalidationBytes)
    : CGBLOCK() {
  setAll(nextLink, flags, recordId, firstChannelLink, acquisitionNameLink, acquisitionSourceLink,
         firstSampleReductionLink, cycleCount, pathSeparator, dataBytes, invalidationBytes);
}

CGBLOCK::CGBLOCK(std::istream& in) : CGBLOCK() {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readFixedBlock(in, header_.getId(), kLength, kLinkCount, header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  // Fields are parsed into a second block and copied over at the end, so an early return leaves
  // this one as the default constructor made it.
  CGBLOCK read;
  read.recordId_ = fields.u64();
  read.cycleCount_ = fields.u64();
  read.flags_ = fields.u16();
  read.pathSeparator_ = fields.u16();
  for (uint8_t& byte : read.reserved_) {
    byte = fields.u8();
  }
  read.dataBytes_ = fields.u32();
  read.invalidationBytes_ = fields.u32();
  if (!fields.ok()) {
    in.setstate(std::ios::failbit);
    return;
  }
  read.header_ = header;
  *this = read;
}

// Link 5, the comment, is not among the parameters and has to be set through setCommentLink.
void CGBLOCK::setAll(int64_t nextLink, uint16_t flags, uint64_t recordId, int64_t firstChannelLink,
                     int64_t acquisitionNameLink, int64_t acquisitionSourceLink, int64_t firstSampleReductionLink,
                     uint64_t cycleCount, uint16_t pathSeparator, uint32_t dataBytes, uint32_t invalidationBytes) {
  header_.setLink(0, nextLink);
  header_.setLink(1, firstChannelLink);
  header_.setLink(2, acquisitionNameLink);
  header_.setLink(3, acquisitionSourceLink);
  header_.setLink(4, firstSampleReductionLink);
  flags_ = flags;
  recordId_ = recordId;
  cycleCount_ = cycleCount;
  pathSeparator_ = pathSeparator;
  dataBytes_ = dataBytes;
  invalidationBytes_ = invalidationBytes;
}

std::ostream& operator<<(std::ostream& out, const CGBLOCK& block) {
  blockio::FieldWriter fields;
  // Links come first because they directly follow the 24-byte header: 24 + 6 * 8 = 72, where the
  // record id starts. The fields behind them take the other 32 bytes.
  fields.links(block.getHeader().getLinks());
  fields.u64(block.recordId_);
  fields.u64(block.cycleCount_);
  fields.u16(block.flags_);
  fields.u16(block.pathSeparator_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  fields.u32(block.dataBytes_);
  fields.u32(block.invalidationBytes_);
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
