#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

// The work the builders of a FIBEX or AUTOSAR document may do. References let a small document
// ask for a great many signals (a frame with thousands of PDUs, triggered thousands of times;
// multiplexers or containers whose PDUs hold others again), so every step of the walk and every signal
// made is counted against a budget that grows with the document's size. Running out ends the
// build with BuildBudget::Exhausted (a std::length_error): the database is not loaded rather
// than loaded in part.
class BuildBudget {
 public:
  class Exhausted : public std::length_error {
   public:
    using std::length_error::length_error;
  };

  // Steps for any document, and per byte of it.
  static constexpr uint64_t kBaseSteps = 1'000'000;
  static constexpr uint64_t kStepsPerByte = 1;
  // What one signal costs: its memory is far above that of a step.
  static constexpr uint64_t kSignalSteps = 32;

  // No limit.
  BuildBudget() = default;
  explicit BuildBudget(uint64_t steps) : total_(steps), left_(steps) {}
  static BuildBudget forDocument(uint64_t documentBytes) {
    return BuildBudget(kBaseSteps + kStepsPerByte * documentBytes);
  }

  // Takes the steps; Exhausted when they are not left.
  void spend(uint64_t steps);
  uint64_t left() const { return left_; }

 private:
  uint64_t total_ = std::numeric_limits<uint64_t>::max();
  uint64_t left_ = std::numeric_limits<uint64_t>::max();
};
