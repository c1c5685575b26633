/*
 * Charges build steps against an allowance and throws when a charge exceeds what is left.
 */
#include "busdb/BuildBudget.h"

#include <stdexcept>
#include <string>

void BuildBudget::spend(uint64_t steps) {
  if (steps > left_) {
    // Emptied, so even a smaller later charge fails.
    left_ = 0;
    throw Exhausted("the document refers to its frames, PDUs and signals more often than its size allows (" +
                    std::to_string(total_) + " build steps)");
  }
  left_ -= steps;
}
