#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "conversion/manager/DatabaseAssignment.h"

// The bus database files a client was told to use, one per channel, keyed by the channel's
// display name ("CAN #2"): a later file for the same channel replaces the earlier one. Only
// CAN, FlexRay and MII channels take a database.
//
// The table lives as long as its client and survives conversions. A conversion takes a copy
// when it starts (list), so a change from another thread meanwhile reaches the next conversion
// only; the table's own lock keeps the copy whole.
class DatabaseAssignmentTable {
 public:
  enum class Outcome {
    Added,
    // The channel had this file already.
    SameFile,
    // The channel had another file, which the new one replaced.
    OtherFile,
    // The channel type takes no database; the table is unchanged.
    Unsupported,
    // No channel has that index (a channel index is 0 to 255); the table is unchanged.
    NoSuchIndex,
  };

  // channelType: a public CH_ code; channelIndex: physical, from 0.
  Outcome assign(uint32_t channelType, int32_t channelIndex, const std::string& file);
  void clear();
  // The assignments ordered by display name: what the writer manager offers its writers.
  DatabaseAssignmentList list() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DatabaseAssignment> byChannel_;
};
