#pragma once

#include <cstdint>

// How one digital input port is written as a pseudo CAN message during conversion.
struct DigitalPortSettings {
  DigitalPortSettings() = default;
  DigitalPortSettings(bool active, uint8_t canChannel, uint32_t canId, uint16_t portNumber, bool extended)
      : isActive(active), CANChannel(canChannel), CANId(canId), port(portNumber), isExt(extended) {}

  bool isActive = false;  // the pseudo message is written only when set
  uint8_t CANChannel = 0;  // counted from 0
  uint32_t CANId = 0;
  uint16_t port = 0;  // counted from 0; the record's key in its group
  bool isExt = false;  // the pseudo message carries an extended identifier

  bool operator==(const DigitalPortSettings&) const = default;
};
