#pragma once

#include <cstdint>

namespace KRNXClientParser::FIBEX {

// How a FIBEX cluster numbers the bits of its frames: its BIT-COUNTING-POLICY ("MONOTONE" 0,
// "SAWTOOTH" 1, anything else 2) and IS-HIGH-LOW-BIT-ORDER. normalize turns a signal's
// BIT-POSITION into the builders' numbering (bit n is bit n mod 8 of byte n div 8); adjust is
// the mirror that undoes it for a big-endian signal.
//
// Positions are computed in 64 bits with truncating division, so that the 32-bit positions a
// document gives never overflow; the callers check the range of what comes out.
class BitNumbering {
 public:
  static constexpr int32_t kMonotone = 0;
  static constexpr int32_t kSawtooth = 1;
  static constexpr int32_t kNoPolicy = 2;

  // (p / 8) * 8 + 7 - p mod 8: bit k of a byte becomes bit 7 - k. mirror(-1) is 8.
  static int64_t mirror(int64_t position) { return position / 8 * 8 + 7 - position % 8; }
  static int64_t lowestBit(int64_t position, int64_t length) { return position - length + 1; }

  // High-low bit order with SAWTOOTH, or low-high bit order with any other policy.
  bool isDirect() const {
    return (isHighLowBitOrder_ && bitCountingPolicy_ == kSawtooth) ||
           (!isHighLowBitOrder_ && bitCountingPolicy_ != kSawtooth);
  }
  int64_t normalize(int64_t position, int64_t length, bool littleEndian) const;
  static int64_t adjust(int64_t position, bool littleEndian) { return littleEndian ? position : mirror(position); }

  int32_t getBitCountingPolicy() const { return bitCountingPolicy_; }
  void setBitCountingPolicy(int32_t policy) { bitCountingPolicy_ = policy; }
  bool getIsHighLowBitOrder() const { return isHighLowBitOrder_; }
  void setIsHighLowBitOrder(bool highLow) { isHighLowBitOrder_ = highLow; }

 private:
  int32_t bitCountingPolicy_ = kNoPolicy;
  bool isHighLowBitOrder_ = true;
};

}  // namespace KRNXClientParser::FIBEX
