// The description texts of a cluster's offline data sets, and how the offline initialisation
// recognises the configuration folder and the bug-report marker among a set's entries.
#include <algorithm>

#include "common/CommonFunc.h"
#include "common/LibraryVersion.h"
#include "common/TimeStampTexts.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "messages/system/HostIdentity.h"
#include "tracefiles/OfflineDataBase.h"

namespace {

// Each value followed by ";", so an empty list leaves the bare key.
template <typename T, typename Format>
std::string qlxDeviceInterfaceAbstractList(const char* key, const std::vector<T>& values, Format format) {
  std::string line = key;
  for (const T& value : values) line += format(value) + ";";
  return line + "\n";
}

// The four member lines that both texts share, in ascending mainboard-number order.
std::string qlxDeviceInterfaceAbstractMemberLines(const QLXImage& image) {
  auto same = [](const std::string& text) { return text; };
  auto decimal = [](uint32_t number) { return std::to_string(number); };
  return qlxDeviceInterfaceAbstractList("device_ips=", image.getMemberIpAddresses(), same) +
         qlxDeviceInterfaceAbstractList("device_names=", image.getMemberNames(), same) +
         qlxDeviceInterfaceAbstractList("device_mbnrs=", image.getMainboardNumbers(), decimal) +
         qlxDeviceInterfaceAbstractList("device_snrs=", image.getMemberSerialNumbers(), same);
}

}  // namespace

std::string QLXDeviceInterface::getAbstractContent() { return buildAbstractText(); }
std::string QLXDeviceInterface::getAbstractHeader() { return buildShortAbstractText(); }

std::string QLXDeviceInterface::buildAbstractText() {
  // The firmware of the first member given, not of the smallest mainboard number.
  std::string firmware;
  if (QLXMember* first = members_ != nullptr ? members_->first() : nullptr) {
    if (const KRNXDeviceImage* image = first->getDeviceImage()) firmware = image->getSystemSoftwareVersion();
  }
  // The time text ends in a line break of its own, which leaves an empty third line.
  return std::string("#Offline data set of QV-QLX\n") + "#Downloaded at " + currentLocalTimeString() + "\n\n" +
         "#Created with Client " + libraryVersion() + " by " + getUserName() + "@" +
         getComputerName() + "\n" + "type=data\n" + qlxDeviceInterfaceAbstractMemberLines(*image_) + "\n" +
         "fw_version=" + firmware + "\n";
}

std::string QLXDeviceInterface::buildShortAbstractText() {
  return std::string("#Offline data set of QV - QLX\n") + "#Downloaded at " + currentLocalTimeString() + "\n\n" +
         "Created with Client " + libraryVersion() + "\n" +
         qlxDeviceInterfaceAbstractMemberLines(*image_);
}

bool QLXDeviceInterface::checkOfflineEntry(const std::string& entry, bool isZip, std::vector<std::string>& entries,
                                           bool& bugReport) {
  if (entry.find("etc") != std::string::npos && entry.find("etc_backup") == std::string::npos) {
    entries.clear();
    if (isZip) {
      for (const DirectoryEntry& folder : CommonFunc::getZipImageFolders(offlineDataPath_)) entries.push_back(folder.name);
    } else {
      std::string folder = offlineDataPath_;
      if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
      for (const DirectoryEntry& e : CommonFunc::getDirectoryEntries(folder + entry, true, false))
        entries.push_back(e.name);
      // The file system lists in no particular order; members take their images in name order,
      // as from a zip.
      std::sort(entries.begin(), entries.end());
    }
    return true;
  }
  if (entry.find("bugReportQLX") != std::string::npos) {
    bugReport = true;
    return true;
  }
  return false;
}
