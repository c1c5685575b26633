#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "device/DefaultDeviceInterface.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/Clock.h"
#include "platform/KnownFolders.h"

namespace {

// The member archive's schema version: its abstract's "XSDVersion=" line ("" when absent).
std::string qlxDeviceInterfaceConfigXsdVersion(const std::string& memberZip) {
  platform::ArchiveReader reader;
  if (!reader.openFile(memberZip, platform::ArchiveFormat::Zip)) return {};
  platform::ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    if (entry.name != "abstract.txt") continue;
    std::string text;
    if (!reader.readAll([&text](const uint8_t* data, size_t size) {
          text.append(reinterpret_cast<const char*>(data), size);
          return true;
        })) {
      return {};
    }
    static constexpr const char kKey[] = "XSDVersion=";
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.rfind(kKey, 0) == 0) {
        std::string value = line.substr(sizeof kKey - 1);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        return value;
      }
      at = end + 1;
    }
    return {};
  }
  return {};
}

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
  const std::string base = tempDirectory_.empty() ? platform::privateTempFolder("KRNXImages") : tempDirectory_;
  std::string work = CommonFunc::getUniqueFileName(base, "", "");
  if (!CommonFunc::createDirectories(work)) {
    setLastError(kErrorFolderNotCreatable, work);
    return false;
  }
  if (work.back() != '/') work += '/';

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
    xsdVersion = qlxDeviceInterfaceConfigXsdVersion(memberZip);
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
