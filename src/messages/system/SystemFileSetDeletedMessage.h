#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "messages/system/SystemNgEventMessage.h"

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
  // An event of type FILE_SET_DELETED with the comment, "n/a" as time zone and GPS position
  // and the memory device type (memDev_t) as index; the comment is decoded as a record's is.
  SystemFileSetDeletedMessage(uint64_t timeStamp, uint64_t eventTime, const std::string& comment,
                              uint16_t deviceType);
  SystemFileSetDeletedMessage(const SystemFileSetDeletedMessage& other);
  ~SystemFileSetDeletedMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  const std::string& getFileSetName() const { return fileSetName_; }
  const std::set<CycleRange>& getCycleRanges() const { return cycleRanges_; }

  // At most this many ranges are built into a comment, and a name of at most kMaxNameLength
  // bytes.
  static constexpr size_t kMaxRanges = 20;
  static constexpr size_t kMaxNameLength = 15;

  // Adds the cycles first..last, merged with every held range that overlaps or touches them.
  // True when they are held afterwards; false, with the ranges unchanged, when they would be
  // range number 21 or more.
  bool addCycleRange(uint32_t first, uint32_t last);
  // Makes the comment "<name>:<ranges>" from the name and the ranges. A name longer than
  // kMaxNameLength or more than kMaxRanges ranges are refused: name and comment become
  // "Error, wrong parameters", the ranges are dropped and the result is false.
  bool buildComment();

 private:
  void decodeComment();

  std::string fileSetName_;
  std::set<CycleRange> cycleRanges_;
};

// The ranges in order, separated by single blanks ("1-5 7 9-10").
std::ostream& printCycleRanges(std::ostream& os, const std::set<SystemFileSetDeletedMessage::CycleRange>& ranges);
// One range: the first cycle, and "-" and the last when they differ.
std::ostream& printCycleRange(std::ostream& os, const SystemFileSetDeletedMessage::CycleRange& range);
