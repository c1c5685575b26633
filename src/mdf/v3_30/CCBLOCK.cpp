/*
 * Builds, reads, compares, writes and prints a conversion block: a fixed part followed by a
 * variable part whose layout conversionType selects. The same switch over the type recurs in the
 * reading constructor, operator==, operator<< and print, so a new type needs a case in each.
 * blockSize and sizeInformation are stored fields that the building methods keep in step with the
 * entries; operator<< writes them as they stand. Text ranges are special: their texts are blocks
 * of their own, reached by file positions and written behind the range entries.
 */
#include "mdf/v3_30/CCBLOCK.h"

#include <cstring>
#include <string_view>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

namespace ccblock_detail {
// Entry sizes in the file: one 8-byte number, a pair of them, a number with its text, and two
// bounds with a 4-byte link.
constexpr size_t kParameterEntry = 8;
constexpr size_t kTableEntry = 16;
constexpr size_t kTextTableEntry = 40;
constexpr size_t kTextRangeEntry = 20;
constexpr size_t kMaxSize = 65535;

// Whether an entry of entrySize more bytes keeps the block size and the size information in
// their 16 bits.
bool roomFor(const CCBLOCK& block, size_t entrySize) {
  // A block of 65,500 bytes takes another 20-byte entry (65,520) but not a 40-byte one (65,540).
  // The sum is formed in size_t, so it does not wrap at 16 bits.
  return block.blockSize + entrySize <= kMaxSize && block.sizeInformation < kMaxSize;
}
std::string_view asText(const std::string& text) {
  // Stops at the first zero byte or at the string's end, so a text with a closing zero equals the
  // same text without one.
  return std::string_view(text.data(), ::strnlen(text.data(), text.size()));
}
}  // namespace ccblock_detail

CCBLOCK::CCBLOCK() {
  std::memcpy(id, "CC", 2);
  std::memset(unit, 0, sizeof unit);
  std::memset(formula, 0, sizeof formula);
}

// The delegated constructor sets unit and type; the formula always takes its full field, so the
// block size does not depend on the text's length.
CCBLOCK::CCBLOCK(const char* unit, const char* formula) : CCBLOCK(unit, kTextFormula) {
  bytes::copyText(this->formula, sizeof this->formula, formula, sizeof this->formula);
  blockSize = kFixedSize + kFormulaSize;
}

CCBLOCK::CCBLOCK(const char* unit, double offset, double factor) : CCBLOCK() { setLinear(unit, offset, factor); }

CCBLOCK::CCBLOCK(const char* unit, double a, double b, double c, double d, double e, double f)
    : CCBLOCK(unit, kRational) {
  parameters = {a, b, c, d, e, f};
  sizeInformation = 6;
  blockSize = static_cast<uint16_t>(kFixedSize + 6 * ccblock_detail::kParameterEntry);
}

CCBLOCK::CCBLOCK(const char* unit, uint16_t conversionType) : CCBLOCK() {
  bytes::copyText(this->unit, sizeof this->unit, unit, sizeof this->unit);
  // Table types start without entries; the add methods check this type before they take one.
  this->conversionType = conversionType;
}

CCBLOCK::CCBLOCK(uint16_t conversionType) : CCBLOCK() { this->conversionType = conversionType; }

CCBLOCK::CCBLOCK(std::istream& in) : CCBLOCK() {
  uint8_t b[kFixedSize];
  // A short fixed part leaves the block as the default constructor made it.
  if (!bytes::readExact(in, b, sizeof b)) return;
  std::memcpy(id, b, 2);
  blockSize = bytes::getU16(b + 2);
  rangeValid = bytes::getU16(b + 4);
  minimum = bytes::getF64(b + 6);
  maximum = bytes::getF64(b + 14);
  std::memcpy(unit, b + 22, 20);
  conversionType = bytes::getU16(b + 42);
  sizeInformation = bytes::getU16(b + 44);

  const size_t n = sizeInformation;
  // Without the test a blockSize below kFixedSize would wrap to a huge count of bytes to read.
  const size_t variable = blockSize > kFixedSize ? blockSize - kFixedSize : 0;
  uint8_t e[kFormulaSize];
  switch (conversionType) {
    case kLinear:
    case kRational:
      // The count n must fit the block, but the loop takes as many entries as the block size
      // holds: with n = 2 and 24 variable bytes, three parameters are read.
      if (blockSize < kFixedSize + ccblock_detail::kParameterEntry * n) break;
      for (size_t i = 0; i < variable / ccblock_detail::kParameterEntry; ++i) {
        if (!bytes::readExact(in, e, ccblock_detail::kParameterEntry)) break;
        parameters.push_back(bytes::getF64(e));
      }
      break;
    case kTextTable:
      if (blockSize < kFixedSize + ccblock_detail::kTextTableEntry * n) break;
      for (size_t i = 0; i < variable / ccblock_detail::kTextTableEntry; ++i) {
        // The break leaves the loop, so entries read before a short one are kept.
        if (!bytes::readExact(in, e, ccblock_detail::kTextTableEntry)) break;
        CCBLOCK_VTAB_t entry;
        entry.value = bytes::getF64(e);
        std::memcpy(entry.text, e + 8, sizeof entry.text);
        textTable.push_back(entry);
      }
      break;
    case kTextRange: {
      if (blockSize < kFixedSize + ccblock_detail::kTextRangeEntry * n) break;
      size_t total = 0;
      for (size_t i = 0; i < variable / ccblock_detail::kTextRangeEntry; ++i) {
        if (!bytes::readExact(in, e, ccblock_detail::kTextRangeEntry)) break;
        // The link is an absolute file position. Reading the text moves the stream away from the
        // range entries, so the place of the next entry is remembered here and restored at the end
        // of the pass.
        const std::istream::pos_type resume = in.tellg();
        in.seekg(static_cast<std::streamoff>(bytes::getU32(e + 16)), std::ios_base::beg);
        TXBLOCK block(in);
        // The total is a 16-bit field: more text than it can count is a damaged table, and
        // refusing it keeps what a small file can make us hold small.
        total += block.blockSize;
        if (!in.good() || total > ccblock_detail::kMaxSize) {
          in.setstate(std::ios_base::badbit);
          break;
        }
        CCBLOCK_VTAB_RANGE_t range;
        range.lower = bytes::getF64(e);
        range.upper = bytes::getF64(e + 8);
        range.text.assign(block.text.begin(), block.text.end());
        // Both lists grow together after the check above, so index i means the same range in each;
        // total is at most 65,535 here and fits the 16-bit field.
        textRanges.push_back(std::move(range));
        textBlocks.push_back(std::move(block));
        textBlocksSize = static_cast<uint16_t>(total);
        in.seekg(resume);
      }
      break;
    }
    case kTableInterpolated:
    case kTable:
      if (blockSize < kFixedSize + ccblock_detail::kTableEntry * n) break;
      for (size_t i = 0; i < variable / ccblock_detail::kTableEntry; ++i) {
        if (!bytes::readExact(in, e, ccblock_detail::kTableEntry)) break;
        table.push_back(CCBLOCK_TAB_t{bytes::getF64(e), bytes::getF64(e + 8)});
      }
      break;
    case kTextFormula:
      if (blockSize < kFixedSize + kFormulaSize) break;
      if (bytes::readExact(in, e, kFormulaSize)) std::memcpy(formula, e, kFormulaSize);
      break;
    default:
      break;
  }
}

// Replaces the unit, type, size and parameters together, so it also turns a block of another type
// into a linear one.
void CCBLOCK::setLinear(const char* unit, double offset, double factor) {
  bytes::copyText(this->unit, sizeof this->unit, unit, sizeof this->unit);
  conversionType = kLinear;
  sizeInformation = 2;
  blockSize = static_cast<uint16_t>(kFixedSize + 2 * ccblock_detail::kParameterEntry);
  parameters = {offset, factor};
}

// The checks come before the first change, so a refused entry leaves the block as it was; the
// other two add methods keep the same rule.
bool CCBLOCK::addTableEntry(double internal, double physical) {
  if (conversionType != kTableInterpolated && conversionType != kTable) return false;
  if (!ccblock_detail::roomFor(*this, ccblock_detail::kTableEntry)) return false;
  table.push_back(CCBLOCK_TAB_t{internal, physical});
  ++sizeInformation;
  blockSize = static_cast<uint16_t>(blockSize + ccblock_detail::kTableEntry);
  return true;
}

bool CCBLOCK::addTextTableEntry(double value, const char* text) {
  if (conversionType != kTextTable) return false;
  if (!ccblock_detail::roomFor(*this, ccblock_detail::kTextTableEntry)) return false;
  CCBLOCK_VTAB_t entry;
  entry.value = value;
  // The limit is one less than the field, which leaves its last byte for the closing zero.
  bytes::copyText(entry.text, sizeof entry.text, text, sizeof entry.text - 1);
  textTable.push_back(entry);
  ++sizeInformation;
  blockSize = static_cast<uint16_t>(blockSize + ccblock_detail::kTextTableEntry);
  return true;
}

bool CCBLOCK::addTextRangeEntry(double lower, double upper, const char* text) {
  if (conversionType != kTextRange) return false;
  if (!ccblock_detail::roomFor(*this, ccblock_detail::kTextRangeEntry)) return false;
  // A null text counts as an empty one and still gets a text block.
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (!TXBLOCK::fits(length)) return false;
  TXBLOCK block(text, length);
  // Added as size_t: 65,000 bytes held and 600 more give 65,600 and are refused instead of
  // wrapping to 64.
  if (textBlocksSize + static_cast<size_t>(block.blockSize) > ccblock_detail::kMaxSize) return false;
  textRanges.push_back(CCBLOCK_VTAB_RANGE_t{lower, upper, std::string(text != nullptr ? text : "", length)});
  textBlocksSize = static_cast<uint16_t>(textBlocksSize + block.blockSize);
  textBlocks.push_back(std::move(block));
  ++sizeInformation;
  // Grows by the range entry alone; the text's bytes are counted in textBlocksSize.
  blockSize = static_cast<uint16_t>(blockSize + ccblock_detail::kTextRangeEntry);
  return true;
}

bool CCBLOCK::operator==(const CCBLOCK& other) const {
  if (rangeValid != other.rangeValid) return false;
  // A NaN limit equals nothing, so a block holding one is not even equal to itself.
  if (!(minimum == other.minimum) || !(maximum == other.maximum)) return false;
  // Bytes behind a closing zero do not count, and a unit that fills its field needs none.
  if (std::strncmp(unit, other.unit, sizeof unit) != 0) return false;
  if (conversionType != other.conversionType || sizeInformation != other.sizeInformation) return false;
  // Equal lengths are settled here so the loop below can index both lists.
  if (parameters.size() != other.parameters.size()) return false;
  switch (conversionType) {
    case kLinear:
    case kRational:
      for (size_t i = 0; i < parameters.size(); ++i) {
        if (!(parameters[i] == other.parameters[i])) return false;
      }
      return true;
    case kTextTable:
      if (textTable.size() != other.textTable.size()) return false;
      for (size_t i = 0; i < textTable.size(); ++i) {
        if (!(textTable[i].value == other.textTable[i].value)) return false;
        if (std::strncmp(textTable[i].text, other.textTable[i].text, sizeof textTable[i].text) != 0) return false;
      }
      return true;
    case kTextRange:
      if (textRanges.size() != other.textRanges.size()) return false;
      for (size_t i = 0; i < textRanges.size(); ++i) {
        const CCBLOCK_VTAB_RANGE_t& a = textRanges[i];
        const CCBLOCK_VTAB_RANGE_t& b = other.textRanges[i];
        // As texts: a range read back holds its text block's closing zero byte, a built one not.
        if (!(a.lower == b.lower) || !(a.upper == b.upper) || ccblock_detail::asText(a.text) != ccblock_detail::asText(b.text)) {
          return false;
        }
      }
      return true;
    case kTableInterpolated:
    case kTable:
      if (table.size() != other.table.size()) return false;
      for (size_t i = 0; i < table.size(); ++i) {
        if (!(table[i].internal == other.table[i].internal) || !(table[i].physical == other.table[i].physical)) {
          return false;
        }
      }
      return true;
    case kTextFormula:
      return std::strncmp(formula, other.formula, sizeof formula) == 0;
    // For other types the fields compared above decide.
    default:
      return true;
  }
}

std::ostream& operator<<(std::ostream& os, const CCBLOCK& block) {
  uint8_t b[CCBLOCK::kFixedSize];
  std::memcpy(b, block.id, 2);
  bytes::putU16(b + 2, block.blockSize);
  bytes::putU16(b + 4, block.rangeValid);
  bytes::putF64(b + 6, block.minimum);
  bytes::putF64(b + 14, block.maximum);
  std::memcpy(b + 22, block.unit, 20);
  bytes::putU16(b + 42, block.conversionType);
  bytes::putU16(b + 44, block.sizeInformation);
  bytes::writeBytes(os, b, sizeof b);
  switch (block.conversionType) {
    case CCBLOCK::kLinear:
    case CCBLOCK::kRational:
      for (double p : block.parameters) bytes::writeF64(os, p);
      break;
    case CCBLOCK::kTextTable:
      for (const CCBLOCK_VTAB_t& entry : block.textTable) {
        bytes::writeF64(os, entry.value);
        bytes::writeBytes(os, entry.text, sizeof entry.text);
      }
      break;
    case CCBLOCK::kTextRange: {
      // Taken before the entries go out, because the first text starts right behind them: at
      // position 1000 with three ranges, the first link is 1060, and a 10-byte text block puts the
      // second at 1070. Without a known position the links count from the start of the entries.
      const std::ostream::pos_type here = os.tellp();
      uint32_t link = static_cast<uint32_t>(here == std::ostream::pos_type(-1) ? 0 : static_cast<std::streamoff>(here));
      link += static_cast<uint32_t>(ccblock_detail::kTextRangeEntry * block.textRanges.size());
      for (size_t i = 0; i < block.textRanges.size(); ++i) {
        bytes::writeF64(os, block.textRanges[i].lower);
        bytes::writeF64(os, block.textRanges[i].upper);
        bytes::writeU32(os, link);
        if (i < block.textBlocks.size()) link += block.textBlocks[i].blockSize;
      }
      // Must keep the order of the ranges, as the links were added up in it.
      for (const TXBLOCK& text : block.textBlocks) os << text;
      break;
    }
    case CCBLOCK::kTableInterpolated:
    case CCBLOCK::kTable:
      for (const CCBLOCK_TAB_t& pair : block.table) {
        bytes::writeF64(os, pair.internal);
        bytes::writeF64(os, pair.physical);
      }
      break;
    case CCBLOCK::kTextFormula:
      bytes::writeBytes(os, block.formula, sizeof block.formula);
      break;
    default:
      break;
  }
  return os;
}

void CCBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== CCBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "physical value range valid = " << (rangeValid != 0 ? 1 : 0) << std::endl;
  os << "minimum physical signal value = " << minimum << std::endl;
  os << "maximum physical signal value = " << maximum << std::endl;
  os << "physical unit = ";
  // Written by size, as a full field has no closing zero to stop at; zero bytes go out too.
  os.write(unit, sizeof unit) << std::endl;
  os << "conversion type = " << conversionType << std::endl;
  switch (conversionType) {
    case kLinear:
      os << "size information = " << sizeInformation << std::endl;
      // A block read short may hold fewer parameters than its type needs; missing ones print as 0.
      os << "parameter 1 (offset) = " << (parameters.size() > 0 ? parameters[0] : 0.0) << std::endl;
      os << "parameter 2 (factor) = " << (parameters.size() > 1 ? parameters[1] : 0.0) << std::endl;
      break;
    case kRational: {
      os << "size information = " << sizeInformation << std::endl;
      static const char* const labels[] = {"coeffA = ", "coeffB = ", "coeffC = ",
                                           "coeffD = ", "coeffE = ", "coeffF = "};
      for (size_t i = 0; i < 6; ++i) {
        os << labels[i] << (i < parameters.size() ? parameters[i] : 0.0) << std::endl;
      }
      break;
    }
    case kTextTable:
      // The entries held are counted here, which can differ from sizeInformation in a block that
      // was read.
      os << "size information = " << textTable.size() << std::endl;
      for (const CCBLOCK_VTAB_t& entry : textTable) {
        os << "value = " << entry.value << "  text = ";
        os.write(entry.text, sizeof entry.text) << std::endl;
      }
      break;
    case kTextRange:
      os << "size information = " << textRanges.size() << std::endl;
      for (const CCBLOCK_VTAB_RANGE_t& range : textRanges) {
        os << "min = " << range.lower << "max = " << range.upper << "  text = " << range.text << std::endl;
      }
      break;
    case kTableInterpolated:
    case kTable:
      os << "size information = " << table.size() << std::endl;
      for (const CCBLOCK_TAB_t& pair : table) os << "in = " << pair.internal << "out = " << pair.physical << std::endl;
      break;
    case kTextFormula:
      os << "text formular = ";
      os.write(formula, sizeof formula) << std::endl;
      break;
    default:
      break;
  }
  os << "[DEBUG] ==================== End of CCBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
