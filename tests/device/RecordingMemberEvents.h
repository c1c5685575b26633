/*
 * Plays the client towards a member and turns its callbacks into text a test can compare.
 * Progress, login, message and firmware callbacks append one line each to a shared list, which the
 * test copies out or waits on, while the plain getters answer from fields and leave no line. The
 * public fields are read without the mutex, so a test sets them before another thread can call in.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/IMemberEvents.h"

// A client as the member tests need it: records every event as one text line, answers logins
// from a queue, serves texts from a small table and folders set by the test. Thread-safe;
// waitFor blocks until a line with the given start has arrived.
class RecordingMemberEvents : public IMemberEvents {
 public:
  // ---- answers the test sets ----
  void queueLogin(std::optional<std::string> answer) {
    // Answers leave in the order queued, one per login request; an empty optional is a valid entry
    // and uses up its turn.
    const std::lock_guard<std::mutex> lock(mutex_);
    logins_.push_back(std::move(answer));
  }
  void setProgressAnswer(bool answer) { progressAnswer_ = answer; }
  void setBugReportAnswer(bool answer) { bugReportAnswer_ = answer; }
  std::string temporary = "/tmp/";
  std::string logFolder;
  std::string configFolder;
  std::string crashLogFolder;
  std::string version = "5.0.4.10";
  bool javaMode = false;
  // The client's listener of corrupt-file recovery (borrowed; none by default).
  BlockRecoveryListener* recovery = nullptr;
  int32_t language = 1;

  // ---- what arrived ----
  std::vector<std::string> events() const {
    // Returns a copy made under the lock, so the caller can walk it while further lines arrive.
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Waits (bounded by real time, another thread answers) until a line starts with prefix.
  bool waitFor(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before any sleep, so a line recorded before the call counts too.
    // Only the start is compared: "progress 5" also matches "progress 50 1". After ten seconds
    // without a match the result is false.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const std::string& e : events_) {
        if (e.rfind(prefix, 0) == 0) return true;
      }
      return false;
    });
  }

  // ---- IMemberEvents ----
  void onUpdateReconnected(bool ok, std::optional<uint32_t> member) override {
    // Flags print as 1 or 0, so a success for member 6 reads "updateReconnected 1 member 6".
    record("updateReconnected " + std::to_string(ok) + memberText(member));
  }
  bool onMemberProgress(int32_t percent, uint32_t mainboardNumber) override {
    record("progress " + std::to_string(percent) + " " + std::to_string(mainboardNumber));
    return progressAnswer_;
  }
  void setProgressParticipation(uint32_t mainboardNumber, bool participates) override {
    record("participation " + std::to_string(mainboardNumber) + " " + std::to_string(participates));
  }
  void onXCPDeviceAnalysisProgress(int32_t percent, const std::string& text) override {
    record("xcpAnalysis " + std::to_string(percent) + " " + text);
  }
  void onUserMessage(uint32_t kind, const std::string& text) override {
    record("userMessage " + std::to_string(kind) + " " + text);
  }
  std::optional<std::string> getLoginData(uint32_t mainboardNumber) override {
    // Must run before the lock below: record takes the same non-recursive mutex, and calling it
    // with the mutex held would deadlock.
    record("getLoginData " + std::to_string(mainboardNumber));
    const std::lock_guard<std::mutex> lock(mutex_);
    // With nothing queued the login goes unanswered instead of waiting for a test to supply one.
    if (logins_.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(logins_.front());
    logins_.pop_front();
    return answer;
  }
  void onLoginFailed() override { record("loginFailed"); }
  void onLoginCanceled() override { record("loginCanceled"); }
  void onPermissionDenied() override { record("permissionDenied"); }
  void onInvalidPwConfigFound(uint32_t mainboardNumber) override {
    record("invalidPwConfig " + std::to_string(mainboardNumber));
  }
  void onFirmwareUpdateProgress(int32_t percent, int32_t step, int32_t subStep, const std::string& errorText,
                                std::optional<uint32_t> member) override {
    // The brackets keep an empty error text visible, as in "fwProgress 10 2 0 []".
    record("fwProgress " + std::to_string(percent) + " " + std::to_string(step) + " " + std::to_string(subStep) +
           " [" + errorText + "]" + memberText(member));
  }
  void onFirmwareUpdateError(int32_t code, std::optional<uint32_t> member) override {
    record("fwError " + std::to_string(code) + memberText(member));
  }
  bool onBugReportProgress(int32_t percent, const std::string& text, std::optional<uint32_t> member) override {
    record("bugReport " + std::to_string(percent) + " " + text + memberText(member));
    return bugReportAnswer_;
  }
  IDiskSpaceCheckListener* diskSpaceListener() override { return nullptr; }
  BlockRecoveryListener* recoveryListener() override { return recovery; }
  std::string localizedText(int32_t number) override {
    if (number == 62) return "IP address not set.";
    return "text " + std::to_string(number);
  }
  int32_t languageId() override { return language; }
  std::string temporaryFolder() override { return temporary; }
  std::string clientLogFolder() override { return logFolder; }
  std::string clientConfigFolder() override { return configFolder; }
  std::string clientCrashLogFolder() override { return crashLogFolder; }
  std::string clientVersion() override { return version; }
  bool javaClientMode() override { return javaMode; }

 private:
  static std::string memberText(std::optional<uint32_t> member) {
    // Tests for presence, not value: member 0 still gives " member 0".
    return member ? " member " + std::to_string(*member) : std::string();
  }
  void record(std::string line) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(line));
    }
    // Notifies after the inner block has released the mutex, so a woken waiter can take it at
    // once. All are woken because threads may wait for different prefixes.
    changed_.notify_all();
  }

  // Guards events_ and logins_; mutable so that the const events() can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::deque<std::optional<std::string>> logins_;
  // Atomic because callbacks read the answers without the mutex while a test may change them.
  std::atomic<bool> progressAnswer_{true};
  std::atomic<bool> bugReportAnswer_{true};
};
