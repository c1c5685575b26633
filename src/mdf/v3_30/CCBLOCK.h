#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "mdf/v3_30/TXBLOCK.h"

// MDF 3.30 conversion rule "CC": a 46-byte fixed part and a parameter part by conversion type.
//
//    0  2  "CC"   2  2  block size (46 + parameter part)   4  2  physical range valid
//    6  8  minimum   14  8  maximum   22 20  unit   42  2  conversion type
//   44  2  size information (number of parameters or entries)
//
// type  parameter part                                               per entry
//    0  offset, factor                                                8
//  1, 2 internal value, physical value (with / without interpolation) 16
//    9  coefficients A to F                                           8
//   10  formula text                                                  256 (once)
//   11  value, text of 32 bytes                                       40
//   12  lower bound, upper bound, link to a TX block                  20
// Any other type (65535 is 1:1) is the fixed part alone.
//
// The text blocks of a type 12 table follow the block directly; its block size counts only its
// own bytes, and textBlocksSize tells a caller placing the next block how many more follow.
// Entries that would let a 16-bit size wrap are refused (the adding operations return false).
namespace mdf_v3_30 {

struct CCBLOCK_VTAB_t {
  double value = 0.0;
  char text[32] = {};
};

struct CCBLOCK_VTAB_RANGE_t {
  double lower = 0.0;
  double upper = 0.0;
  std::string text;
};

struct CCBLOCK_TAB_t {
  double internal = 0.0;
  double physical = 0.0;
};

struct CCBLOCK {
  static constexpr uint16_t kFixedSize = 46;
  static constexpr uint16_t kFormulaSize = 256;

  static constexpr uint16_t kLinear = 0;
  static constexpr uint16_t kTableInterpolated = 1;
  static constexpr uint16_t kTable = 2;
  static constexpr uint16_t kRational = 9;
  static constexpr uint16_t kTextFormula = 10;
  static constexpr uint16_t kTextTable = 11;
  static constexpr uint16_t kTextRange = 12;
  static constexpr uint16_t kOneToOne = 65535;

  char id[2];
  uint16_t blockSize = kFixedSize;
  uint16_t rangeValid = 0;
  double minimum = 0.0;
  double maximum = 0.0;
  char unit[20];
  uint16_t conversionType = kOneToOne;
  uint16_t sizeInformation = 0;

  std::vector<double> parameters;
  std::vector<CCBLOCK_VTAB_t> textTable;
  uint16_t textBlocksSize = 0;
  std::vector<CCBLOCK_VTAB_RANGE_t> textRanges;
  std::vector<TXBLOCK> textBlocks;
  std::vector<CCBLOCK_TAB_t> table;
  char formula[kFormulaSize];

  // 1:1 conversion, no unit.
  CCBLOCK();
  // Text formula: type 10, block size 302, formula up to 256 characters.
  CCBLOCK(const char* unit, const char* formula);
  // Linear: type 0, block size 62, parameters offset then factor.
  CCBLOCK(const char* unit, double offset, double factor);
  // Rational function: type 9, block size 94, coefficients A to F.
  CCBLOCK(const char* unit, double a, double b, double c, double d, double e, double f);
  // Given type with no entries yet: size information 0, block size 46.
  CCBLOCK(const char* unit, uint16_t conversionType);
  explicit CCBLOCK(uint16_t conversionType);
  // Reads the fixed part and the parameter part of the types above; a type 12 table's text
  // blocks are read from their links and the stream is left behind the last range. A stream
  // that ends early, or text blocks of more than 65535 bytes in all, leave the stream bad.
  explicit CCBLOCK(std::istream& in);

  // Turns the block into a linear conversion with the given unit.
  void setLinear(const char* unit, double offset, double factor);
  // Types 1 and 2 only.
  bool addTableEntry(double internal, double physical);
  // Type 11 only; the text is cut to 31 characters.
  bool addTextTableEntry(double value, const char* text);
  // Type 12 only; the text goes into its own TX block behind the block.
  bool addTextRangeEntry(double lower, double upper, const char* text);
  uint16_t getTextBlocksSize() const { return textBlocksSize; }

  // Same conversion: flags, range, unit, type, size information and entries; identifiers,
  // block sizes and the text blocks themselves are not compared. NaN equals nothing.
  bool operator==(const CCBLOCK& other) const;

  void print(std::ostream& os) const;
};

// For type 12 the links are taken from the stream's write position, which must be the file
// offset of the block's parameter part.
std::ostream& operator<<(std::ostream& os, const CCBLOCK& block);

}  // namespace mdf_v3_30
