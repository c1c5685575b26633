#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FolderRemovalGuard.h"
#include "device/DefaultDeviceInterface.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/Clock.h"
#include "platform/KnownFolders.h"

namespace {

std::string qlxDeviceInterfaceConfigBareName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// One archive of the members' configuration archives, each exactly as a single logger's is
// written, behind "QLXConfig.txt" with the schema version. The target appears only complete:
// the zip writer keeps a temporary name until everything is in.
bool QLXDeviceInterface::getConfig(const std::string& targetPath) {
  static constexpr const char* kMethod = "QLXDeviceInterface::getConfig";
  if (members_ == nullptr || !members_->ensureAllConnected()) {
    setLastError(kErrorNotConnected, "");
    return false;
  }
  // The unique name is reserved as an empty file; the folder beside it carries that name on,
  // so no other caller picks it. The scratch folder goes again when the call ends.
  const std::string base = tempDirectory_.empty() ? platform::privateTempFolder("KRNXImages") : tempDirectory_;
  const std::string reserved = CommonFunc::getUniqueFileName(base, "QLXConfig_", "");
  std::string work = reserved + ".d";
  if (!CommonFunc::createDirectories(work)) {
    std::remove(reserved.c_str());
    setLastError(kErrorFolderNotCreatable, work);
    return false;
  }
  std::remove(reserved.c_str());
  const FolderRemovalGuard removeWork(work);
  work += '/';

  const std::string textFile = work + "QLXConfig.txt";
  std::vector<std::string> files{textFile};
  std::string xsdVersion;
  for (const auto& member : *members_) {
    const std::string memberZip = work + "DU2Zuz_MBNR_" + std::to_string(member->getMainboardNumber()) + ".zip";
    DefaultDeviceInterface single(member.get());
    if (!tempDirectory_.empty()) single.setTempDirectory(tempDirectory_);
    if (!single.getConfig(memberZip)) {
      std::string text;
      const int32_t code = single.getLastError(text);
      setLastError(code, text);
      logError(kMethod, "Packing the configuration of " + member->getLoggerInfo().ipAddress + " failed");
      return false;
    }
    xsdVersion = single.getConfigXsdVersion();
    files.push_back(memberZip);
  }
  {
    std::ofstream out(textFile, std::ios::binary | std::ios::trunc);
    out << "XSDVersion=" << xsdVersion << "\n";
    out.close();
    if (!out) {
      setLastError(kErrorFileNotWritable, textFile);
      logError(kMethod, "Cannot write " + textFile);
      return false;
    }
  }

  std::string target = targetPath;
  if (!CommonFunc::endsWith(target, ".zip", false)) target += ".zip";
  std::string parent;
  if (CommonFunc::getParentDirectory(target, parent) && !parent.empty() && !CommonFunc::pathExists(parent)) {
    CommonFunc::createDirectories(parent);  // a failure shows when the archive is opened
  }
  const std::time_t now = std::chrono::system_clock::to_time_t(platform::clock().systemNow());
  platform::ArchiveZipWriter zip;
  bool ok = zip.open(target, false);
  for (size_t i = 0; ok && i < files.size(); ++i) {
    ok = zip.addFile(qlxDeviceInterfaceConfigBareName(files[i]), files[i], now);
  }
  if (!ok || !zip.close()) {
    logError(kMethod, "Cannot write the configuration archive " + target + ": " + zip.error());
    zip.discard();
    setLastError(kErrorFileNotWritable, target);
    return false;
  }
  return true;
}
