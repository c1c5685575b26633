/*
 * Finds the numbered port sections of a settings file and reads typed values from them. The
 * constructor indexes the sections by number, find returns one or null, and the getters accept
 * that null and answer with the default, so callers need no check for a missing section. Flags and
 * counts of a port group are read straight from the file.
 */
#include "config/PseudoPortSections.h"

#include "common/ClientLogHandler.h"

namespace {

// The number of a section name "prefix" + decimal digits, written as the save writes it (no
// sign, no leading zero); -1 for any other name.
int64_t pseudoPortSectionNumber(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const size_t digits = name.size() - prefix.size();
  // Ten digits at most keep the number well inside 64 bits. "0" is accepted, "01" is not, so no
  // two spellings share a number.
  if (digits > 10 || (digits > 1 && name[prefix.size()] == '0')) return -1;
  int64_t number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace

PseudoPortSections::PseudoPortSections(const IniFile& ini, const std::string& sectionPrefix) {
  for (const IniFile::Section& section : ini) {
    const int64_t number = pseudoPortSectionNumber(section.name, sectionPrefix);
    // Stores a pointer into the settings, which must outlive this index unchanged. Of two sections
    // with the same number, the first stays.
    if (number >= 0) sections_.emplace(number, &section.entries);
  }
}

// The amount by which the file's numbers exceed those in memory. Without a version entry the file
// counts as version 1, which gives 0.
int32_t PseudoPortSections::versionOffset(const IniFile& ini) { return ini.getInt("", "version", 1) >= 2 ? 1 : 0; }

bool PseudoPortSections::readFlag(const IniFile& ini, const std::string& groupSection, const std::string& key,
                                  bool current) {
  // The save writes the flag into the group's section; a flag read only from "General" would
  // fall back to its old value at every start.
  if (const IniFile::Entry* entry = ini.findEntry(groupSection, key)) return IniFile::parseBool(entry->value, current);
  return ini.getBool("General", key, current);
}

int32_t PseudoPortSections::readCount(const IniFile& ini, const std::string& groupSection, const std::string& key) {
  // A missing count reads as 0, and the result stays between 0 and kMaxPorts, so a damaged file
  // cannot cause a huge loop over ports.
  const int32_t count = ini.getInt(groupSection, key, 0);
  if (count < 0) return 0;
  if (count > kMaxPorts) {
    ClientLogHandler::log(LogLevel::Warning, "PseudoPortSections::readCount",
                          groupSection + "/" + key + " = " + std::to_string(count) + " read as " +
                              std::to_string(kMaxPorts));
    return kMaxPorts;
  }
  return count;
}

const IniFile::EntryList* PseudoPortSections::find(int64_t number) const {
  auto it = sections_.find(number);
  return it == sections_.end() ? nullptr : it->second;
}

// Null stands for a missing section as well as a missing key; with a repeated key the first entry
// counts. The pointer refers to the settings' own text.
const std::string* PseudoPortSections::value(const IniFile::EntryList* section, const std::string& key) {
  if (!section) return nullptr;
  for (const IniFile::Entry& entry : *section)
    if (entry.key == key) return &entry.value;
  return nullptr;
}

std::string PseudoPortSections::getString(const IniFile::EntryList* section, const std::string& key,
                                          const std::string& def) {
  const std::string* text = value(section, key);
  return text ? *text : def;
}

int32_t PseudoPortSections::getInt(const IniFile::EntryList* section, const std::string& key, int32_t def) {
  const std::string* text = value(section, key);
  return text ? IniFile::parseInt(*text, def) : def;
}

bool PseudoPortSections::getBool(const IniFile::EntryList* section, const std::string& key, bool def) {
  const std::string* text = value(section, key);
  return text ? IniFile::parseBool(*text, def) : def;
}
