// Firmware and power-backup updates, the joint restart of a cluster and the shutdown.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/CommonFunc.h"
#include "common/IniFile.h"
#include "device/IMemberEvents.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXFirmwareUpdateStatusMap.h"
#include "device/QLXMember.h"
#include "platform/Clock.h"

namespace {

// Waits of the joint restart, in the injectable clock's time.
constexpr std::chrono::seconds kFirmwareJointRestartLimit{900};
// The limits are tested between polls, so a wait can overrun its limit by about one poll interval.
constexpr std::chrono::milliseconds kFirmwareJointRestartPoll{1000};
constexpr std::chrono::seconds kFirmwareStableLimit{360};
constexpr std::chrono::milliseconds kFirmwareStablePoll{2000};
// Extra pause once the cluster has reported itself stable; it is not spent after a timeout.
constexpr std::chrono::milliseconds kFirmwareStableSettle{10000};

// Client texts shown while the cluster restarts together.
constexpr int32_t kFirmwareTextWaitForOthers = 95;
constexpr int32_t kFirmwareTextClusterRestart = 96;

// The first line of a two-line control-unit text, padded to the display's 20 columns.
std::string firmwareFirstLine(const std::string& text) {
  // "Firmware update" has 15 characters and gets 5 blanks, so whatever is appended starts on the
  // second line. A text of 20 or more characters is returned unchanged, not cut.
  std::string line = text;
  if (line.size() < 20) line.append(20 - line.size(), ' ');
  return line;
}

// The number after the first "#" of the text: blanks, an optional sign, then digits; 0
// without digits. Values beyond 32 bits stop growing instead of overflowing.
int32_t firmwareProgressNumber(const std::string& text) {
  // "STEP # 12" gives 12 and "ERROR #-7" gives -7. A text without "#" gives 0, the same as "#0",
  // so onFirmwareUpdateProgress() looks for the "#" itself before it relies on the number.
  const size_t hash = text.find('#');
  if (hash == std::string::npos) return 0;
  size_t i = hash + 1;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // The test comes before each multiplication, so the value reaches at most 2147483647 * 10 + 9,
    // which fits 64 bits. Further digits are skipped and the clamp below brings the value back to
    // 2147483647; the lowest result is therefore -2147483647.
    if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

// The user right is asked for only when password protection is active for this mainboard number;
// without protection the update is allowed at once.
bool QLXMember::checkFirmwareUpdateRight() {
  // The table's look-ups lock the table themselves.
  const bool active = PasswordHandler::isPasswordProtectionActive(PasswordHandler::passwordFiles(), getMainboardNumber());
  // Asked in cluster mode as well: every member's logger guards its own firmware, and the
  // caller's thread is where a login can be answered.
  return !active || checkUserRight(PWD_UPDATE_FW);
}

// Common frame of both updates; the caller supplies the texts and the actual transfer. The right
// is checked before anything is shown on the control unit, and the connection is ensured before
// operationMutex_ is taken. The mutex is then held until the versions have been read again. A
// missing right or connection returns false before the step counters are touched.
bool QLXMember::runFirmwareUpdate(const char* method, const std::string& startText, const std::string& closingText,
                                  bool clusterMode, const std::function<bool()>& update) {
  logInfo(method, "");
  if (!checkFirmwareUpdateRight()) return false;
  loggerCommunication_.sendControlUnitText(startText);
  if (!ensureConnected()) return false;
  const MutexLocker lock(operationMutex_);
  // Reset before update(), because progress arrives while it runs. onFirmwareUpdateProgress()
  // reports an error only when its code differs from the stored one, so without the reset an error
  // repeated from the previous run would stay silent.
  fwUpdateStep_ = -1;
  fwUpdateSubStep_ = -1;
  fwUpdateErrorStep_ = -1;
  clusterMode_ = clusterMode;
  const bool ok = update();
  loggerCommunication_.sendControlUnitText(closingText + (ok ? "finished" : "canceled (error)"));
  if (ok) {
    // The logger runs new software now: its versions are read again.
    {
      // The inner block releases versionsMutex_ before getFirmwareVersion() is called, so the new
      // read does not start with the lock held.
      const std::lock_guard<std::mutex> versionsLock(versionsMutex_);
      versions_.versionsText.clear();
      versions_.firmwareVersion.clear();
    }
    getFirmwareVersion();
  } else {
    copyCommunicationError();
  }
  return ok;
}

bool QLXMember::updateFirmware(const std::string& firmwareFile, bool /*updateOption*/, bool clusterMode,
                               bool jointRestart) {
  // The lambda may capture the parameters by reference because runFirmwareUpdate() calls it before
  // it returns and does not keep it.
  return runFirmwareUpdate("QLXMember::updateFirmware", "Firmware update...", firmwareFirstLine("Firmware update"),
                           clusterMode, [&] {
                             return loggerCommunication_.startFirmwareUpdate(firmwareFile, getDeviceType(),
                                                                             jointRestart);
                           });
}

bool QLXMember::updatePBFirmware(const std::string& firmwareFile, bool updateOption, bool clusterMode,
                                 bool /*jointRestart*/) {
  // "PBFirmware update" keeps the five blanks of the other closing texts (22 columns).
  return runFirmwareUpdate("QLXMember::updatePBFirmware", "Power Backup Firmware update...",
                           "PBFirmware update     ", clusterMode, [&] {
                             return loggerCommunication_.startFirmwarePBUpdate(firmwareFile, updateOption ? 1 : 0);
                           });
}

// Without a connection the result is an empty string, although the checking text has already been
// sent to the control unit.
std::string QLXMember::getInternalPBVersion() {
  logInfo("QLXMember::getInternalPBVersion", "");
  loggerCommunication_.sendControlUnitText("Check integrated Power Backup Version ...");
  if (!ensureConnected()) return {};
  const MutexLocker lock(operationMutex_);
  loggerCommunication_.sendControlUnitText("Internal Power Backup Version " + loggerCommunication_.getInternalPBVersion());
  return loggerCommunication_.getInternalPBVersion();
}

// The versions are asked for first, because firmware below the minimum of its device type is
// refused. If that request fails, no shutdown command is sent.
bool QLXMember::shutdownDevice() {
  const MutexLocker lock(packageMutex_);
  std::string versions;
  if (!loggerCommunication_.getVersions(versions)) {
    copyCommunicationError();
    return false;
  }
  // Same conversion as in requestRequiredVersions(): one key per line, readable by IniFile under
  // the empty section name.
  for (char& c : versions) {
    if (c == ';') c = '\n';
  }
  IniFile ini;
  ini.loadFromString(versions, true);
  const std::string firmware = ini.getString("", "System SW", "");
  const int32_t type = DeviceInfos::deviceTypeFromDescriptions(ini.getString("", "mb Description", ""),
                                                               ini.getString("", "ext Description", ""));
  // Only the types 1, 2 and 3 have a minimum; with any other type the pointer stays null and the
  // version test is skipped.
  const char* minimum = nullptr;
  const char* minimumText = nullptr;
  if (type == 1) {
    minimum = "2.1.0.40";
    minimumText = "FW 2.1.1";
  } else if (type == 2 || type == 3) {
    minimum = "2.0.0.100";
    minimumText = "FW 2.0.1";
  }
  if (minimum != nullptr && CommonFunc::compareVersions(firmware, minimum) == 2) {
    setLastError(kErrorVersionTooOld, minimumText);
    return false;
  }
  const bool ok = loggerCommunication_.shutdownLogger();
  if (!ok) copyCommunicationError();
  return ok;
}

// Runs on the bus proxy's thread while the update thread waits in the communication object.
void QLXMember::onFirmwareUpdateProgress(uint8_t percent, const std::string& text) {
  std::string errorText;
  const bool cluster = clusterMode_;
  const uint32_t number = versionsMainboardNumber();
  const bool hasNumber = text.find('#') != std::string::npos;
  // "SUBSTEP" contains "STEP", so it has to be tested first; otherwise "SUBSTEP #3" would be
  // stored as step 3.
  if (hasNumber && text.find("SUBSTEP") != std::string::npos) {
    fwUpdateSubStep_ = firmwareProgressNumber(text);
  } else if (hasNumber && text.find("STEP") != std::string::npos) {
    const int32_t step = firmwareProgressNumber(text);
    // exchange() stores the new step and returns the old one in a single atomic action. Going from
    // step 2 to 3 sets the sub-step back to -1, while a repeated step 3 keeps the sub-step reached
    // so far.
    if (fwUpdateStep_.exchange(step) != step) fwUpdateSubStep_ = -1;
  } else if (hasNumber && text.find("ERROR") != std::string::npos) {
    const int32_t code = firmwareProgressNumber(text);
    // A code that repeats is reported once. errorText is filled only on that first occasion, so
    // later progress events with the same code carry an empty text.
    if (fwUpdateErrorStep_.exchange(code) != code) {
      errorText = clientText(code);
      if (IMemberEvents* const events = getClientListener())
        events->onFirmwareUpdateError(code, cluster ? std::optional<uint32_t>(number) : std::nullopt);
    }
  }
  loggerCommunication_.sendControlUnitText(firmwareFirstLine("Firmware update,") + std::to_string(percent) + "%");
  // Sent for each call, also when the text held no known keyword; the steps are then the ones
  // stored earlier. The mainboard number goes along only in cluster mode, where the client has to
  // tell members apart.
  if (IMemberEvents* const events = getClientListener()) {
    events->onFirmwareUpdateProgress(percent, fwUpdateStep_, fwUpdateSubStep_, errorText,
                                     cluster ? std::optional<uint32_t>(number) : std::nullopt);
  }
}

// Blocks until the map reports all members ready or 900 seconds have passed. After a timeout it
// logs a warning and goes on as after success, so a missing member cannot hold up the restart for
// ever.
void QLXMember::onFirmwareUpdateWaitForJointRestart() {
  static constexpr const char* kMethod = "QLXMember::onFirmwareUpdateWaitForJointRestart";
  logInfo(kMethod, "Ready for reboot, wait for the others");
  const uint32_t number = versionsMainboardNumber();
  if (IMemberEvents* const events = getClientListener())
    events->onFirmwareUpdateProgress(100, -1, -1, clientText(kFirmwareTextWaitForOthers), number);
  QLXFirmwareUpdateStatusMap* map = QLXFirmwareUpdateStatusMap::getInstance();
  // Entered before the polling starts, since the waits of the other members look at the same
  // shared map.
  map->setReadyForReboot(this);
  platform::Clock& clock = platform::clock();
  const auto start = clock.now();
  bool allReady = false;
  while (clock.now() - start < kFirmwareJointRestartLimit) {
    allReady = map->areAllReadyForReboot(this);
    // The pause comes before the break, so one more second passes after all members have been
    // found ready.
    platform::sleepFor(kFirmwareJointRestartPoll);
    if (allReady) break;
  }
  if (!allReady) logWarning(kMethod, "Wait for joint restart failed : timeout.");
  // The listener is fetched again instead of being kept from above, as it may have changed during
  // a wait of up to 15 minutes.
  if (IMemberEvents* const events = getClientListener())
    events->onFirmwareUpdateProgress(100, -1, -1, clientText(kFirmwareTextClusterRestart), number);
  // The cast drops fractions, so a wait of 61.9 seconds is logged as 61.
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
  logInfo(kMethod, "Ready for reboot... waited " + std::to_string(waited) + " seconds.");
}

// Takes this member out of the shared map that both cluster waits poll.
void QLXMember::onFirmwareUpdateFailed() { QLXFirmwareUpdateStatusMap::getInstance()->removeMember(this); }

// Returns at once for a member outside a cluster update. Otherwise it marks the member as rebooted
// and then polls for up to 360 seconds. The caller gets no result: a timeout shows only in the
// log.
void QLXMember::onFirmwareUpdateWaitForStableQLX() {
  static constexpr const char* kMethod = "QLXMember::onFirmwareUpdateWaitForStableQLX";
  QLXFirmwareUpdateStatusMap* map = QLXFirmwareUpdateStatusMap::getInstance();
  if (!map->isInClusterUpdate(this)) return;
  logInfo(kMethod, "Wait for stable QLX cluster");
  map->setRebooted(this);
  platform::Clock& clock = platform::clock();
  const auto start = clock.now();
  bool stable = false;
  while (clock.now() - start < kFirmwareStableLimit) {
    stable = map->isClusterStable(this);
    platform::sleepFor(kFirmwareStablePoll);
    if (stable) break;
  }
  if (stable) {
    platform::sleepFor(kFirmwareStableSettle);
  } else {
    logWarning(kMethod, "Wait for stable QLX failed : timeout.");
  }
}
