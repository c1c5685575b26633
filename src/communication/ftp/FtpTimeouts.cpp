#include "communication/ftp/FtpTimeouts.h"

#include <mutex>

#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/IniFile.h"

namespace {

std::mutex& timeoutMutex() {
  static std::mutex m;
  return m;
}

FtpTimeouts& timeoutsInForce() {
  static FtpTimeouts t;
  return t;
}

int64_t readSeconds(const IniFile& ini, const char* key, int64_t def) {
  const int32_t value = ini.getInt("", key, static_cast<int32_t>(def));
  if (value >= 0) return value;
  // A negative time-out would make every transfer fail to start; keep the default.
  ClientLogHandler::log(LogLevel::Warning, "loadFtpTimeouts",
                        std::string("Negative value of ") + key + " in ftptimeouts.ini ignored");
  return def;
}

}  // namespace

FtpTimeouts ftpTimeouts() {
  std::lock_guard<std::mutex> lock(timeoutMutex());
  return timeoutsInForce();
}

void setFtpTimeouts(const FtpTimeouts& timeouts) {
  std::lock_guard<std::mutex> lock(timeoutMutex());
  timeoutsInForce() = timeouts;
}

bool loadFtpTimeouts(const std::string& iniPath) {
  IniFile ini;
  const bool loaded = ini.loadFile(iniPath, true);
  const FtpTimeouts defaults;
  FtpTimeouts t;
  t.connectTimeOut = readSeconds(ini, "connectTimeOut", defaults.connectTimeOut);
  t.ftpResponseTimeOut = readSeconds(ini, "ftpResponseTimeOut", defaults.ftpResponseTimeOut);
  t.lowSpeedTimeOut = readSeconds(ini, "lowSpeedTimeOut", defaults.lowSpeedTimeOut);
  setFtpTimeouts(t);
  return loaded;
}

std::string ftpTimeoutsFilePath() {
  return CommonFunc::getAppDataFolder(true) + "Ferrowyn_2_Client/ftptimeouts.ini";
}
