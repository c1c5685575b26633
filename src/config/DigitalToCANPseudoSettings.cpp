#include "config/DigitalToCANPseudoSettings.h"

#include "common/IniFile.h"
#include "config/PseudoPortSections.h"

void DigitalToCANPseudoSettings::load(const IniFile& ini) {
  portSettings_.clear();
  const int32_t offset = PseudoPortSections::versionOffset(ini);
  writeDigitalPseudoMessages_ = PseudoPortSections::readFlag(ini, kSection, kFlagKey, writeDigitalPseudoMessages_);
  const int32_t count = PseudoPortSections::readCount(ini, kSection, kCountKey);
  const PseudoPortSections sections(ini, kPortSectionPrefix);
  for (int32_t i = 0; i < count; ++i) {
    // A missing section reads as defaults, so several of them make the same record.
    const IniFile::EntryList* section = sections.find(int64_t{i} + offset);
    DigitalPortSettings record;
    record.isExt = PseudoPortSections::getBool(section, "isExt", true);
    record.port = static_cast<uint16_t>(PseudoPortSections::getInt(section, "port", -1) - offset);
    record.CANId = static_cast<uint32_t>(PseudoPortSections::getInt(section, "CANId", -1));
    record.CANChannel = static_cast<uint8_t>(PseudoPortSections::getInt(section, "CANChannel", -1) - offset);
    record.isActive = PseudoPortSections::getBool(section, "isActive", false);
    portSettings_.emplace(record.port, std::move(record));
  }
}

bool DigitalToCANPseudoSettings::save(IniFile& ini) const {
  bool ok = ini.setBool(kSection, kFlagKey, writeDigitalPseudoMessages_) &&
            ini.setInt(kSection, kCountKey, static_cast<int32_t>(portSettings_.size()));
  int32_t n = 1;
  for (const auto& [port, record] : portSettings_) {
    const std::string section = kPortSectionPrefix + std::to_string(n++);
    ok = ini.setBool(section, "isActive", record.isActive) && ok;
    ok = ini.setInt(section, "CANChannel", int32_t{record.CANChannel} + 1) && ok;
    ok = ini.setInt(section, "CANId", static_cast<int32_t>(record.CANId)) && ok;
    ok = ini.setBool(section, "isExt", record.isExt) && ok;
    ok = ini.setInt(section, "port", int32_t{port} + 1) && ok;
  }
  return ok;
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
