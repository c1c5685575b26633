#pragma once

#include <cstdint>
#include <map>

#include "config/AnalogPortSettings.h"

class IniFile;

// The analog inputs that conversion also writes as pseudo CAN messages, by port, and whether it
// does so at all. Kept in the client settings file:
//   [AnalogToCANPseudo]       writeAnalogPseudoMessages, numAnalogPorts
//   [AnalogPortSettings_#N]   isActive, CANChannel, CANId, dbcPath, port  (N = 1, 2, ...)
// Since version 2 the file counts ports, CAN channels and sections from 1.
class AnalogToCANPseudoSettings {
 public:
  static constexpr const char* kSection = "AnalogToCANPseudo";
  static constexpr const char* kFlagKey = "writeAnalogPseudoMessages";
  static constexpr const char* kCountKey = "numAnalogPorts";
  static constexpr const char* kPortSectionPrefix = "AnalogPortSettings_#";

  // Replaces the port records from the file; the flag keeps its value when the file has none.
  void load(const IniFile& ini);
  // Writes the flag, the count and one section per port. False when the file refused a value
  // (the records' own setter keeps such values out).
  bool save(IniFile& ini) const;

  // Adds the record under its port; false, and nothing added, when the port has a record
  // already (that one stays) or the DBC path cannot be stored in the settings file (a line
  // break, NUL or blanks at either end).
  bool addPortSettings(const AnalogPortSettings& settings);
  // Removes every record; the flag stays.
  void clear() { portSettings_.clear(); }

  void setAnalogToCANPseudoActive(bool active) { writeAnalogPseudoMessages_ = active; }
  bool isAnalogToCANPseudoActive() const { return writeAnalogPseudoMessages_; }

  // The record of the port, or null; valid until the group changes.
  const AnalogPortSettings* getPortSettings(uint16_t port) const;
  // Whether conversion writes the port's pseudo message: the flag is set and the port has an
  // active record.
  bool isPortActive(uint16_t port) const;
  const std::map<uint16_t, AnalogPortSettings>& getAllPortSettings() const { return portSettings_; }

 private:
  std::map<uint16_t, AnalogPortSettings> portSettings_;
  bool writeAnalogPseudoMessages_ = false;
};
