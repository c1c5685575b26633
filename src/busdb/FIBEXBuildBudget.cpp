#include "busdb/FIBEXBuildBudget.h"

#include <stdexcept>
#include <string>

void FIBEXBuildBudget::spend(uint64_t steps) {
  if (steps > left_) {
    left_ = 0;
    throw std::length_error("the document refers to its frames, PDUs and signals more often than its size allows (" +
                            std::to_string(total_) + " build steps)");
  }
  left_ -= steps;
}
