#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/DataBase.h"

// The database of a CAN bus, keyed by CanDBMessage::getId (bit 31 marks an extended frame).
class CanDataBase : public DataBase {
 public:
  CanDataBase() = default;

  // Reads the whole file and runs the DBC reader; stores the messages only when it accepts.
  bool readDbc(const std::string& path) override;
  // Takes the messages of a FIBEX file's CAN clusters (FIBEXDatabase::createCanDBMessagesForFile).
  bool readFibex(const std::string& path) override;
  bool readAutosar(const std::string& path) override;

  // Takes the messages: each one's signals sorted by name, then stored under its getId, a later
  // message replacing (and releasing) an earlier one with the same id.
  void addMessages(std::vector<std::unique_ptr<CanDBMessage>> messages);
  // The CAN messages in ascending id order; the database keeps them.
  std::vector<CanDBMessage*> getCanDBMessages() const;
  // The message stored under this id (bit 31 for extended), or none.
  CanDBMessage* getCanMessage(uint64_t id) const;
  // The message section of a DBC file for every CAN message, in ascending id order.
  std::string toDbcString() const;
};
