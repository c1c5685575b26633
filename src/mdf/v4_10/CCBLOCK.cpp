/*
 * Holds a conversion as a type code and two arrays, values and reference links, and converts it to
 * and from block bytes. The typed setters flatten their arguments into those arrays, in an order
 * that depends on the type, and hand them to replace. In memory header_ carries the four fixed
 * links and references_ the others: reading splits them and writing joins them again.
 */
#include "mdf/v4_10/CCBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <stdexcept>

namespace mdf_v4_10 {

namespace ccblock {

void checkCount(std::size_t count) {
  if (count > CCBLOCK::kMaxEntries) {
    throw std::length_error("MDF CC block: more references or values than its 16-bit counts can hold");
  }
}

} // namespace ccblock

CCBLOCK::CCBLOCK(uint8_t conversionType)
    : BlockBase(HeaderSection("CC", kBaseLength, kFixedLinkCount)), type_(conversionType) {}

CCBLOCK::CCBLOCK(std::istream& in) : CCBLOCK(kIdentity) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  // Fields go into a separate block that replaces this one after the checks, so a failure leaves
  // the identity conversion set up by the delegated constructor.
  CCBLOCK read(fields.u8());
  read.precision_ = fields.u8();
  read.flags_ = fields.u16();
  const uint16_t referenceCount = fields.u16();
  // The two counts must match the block exactly: 2 values need 16 bytes left after the range
  // fields, and 3 references need 7 links in the header.
  const uint16_t valueCount = fields.u16();
  read.physicalRangeMin_ = fields.f64();
  read.physicalRangeMax_ = fields.f64();
  // The values must lie inside the block before any is taken.
  if (!fields.ok() || fields.remaining() != 8u * valueCount ||
      header.getLinks().size() != kFixedLinkCount + referenceCount) {
    in.setstate(std::ios::failbit);
    return;
  }
  read.values_.resize(valueCount);
  for (double& value : read.values_) {
    value = fields.f64();
  }
  std::vector<int64_t>& links = header.links();
  read.references_.assign(links.begin() + kFixedLinkCount, links.end());
  // links refers into header, so the references are copied out first, and the cut must come before
  // header is stored; otherwise header_ would hold them too.
  links.resize(kFixedLinkCount);
  read.header_ = header;
  *this = read;
}

void CCBLOCK::setPhysicalRangeValid(bool valid) {
  flags_ = static_cast<uint16_t>(valid ? (flags_ | 0x2) : (flags_ & ~0x2));
}

void CCBLOCK::addReference(int64_t link) {
  // Checked for the size after the append, so entry 65536 is refused while the array is still
  // unchanged.
  ccblock::checkCount(references_.size() + 1);
  references_.push_back(link);
}

void CCBLOCK::addValue(double value) {
  ccblock::checkCount(values_.size() + 1);
  values_.push_back(value);
}

bool CCBLOCK::getReference(uint16_t index, int64_t& link) const {
  if (index >= references_.size()) {
    return false;
  }
  link = references_[index];
  return true;
}

bool CCBLOCK::getValue(uint16_t index, double& value) const {
  if (index >= values_.size()) {
    return false;
  }
  value = values_[index];
  return true;
}

void CCBLOCK::removeReference(uint16_t index) {
  if (index < references_.size()) {
    // Later references move down one index. values_ is not touched, so for a type that pairs the
    // arrays the matching values must be removed too.
    references_.erase(references_.begin() + index);
  }
}

void CCBLOCK::removeValue(uint16_t index) {
  if (index < values_.size()) {
    values_.erase(values_.begin() + index);
  }
}

int64_t CCBLOCK::seekReference(std::istream& in, uint16_t index) const {
  if (index >= references_.size()) {
    return 0;
  }
  in.seekg(references_[index]);
  return references_[index];
}

void CCBLOCK::replace(uint8_t type, std::vector<double> values, std::vector<int64_t> references) {
  // Both checks come before the first assignment, so a throw leaves the old conversion whole. The
  // limit counts array elements, not table rows: 32768 value pairs make 65536 values and are
  // refused. Precision, flags, physical range and fixed links are kept.
  ccblock::checkCount(values.size());
  ccblock::checkCount(references.size());
  type_ = type;
  values_ = std::move(values);
  references_ = std::move(references);
}

void CCBLOCK::setIdentity() {
  replace(kIdentity, {}, {});
}

void CCBLOCK::setLinear(double offset, double factor) {
  // The offset is stored first: setLinear(10, 2) gives the values 10, 2 and maps raw 3 to 16.
  replace(kLinear, {offset, factor}, {});
}

void CCBLOCK::setRational(double p1, double p2, double p3, double p4, double p5, double p6) {
  replace(kRational, {p1, p2, p3, p4, p5, p6}, {});
}

void CCBLOCK::setAlgebraic(int64_t formulaLink) {
  replace(kAlgebraic, {}, {formulaLink});
}

void CCBLOCK::setValueToValue(bool interpolate, const ValueTable& table) {
  std::vector<double> values;
  values.reserve(2 * table.size());
  // The map iterates in ascending key order without duplicates, so the stored pairs are already
  // sorted.
  for (const auto& [key, value] : table) {
    values.push_back(key);
    values.push_back(value);
  }
  replace(interpolate ? kValueToValueInterpolated : kValueToValue, std::move(values), {});
}

void CCBLOCK::setValueRangeToValue(const RangeValueTable& table, double defaultValue) {
  std::vector<double> values;
  values.reserve(3 * table.size() + 1);
  for (const auto& [range, value] : table) {
    values.push_back(range.first);
    values.push_back(range.second);
    values.push_back(value);
  }
  // The default has no range and closes the array: two rows give 2 × 3 + 1 = 7 values.
  values.push_back(defaultValue);
  replace(kValueRangeToValue, std::move(values), {});
}

void CCBLOCK::setValueToText(const ValueTextTable& table, int64_t defaultLink) {
  std::vector<double> values;
  std::vector<int64_t> references;
  for (const auto& [key, link] : table) {
    values.push_back(key);
    references.push_back(link);
  }
  // One reference more than there are values; the unpaired last one is the default, so it must be
  // appended after the rows.
  references.push_back(defaultLink);
  replace(kValueToText, std::move(values), std::move(references));
}

void CCBLOCK::setValueRangeToText(const RangeTextTable& table, int64_t defaultLink) {
  std::vector<double> values;
  std::vector<int64_t> references;
  for (const auto& [range, link] : table) {
    values.push_back(range.first);
    values.push_back(range.second);
    references.push_back(link);
  }
  // Each row has two values but one reference, so two rows give 4 values and, with the default, 3
  // references.
  references.push_back(defaultLink);
  replace(kValueRangeToText, std::move(values), std::move(references));
}

void CCBLOCK::setTextToValue(const TextValueTable& table, double defaultValue) {
  std::vector<double> values;
  std::vector<int64_t> references;
  for (const auto& [link, value] : table) {
    references.push_back(link);
    values.push_back(value);
  }
  // Here the inputs are links and the default is a number, so values_ is the array with the extra
  // last entry.
  values.push_back(defaultValue);
  replace(kTextToValue, std::move(values), std::move(references));
}

void CCBLOCK::setTextToText(const TextTextTable& table, int64_t defaultLink) {
  std::vector<int64_t> references;
  // Rows come out in order of the input link's number, not of the text it points to. Two rows give
  // 5 references with the default.
  for (const auto& [input, output] : table) {
    references.push_back(input);
    references.push_back(output);
  }
  references.push_back(defaultLink);
  replace(kTextToText, {}, std::move(references));
}

std::ostream& operator<<(std::ostream& out, const CCBLOCK& block) {
  HeaderSection header = block.getHeader();
  // This refers into the local header copy, so joining the references to the fixed links leaves
  // the block unchanged.
  std::vector<int64_t>& links = header.links();
  links.resize(CCBLOCK::kFixedLinkCount);
  links.insert(links.end(), block.references_.begin(), block.references_.end());
  header.setLength(block.calcLength());
  header.setLinkCount(links.size());

  blockio::FieldWriter fields;
  fields.links(links);
  fields.u8(block.type_);
  fields.u8(block.precision_);
  fields.u16(block.flags_);
  // The 16-bit count cannot wrap, because addReference and replace check the size and a read block
  // takes its count from a 16-bit field.
  fields.u16(block.getReferenceCount());
  fields.u16(block.getValueCount());
  fields.f64(block.physicalRangeMin_);
  fields.f64(block.physicalRangeMax_);
  for (double value : block.values_) {
    fields.f64(value);
  }
  out << header;
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
