#pragma once

#include <cstdint>
#include <memory>

#include "busdb/DBSignal.h"

// A signal of a FlexRay frame. It takes FlexRay frame and FlexRay PDU position fields.
class FlexRayDBSignal : public DBSignal {
 public:
  FlexRayDBSignal() = default;

  bool addPositionField(std::unique_ptr<PositionField> field) override;
  // Start bit -1, no names, base cycle 255, repetition 1, slot -1, static, no update bit.
  std::unique_ptr<PositionField> createDefaultPositionField() const override;
  // Default fields but the update-bit flag, which is carried over.
  std::unique_ptr<DBSignal> createEmpty() const override;

  // Whether the signal's PDU carries an update bit.
  uint8_t hasPduUpdateBit() const { return pduUpdateBit_; }
  void setHasPduUpdateBit(uint8_t flag) { pduUpdateBit_ = flag; }

 private:
  uint8_t pduUpdateBit_ = 0;
};
