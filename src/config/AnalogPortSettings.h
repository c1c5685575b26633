#pragma once

#include <cstdint>
#include <string>

// How one analog input port is written as a pseudo CAN message during conversion.
struct AnalogPortSettings {
  AnalogPortSettings() = default;
  AnalogPortSettings(bool active, uint8_t canChannel, uint32_t canId, uint16_t portNumber, std::string dbc)
      : isActive(active), CANChannel(canChannel), CANId(canId), port(portNumber), dbcPath(std::move(dbc)) {}

  bool isActive = false;  // the pseudo message is written only when set
  uint8_t CANChannel = 0;  // counted from 0
  uint32_t CANId = 0;
  uint16_t port = 0;  // counted from 0; the record's key in its group
  std::string dbcPath;  // the DBC file that describes the pseudo message

  bool operator==(const AnalogPortSettings&) const = default;
};
