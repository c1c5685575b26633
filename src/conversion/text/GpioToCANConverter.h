#pragma once

#include <memory>

#include "config/DigitalToCANPseudoSettings.h"

class CANExtTraceMessage;
class GpioTraceMessage;

// Turns digital input records into CAN frames, so that a CAN tool reading a BLF or ASC file sees
// a digital port as one data byte of a CAN message. The BLF and ASC writers each own one; their
// setDigitalToCanPseudoSettings (conversion/base/IDigitalPseudoCanSettingsTarget.h) hands the
// settings on here. Used by its writer's thread only.
class GpioToCANConverter {
 public:
  // Keeps a copy.
  void setSettings(const DigitalToCANPseudoSettings& settings) { settings_ = settings; }
  const DigitalToCANPseudoSettings& getSettings() const { return settings_; }

  // The frame of the record's first port entry: a received data frame at the record's time
  // stamp, on the port's CAN channel under its identifier (extended when its settings say so),
  // with one data byte, the low byte of the entry's data word. None when the record has no
  // entry, the port has no active settings, or its identifier does not fit its format.
  std::unique_ptr<CANExtTraceMessage> convert(const GpioTraceMessage& message) const;

 private:
  DigitalToCANPseudoSettings settings_;
};
