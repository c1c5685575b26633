#pragma once

#include <cstdint>
#include <map>

#include "config/DigitalPortSettings.h"

class IniFile;

// The digital inputs that conversion also writes as pseudo CAN messages, by port, and whether it
// does so at all. Kept in the client settings file:
//   [DigitalToCANPseudo]       writeDigitalPseudoMessages, numDigitalPorts
//   [DigitalPortSettings_#N]   isActive, CANChannel, CANId, isExt, port  (N = 1, 2, ...)
// Since version 2 the file counts ports, CAN channels and sections from 1.
class DigitalToCANPseudoSettings {
 public:
  static constexpr const char* kSection = "DigitalToCANPseudo";
  static constexpr const char* kFlagKey = "writeDigitalPseudoMessages";
  static constexpr const char* kCountKey = "numDigitalPorts";
  static constexpr const char* kPortSectionPrefix = "DigitalPortSettings_#";

  // Replaces the port records from the file; the flag keeps its value when the file has none.
  void load(const IniFile& ini);
  // Writes the flag, the count and one section per port. False when the file refused a value.
  bool save(IniFile& ini) const;

  // Adds the record under its port; false, and nothing added, when the port has a record
  // already (that one stays).
  bool addPortSettings(const DigitalPortSettings& settings);
  // Removes every record; the flag stays.
  void clear() { portSettings_.clear(); }

  void setDigitalToCANPseudoActive(bool active) { writeDigitalPseudoMessages_ = active; }
  bool isDigitalToCANPseudoActive() const { return writeDigitalPseudoMessages_; }

  // The record of the port, or null; valid until the group changes.
  const DigitalPortSettings* getPortSettings(uint16_t port) const;
  // Whether conversion writes the port's pseudo message: the flag is set and the port has an
  // active record.
  bool isPortActive(uint16_t port) const;
  const std::map<uint16_t, DigitalPortSettings>& getAllPortSettings() const { return portSettings_; }

 private:
  std::map<uint16_t, DigitalPortSettings> portSettings_;
  bool writeDigitalPseudoMessages_ = false;
};
