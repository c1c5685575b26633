/*
 * An immutable record of one signal that could not be placed, read through the IFalseMeasureSignal
 * getters. Values are set only at construction or by assigning a whole record, so copies are
 * independent.
 */
#pragma once

#include <cstdint>

#include "client/base/IFalseMeasureSignal.h"

class FalseMeasureSignal : public IFalseMeasureSignal {
 public:
  static constexpr int32_t kReasonEmpty = 4;

  // The empty record: device 0, signal 0, reason 4.
  FalseMeasureSignal() = default;
  FalseMeasureSignal(uint8_t deviceId, uint16_t signalNumber, int32_t reason);

  uint8_t getDeviceId() const override { return deviceId_; }
  uint16_t getSignalNumber() const override { return signalNumber_; }
  int32_t getReason() const override { return reason_; }

 private:
  uint8_t deviceId_ = 0;
  uint16_t signalNumber_ = 0;
  int32_t reason_ = kReasonEmpty;
};
