/*
 * Converts a signal's position by combining mirror and lowestBit according to byte order and
 * isDirect.
 */
#include "busdb/model/fibex/BitNumbering.h"

namespace KRNXClientParser::FIBEX {

int64_t BitNumbering::normalize(int64_t position, int64_t length, bool littleEndian) const {
  if (littleEndian) return isDirect() ? position : lowestBit(mirror(position), length);
  // Direct, position 0, length 8: mirror gives 7, lowestBit 0, and the second mirror 7.
  return isDirect() ? mirror(lowestBit(mirror(position), length)) : mirror(position);
}

}  // namespace KRNXClientParser::FIBEX
