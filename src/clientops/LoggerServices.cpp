/*
 * Serves single requests by picking the right member from the host's list and passing the call on.
 * Script packages go to the first member, certificate files to the one certificateMember finds,
 * and forwarded ports come from the master; the spy group query reads the configuration and asks
 * no logger. compileScriptPackage and certificateList return pointers into the same resultText_,
 * so either call ends the life of a text the other handed out.
 */
#include "clientops/LoggerServices.h"

#include <cstring>

#include "communication/logger/SimpleQLXCluster.h"
#include "device/QLXMember.h"

const char* LoggerServices::compileScriptPackage(const char* packagePath) {
  if (!host_.checkConnection()) {
    resultText_ = kNotConnected;
    return resultText_.c_str();
  }
  resultText_.clear();
  const std::vector<QLXMember*> members = host_.serviceMembers();
  if (members.empty()) {
    resultText_ = kNotConnected;
    return resultText_.c_str();
  }
  QLXMember& member = *members.front();
  // Upload comes first and compiling only follows its success. The member's error is taken over in
  // both failure branches, since the returned text names just the stage that failed.
  if (!member.uploadQRZPackage(packagePath == nullptr ? std::string() : std::string(packagePath))) {
    host_.takeMemberError(member);
    resultText_ = kSendFailed;
  } else if (member.compileQRZPackage()) {
    resultText_ = member.getQRZCompileOutput();
  } else {
    host_.takeMemberError(member);
    resultText_ = kCompileFailed;
  }
  return resultText_.c_str();
}

std::string LoggerServices::compiledScriptPackage() {
  const std::vector<QLXMember*> members = host_.serviceMembers();
  return members.empty() ? std::string() : members.front()->getQRZPackage();
}

bool LoggerServices::forwardedPortsForOnlineMonitor(uint8_t* buffer, uint32_t key) {
  if (buffer == nullptr) return false;
  for (QLXMember* member : host_.serviceMembers()) {
    if (!member->isMaster()) continue;
    RequestState::SimpleQLXCluster ports;
    if (!member->getForwardedPortForOnlineMonitor(key, ports)) return false;
    // Nine 16-bit ports fill 18 of the 22 bytes and the last four stay zero. The caller's buffer
    // must hold all 22, and it is written only after the query succeeded.
    uint8_t record[kForwardedPortsRecordSize] = {};
    static_assert(sizeof(ports.ports) <= sizeof(record));
    std::memcpy(record, ports.ports.data(), sizeof(ports.ports));
    std::memcpy(buffer, record, sizeof(record));
    return true;
  }
  return false;
}

QLXMember* LoggerServices::certificateMember(int32_t mainboardNumber) {
  const std::vector<QLXMember*> members = host_.serviceMembers();
  if (members.size() == 1) return members.front();
  for (QLXMember* member : members) {
    // Widened to 64 bits so that -1 cannot match an unsigned 4294967295.
    if (static_cast<int64_t>(member->getMainboardNumber()) == mainboardNumber) return member;
  }
  return nullptr;
}

bool LoggerServices::uploadCertificate(int32_t mainboardNumber, const char* localPath) {
  QLXMember* member = certificateMember(mainboardNumber);
  return member != nullptr && localPath != nullptr && member->uploadEAPFile(localPath);
}

bool LoggerServices::deleteCertificate(int32_t mainboardNumber, const char* name) {
  QLXMember* member = certificateMember(mainboardNumber);
  return member != nullptr && name != nullptr && member->deleteEAPFile(name);
}

const char* LoggerServices::certificateList(int32_t mainboardNumber) {
  resultText_.clear();
  QLXMember* member = certificateMember(mainboardNumber);
  std::vector<std::string> files;
  if (member != nullptr && member->getEAPFileList(files)) {
    // The separator goes before every name but the first: "a" and "b" give "a\nb" without a
    // trailing line break.
    for (const std::string& file : files) resultText_ += (resultText_.empty() ? "" : "\n") + file;
  }
  return resultText_.c_str();
}

SpyGroupInfo LoggerServices::spyGroupOfChannel(int32_t channelType, uint8_t channelNumber, uint32_t mainboardNumber) {
  for (const ConfigXMLParser::EthernetSpyGroup& group : host_.spyGroups()) {
    for (const Channel& channel : group.channels) {
      // A channel listed without a mainboard number belongs to every logger.
      const bool logger = channel.getMainboardNumber() == mainboardNumber || channel.getMainboardNumber() == 0;
      if (logger && channel.getIndex() == channelNumber && channel.getChType() == channelType) {
        // spyGroups() returns a temporary list, so the name is copied into the object to keep the
        // returned pointer valid. It lasts until the next query that finds a group.
        groupName_ = group.name;
        return SpyGroupInfo{1, static_cast<uint8_t>(group.portForwarding ? 1 : 0), groupName_.c_str()};
      }
    }
  }
  return SpyGroupInfo{0, 0, nullptr};
}
