#pragma once

#include <cstdint>
#include <string>

#include "busdb/CanDBSignal.h"
#include "busdb/DBMessage.h"

// A CAN message. The identifier is kept as its low 29 bits and an extended flag; getId gives
// both in one value with bit 31 marking the extended frame, so a standard and an extended
// frame with the same low bits are different messages.
class CanDBMessage : public DBMessage<CanDBSignal> {
 public:
  static constexpr uint32_t kExtendedFlag = 0x80000000u;
  static constexpr uint32_t kIdMask = 0x1FFFFFFFu;
  // Addressing modes.
  static constexpr int32_t kStandardAddressing = 1;
  static constexpr int32_t kExtendedAddressing = 2;
  // The most data bytes a classic CAN and a CAN FD frame carry.
  static constexpr int32_t kMaxClassicLength = 8;
  static constexpr int32_t kMaxFdLength = 64;

  CanDBMessage() = default;

  // The low 29 bits with bit 31 for an extended identifier.
  uint64_t getId() const override;

  // Stores the low 29 bits; bit 31 set also marks the message extended (a clear bit 31 leaves
  // the mark as it is, so setExtended may come first).
  void setId(uint32_t id);
  // The identifier without the extended mark.
  uint32_t getCanId() const { return canId_; }
  void setExtended(bool extended) { extended_ = extended; }
  bool isExtended() const { return extended_; }
  void setCanFd(bool canFd) { canFd_ = canFd; }
  bool isCanFd() const { return canFd_; }
  void setAddressingMode(int32_t mode) { addressingMode_ = mode; }
  int32_t getAddressingMode() const { return addressingMode_; }

  // The message line of a DBC message section and one line per signal, each ending in "\n".
  std::string toDbcString();

 private:
  uint32_t canId_ = 0;
  bool extended_ = false;
  bool canFd_ = false;
  int32_t addressingMode_ = kStandardAddressing;
};
