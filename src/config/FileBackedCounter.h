#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/Mutex.h"

// A sequence number (0 to 99999, then 0 again) kept in a small text file so that it survives
// the process: the file holds the decimal digits and a line end. Every change replaces the
// file through a temporary file and a rename, so a crash leaves the old or the new number,
// never an empty file. Results are 0 or an error number (5 for a short write).
// Thread-safe; two counters on one path do not coordinate.
class FileBackedCounter {
 public:
  static constexpr uint64_t kMaxValue = 99999;

  explicit FileBackedCounter(const std::string& path);

  int32_t load(const std::string& path);
  int32_t set(uint64_t value);
  // Advances by one (wrapping after kMaxValue) and returns the new value; the value advances
  // even when the file cannot be written, and result (when given) tells whether it was.
  uint64_t increment(int32_t* result = nullptr);
  // Advances until isTaken says the number is free (for numbering data files: a wrapped counter
  // must never hand out the number of a file that is still there). Returns 0 and the number in
  // value, or ENOSPC when all numbers are taken (the counter then keeps its value), or the
  // write's error number.
  int32_t incrementToFree(const std::function<bool(uint64_t)>& isTaken, uint64_t& value);
  uint64_t get();
  const std::string& getPath() const { return path_; }
  int32_t reset();

 private:
  int32_t write(uint64_t value);

  Mutex lock_;
  std::string path_;
  uint64_t value_ = 0;
};
