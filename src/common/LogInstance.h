#pragma once

#include <memory>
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

  const std::string& getLogInstanceName() const { return names_ ? names_->instance : noName(); }
  const std::string& getLogSubName() const { return names_ ? names_->sub : noName(); }

  // One line under this identity; method is the writer's "Class::method".
  void writeLog(LogLevel level, std::string_view method, std::string_view text) const;
  void logInfo(std::string_view method, std::string_view text) const { writeLog(LogLevel::Info, method, text); }
  void logWarning(std::string_view method, std::string_view text) const {
    writeLog(LogLevel::Warning, method, text);
  }
  void logError(std::string_view method, std::string_view text) const { writeLog(LogLevel::Error, method, text); }
  void logDebug(std::string_view method, std::string_view text) const { writeLog(LogLevel::Debug, method, text); }

 private:
  struct Names {
    std::string instance;
    std::string sub;
  };
  static const std::string& noName();
  static std::shared_ptr<const Names> makeNames(std::string instanceName, std::string subName);

  // Never changed once made and shared with every object that takes the identity over: an
  // identity costs one pointer in each object, which matters for the millions of signals of a
  // bus database; none for the default identity.
  std::shared_ptr<const Names> names_;
};
