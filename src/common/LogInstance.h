#pragma once

#include <string>
#include <string_view>

#include "common/ClientLogHandler.h"

// The log identity of an object: the instance name and sub-name that fill the first two
// bracketed fields of each of its log lines. Classes that write to the client log derive from
// it; an object made by another one usually takes over its creator's identity.
class LogInstance {
 public:
  LogInstance() = default;
  LogInstance(std::string instanceName, std::string subName);
  // Copies both texts of the parent; both stay empty without one.
  explicit LogInstance(const LogInstance* parent);

  // Copies both texts of the parent, or empties both when there is none.
  void setLogParent(const LogInstance* parent);
  void setLogNames(std::string instanceName, std::string subName);

  const std::string& getLogInstanceName() const { return instanceName_; }
  const std::string& getLogSubName() const { return subName_; }

  // One line under this identity; method is the writer's "Class::method".
  void writeLog(LogLevel level, std::string_view method, std::string_view text) const;
  void logInfo(std::string_view method, std::string_view text) const { writeLog(LogLevel::Info, method, text); }
  void logWarning(std::string_view method, std::string_view text) const {
    writeLog(LogLevel::Warning, method, text);
  }
  void logError(std::string_view method, std::string_view text) const { writeLog(LogLevel::Error, method, text); }
  void logDebug(std::string_view method, std::string_view text) const { writeLog(LogLevel::Debug, method, text); }

 private:
  std::string instanceName_;
  std::string subName_;
};
