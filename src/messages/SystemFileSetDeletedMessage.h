#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "messages/SystemNgEventMessage.h"

// The NG event of type FILE_SET_DELETED: the logger deleted recorded cycles of a file set. The
// comment reads "<file set>:<ranges>", the ranges separated by blanks, each a cycle number or
// "first-last" ("logs-a:1-5 7 9-10"). The index holds the memory device of the file set.
class SystemFileSetDeletedMessage : public SystemNgEventMessage {
 public:
  // (first, last) cycles; (n, n) is the single cycle n.
  using CycleRange = std::pair<uint32_t, uint32_t>;

  // From a record's payload: the NG event, then its comment decoded. Pieces of the range list
  // that are empty or no number carry no cycle.
  SystemFileSetDeletedMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemFileSetDeletedMessage(const SystemFileSetDeletedMessage& other);
  ~SystemFileSetDeletedMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  const std::string& getFileSetName() const { return fileSetName_; }
  const std::set<CycleRange>& getCycleRanges() const { return cycleRanges_; }

 private:
  void decodeComment();

  std::string fileSetName_;
  std::set<CycleRange> cycleRanges_;
};
