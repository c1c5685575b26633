// INI text parsing and the setters. Any text loads without failing; what is written reads back
// to the same sections and entries, and writing that again gives the very same text. The input
// may carry, after a 0x1F byte, a section name, a key and a value (separated by 0x1F) for the
// setters: each either refuses them and changes nothing, or stores them so that a save and
// reload gives the same content back.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/IniFile.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string textOf(const IniFile& ini, std::string_view lineEnd = "\n") {
  std::ostringstream os;
  ini.writeText(os, lineEnd);
  return os.str();
}

// Sections and entries, lengths first so that no text can pass for another. A leading unnamed
// section without entries is how every load begins, so it counts as nothing.
std::string contentOf(const IniFile& ini) {
  std::string out;
  auto add = [&out](const std::string& text) { out += std::to_string(text.size()) + ':' + text; };
  for (auto s = ini.begin(); s != ini.end(); ++s) {
    if (s == ini.begin() && s->name.empty() && s->entries.empty()) continue;
    out += 'S';
    add(s->name);
    for (const auto& e : s->entries) {
      out += 'E';
      add(e.key);
      add(e.value);
    }
  }
  return out;
}

// A save and reload (CR LF line ends, as in files) keeps the content.
void checkSurvivesReload(const IniFile& ini) {
  IniFile again;
  again.loadFromString(textOf(ini, "\r\n"), true);
  check(contentOf(again) == contentOf(ini));
}

void checkSetter(IniFile ini, const std::function<bool(IniFile&)>& set) {
  const std::string before = textOf(ini);
  if (!set(ini)) {
    check(textOf(ini) == before);
    return;
  }
  checkSurvivesReload(ini);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t sep = input.find('\x1f', start);
    parts.push_back(input.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }

  IniFile ini;
  ini.loadFromString(parts[0], true);
  const std::string written = textOf(ini);
  IniFile again(written);
  check(textOf(again) == written);
  checkSurvivesReload(ini);

  for (auto section = ini.begin(); section != ini.end(); ++section) {
    const bool firstOfName = ini.findSection(section->name) == section;
    for (const auto& e : section->entries) {
      (void)ini.getInt(section->name, e.key, 0);
      (void)ini.getUInt64(section->name, e.key, 0);
      (void)ini.getFloat(section->name, e.key, 0);
      (void)ini.getBool(section->name, e.key, false);
      // Lookups reach every key of the first section of a name.
      const IniFile::Entry* first = ini.findEntry(section->name, e.key);
      if (firstOfName && (!first || first->key != e.key)) std::abort();
    }
  }

  if (parts.size() >= 4) {
    const std::string& section = parts[1];
    const std::string& key = parts[2];
    const std::string& value = parts[3];
    checkSetter(ini, [&](IniFile& i) {
      const bool stored = i.setString(section, key, value);
      check(!stored || i.getString(section, key, "") == value);
      return stored;
    });
    checkSetter(ini, [&](IniFile& i) { return i.setComment(section, value); });
    checkSetter(ini, [&](IniFile& i) { return i.setInt(section, key, -7); });
    checkSetter(ini, [&](IniFile& i) { return i.setFloat(section, key, 1.5f); });
    checkSetter(ini, [&](IniFile& i) { return i.setBool(section, key, true) && i.getBool(section, key, false); });
  }

  IniFile edited = ini;
  check(edited.setComment("", "fuzz"));
  check(edited.setFloat("x", "y", 1.5f));
  check(edited.getFloat("x", "y", 0) == 1.5f);
  checkSurvivesReload(edited);
  return 0;
}
