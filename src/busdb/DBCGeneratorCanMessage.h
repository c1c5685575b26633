#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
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
  // A valid name; also handed to every signal held.
  bool setName(const std::string& name);
  bool setSenderName(const std::string& name);
  bool setComment(const std::string& comment);
  bool setComment(const char* comment);
  // Appends a copy of the signal unless one of that name is held already.
  bool appendSignal(const DBCCanSignal& signal);
  // The same, taking the signal over: a signal made for one message is not copied.
  bool appendSignal(DBCCanSignal&& signal);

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
  std::unordered_set<std::string> signalNames_;
  uint32_t id_ = 0;
  std::string name_;
  uint8_t dlc_ = 0;
  std::string senderName_;
  std::string comment_;
};
