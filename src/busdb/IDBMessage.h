#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DBSignal;

// A message of a bus database: a CAN message, an Ethernet PDU or a FlexRay frame, with its
// signals in list order. The database that holds a message owns it.
class IDBMessage {
 public:
  virtual ~IDBMessage() = default;

  // The key of the message: CAN identifier with bit 31 marking an extended one, PDU id, slot id.
  virtual uint64_t getId() const = 0;
  virtual void setName(std::string name) = 0;
  virtual const std::string& getName() const = 0;
  // Data length in bytes.
  virtual void setLength(uint8_t length) = 0;
  virtual uint8_t getLength() const = 0;
  // The sending node; empty when none is known.
  virtual void setTransmitter(std::string transmitter) = 0;
  virtual const std::string& getTransmitter() const = 0;
  // Whether a signal has exactly this name (case counts).
  virtual bool hasSignal(const std::string& name) const = 0;
  virtual void addNodeName(std::string name) = 0;
  virtual const std::vector<std::string>& getNodeNames() const = 0;
  virtual void setComment(std::string comment) = 0;
  virtual const std::string& getComment() const = 0;
  // The first signal that is a multiplexer switch, or none.
  virtual DBSignal* getMultiplexerSignal() const = 0;
  virtual bool isMultiplexed() const = 0;
  // A new list sharing the message's signals, in list order.
  virtual std::vector<std::shared_ptr<DBSignal>> getDBSignals() const = 0;

 protected:
  IDBMessage() = default;
  IDBMessage(const IDBMessage&) = default;
  IDBMessage& operator=(const IDBMessage&) = default;
};
