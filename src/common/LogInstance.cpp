#include "common/LogInstance.h"

#include <utility>

LogInstance::LogInstance(std::string instanceName, std::string subName)
    : instanceName_(std::move(instanceName)), subName_(std::move(subName)) {}

LogInstance::LogInstance(const LogInstance* parent) { setLogParent(parent); }

void LogInstance::setLogParent(const LogInstance* parent) {
  if (parent == this) return;
  if (parent) {
    instanceName_ = parent->instanceName_;
    subName_ = parent->subName_;
  } else {
    instanceName_.clear();
    subName_.clear();
  }
}

void LogInstance::setLogNames(std::string instanceName, std::string subName) {
  instanceName_ = std::move(instanceName);
  subName_ = std::move(subName);
}

void LogInstance::writeLog(LogLevel level, std::string_view method, std::string_view text) const {
  ClientLogHandler::log(level, instanceName_, subName_, method, text);
}
