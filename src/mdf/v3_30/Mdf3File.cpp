/*
 * Reads a whole MDF 3.x file into a tree of data groups, channel groups and channels, and writes
 * such a tree back. Reading follows the links through TreeReader, which checks a linked block's
 * position, type and size before constructing it and throws Mdf3FormatError on a bad one. Writing
 * goes twice over a copy of the tree: Layout first hands out the offsets that become links, then
 * the blocks are streamed in the same order. The normalized functions settle the size of texts and
 * conversions, so offsets and bytes agree.
 */
#include "mdf/v3_30/Mdf3File.h"

#include <cstring>
#include <set>
#include <string>

namespace mdf_v3_30 {

namespace mdf3file_detail {

std::string where(const char* block, uint64_t offset) {
  return std::string("MDF 3 file: ") + block + " block at offset " + std::to_string(offset);
}

// Follows the links of one file, checking each before it is read.
class TreeReader {
 public:
  // Links are compared with this size and sought from the stream's start, so the MDF data has to
  // begin at stream position 0.
  explicit TreeReader(std::istream& in) : in_(in) {
    in_.seekg(0, std::ios_base::end);
    const std::istream::pos_type end = in_.tellg();
    if (end == std::istream::pos_type(-1)) throw Mdf3FormatError("MDF 3 file: the input cannot be measured");
    size_ = static_cast<uint64_t>(static_cast<std::streamoff>(end));
    // Shared blocks are read once per use; their copies may not outgrow the file by much.
    budget_ = 4 * size_ + (1u << 20);
  }

  Mdf3File readFile() {
    Mdf3File file;
    if (size_ < IDBLOCK::kSize) throw Mdf3FormatError("MDF 3 file: shorter than its identification block");
    seek(0);
    file.id = IDBLOCK(in_);
    check(in_.good(), "MDF 3 file: identification block cannot be read");
    if (std::memcmp(file.id.fileIdentifier, "MDF     ", 8) != 0) {
      throw Mdf3FormatError("MDF 3 file: no MDF file identifier at offset 0");
    }
    if (file.id.formatIdentifier[0] != '3' || file.id.versionNumber / 100 != 3) {
      throw Mdf3FormatError("MDF 3 file: format version is not 3.x");
    }
    file.header = block<HDBLOCK>(IDBLOCK::kSize, "HD", HDBLOCK::kSize, "header");
    file.fileComment = text(file.header.fileComment, "file comment");

    std::set<uint32_t> chain;
    // The chain ends at link 0; the group count stored in the header is not consulted. The set
    // catches a link that returns to an earlier group, which would otherwise repeat the chain.
    for (uint32_t link = file.header.firstDataGroup; link != 0;) {
      loopCheck(chain, link, "data group");
      Mdf3DataGroup dg;
      dg.group = block<DGBLOCK>(link, "DG", DGBLOCK::kShortSize, "data group");
      readChannelGroups(dg);
      // Needs the channel groups already read, because their record sizes and counts give the
      // length of the data.
      readRecords(dg, link);
      link = dg.group.nextDataGroup;
      file.dataGroups.push_back(std::move(dg));
    }
    return file;
  }

 private:
  void readChannelGroups(Mdf3DataGroup& dg) {
    // The set is new for each data group, so two data groups may link to the same channel group;
    // such repeats are limited by the budget instead.
    std::set<uint32_t> chain;
    for (uint32_t link = dg.group.firstChannelGroup; link != 0;) {
      loopCheck(chain, link, "channel group");
      Mdf3ChannelGroup cg;
      cg.group = block<CGBLOCK>(link, "CG", CGBLOCK::kSize, "channel group");
      cg.comment = text(cg.group.comment, "channel group comment");
      std::set<uint32_t> channels;
      for (uint32_t cn = cg.group.firstChannel; cn != 0;) {
        loopCheck(channels, cn, "channel");
        Mdf3Channel channel;
        channel.channel = block<CNBLOCK>(cn, "CN", CNBLOCK::kSize, "channel");
        if (channel.channel.conversion != 0) {
          channel.conversion = block<CCBLOCK>(channel.channel.conversion, "CC", CCBLOCK::kFixedSize, "conversion");
          // The size charged by block covers the conversion without its linked text blocks, so
          // these are charged here.
          spend(channel.conversion->textBlocksSize);
          for (const TXBLOCK& t : channel.conversion->textBlocks) {
            if (std::memcmp(t.id, "TX", 2) != 0 || t.blockSize <= TXBLOCK::kHeaderSize) {
              throw Mdf3FormatError(where("conversion", channel.channel.conversion) +
                                    ": a range links to no text block");
            }
          }
        }
        if (channel.channel.sourceExtension != 0) {
          channel.extension = block<CEBLOCK>(channel.channel.sourceExtension, "CE", 6, "source extension");
        }
        channel.comment = text(channel.channel.comment, "channel comment");
        channel.longName = text(channel.channel.longName, "long name");
        channel.displayName = text(channel.channel.displayName, "display name");
        cn = channel.channel.nextChannel;
        cg.channels.push_back(std::move(channel));
      }
      link = cg.group.nextChannelGroup;
      dg.channelGroups.push_back(std::move(cg));
    }
  }

  void readRecords(Mdf3DataGroup& dg, uint32_t offset) {
    if (dg.group.numberOfRecordIds > 2) {
      throw Mdf3FormatError(where("data group", offset) + ": " + std::to_string(dg.group.numberOfRecordIds) +
                            " record IDs (at most 2)");
    }
    uint64_t total = 0;
    for (const Mdf3ChannelGroup& cg : dg.channelGroups) {
      // A record takes one byte per record ID beside its recordSize bytes: size 10, one ID and 100
      // records make 11 * 100 = 1100 bytes.
      const uint64_t recordBytes = uint64_t{cg.group.recordSize} + dg.group.numberOfRecordIds;
      total += recordBytes * cg.group.numberOfRecords;
      // Stopping here keeps the sum from wrapping round in 64 bits; the total is then only a lower
      // bound, hence the "or more" in the message.
      if (total > size_) break;
    }
    if (total == 0) return;
    // dataBlock is compared with the size first, so the subtraction cannot go below zero. With a
    // size of 5000 and data at 4000, 1100 bytes exceed the remaining 1000 and are refused.
    if (dg.group.dataBlock == 0 || dg.group.dataBlock > size_ || total > size_ - dg.group.dataBlock) {
      throw Mdf3FormatError(where("data group", offset) + ": records of " + std::to_string(total) +
                            " bytes or more run past the end of the file");
    }
    spend(total);
    dg.records.resize(static_cast<size_t>(total));
    seek(dg.group.dataBlock);
    in_.read(reinterpret_cast<char*>(dg.records.data()), static_cast<std::streamsize>(total));
    check(in_.good(), where("data", dg.group.dataBlock) + ": cannot be read");
  }

  std::optional<TXBLOCK> text(uint32_t link, const char* what) {
    if (link == 0) return std::nullopt;
    return block<TXBLOCK>(link, "TX", TXBLOCK::kHeaderSize + 1, what);
  }

  // Reads a block of type id at offset after checking that its header lies in the file, that
  // its size is at least minSize and that the whole block lies in the file.
  template <class Block>
  Block block(uint64_t offset, const char* id, uint16_t minSize, const char* what) {
    // The identifier and block size need 4 bytes: in a file of 1000 bytes, link 998 leaves only 2
    // and is refused.
    if (offset > size_ || size_ - offset < 4) throw Mdf3FormatError(where(what, offset) + ": link past the end");
    seek(offset);
    char head[4];
    in_.read(head, 4);
    check(in_.good(), where(what, offset) + ": cannot be read");
    if (std::memcmp(head, id, 2) != 0) {
      throw Mdf3FormatError(where(what, offset) + ": expected \"" + id + "\", found another block");
    }
    // The uint8_t casts stop a negative char from spreading its sign bits: bytes D0 00 give 208,
    // where a signed char would give 65488.
    const uint16_t declared =
        static_cast<uint16_t>(static_cast<uint8_t>(head[2]) | (static_cast<uint8_t>(head[3]) << 8));
    if (declared < minSize) {
      throw Mdf3FormatError(where(what, offset) + ": block size " + std::to_string(declared) + " below " +
                            std::to_string(minSize));
    }
    const uint64_t reads = std::max<uint64_t>(declared, minSize);
    if (reads > size_ - offset) throw Mdf3FormatError(where(what, offset) + ": runs past the end of the file");
    spend(reads);
    seek(offset);
    Block result(in_);
    check(!in_.bad() && !in_.fail(), where(what, offset) + ": damaged contents");
    return result;
  }

  void loopCheck(std::set<uint32_t>& chain, uint32_t link, const char* what) {
    if (!chain.insert(link).second) throw Mdf3FormatError(where(what, link) + ": the chain loops back to it");
  }

  void spend(uint64_t bytes) {
    if (bytes > budget_) throw Mdf3FormatError("MDF 3 file: shared blocks add up to far more than the file holds");
    budget_ -= bytes;
  }

  void seek(uint64_t offset) {
    // A failbit left by an earlier read would make seekg do nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset), std::ios_base::beg);
  }

  static void check(bool ok, const std::string& message) {
    if (!ok) throw Mdf3FormatError(message);
  }

  std::istream& in_;
  uint64_t size_ = 0;
  uint64_t budget_ = 0;
};

// A text block as written: its text up to the first zero byte and one zero byte, so the size
// always covers the terminator.
TXBLOCK normalized(const TXBLOCK& text) { return TXBLOCK(text.textView()); }

// Block size of a conversion without its text blocks: the fixed part plus 8, 16, 40 or 20 bytes
// per entry, so a table of 3 entries adds 48. Types not listed take the fixed part alone.
uint64_t conversionBytes(const CCBLOCK& cc) {
  switch (cc.conversionType) {
    case CCBLOCK::kLinear:
    case CCBLOCK::kRational:
      return CCBLOCK::kFixedSize + 8 * cc.parameters.size();
    case CCBLOCK::kTableInterpolated:
    case CCBLOCK::kTable:
      return CCBLOCK::kFixedSize + 16 * cc.table.size();
    case CCBLOCK::kTextTable:
      return CCBLOCK::kFixedSize + 40 * cc.textTable.size();
    case CCBLOCK::kTextRange:
      return CCBLOCK::kFixedSize + 20 * cc.textRanges.size();
    case CCBLOCK::kTextFormula:
      return CCBLOCK::kFixedSize + CCBLOCK::kFormulaSize;
    default:
      return CCBLOCK::kFixedSize;
  }
}

// The conversion as written: block size from its entries, one text block per range.
CCBLOCK normalized(const CCBLOCK& cc) {
  CCBLOCK out = cc;
  out.textBlocks.clear();
  out.textBlocksSize = 0;
  if (cc.conversionType == CCBLOCK::kTextRange) {
    out.textRanges.clear();
    for (size_t i = 0; i < cc.textRanges.size(); ++i) {
      // A range without a text block of its own gets a default one, so textRanges and textBlocks
      // stay paired by index.
      TXBLOCK t = i < cc.textBlocks.size() ? normalized(cc.textBlocks[i]) : TXBLOCK();
      CCBLOCK_VTAB_RANGE_t range = cc.textRanges[i];
      range.text.assign(t.text.begin(), t.text.end());
      // textBlocksSize is kept as a 16-bit sum, so copying ends before the first range whose text
      // would take it past 65535.
      if (out.textBlocksSize + size_t{t.blockSize} > 65535) break;
      out.textBlocksSize = static_cast<uint16_t>(out.textBlocksSize + t.blockSize);
      out.textRanges.push_back(std::move(range));
      out.textBlocks.push_back(std::move(t));
    }
  }
  const uint64_t size = conversionBytes(out);
  if (size > 65535) throw Mdf3FormatError("MDF 3 file: a conversion too large for its block size");
  out.blockSize = static_cast<uint16_t>(size);
  return out;
}

// Hands out file offsets in writing order.
class Layout {
 public:
  // Returns the start of the reserved bytes and moves past them: the 64-byte identification gets
  // 0, the 208-byte header 64 and the next block 272.
  uint32_t place(uint64_t bytes) {
    const uint64_t at = next_;
    next_ += bytes;
    if (next_ > UINT32_MAX) throw Mdf3FormatError("MDF 3 file: larger than 32-bit links reach");
    return static_cast<uint32_t>(at);
  }
  // Reserves the normalized size, so the caller has to normalize the text itself before it is
  // written. 0 means no link and cannot be a text's offset, since the identification block takes
  // it.
  uint32_t placeOptional(const std::optional<TXBLOCK>& text) {
    return text ? place(normalized(*text).blockSize) : 0;
  }

 private:
  uint64_t next_ = 0;
};

}  // namespace mdf3file_detail

Mdf3File Mdf3File::read(std::istream& in) { return mdf3file_detail::TreeReader(in).readFile(); }

// The size limits are checked in the first pass, so those errors are thrown before a byte reaches
// out. Links count from 0, so out should stand at the start of the file.
void Mdf3File::write(std::ostream& out) const {
  using mdf3file_detail::normalized;
  // First pass: the offsets and the blocks with their links; second pass: the bytes.
  Mdf3File file = *this;
  mdf3file_detail::Layout layout;
  layout.place(IDBLOCK::kSize);
  const uint32_t headerAt = layout.place(HDBLOCK::kSize);
  (void)headerAt;
  if (file.dataGroups.size() > UINT16_MAX) throw Mdf3FormatError("MDF 3 file: more data groups than 65535");
  file.header.blockSize = HDBLOCK::kSize;
  file.header.numberOfDataGroups = static_cast<uint16_t>(file.dataGroups.size());
  file.header.fileComment = layout.placeOptional(file.fileComment);
  if (file.fileComment) file.fileComment = normalized(*file.fileComment);

  std::vector<uint32_t> dataAt(file.dataGroups.size());
  for (size_t d = 0; d < file.dataGroups.size(); ++d) {
    Mdf3DataGroup& dg = file.dataGroups[d];
    const uint32_t dgAt = layout.place(DGBLOCK::kSize);
    // A group's offset is known only now, so the link is set in its predecessor, whose own turn
    // had reset it to 0; the last group keeps the 0 that ends the chain. Channel groups and
    // channels below are linked the same way.
    if (d > 0) file.dataGroups[d - 1].group.nextDataGroup = dgAt;
    else file.header.firstDataGroup = dgAt;
    dg.group.blockSize = DGBLOCK::kSize;
    dg.group.nextDataGroup = 0;
    dg.group.firstChannelGroup = 0;
    if (dg.channelGroups.size() > UINT16_MAX) throw Mdf3FormatError("MDF 3 file: more channel groups than 65535");
    dg.group.numberOfChannelGroups = static_cast<uint16_t>(dg.channelGroups.size());
    for (size_t g = 0; g < dg.channelGroups.size(); ++g) {
      Mdf3ChannelGroup& cg = dg.channelGroups[g];
      const uint32_t cgAt = layout.place(CGBLOCK::kSize);
      if (g > 0) dg.channelGroups[g - 1].group.nextChannelGroup = cgAt;
      else dg.group.firstChannelGroup = cgAt;
      cg.group.blockSize = CGBLOCK::kSize;
      cg.group.nextChannelGroup = 0;
      cg.group.firstChannel = 0;
      cg.group.comment = layout.placeOptional(cg.comment);
      if (cg.comment) cg.comment = normalized(*cg.comment);
      if (cg.channels.size() > UINT16_MAX) throw Mdf3FormatError("MDF 3 file: more channels than 65535");
      cg.group.numberOfChannels = static_cast<uint16_t>(cg.channels.size());
      for (size_t c = 0; c < cg.channels.size(); ++c) {
        Mdf3Channel& ch = cg.channels[c];
        const uint32_t cnAt = layout.place(CNBLOCK::kSize);
        if (c > 0) cg.channels[c - 1].channel.nextChannel = cnAt;
        else cg.group.firstChannel = cnAt;
        ch.channel.blockSize = CNBLOCK::kSize;
        ch.channel.nextChannel = 0;
        ch.channel.dependency = 0;
        if (ch.conversion) {
          // Has to come before place, because it sets the block size and textBlocksSize that are
          // reserved next.
          ch.conversion = normalized(*ch.conversion);
          ch.channel.conversion = layout.place(uint64_t{ch.conversion->blockSize} + ch.conversion->textBlocksSize);
        } else {
          ch.channel.conversion = 0;
        }
        if (ch.extension) {
          ch.extension->blockSize = CEBLOCK::kSize;
          ch.channel.sourceExtension = layout.place(CEBLOCK::kSize);
        } else {
          ch.channel.sourceExtension = 0;
        }
        ch.channel.comment = layout.placeOptional(ch.comment);
        if (ch.comment) ch.comment = normalized(*ch.comment);
        ch.channel.longName = layout.placeOptional(ch.longName);
        if (ch.longName) ch.longName = normalized(*ch.longName);
        ch.channel.displayName = layout.placeOptional(ch.displayName);
        if (ch.displayName) ch.displayName = normalized(*ch.displayName);
      }
    }
    // Record size, record count and number of record IDs are not derived from records; the caller
    // keeps them in agreement, as readRecords computes the length from them.
    dg.group.dataBlock = dg.records.empty() ? 0 : layout.place(dg.records.size());
  }

  // The order here has to match the place calls above, down to the conversion, extension and texts
  // of a channel; one block out of turn would make links point to the wrong bytes.
  out << file.id << file.header;
  if (file.fileComment) out << *file.fileComment;
  for (const Mdf3DataGroup& dg : file.dataGroups) {
    out << dg.group;
    for (const Mdf3ChannelGroup& cg : dg.channelGroups) {
      out << cg.group;
      if (cg.comment) out << *cg.comment;
      for (const Mdf3Channel& ch : cg.channels) {
        out << ch.channel;
        if (ch.conversion) out << *ch.conversion;
        if (ch.extension) out << *ch.extension;
        if (ch.comment) out << *ch.comment;
        if (ch.longName) out << *ch.longName;
        if (ch.displayName) out << *ch.displayName;
      }
    }
    out.write(reinterpret_cast<const char*>(dg.records.data()), static_cast<std::streamsize>(dg.records.size()));
  }
}

}  // namespace mdf_v3_30
