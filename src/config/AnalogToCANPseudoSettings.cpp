/*
 * Moves the analog port records between the settings file and a map keyed by port number. load and
 * save leave the walk over the ports to PseudoPortSections and pass it a callback for dbcPath. The
 * group's flag outranks the single records: isPortActive needs both.
 */
#include "config/AnalogToCANPseudoSettings.h"

#include "common/IniFile.h"
#include "config/PseudoPortSections.h"

void AnalogToCANPseudoSettings::load(const IniFile& ini) {
  writeAnalogPseudoMessages_ = PseudoPortSections::readFlag(ini, kSection, kFlagKey, writeAnalogPseudoMessages_);
  PseudoPortSections::loadPorts(ini, kSection, kCountKey, kPortSectionPrefix, portSettings_,
                                [](const IniFile::EntryList* section, AnalogPortSettings& record) {
                                  record.dbcPath = PseudoPortSections::getString(section, "dbcPath", "");
                                });
}

bool AnalogToCANPseudoSettings::save(IniFile& ini) const {
  const bool group = ini.setBool(kSection, kFlagKey, writeAnalogPseudoMessages_) &&
                     ini.setInt(kSection, kCountKey, static_cast<int32_t>(portSettings_.size()));
  // Evaluated apart from group, so the port sections are written even when the flag or the count
  // was refused; success still needs both.
  const bool ports = PseudoPortSections::savePorts(
      ini, kPortSectionPrefix, portSettings_,
      [&ini](const std::string& section, const AnalogPortSettings& record) {
        return ini.setString(section, "dbcPath", record.dbcPath);
      });
  return group && ports;
}

bool AnalogToCANPseudoSettings::addPortSettings(const AnalogPortSettings& settings) {
  if (!IniFile::isWritableValue("dbcPath", settings.dbcPath)) return false;
  return portSettings_.emplace(settings.port, settings).second;
}

const AnalogPortSettings* AnalogToCANPseudoSettings::getPortSettings(uint16_t port) const {
  auto it = portSettings_.find(port);
  return it == portSettings_.end() ? nullptr : &it->second;
}

bool AnalogToCANPseudoSettings::isPortActive(uint16_t port) const {
  const AnalogPortSettings* record = getPortSettings(port);
  // The null test must stand before isActive is read: a port without a record gives null.
  return writeAnalogPseudoMessages_ && record && record->isActive;
}
