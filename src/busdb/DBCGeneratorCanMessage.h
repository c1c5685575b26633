#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/DBCGeneratorCanSignal.h"

// One CAN message of a DBC file being written: its BO_ block and its CM_ BO_ line. A plain
// value that holds copies of its signals, unique by name and kept in descending start-bit
// order. The ID is written as an opaque unsigned 32-bit number: an extended identifier comes
// with bit 31 set.
class DBCCanMessage {
 public:
  DBCCanMessage() = default;

  // Also becomes the message ID of every signal held.
  void setId(uint32_t id);
  // 0 to 8; refused without a diagnostic.
  bool setDlc(uint8_t dlc);
  // A valid name; it stands for the name of the parent message of every signal held.
  bool setName(const std::string& name);
  bool setSenderName(const std::string& name);
  bool setComment(const std::string& comment);
  bool setComment(const char* comment);
  // Appends a copy of the signal unless one of that name is held already.
  bool appendSignal(const DBCCanSignal& signal);
  // The same, taking the signal over: a signal made for one message is not copied.
  bool appendSignal(DBCCanSignal&& signal);
  // Room for that many more signals and their names, so that a builder that knows their number
  // moves none of those held and rehashes no name while it appends; growth stays geometric when
  // called once per batch.
  void reserveSignals(size_t more);

  uint32_t getId() const { return id_; }
  const std::string& getName() const { return name_; }
  const std::string& getSenderName() const { return senderName_; }
  // Highest start bit first; signals with equal start bits in the order appended.
  const std::vector<DBCCanSignal>& getSignals() const;

  // The BO_ line and the SG_ lines, each ended by "\n".
  std::string toBoBlock() const;
  // Empty without a comment; no line end.
  std::string toCmLine() const;
  // Empty when the message and its signals can be written as they are, else what is wrong, with
  // the name of the signal concerned.
  std::string findFileProblem() const;

  // Messages are told apart by ID and by name: equal when either agrees.
  bool operator==(const DBCCanMessage& other) const { return id_ == other.id_ || name_ == other.name_; }

 private:
  // Appending only marks the order as stale; the order is restored in one pass over the
  // signals, each moved once (start bits lie below 64).
  mutable std::vector<DBCCanSignal> signals_;
  mutable bool sorted_ = true;
  // The names held, as places in signals_ found by hash: open addressing, at most half the slots
  // taken, so a signal appended costs no node and no copy of its name. The sort moves signals,
  // so it marks the places stale and the next append finds them again.
  struct NameSlot {
    uint32_t tag = 0;    // the lower half of the name's hash
    uint32_t place = 0;  // 1 + the signal's index; 0 for an empty slot
  };
  size_t findNameSlot(std::string_view name, size_t hash) const;
  // Finds every name held again, in slots for at least room names (never fewer than before).
  void rebuildNameSlots(size_t room);
  std::vector<NameSlot> nameSlots_;
  mutable bool namesStale_ = false;
  uint32_t id_ = 0;
  std::string name_;
  uint8_t dlc_ = 0;
  std::string senderName_;
  std::string comment_;
};
