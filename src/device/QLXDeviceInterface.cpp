/*
 * Presents a cluster of loggers as one device by passing each operation on to the members of a
 * borrowed list, which may be null. Most loops keep going after a member fails, remember the
 * failure in the result and move the member's error into this object, while the text queries for
 * diagnostic signals give up at the first failure. Replies handed out as C strings live in fields
 * of this object, so a pointer holds only until the same query runs again. The cluster's own image
 * and database are created here as well, the image shared so that others can keep it.
 */
#include "device/QLXDeviceInterface.h"

#include <stdexcept>

#include "common/CommonFunc.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "rdb/QLXRdbWrapper.h"

QLXDeviceInterface::QLXDeviceInterface(QLXMemberList* members)
    : LogInstance(members), members_(members), image_(std::make_shared<QLXImage>(this)),
      rdb_(std::make_unique<QLXRdbWrapper>(this)) {}

// The database goes first, while the image still exists. Others who share the image keep it alive
// beyond this point.
QLXDeviceInterface::~QLXDeviceInterface() {
  rdb_.reset();
  image_.reset();
}

QLXImage& QLXDeviceInterface::ownImage() {
  // Gives a caller that wants to change the image one that nobody else holds. With a use count of
  // 2 a fresh, empty image takes its place and the other holder keeps the old one unchanged; with
  // 1 the present image is reused, contents included.
  if (image_.use_count() > 1) image_ = std::make_shared<QLXImage>(this);
  return *image_;
}

// The reference is to the current image. Once ownImage has replaced it, a reference fetched
// earlier still means the old one, so fetch it again after such a call.
QLXImage& QLXDeviceInterface::getClusterImage() { return *image_; }
QLXRdbWrapper& QLXDeviceInterface::getClusterRdb() { return *rdb_; }
IImage* QLXDeviceInterface::getDeviceImage() { return image_.get(); }
RdbWrapper* QLXDeviceInterface::getRdbWrapper() { return rdb_.get(); }

// ---- operations on every member ----------------------------------------------------------------

namespace {

// The device type that switchDataLogging leaves out and that switchLinkSpeed10G addresses
// exclusively.
constexpr int32_t kQLXDeviceInterfaceVeded = 7;

}  // namespace

void QLXDeviceInterface::takeMemberFailure(QLXMember& member) {
  // The member's own error has priority. Only when it has none, code 0, is the error of its
  // communication object taken instead.
  if (takeMemberError(member) == 0) takeCommunicationError(member.getLoggerCommunication());
}

bool QLXDeviceInterface::refuseOfflineMembers() {
  if (members_ == nullptr) return false;
  // Callers ask this before their own loop, so one offline member stops the operation before a
  // single logger has been touched, and the cluster is not left half switched.
  for (const auto& member : *members_) {
    if (member->isOfflineOnly()) {
      setLastError(kErrorNotConnected, "");
      return true;
    }
  }
  return false;
}

void QLXDeviceInterface::setTempDirectory(const std::string& path) {
  // The path is stored even without a member list; the loop reaches only the members present at
  // this moment.
  tempDirectory_ = path;
  if (members_ == nullptr) return;
  for (const auto& member : *members_) member->setTempDirectory(path);
}

void QLXDeviceInterface::updateDeviceInfos(const LoggerConnectionInfo& info) {
  if (members_ == nullptr) return;
  for (const auto& member : *members_) {
    // Members are matched by mainboard number, and the first match takes the whole record.
    // Information about a logger outside the cluster is dropped silently.
    if (member->copyLoggerInfo().mainboardNumber == info.mainboardNumber) {
      member->setLoggerInfo(info);
      return;
    }
  }
}

// Members made from offline data refuse to connect, so an offline cluster never does.
bool QLXDeviceInterface::connect(bool startUdpMessageThread) {
  if (members_ == nullptr) return false;
  return members_->connect(startUdpMessageThread);
}

void QLXDeviceInterface::disconnect() {
  if (members_ != nullptr) members_->disconnect();
}

bool QLXDeviceInterface::isConnected() { return members_ != nullptr && members_->allConnected(); }

// "text|ip;text|ip": members that demand nothing leave an empty field. Nothing here is an
// error, and what a member left while asking is dropped so that no later operation reports it.
const char* QLXDeviceInterface::getRequiredVersions() {
  std::string joined;
  if (members_ != nullptr) {
    for (const auto& member : *members_) {
      // The separator is added for each member, also for one that demands nothing, so that a
      // field's position tells the member. If the first of two demands nothing and the second
      // wants "v2", the text is ";;v2|ip", and cutting the first character leaves ";v2|ip".
      joined += ';';
      const std::string required = member->getRequiredVersions();
      std::string ignored;
      member->takeLastError(ignored);
      if (!required.empty()) joined += required + "|" + member->getLoggerInfo().ipAddress;
    }
  }
  // Kept in a field because the returned pointer refers to its characters; a local string would be
  // gone on return.
  requiredVersions_ = joined.empty() ? joined : joined.substr(1);
  return requiredVersions_.c_str();
}

const char* QLXDeviceInterface::getDiagSignal(const std::string& request) {
  // The request has the form "signal|ip", split at the first bar. Without a bar, or with an ip
  // that no member has, the previous reply is returned unchanged and no error is set. Null is
  // returned only when the logger itself could not answer, and then the error is set.
  const size_t bar = request.find('|');
  if (bar == std::string::npos || members_ == nullptr) return diagSignalReply_.c_str();
  QLXMember* member = members_->findByIp(request.substr(bar + 1));
  if (member == nullptr) return diagSignalReply_.c_str();
  std::string value;
  if (!member->getLoggerCommunication().getDiagSignal(request.substr(0, bar), value)) {
    takeCommunicationError(member->getLoggerCommunication());
    return nullptr;
  }
  diagSignalReply_ = std::move(value);
  return diagSignalReply_.c_str();
}

const char* QLXDeviceInterface::getAllDiagSignals() {
  // Cleared first, so a failure part way leaves an empty reply, and what earlier members answered
  // is discarded. On success the fields read "ip|signals;ip|signals", with the ip in front, unlike
  // in getRequiredVersions.
  allDiagSignalsReply_.clear();
  std::string joined;
  if (members_ != nullptr) {
    for (const auto& member : *members_) {
      std::string signals;
      if (!member->getLoggerCommunication().getAllDiagSignals(signals)) {
        takeCommunicationError(member->getLoggerCommunication());
        return nullptr;
      }
      joined += ";" + member->getLoggerInfo().ipAddress + "|" + signals;
    }
  }
  allDiagSignalsReply_ = joined.empty() ? joined : joined.substr(1);
  return allDiagSignalsReply_.c_str();
}

// A cluster has no single status to return, so callers have to expect an exception here and not a
// value.
uint32_t QLXDeviceInterface::getLoggerStatus() { throw std::logic_error("Not supported in QLX"); }

// Storage-module loggers have no logging switch: they are left out.
bool QLXDeviceInterface::switchDataLogging(bool start) {
  // Stays true when there is no member to switch. A failure does not end the loop: the remaining
  // loggers are still switched, and the result is false if at least one failed.
  bool result = true;
  if (members_ == nullptr) return result;
  if (refuseOfflineMembers()) return false;
  for (const auto& member : *members_) {
    if (member->getDeviceType() == kQLXDeviceInterfaceVeded) continue;
    const bool ok = start ? member->startDataLogging() : member->stopDataLogging();
    if (!ok) {
      takeMemberFailure(*member);
      result = false;
    }
  }
  return result;
}

bool QLXDeviceInterface::stopDataLogging() { return switchDataLogging(false); }
bool QLXDeviceInterface::startDataLogging() { return switchDataLogging(true); }

const LoggerConnectionInfo& QLXDeviceInterface::getLoggerInfo() {
  // Static, so that the returned reference remains valid when there is no member. Otherwise the
  // first member speaks for the cluster.
  static const LoggerConnectionInfo kNoLogger;
  QLXMember* first = members_ != nullptr ? members_->first() : nullptr;
  return first != nullptr ? first->getLoggerInfo() : kNoLogger;
}

QLXMember* QLXDeviceInterface::getMember(uint32_t mainboardNumber) {
  if (members_ == nullptr) return nullptr;
  return members_->findByMainboardNumber(static_cast<int32_t>(mainboardNumber));
}

void QLXDeviceInterface::setCopyRdbFlag(bool flag) {
  if (members_ == nullptr) return;
  for (const auto& member : *members_) member->setCopyRdbFlag(flag);
}

bool QLXDeviceInterface::checkAndSetJumboFrameSupport() {
  bool result = true;
  if (members_ == nullptr) return result;
  for (const auto& member : *members_) {
    // Loggers without SFP support are skipped and do not count as failures. The others are each
    // asked, even after one has failed.
    if (!member->copyLoggerInfo().supportsSfp()) continue;
    if (!member->checkAndSetJumboFrameSupport()) result = false;
  }
  return result;
}

// Only storage-module loggers have the 10G link; their answers do not change the result.
bool QLXDeviceInterface::switchLinkSpeed10G(bool on) {
  if (members_ == nullptr) return true;
  for (const auto& member : *members_) {
    if (member->getDeviceType() != kQLXDeviceInterfaceVeded) continue;
    KRNXLoggerCommunication& communication = member->getLoggerCommunication();
    if (on) {
      communication.lssSetCommandOn();
    } else {
      communication.lssSetCommandOff();
    }
  }
  return true;
}

bool QLXDeviceInterface::enableLinkSpeed10G() { return switchLinkSpeed10G(true); }
bool QLXDeviceInterface::disableLinkSpeed10G() { return switchLinkSpeed10G(false); }

// A failed download shows in the database update that follows.
bool QLXDeviceInterface::refreshRdb(bool closeTraceFilesFirst) {
  if (members_ != nullptr) {
    // The downloads have to come before synchronizeRdb, which brings the cluster database up to
    // date with what they fetched.
    for (const auto& member : *members_) member->downloadSqliteDBs(true);
  }
  return synchronizeRdb(closeTraceFilesFirst);
}

// The file names carry the mainboard number as this library parsed it, never the text a
// discovery reply brought, so no reply can steer a file out of the folder.
bool QLXDeviceInterface::getFAT(const std::string& folder) {
  if (folder.empty()) {
    // Not the root folder: an empty path names no folder at all.
    setLastError(kErrorPathMissing, "");
    return false;
  }
  // The file name is appended directly, so the folder needs a closing separator: "/out" and
  // mainboard number 123 give "/out/FAT_MB123.dat". The folder is created before the members are
  // looked at, so it can exist even when the call is then refused.
  std::string target = folder;
  if (target.back() != '/' && target.back() != '\\') target += '/';
  if (!CommonFunc::createDirectories(target)) {
    setLastError(kErrorFolderNotCreatable, target);
    return false;
  }
  bool result = true;
  if (members_ == nullptr) return result;
  if (refuseOfflineMembers()) return false;
  for (const auto& member : *members_) {
    const std::string file = target + "FAT_MB" + std::to_string(member->getMainboardNumber()) + ".dat";
    if (!member->getFATFromVeded(file)) {
      takeMemberFailure(*member);
      result = false;
    }
  }
  return result;
}

// A member without an image yet (none read) is grouped by what the member itself knows.
std::map<std::string, std::vector<std::string>> QLXDeviceInterface::groupMemberNamesByFirmware() {
  std::map<std::string, std::vector<std::string>> groups;
  if (members_ == nullptr) return groups;
  for (const auto& member : *members_) {
    // Two loggers with firmware "1.0" and one with "1.1" give two groups, the first holding two
    // names. A logger that reports no version falls into the group with the empty key.
    const KRNXDeviceImage* image = member->getDeviceImage();
    if (image != nullptr) {
      groups[image->getSystemSoftwareVersion()].push_back(image->getLoggerName());
    } else {
      groups[member->getDeviceInfos().firmwareVersion].push_back(member->getLoggerInfo().name);
    }
  }
  return groups;
}

bool QLXDeviceInterface::copyFolderContents(const std::string& source, const std::string& destination) {
  if (!CommonFunc::createDirectories(destination)) return true;
  return CommonFunc::copyDirectoryRecursive(source, destination);
}
