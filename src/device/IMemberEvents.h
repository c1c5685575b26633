#pragma once

#include <cstdint>
#include <optional>
#include <string>

class BlockRecoveryListener;
class IDiskSpaceCheckListener;

// What a logger member asks of the client that holds it: its listeners, its texts and its
// settings. The client implements it over its listener container; device/ sees only this, so
// that the member stays below the client.
//
// Events that the client splits into its public and its private listener carry an optional
// mainboard number: set when the member works for a cluster (the private listener gets the
// event with that number), empty otherwise (the public listener gets it). Calls come on any
// thread, also on a communication object's answer thread; the implementation locks itself.
class IMemberEvents {
 public:
  virtual ~IMemberEvents() = default;

  // ---- listener events --------------------------------------------------------------------
  // The logger came back after a firmware update.
  virtual void onUpdateReconnected(bool ok, std::optional<uint32_t> member) = 0;
  // Records the percent of one logger and reports the integer mean over all participating
  // loggers to the listeners; false when a listener refused.
  virtual bool onMemberProgress(int32_t percent, uint32_t mainboardNumber) = 0;
  // Whether the logger's progress counts in that mean.
  virtual void setProgressParticipation(uint32_t mainboardNumber, bool participates) = 0;
  virtual void onXCPDeviceAnalysisProgress(int32_t percent, const std::string& text) = 0;
  virtual void onUserMessage(uint32_t kind, const std::string& text) = 0;

  // Login: "user/password", an empty text when the user cancelled, nothing when no listener
  // answered. The answer is a secret: never logged, kept no longer than the check needs.
  virtual std::optional<std::string> getLoginData(uint32_t mainboardNumber) = 0;
  virtual void onLoginFailed() = 0;
  virtual void onLoginCanceled() = 0;
  virtual void onPermissionDenied() = 0;
  virtual void onInvalidPwConfigFound(uint32_t mainboardNumber) = 0;

  // Firmware and power-backup update: step and substep -1 when unknown; errorText empty
  // unless this report carries a new error.
  virtual void onFirmwareUpdateProgress(int32_t percent, int32_t step, int32_t subStep, const std::string& errorText,
                                        std::optional<uint32_t> member) = 0;
  virtual void onFirmwareUpdateError(int32_t code, std::optional<uint32_t> member) = 0;

  // Bug-report progress; false asks to cancel the report.
  virtual bool onBugReportProgress(int32_t percent, const std::string& text, std::optional<uint32_t> member) = 0;

  // Borrowed listeners for the services a member runs (free-space check, trace-block
  // recovery); may be null.
  virtual IDiskSpaceCheckListener* diskSpaceListener() = 0;
  virtual BlockRecoveryListener* recoveryListener() = 0;

  // ---- texts ------------------------------------------------------------------------------
  // The client text of that number in the client's language (empty when it has none).
  virtual std::string localizedText(int32_t number) = 0;
  // 0 German, 1 English (the client's language setting).
  virtual int32_t languageId() = 0;

  // ---- settings and folders ---------------------------------------------------------------
  // The client's working (temporary) folder, ending in "/".
  virtual std::string temporaryFolder() = 0;
  // The client's own log, configuration and crash-log folders that bug reports collect
  // (each ending in "/", empty when the client has none).
  virtual std::string clientLogFolder() = 0;
  virtual std::string clientConfigFolder() = 0;
  virtual std::string clientCrashLogFolder() = 0;
  // The client library's own version text, checked against the logger's requirements.
  virtual std::string clientVersion() = 0;
  // Whether the client runs for the desktop application that also wants the XSLT files.
  virtual bool javaClientMode() = 0;
};
