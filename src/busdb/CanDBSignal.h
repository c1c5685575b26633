#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "busdb/CanPositionField.h"
#include "busdb/DBSignal.h"

// A signal of a CAN message. It takes CAN and CAN FD position fields only. Its first CAN field
// is held inside the signal: a field handed in as the first one is moved there, so the signal
// keeps an equal field, not the object handed in.
class CanDBSignal : public DBSignal {
 public:
  CanDBSignal();
  ~CanDBSignal() override;

  bool addPositionField(std::unique_ptr<PositionField> field) override;
  // The same as addPositionField with a new CanPositionField without names, made in place.
  bool addCanPositionField(int32_t startBit, int32_t messageId, int32_t addressingMode);
  // The same with names held by other fields too (those of the signals of one message).
  bool addCanPositionField(int32_t startBit, SharedValue<PositionField::Names> names, int32_t messageId,
                           int32_t addressingMode);
  // Start bit -1, no names, identifier -1, standard addressing.
  std::unique_ptr<PositionField> createDefaultPositionField() const override;
  std::unique_ptr<DBSignal> createEmpty() const override;

  // Set on signals of CAN FD messages.
  bool isCanFd() const { return (busFlags() & kCanFdFlag) != 0; }
  void setCanFd(bool canFd) {
    setBusFlags(static_cast<uint8_t>(canFd ? busFlags() | kCanFdFlag : busFlags() & ~kCanFdFlag));
  }

  // The signal line of a DBC message section, without line end.
  std::string toDbcString();

 private:
  static constexpr uint8_t kCanFdFlag = 1;
  CanPositionField* placedField() { return std::launder(reinterpret_cast<CanPositionField*>(place_)); }
  // Holds the field made in the room as the first one; it stays in the room, or moves into a
  // field of its own when the signal cannot take it there.
  bool place(CanPositionField& field);
  // Room for the first field, in use while isFirstPositionFieldPlaced. The first member, as
  // DBSignal looks for the field right after its own part.
  alignas(CanPositionField) unsigned char place_[sizeof(CanPositionField)];
};
