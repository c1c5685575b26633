/*
 * Formats the identifying fields of a cluster row, leaving out its offsets.
 */
#include "rdb/QLXTblEntry.h"

std::string QLXTblEntry::toString() const {
  return "Mbnr=" + std::to_string(Mainboardnumber) + ", Name=" + Name + ", IP=" + IP;
}
