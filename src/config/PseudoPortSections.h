#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "common/IniFile.h"

// What the analog and digital pseudo-CAN groups share when they read the client settings file:
// the numbering offset of the file's version, the group flag, the capped section count and the
// numbered port sections ("AnalogPortSettings_#1", ...), which are found in one pass over the
// file so that loading stays linear however many sections it holds.
//
// Files of version 2 and later count ports, CAN channels and port sections from 1, older ones
// from 0.
class PseudoPortSections {
 public:
  // A port number is 16 bits: a group never holds more records than this.
  static constexpr int32_t kMaxPorts = 65536;

  PseudoPortSections(const IniFile& ini, const std::string& sectionPrefix);

  // 1 for files of version 2 and later, else 0.
  static int32_t versionOffset(const IniFile& ini);
  // The flag as saved in the group's own section; for older files the "General" section's; else
  // the current value.
  static bool readFlag(const IniFile& ini, const std::string& groupSection, const std::string& key, bool current);
  // The number of port sections, 0 for a negative count and at most kMaxPorts.
  static int32_t readCount(const IniFile& ini, const std::string& groupSection, const std::string& key);

  // The first section whose name is the prefix and that decimal number; null when absent.
  const IniFile::EntryList* find(int64_t number) const;
  // The value of the key's first entry in the section, or null.
  static const std::string* value(const IniFile::EntryList* section, const std::string& key);
  static std::string getString(const IniFile::EntryList* section, const std::string& key, const std::string& def);
  static int32_t getInt(const IniFile::EntryList* section, const std::string& key, int32_t def);
  static bool getBool(const IniFile::EntryList* section, const std::string& key, bool def);

  // Reads a group's port sections into `out` (cleared first). Every record has port, CANId,
  // CANChannel and isActive; readOwn(section, record) reads what only this group's records have.
  template <class Record, class ReadOwn>
  static void loadPorts(const IniFile& ini, const std::string& groupSection, const std::string& countKey,
                        const std::string& sectionPrefix, std::map<uint16_t, Record>& out, ReadOwn readOwn) {
    out.clear();
    const int32_t offset = versionOffset(ini);
    const int32_t count = readCount(ini, groupSection, countKey);
    const PseudoPortSections sections(ini, sectionPrefix);
    for (int32_t i = 0; i < count; ++i) {
      // A missing section reads as defaults, so several of them make the same record.
      const IniFile::EntryList* section = sections.find(int64_t{i} + offset);
      Record record;
      readOwn(section, record);
      record.port = static_cast<uint16_t>(getInt(section, "port", -1) - offset);
      record.CANId = static_cast<uint32_t>(getInt(section, "CANId", -1));
      record.CANChannel = static_cast<uint8_t>(getInt(section, "CANChannel", -1) - offset);
      record.isActive = getBool(section, "isActive", false);
      out.emplace(record.port, std::move(record));
    }
  }

  // Writes one numbered section per record, keys in the file's order: isActive, CANChannel,
  // CANId, the group's own key (writeOwn(section, record)), port. False when any write failed.
  template <class Record, class WriteOwn>
  static bool savePorts(IniFile& ini, const std::string& sectionPrefix, const std::map<uint16_t, Record>& records,
                        WriteOwn writeOwn) {
    bool ok = true;
    int32_t n = 1;
    for (const auto& [port, record] : records) {
      const std::string section = sectionPrefix + std::to_string(n++);
      ok = ini.setBool(section, "isActive", record.isActive) && ok;
      ok = ini.setInt(section, "CANChannel", int32_t{record.CANChannel} + 1) && ok;
      ok = ini.setInt(section, "CANId", static_cast<int32_t>(record.CANId)) && ok;
      ok = writeOwn(section, record) && ok;
      ok = ini.setInt(section, "port", int32_t{port} + 1) && ok;
    }
    return ok;
  }

 private:
  std::unordered_map<int64_t, const IniFile::EntryList*> sections_;
};
