#include "common/HiddenSettings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "common/CommonFunc.h"
#include "common/IniFile.h"

namespace {

std::mutex& hiddenSettingsMutex() {
  static std::mutex m;
  return m;
}

// Guarded by hiddenSettingsMutex.
std::string& hiddenSettingsPathOverride() {
  static std::string path;
  return path;
}

}  // namespace

std::string hiddenSettingsFilePath() {
  {
    std::lock_guard<std::mutex> lock(hiddenSettingsMutex());
    if (!hiddenSettingsPathOverride().empty()) return hiddenSettingsPathOverride();
  }
  return CommonFunc::getAppDataFolder(true) + "Ferrowyn_2_Client/hidden.ini";
}

void setHiddenSettingsFilePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(hiddenSettingsMutex());
  hiddenSettingsPathOverride() = path;
}

void readHiddenSettings(const std::function<void(const IniFile&)>& reader) {
  const std::string path = hiddenSettingsFilePath();
  std::lock_guard<std::mutex> lock(hiddenSettingsMutex());
  IniFile settings;
  settings.loadFile(path, true);  // a missing file leaves the settings empty
  reader(settings);
}

int32_t getHiddenInt(const std::string& key, int32_t def) {
  int32_t value = def;
  readHiddenSettings([&](const IniFile& settings) { value = settings.getInt("", key, def); });
  return value;
}

int32_t getSFPStartDelay(int32_t def) { return getHiddenInt("sfpStartDelay", def); }
int32_t getSFPLowerDelayLimit(int32_t def) { return getHiddenInt("SFPLowerDelayLimit", def); }
int32_t getSFPUpperDelayLimit(int32_t def) { return getHiddenInt("SFPUpperDelayLimit", def); }
int32_t getSFPDelayStep(int32_t def) { return getHiddenInt("SFPDelayStep", def); }

uint64_t getArchiveExtractLimitBytes() {
  constexpr int32_t kDefaultMiB = 16 << 10;
  const int32_t mib = getHiddenInt("ArchiveExtractLimitMB", kDefaultMiB);
  return static_cast<uint64_t>(mib > 0 ? mib : kDefaultMiB) << 20;
}

uint32_t getSFPAbortGuardWord(uint32_t def) {
  std::string text;
  readHiddenSettings([&](const IniFile& settings) { text = settings.getString("", "SFPAbortGuardWord", ""); });
  if (text.empty()) return def;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) return def;
  return static_cast<uint32_t>(value);
}
