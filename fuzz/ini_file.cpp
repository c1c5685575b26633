// INI text parsing: any text loads without failing, and what is written reads back to the
// very same text (the writer's output is a fixed point of load and write).

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/IniFile.h"

namespace {
std::string textOf(const IniFile& ini) {
  std::ostringstream os;
  os << ini;
  return os.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini;
  ini.loadFromString(std::string(reinterpret_cast<const char*>(data), size), true);
  const std::string written = textOf(ini);
  IniFile again(written);
  if (textOf(again) != written) std::abort();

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
  ini.setComment("", "fuzz");
  ini.setFloat("x", "y", 1.5f);
  if (ini.getFloat("x", "y", 0) != 1.5f) std::abort();
  return 0;
}
