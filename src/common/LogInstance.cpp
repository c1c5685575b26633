#include "common/LogInstance.h"

#include <utility>

const std::string& LogInstance::noName() {
  // Never destroyed: objects that log while static storage is torn down still read it.
  static const std::string* const empty = new std::string();
  return *empty;
}

std::shared_ptr<const LogInstance::Names> LogInstance::makeNames(std::string instanceName, std::string subName) {
  if (instanceName.empty() && subName.empty()) return nullptr;
  return std::make_shared<const Names>(Names{std::move(instanceName), std::move(subName)});
}

LogInstance::LogInstance(std::string instanceName, std::string subName)
    : names_(makeNames(std::move(instanceName), std::move(subName))) {}

LogInstance::LogInstance(const LogInstance* parent) { setLogParent(parent); }

void LogInstance::setLogParent(const LogInstance* parent) {
  if (parent == this) return;
  names_ = parent ? parent->names_ : nullptr;
}

void LogInstance::setLogNames(std::string instanceName, std::string subName) {
  names_ = makeNames(std::move(instanceName), std::move(subName));
}

void LogInstance::writeLog(LogLevel level, std::string_view method, std::string_view text) const {
  ClientLogHandler::log(level, getLogInstanceName(), getLogSubName(), method, text);
}
