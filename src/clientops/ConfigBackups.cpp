#include "clientops/ConfigBackups.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "common/CommonFunc.h"
#include "common/LoggerConfigPaths.h"

namespace ConfigBackupsHelpers {

constexpr const char* kReadMethod = "KRNXClient::readAndForwardCfgBackup";
constexpr const char* kMetaMethod = "KRNXClient::getMetaContainerFromConfig";

// A backup name as the logger's database gives it must be a plain file name.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  }
  return true;
}

bool isPlainFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

// The decimal number between the first "[" and the first "]" after it.
bool bracketNumber(const std::string& name, uint32_t& number) {
  const size_t open = name.find('[');
  const size_t close = open == std::string::npos ? std::string::npos : name.find(']', open);
  if (close == std::string::npos || close == open + 1 || close - open - 1 > 10) return false;
  uint64_t value = 0;
  for (size_t i = open + 1; i < close; ++i) {
    if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) return false;
    value = value * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  number = static_cast<uint32_t>(value);
  return true;
}

}  // namespace ConfigBackupsHelpers

bool ConfigBackups::fetch(uint32_t mainboardNumber, const std::string& name, std::string& localPath) {
  using namespace ConfigBackupsHelpers;
  if (!isPlainName(name)) return false;
  if (host_.isOnline()) {
    localPath = host_.workingFolder() + name;
    // Fetched by an earlier conversion: only a complete download carries the name.
    if (isPlainFile(localPath)) return true;
    const std::string partial = CommonFunc::getUniqueFileName(host_.workingFolder(), name + ".", "part");
    if (!host_.downloadFromLogger(mainboardNumber, kLoggerBackupFolder + name, partial)) {
      std::remove(partial.c_str());
      return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, localPath, error);
    if (error) std::remove(partial.c_str());
    return !error;
  }
  const std::string dataSet = host_.dataSetPath();
  if (endsWithNoCase(dataSet, ".zip")) {
    localPath = host_.workingFolder() + name;
    const std::string prefix = host_.zipEntryPrefix();
    return CommonFunc::unzipFile(dataSet, prefix + "etc_backup/" + name, localPath, -1) ||
           CommonFunc::unzipFile(dataSet, prefix + "cfg_backup/" + name, localPath, -1);
  }
  std::string folder = dataSet;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  localPath = folder + "etc_backup/" + name;
  return true;
}

bool ConfigBackups::getCfgBackupPath(uint32_t mainboardNumber, const std::string& name, std::string& localPath) {
  std::string fetched;
  if (fetch(mainboardNumber, name, fetched)) {
    localPath = fetched;
    return true;
  }
  localPath = defaultFolder();
  return false;
}

bool ConfigBackups::prepare(const std::map<uint32_t, std::string>& names, std::map<uint32_t, std::string>& prepared) {
  const bool zipSet = !host_.isOnline() && ConfigBackupsHelpers::endsWithNoCase(host_.dataSetPath(), ".zip");
  for (const auto& [key, text] : names) {
    if (text.empty()) {
      prepared[key] = defaultFolder();
      return false;
    }
    if (!zipSet) {
      std::string path;
      const bool ok = getCfgBackupPath(key, text, path);
      prepared[key] = path;
      if (!ok) return false;
      continue;
    }
    uint32_t running = key;
    for (const std::string& name : CommonFunc::splitString(text, ";", true)) {
      std::string path;
      const bool ok = getCfgBackupPath(running, name, path);
      prepared[running] = path;
      if (!ok) return false;
      ++running;
    }
  }
  return true;
}

std::map<uint32_t, std::string> ConfigBackups::backupsByMainboardNumber(const std::map<uint32_t, std::string>& prepared,
                                                                         std::string& basePath) {
  std::map<uint32_t, std::string> byNumber;
  basePath.clear();
  if (prepared.empty()) return byNumber;
  const std::string& first = prepared.begin()->second;
  const size_t cut = first.find_last_of("/\\");
  basePath = cut == std::string::npos ? std::string() : first.substr(0, cut + 1);
  for (const auto& [key, path] : prepared) {
    if (path.compare(0, basePath.size(), basePath) != 0) continue;
    for (const std::string& part : CommonFunc::splitString(path.substr(basePath.size()), ";", true)) {
      uint32_t number = 0;
      if (ConfigBackupsHelpers::bracketNumber(part, number)) {
        byNumber[number] = part;
      } else if (part.find('[') != std::string::npos && part.find(']') != std::string::npos) {
        host_.logError(ConfigBackupsHelpers::kReadMethod, "No mainboard number in the backup name " + part);
      }
    }
  }
  return byNumber;
}

TraceFileMetaInfo ConfigBackups::metaInfoFromConfig(const std::string& backupPath, int32_t sourceIndex) {
  TraceFileMetaInfo meta;
  if (sourceIndex != -1) {
    const size_t cut = backupPath.find_last_of("/\\");
    meta.addCfgBackup(cut == std::string::npos ? backupPath : backupPath.substr(cut + 1));
    return meta;
  }
  if (!meta.initFromConfiguration(backupPath)) {
    host_.logError(ConfigBackupsHelpers::kMetaMethod,
                   "Couldn't initialise meta container from config backup. Default config used instead");
    meta.initFromConfiguration(defaultFolder());
  }
  for (uint32_t number : host_.imageMainboardNumbers()) meta.addMainboard(number);
  return meta;
}

bool ConfigBackups::readAndForward(IConfigBackupTargets& targets, const std::map<uint32_t, std::string>& prepared,
                                   const std::set<std::string>& formats, int32_t sourceIndex) {
  if (prepared.empty()) return false;
  std::string basePath;
  const std::map<uint32_t, std::string> byNumber = backupsByMainboardNumber(prepared, basePath);
  const bool xqdt = formats.count("XQDT") != 0;
  const bool ccpXcp = formats.count("MDF_CCP_XCP_SIG") != 0 || formats.count("MDF_SIG_LOG_4_10") != 0;
  for (const auto& [number, name] : byNumber) {
    if (xqdt) targets.setXqdtMetaInfo(metaInfoFromConfig(basePath + name, sourceIndex));
    if (ccpXcp && !forwardCcpXcp(targets, number, basePath + name)) return false;
  }
  return true;
}

bool ConfigBackups::forwardCcpXcp(IConfigBackupTargets& targets, uint32_t mainboardNumber,
                                  const std::string& backupPath) {
  using namespace ConfigBackupsHelpers;
  std::string folder = backupPath;
  if (endsWithNoCase(backupPath, "zip")) {
    // A folder of its own in the working folder, so that no two backups share their files.
    std::string pattern = host_.workingFolder() + "configBackupXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      host_.logError(kReadMethod, "Cannot make a folder for the configuration backup in " + host_.workingFolder() +
                                      ": " + std::strerror(errno));
      return false;
    }
    folder = pattern;
    if (!CommonFunc::unzipAll(backupPath, folder)) {
      host_.logError(kReadMethod, "Cannot unpack the configuration backup " + backupPath + ".");
      return false;
    }
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string xmlFolder = folder + "etc/";
  auto paths = [&xmlFolder](const char* instance, const char* schema) {
    LoggerConfigPaths p;
    p.instanceFile = instance;
    p.schemaFile = schema;
    p.instanceDirectory = xmlFolder;
    p.setSchemaDirectory(xmlFolder);
    return p;
  };
  const LoggerConfigPaths measurementPaths = paths("CCPXCPMeasurement.xml", "CCPXCPMeasurement.xsd");
  const CCPXCPMeasurement measurement(&measurementPaths);
  if (!measurement.isValid()) {
    const std::string why = "CCPXCPMeasurement.xml is invalid: " + measurement.getFailureReason();
    host_.logError(kReadMethod, why);
    targets.backupFileNotRead(why);
    return false;
  }
  const LoggerConfigPaths configurationPaths = paths("CCPXCPConfiguration.xml", "CCPXCPConfiguration.xsd");
  const CCPXCPConfigFile configuration(&configurationPaths);
  if (!configuration.isValid()) {
    const std::string why = "CCPXCPConfiguration.xml is invalid: " + configuration.getFailureReason();
    host_.logError(kReadMethod, why);
    targets.backupFileNotRead(why);
    return false;
  }
  std::string errorText;
  if (!targets.forwardCcpXcpConfiguration(mainboardNumber, measurement, configuration, errorText)) {
    host_.logError(kReadMethod, "Failed to set CCP/XCP config to MDFCcpXcpSignalFile. " + errorText);
    return false;
  }
  return true;
}
