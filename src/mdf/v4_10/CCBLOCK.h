#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

// The conversion block "##CC": 4 fixed links (name, unit, comment, inverse conversion), then
// one link per reference; length 80 + 8 per reference + 8 per value. Behind the links:
//   +0 1 conversion type   +1 1 precision (255: not given)   +2 2 flags (bit 0 precision valid,
//   bit 1 physical range valid, bit 2 status string)   +4 2 reference count   +6 2 value count
//   +8 8 physical range min   +16 8 physical range max   +24 8 per value (doubles)
namespace mdf_v4_10 {

class CCBLOCK : public BlockBase {
public:
  static constexpr uint64_t kFixedLinkCount = 4;
  static constexpr uint64_t kBaseLength = 80;
  // Reference and value counts are 16-bit fields.
  static constexpr std::size_t kMaxEntries = 0xFFFF;

  enum Type : uint8_t {
    kIdentity = 0,
    kLinear = 1,
    kRational = 2,
    kAlgebraic = 3,
    kValueToValueInterpolated = 4,
    kValueToValue = 5,
    kValueRangeToValue = 6,
    kValueToText = 7,
    kValueRangeToText = 8,
    kTextToValue = 9,
    kTextToText = 10,
  };

  // Conversion tables; ranges are (lower, upper) pairs, texts are links to their blocks.
  using ValueTable = std::map<double, double>;
  using RangeValueTable = std::map<std::pair<double, double>, double>;
  using ValueTextTable = std::map<double, int64_t>;
  using RangeTextTable = std::map<std::pair<double, double>, int64_t>;
  using TextValueTable = std::map<int64_t, double>;
  using TextTextTable = std::map<int64_t, int64_t>;

  // Links 0, precision 255, no references and no values.
  explicit CCBLOCK(uint8_t conversionType);
  // Reads the block at the stream's position; its link count must match its reference count.
  // On failure the stream fails and the block is an identity conversion.
  explicit CCBLOCK(std::istream& in);

  void setType(uint8_t type) { type_ = type; }
  void setNameLink(int64_t link) { header_.setLink(0, link); }
  void setUnitLink(int64_t link) { header_.setLink(1, link); }
  void setCommentLink(int64_t link) { header_.setLink(2, link); }
  void setInverseLink(int64_t link) { header_.setLink(3, link); }
  void setPhysicalRangeMin(double value) { physicalRangeMin_ = value; }
  void setPhysicalRangeMax(double value) { physicalRangeMax_ = value; }
  void setPhysicalRangeValid(bool valid);

  // Append to the arrays; throw std::length_error when the 16-bit count is full.
  void addReference(int64_t link);
  void addValue(double value);
  // False when the index is not below the count, else the element.
  bool getReference(uint16_t index, int64_t& link) const;
  bool getValue(uint16_t index, double& value) const;
  // Remove one element; an index not below the count changes nothing.
  void removeReference(uint16_t index);
  void removeValue(uint16_t index);
  // Positions the stream at the referenced block and returns its link; 0 and the stream
  // untouched when the index is not below the count.
  int64_t seekReference(std::istream& in, uint16_t index) const;

  // The type setters set the type and replace both arrays; a table with more entries than
  // the counts can hold throws std::length_error and changes nothing.
  void setIdentity();
  // physical = factor × raw + offset
  void setLinear(double offset, double factor);
  void setRational(double p1, double p2, double p3, double p4, double p5, double p6);
  void setAlgebraic(int64_t formulaLink);
  void setValueToValue(bool interpolate, const ValueTable& table);
  void setValueRangeToValue(const RangeValueTable& table, double defaultValue);
  void setValueToText(const ValueTextTable& table, int64_t defaultLink);
  void setValueRangeToText(const RangeTextTable& table, int64_t defaultLink);
  void setTextToValue(const TextValueTable& table, double defaultValue);
  void setTextToText(const TextTextTable& table, int64_t defaultLink);

  int64_t getNameLink() const { return header_.getLink(0); }
  int64_t getUnitLink() const { return header_.getLink(1); }
  int64_t getCommentLink() const { return header_.getLink(2); }
  int64_t getInverseLink() const { return header_.getLink(3); }
  uint8_t getType() const { return type_; }
  uint8_t getPrecision() const { return precision_; }
  uint16_t getFlags() const { return flags_; }
  bool getPrecisionValid() const { return (flags_ & 0x1) != 0; }
  bool getPhysicalRangeValid() const { return (flags_ & 0x2) != 0; }
  bool getStatusString() const { return (flags_ & 0x4) != 0; }
  double getPhysicalRangeMin() const { return physicalRangeMin_; }
  double getPhysicalRangeMax() const { return physicalRangeMax_; }
  uint16_t getReferenceCount() const { return static_cast<uint16_t>(references_.size()); }
  uint16_t getValueCount() const { return static_cast<uint16_t>(values_.size()); }
  const std::vector<int64_t>& getReferences() const { return references_; }
  const std::vector<double>& getValues() const { return values_; }

  uint64_t calcLength() const { return kBaseLength + 8 * references_.size() + 8 * values_.size(); }

  friend std::ostream& operator<<(std::ostream& out, const CCBLOCK& block);

private:
  void replace(uint8_t type, std::vector<double> values, std::vector<int64_t> references);

  uint8_t type_;
  uint8_t precision_ = 255;
  uint16_t flags_ = 0;
  double physicalRangeMin_ = 0.0;
  double physicalRangeMax_ = 0.0;
  std::vector<int64_t> references_;
  std::vector<double> values_;
};

std::ostream& operator<<(std::ostream& out, const CCBLOCK& block);

} // namespace mdf_v4_10
