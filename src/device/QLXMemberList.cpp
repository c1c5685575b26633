// The members of one client.
#include "device/QLXMemberList.h"

#include <algorithm>

#include "device/QLXMember.h"

QLXMemberList::QLXMemberList(const LogInstance* creator) : LogInstance(creator) {}

QLXMemberList::~QLXMemberList() = default;

void QLXMemberList::addMember(QLXMember* member) {
  if (member == nullptr) return;
  const bool held = std::any_of(members_.begin(), members_.end(),
                                [member](const std::unique_ptr<QLXMember>& m) { return m.get() == member; });
  if (held) return;
  member->setClusterMutex(&clusterMutex_);
  members_.emplace_back(member);
}

bool QLXMemberList::connect(bool startUdpMessageThread) {
  bool result = true;
  for (const auto& member : members_) {
    if (!member->connectToLogger(startUdpMessageThread)) {
      const LoggerConnectionInfo& info = member->getLoggerInfo();
      logError("QLXMemberList::connect",
               " Connect logger ip: " + info.ipAddress + ":" + std::to_string(info.tcpPort) + " FAILED");
      result = false;
    }
  }
  return result;
}

void QLXMemberList::disconnect() {
  for (const auto& member : members_) member->disconnect();
}

bool QLXMemberList::allConnected() const {
  if (members_.empty()) return false;
  return std::all_of(members_.begin(), members_.end(),
                     [](const std::unique_ptr<QLXMember>& m) { return m->isConnected(); });
}

bool QLXMemberList::ensureAllConnected() {
  if (members_.empty()) return false;
  for (const auto& member : members_) {
    if (!member->ensureConnected()) return false;
  }
  return true;
}

bool QLXMemberList::sendRemoteControlText(const std::string& text) {
  bool result = true;
  for (const auto& member : members_) {
    if (!member->sendRemoteControlText(text)) result = false;
  }
  return result;
}

std::map<uint32_t, LoggerConnectionInfo> QLXMemberList::getLoggerInfos() {
  std::map<uint32_t, LoggerConnectionInfo> infos;
  for (const auto& member : members_) infos.emplace(member->getMainboardNumber(), member->copyLoggerInfo());
  return infos;
}

std::vector<int32_t> QLXMemberList::getLastErrorCodes() {
  std::vector<std::string> texts;
  return getLastErrors(texts);
}

std::vector<int32_t> QLXMemberList::getLastErrors(std::vector<std::string>& texts) {
  std::vector<int32_t> codes;
  for (const auto& member : members_) {
    std::string text;
    const int32_t code = member->getLoggerCommunication().getLastError(text);
    if (code != 0) {
      codes.push_back(code);
      texts.push_back(text);
    }
  }
  return codes;
}

QLXMember* QLXMemberList::findByIp(const std::string& address) const {
  for (const auto& member : members_) {
    if (member->getLoggerInfo().ipAddress == address) return member.get();
  }
  for (const auto& member : members_) {
    if (member->getLoggerInfo().sfpAddress == address) return member.get();
  }
  return nullptr;
}

QLXMember* QLXMemberList::findByFileTransferAddress(const std::string& host, uint16_t port) const {
  for (const auto& member : members_) {
    const LoggerConnectionInfo& info = member->getLoggerInfo();
    if ((info.ipAddress == host && info.ftpPort == port) || (info.sfpAddress == host && info.sfpPort == port)) {
      return member.get();
    }
  }
  return nullptr;
}

QLXMember* QLXMemberList::findByMainboardNumber(int32_t number) const {
  for (const auto& member : members_) {
    if (member->getMainboardNumber() == static_cast<uint32_t>(number)) return member.get();
  }
  if (number == 0 || number == -1) return first();
  return nullptr;
}

bool QLXMemberList::reconfigure(const std::string& entries, const std::string& argument) {
  // Entry: "configPath|ip"; entries without "|" are skipped.
  std::vector<std::pair<std::string, QLXMember*>> targets;
  size_t start = 0;
  while (start <= entries.size()) {
    size_t end = entries.find(';', start);
    if (end == std::string::npos) end = entries.size();
    const std::string entry = entries.substr(start, end - start);
    const size_t bar = entry.find('|');
    if (bar != std::string::npos) {
      targets.emplace_back(entry.substr(0, bar), findByIp(entry.substr(bar + 1)));
    }
    start = end + 1;
  }
  bool uploaded = true;
  for (const auto& [path, member] : targets) {
    if (member != nullptr && !member->uploadConfigFile(path)) uploaded = false;
  }
  if (!uploaded) return false;
  QLXMember* master = nullptr;
  for (const auto& [path, member] : targets) {
    if (member == nullptr) continue;
    if (member->isMaster()) {
      master = member;
    } else {
      member->reconfigLogger(argument);
    }
  }
  if (master != nullptr) master->reconfigLogger(argument);
  return true;
}
