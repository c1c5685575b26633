/*
 * Loads, saves and queries the digital ports that conversion writes as pseudo CAN messages. The
 * section handling common to such port groups is left to PseudoPortSections; this code passes it
 * the section and key names and a small callback for the one field it treats itself, isExt.
 * Records live in a map keyed by port.
 */
#include "config/DigitalToCANPseudoSettings.h"

#include "common/IniFile.h"
#include "config/PseudoPortSections.h"

void DigitalToCANPseudoSettings::load(const IniFile& ini) {
  writeDigitalPseudoMessages_ = PseudoPortSections::readFlag(ini, kSection, kFlagKey, writeDigitalPseudoMessages_);
  PseudoPortSections::loadPorts(ini, kSection, kCountKey, kPortSectionPrefix, portSettings_,
                                [](const IniFile::EntryList* section, DigitalPortSettings& record) {
                                  // A section without isExt loads as extended, although a
                                  // default-constructed record is not extended.
                                  record.isExt = PseudoPortSections::getBool(section, "isExt", true);
                                });
}

bool DigitalToCANPseudoSettings::save(IniFile& ini) const {
  const bool group = ini.setBool(kSection, kFlagKey, writeDigitalPseudoMessages_) &&
                     ini.setInt(kSection, kCountKey, static_cast<int32_t>(portSettings_.size()));
  // Runs even when the flag or the count was refused, so the port sections are still attempted;
  // the result is true only if both parts succeeded.
  const bool ports = PseudoPortSections::savePorts(
      ini, kPortSectionPrefix, portSettings_,
      [&ini](const std::string& section, const DigitalPortSettings& record) {
        return ini.setBool(section, "isExt", record.isExt);
      });
  return group && ports;
}

bool DigitalToCANPseudoSettings::addPortSettings(const DigitalPortSettings& settings) {
  return portSettings_.emplace(settings.port, settings).second;
}

const DigitalPortSettings* DigitalToCANPseudoSettings::getPortSettings(uint16_t port) const {
  auto it = portSettings_.find(port);
  return it == portSettings_.end() ? nullptr : &it->second;
}

bool DigitalToCANPseudoSettings::isPortActive(uint16_t port) const {
  const DigitalPortSettings* record = getPortSettings(port);
  return writeDigitalPseudoMessages_ && record && record->isActive;
}
