#pragma once

#include <cstdint>

// The kind of an offline data set: folder or zip, sorted or unsorted, live or not. A reopened
// set takes 1 for a zip plus 2 when it was sorted, so it is never live.
class OfflineDataType {
 public:
  enum Value : int32_t {
    UNSORTED_FOLDER = 0,
    UNSORTED_ZIP = 1,
    SORTED_FOLDER = 2,
    SORTED_ZIP = 3,
    LIVE_FOLDER = 4,
    LIVE_ZIP = 5,
  };

  constexpr OfflineDataType() = default;
  constexpr OfflineDataType(int32_t value) : value_(value) {}  // NOLINT: built from the number

  constexpr int32_t value() const { return value_; }
  constexpr bool isZip() const { return value_ == UNSORTED_ZIP || value_ == SORTED_ZIP || value_ == LIVE_ZIP; }
  constexpr bool isSorted() const { return value_ == SORTED_FOLDER || value_ == SORTED_ZIP; }
  constexpr bool isLive() const { return value_ == LIVE_FOLDER || value_ == LIVE_ZIP; }

  constexpr bool operator==(const OfflineDataType& other) const = default;

 private:
  int32_t value_ = UNSORTED_FOLDER;
};
