/*
 * Implements the header bytes, link list and 8-byte alignment that the block classes share, and
 * the reading they build on. readExactly fetches bytes, readBlock checks the header and splits the
 * rest into links and data, and readFixedBlock adds a size check. These three work on local copies
 * and hand results over at the end, so a failure leaves the caller's objects as they were, though
 * the stream may have moved on.
 */
#include "mdf/v4_10/HeaderSection.h"

#include "mdf/v4_10/BlockIo.h"

#include <algorithm>

namespace mdf_v4_10 {

namespace headersection {

uint32_t idFromLetters(std::string_view letters) {
  // Missing letters become zero bytes and further ones are ignored. "HD" gives 0x44482323, which
  // is 23 23 48 44 in little-endian byte order.
  const char first = letters.size() > 0 ? letters[0] : '\0';
  const char second = letters.size() > 1 ? letters[1] : '\0';
  return HeaderSection::makeId(first, second);
}

} // namespace headersection

HeaderSection::HeaderSection(std::string_view letters) : mdfID_(headersection::idFromLetters(letters)) {}

HeaderSection::HeaderSection(std::string_view letters, uint64_t length, uint64_t linkCount)
    : mdfID_(headersection::idFromLetters(letters)),
      length_(length),
      link_count_(linkCount),
      links_(static_cast<std::size_t>(linkCount), 0) {}

std::string HeaderSection::getTypeLetters() const {
  return std::string{static_cast<char>((mdfID_ >> 16) & 0xFF), static_cast<char>((mdfID_ >> 24) & 0xFF)};
}

void HeaderSection::setLink(std::size_t index, int64_t link) {
  if (index >= links_.size()) {
    // Growing the list leaves link_count_ as it was, and link_count_ is what the header bytes
    // carry.
    links_.resize(index + 1, 0);
  }
  links_[index] = link;
}

std::size_t HeaderSection::countUsedLinks(const std::vector<int64_t>& links) {
  return static_cast<std::size_t>(std::count_if(links.begin(), links.end(), [](int64_t link) { return link != 0; }));
}

std::ostream& operator<<(std::ostream& out, const HeaderSection& header) {
  blockio::FieldWriter fields;
  fields.u32(header.getId());
  fields.zeros(4);
  fields.u64(header.getLength());
  fields.u64(header.getLinkCount());
  fields.writeTo(out);
  return out;
}

uint8_t calcPadding(uint64_t position) {
  // A block ending at 61 has rest 5 and needs 3 bytes; one ending at 64 needs 0, not 8.
  const uint64_t rest = position % 8;
  return rest == 0 ? 0 : static_cast<uint8_t>(8 - rest);
}

void writePadding(std::ostream& out, uint8_t count) {
  // 256 zeros cover every uint8_t count, which is at most 255.
  static const char zeros[256] = {};
  out.write(zeros, count);
}

namespace blockio {

bool readExactly(std::istream& in, uint64_t count, std::vector<uint8_t>& out) {
  // Large enough for every block of fields in one step; data blocks grow by this much per read.
  constexpr uint64_t kChunk = 1u << 20;
  std::vector<uint8_t> bytes;
  uint64_t done = 0;
  while (done < count) {
    // Memory grows only as bytes arrive, so a damaged length fails at the end of the stream
    // instead of forcing one huge allocation. A count of 2.5 MiB takes steps of 1, 1 and 0.5 MiB;
    // a count of 0 reads nothing and succeeds.
    const uint64_t step = std::min(kChunk, count - done);
    bytes.resize(static_cast<std::size_t>(done + step));
    in.read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(step));
    if (!in || static_cast<uint64_t>(in.gcount()) != step) {
      in.setstate(std::ios::failbit);
      return false;
    }
    done += step;
  }
  out = std::move(bytes);
  return true;
}

} // namespace blockio

bool readBlock(std::istream& in, uint32_t expectedId, HeaderSection& header, std::vector<uint8_t>& data) {
  if (!in) {
    return false;
  }
  std::vector<uint8_t> head;
  if (!blockio::readExactly(in, HeaderSection::kHeaderSize, head)) {
    return false;
  }
  blockio::FieldReader fields(head);
  const uint32_t id = fields.u32();
  fields.skip(4);
  const uint64_t length = fields.u64();
  const uint64_t linkCount = fields.u64();
  // The links must fit inside the block; the division keeps a huge link count from overflowing.
  if (id != expectedId || length < HeaderSection::kHeaderSize ||
      linkCount > (length - HeaderSection::kHeaderSize) / 8) {
    // A length of 104 allows at most (104 - 24) / 8 = 10 links. The length is tested before the
    // subtraction because the unsigned result would wrap for lengths below 24.
    in.setstate(std::ios::failbit);
    return false;
  }
  std::vector<uint8_t> body;
  if (!blockio::readExactly(in, length - HeaderSection::kHeaderSize, body)) {
    return false;
  }
  blockio::FieldReader linkReader(body);
  std::vector<int64_t> links(static_cast<std::size_t>(linkCount));
  for (int64_t& link : links) {
    link = linkReader.i64();
  }
  // Starting from the caller's header keeps its padding size, which the block's bytes do not hold.
  HeaderSection read(header);
  read.setLength(length);
  read.setLinkCount(linkCount);
  read.links() = std::move(links);
  header = std::move(read);
  // For an HD block the 6 links take 48 of the 80 body bytes, which leaves 32 as data.
  data.assign(body.begin() + static_cast<std::ptrdiff_t>(linkCount * 8), body.end());
  return true;
}

bool readFixedBlock(std::istream& in, uint32_t expectedId, uint64_t length, uint64_t linkCount, HeaderSection& header,
                    std::vector<uint8_t>& data) {
  // The copies are needed because readBlock replaces its outputs before the sizes are compared
  // below.
  HeaderSection read = header;
  std::vector<uint8_t> bytes;
  if (!readBlock(in, expectedId, read, bytes)) {
    return false;
  }
  if (read.getLength() != length || read.getLinkCount() != linkCount) {
    in.setstate(std::ios::failbit);
    return false;
  }
  header = std::move(read);
  data = std::move(bytes);
  return true;
}

} // namespace mdf_v4_10
