#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/base/OnlineLoggerInfo.h"
#include "clientops/GuardedOperation.h"

class QLXMember;

// LoggerConfigurationPair, one logger and the configuration archive it is to receive, is the
// record of the public header (with OnlineLoggerInfo). Only the logger record's mainboard number
// and the archive are read.
static_assert(sizeof(OnlineLoggerInfo) == 128 && sizeof(LoggerConfigurationPair) == 136,
              "the exported record's layout");

// What the configuration operations need of the client.
class ILoggerConfigurationHost : public IGuardedOperationHost {
 public:
  // The client's members in list order (a single logger is a list of one).
  virtual std::vector<QLXMember*> configurationMembers() = 0;
  // True when every member is connected or reconnects now; otherwise error 2 is set.
  virtual bool checkConnection() = 0;
  // Saves the configuration of the logger or cluster as an archive at the path; false with the
  // device interface's error set as the client's.
  virtual bool saveDeviceConfiguration(const std::string& targetPath) = 0;
  // The listeners' answer for a target that exists already (1 and 2 replace, 0 cancels, -1
  // and -2 keep).
  virtual int onFileExists(const std::string& path) = 0;
};

// Reading, installing and resetting the configuration of the connected logger or cluster. The
// caller holds the client lock for reconfigure and setDefault; read runs behind the exception
// barrier of GuardedOperation.
//
// reconfigure is all or nothing as far as it can be: every pair is checked against the members
// (one archive for every member, none twice, none missing) before any archive leaves the PC,
// and when an upload fails no logger is told to switch. An upload that failed leaves the
// archives of the other members on their loggers, unused; the last error says so, and which
// logger failed. Once the loggers switch there is no way back: a logger that refuses is named
// in the last error beside those that did switch.
class LoggerConfiguration {
 public:
  static constexpr int32_t kErrorConfigurationMismatch = 61;
  static constexpr int32_t kErrorFileExists = 24;
  static constexpr int32_t kErrorCancelled = 49;
  static constexpr const char* kMismatchText = "Number of passed configurations missmatch";
  static constexpr const char* kReadMethod = "KRNXClient::getConfig";
  static constexpr const char* kReconfigMethod = "KRNXClient::reconfigLogger";

  explicit LoggerConfiguration(ILoggerConfigurationHost& host) : host_(host) {}

  // 1 when the archive was written, else 0 with the last error set. An archive there already
  // is the host's to decide on (onFileExists): replaced once the new one is written, kept (error
  // 24), or the call is cancelled (error 49).
  int32_t read(const std::string& targetPath);
  // 1 when every logger took its archive, else 0. displayText may be null (empty text).
  int32_t reconfigure(int32_t count, const LoggerConfigurationPair* pairs, const char* displayText);
  // Every logger in list order; stops at the first that refuses.
  int32_t setDefault();

  // The mainboard number text as the logger record carries it: leading blanks and a sign allowed,
  // digits up to the first other character; 0 without digits (or without a text).
  static int64_t parseMainboardNumber(const char* text);

 private:
  struct Target {
    QLXMember* member = nullptr;
    std::string archive;
    uint32_t mainboardNumber = 0;
  };
  // The members of the pairs, in pair order; false (error 61) when they do not cover every
  // member exactly once.
  bool resolveTargets(const std::vector<QLXMember*>& members, int32_t count, const LoggerConfigurationPair* pairs,
                      std::vector<Target>& targets);
  bool uploadAll(const std::vector<Target>& targets);
  bool switchAll(const std::vector<Target>& targets, const std::string& displayText);
  // Takes the member's error into the client, with the note after its text.
  void takeMemberError(QLXMember& member, const std::string& note);

  ILoggerConfigurationHost& host_;
};
