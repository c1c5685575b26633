#pragma once

#include <cstdint>
#include <limits>

// The work the FIBEX builders may do for one document. References let a small document ask for
// a great many signals (a frame with thousands of PDU instances, triggered thousands of times;
// multiplexers whose PDUs hold multiplexers again), so every step of the walk and every signal
// made is counted against a budget that grows with the document's size. Running out ends the
// build with std::length_error: the database is not loaded rather than loaded in part.
class FIBEXBuildBudget {
 public:
  // Steps for any document, and per byte of it.
  static constexpr uint64_t kBaseSteps = 1'000'000;
  static constexpr uint64_t kStepsPerByte = 1;
  // What one signal costs: its memory is far above that of a step.
  static constexpr uint64_t kSignalSteps = 32;

  // No limit.
  FIBEXBuildBudget() = default;
  explicit FIBEXBuildBudget(uint64_t steps) : total_(steps), left_(steps) {}
  static FIBEXBuildBudget forDocument(uint64_t documentBytes) {
    return FIBEXBuildBudget(kBaseSteps + kStepsPerByte * documentBytes);
  }

  // Takes the steps; std::length_error when they are not left.
  void spend(uint64_t steps);
  uint64_t left() const { return left_; }

 private:
  uint64_t total_ = std::numeric_limits<uint64_t>::max();
  uint64_t left_ = std::numeric_limits<uint64_t>::max();
};
