#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "busdb/SharedValue.h"

// One placement of a database signal: the bit at which it starts and the identity of the
// message, frame or PDU that carries it. A signal owns one field per distinct placement; two
// fields describe the same placement when start bit and carrier identity agree.
class PositionField {
 public:
  // Kinds of carrier, as stored in the type field.
  enum Type : int32_t { CAN = 0, CANFD = 1, FLEXRAY = 2, FLEXRAY_PDU = 3, ETHERNET_PDU = 5 };

  // The carrier's names. Every signal of a message carries the same pair, and they never change
  // once made: a reader placing many signals makes the pair once and every field holds it.
  struct Names {
    std::string messageName;
    std::string transmitter;
  };

  PositionField(int32_t startBit, std::string messageName, std::string transmitter, int32_t type);
  // Takes names held by other fields too; none for a field without names.
  PositionField(int32_t startBit, SharedValue<Names> names, int32_t type);
  virtual ~PositionField() = default;

  // Identity of the carrying message, frame or PDU.
  virtual uint64_t getMessageId() const = 0;
  // Identity of the carrying PDU inside its frame; all ones when there is none.
  virtual uint64_t getPduId() const;
  virtual std::unique_ptr<PositionField> clone() const = 0;

  int32_t getStartBit() const { return startBit_; }
  void setStartBit(int32_t startBit) { startBit_ = startBit; }
  const std::string& getMessageName() const;
  const std::string& getTransmitter() const;
  int32_t getType() const { return type_; }
  // Placements inside a PDU: CAN FD PDU, FlexRay PDU and Ethernet PDU.
  bool isPduBased() const { return type_ == CANFD || type_ == FLEXRAY_PDU || type_ == ETHERNET_PDU; }

  // Same start bit and same carrier identity; names, type and PDU id do not count.
  bool operator==(const PositionField& other) const;

 protected:
  PositionField(const PositionField& other);
  PositionField(PositionField&& other) noexcept = default;
  PositionField& operator=(const PositionField& other);

 private:
  int32_t startBit_;
  int32_t type_;
  // The names, when there are any: placements read from a DBC file have none, and a field
  // without them holds a pointer only (a database may hold millions of fields). A copy shares
  // them, as nothing changes them.
  SharedValue<Names> names_;
};
