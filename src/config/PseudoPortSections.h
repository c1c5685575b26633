#pragma once

#include <cstdint>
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

 private:
  std::unordered_map<int64_t, const IniFile::EntryList*> sections_;
};
