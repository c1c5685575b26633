#include "clientops/CameraStaging.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>

#include "client/base/LoggerConnectionInfo.h"
#include "common/CommonFunc.h"
#include "common/DirectoryEntry.h"
#include "common/DiskSpaceCheck.h"
#include "common/FileNameComponent.h"
#include "common/FileSystem.h"
#include "common/LogInstance.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "download/FileTransferConnectionStateListener.h"
#include "platform/Clock.h"

namespace CameraStagingDetail {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The part of a path after its last "/" or "\".
std::string namePart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Whether any "/"- or "\"-separated piece of the text is "..".
bool climbsOut(const std::string& path) {
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0 &&
        (end == std::string::npos ? path.size() - start : end - start) == 2)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

bool hasControl(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The file at the path itself (a link is not followed): a regular file, and its size.
bool regularFile(const std::string& path, uint64_t& size) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

// A new private folder inside `folder` ("" when none can be made).
std::string privateFolder(const std::string& folder) {
  std::string pattern = folder + "unpack-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern + "/";
}

}  // namespace CameraStagingDetail

bool CameraStaging::rowExtension(const std::string& fileName, std::string& extension) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) {
    extension.clear();
    return true;
  }
  const std::string tail = fileName.substr(dot + 1);
  if (tail.empty() || tail.size() > kMaxExtensionLength) return false;
  for (char c : tail)
    if (!CameraStagingDetail::isAlnum(c)) return false;
  extension = "." + tail;
  return true;
}

std::string CameraStaging::checkRowNames(const RdbTraceBlock& block) {
  using namespace CameraStagingDetail;
  const std::string& name = block.FileName;
  if (name.empty() || name == "." || name == "..") return "no file name";
  if (name.find_first_of("/\\") != std::string::npos) return "file name holds a separator";
  if (hasControl(name)) return "file name holds a control character";
  const std::string folder = block.getFilePath();
  if (climbsOut(folder)) return "folder climbs out with \"..\"";
  if (hasControl(folder)) return "folder holds a control character";
  std::string extension;
  if (!rowExtension(name, extension)) return "file name has no plain extension";
  return {};
}

bool CameraStaging::mainboardNumberOf(const std::string& loggerModuleName, int64_t& number) {
  const size_t bar = loggerModuleName.find('|');
  if (bar == std::string::npos) {
    number = -1;
    return true;
  }
  const std::string digits = loggerModuleName.substr(bar + 1);
  // Ten digits hold every 32-bit number; longer texts are no mainboard number.
  if (digits.empty() || digits.size() > 10) return false;
  int64_t value = 0;
  for (char c : digits) {
    if (!CameraStagingDetail::isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  number = value;
  return true;
}

std::string CameraStaging::videoFileNamePrefix(bool alternativeActive, const std::string& alternativeName,
                                               const std::string& loggerName, const std::string& tester) {
  std::string prefix = "Video_";
  const std::string& logger = alternativeActive ? alternativeName : loggerName;
  if (!logger.empty()) prefix += fileNameComponent(logger) + "_";
  if (!tester.empty()) prefix += fileNameComponent(tester) + "_";
  return prefix;
}

std::string CameraStaging::worstCaseOutputPath(const std::string& targetFolder, const std::string& dayFolder,
                                               bool blocksMode, const std::string& prefix,
                                               const std::vector<std::string>& cameraChannelNames,
                                               bool markerNumbers) {
  std::string path = targetFolder + dayFolder;
  if (blocksMode) path += prefix + "Cam1_20120425_034540_20120425_043836";
  std::string longest;
  for (const std::string& name : cameraChannelNames)
    if (name.size() > longest.size()) longest = name;
  path += longest + ".mpeg4";
  if (markerNumbers) path += "_Marker_1234_bis_5678";
  return path;
}

std::string CameraStaging::checkStagedFile(const RdbTraceBlock& block, const std::string& localPath) {
  uint64_t size = 0;
  if (!CameraStagingDetail::regularFile(localPath, size)) return "staged file is no regular file";
  if (block.DataFileSize > size)
    return "row states " + std::to_string(block.DataFileSize) + " bytes, the file holds " + std::to_string(size);
  return {};
}

void CameraStaging::describeStaged(RdbTraceBlock& block, const std::string& tempFolder, const std::string& localPath,
                                   std::vector<std::string>& tempFiles) {
  block.setDataRootPath("");
  block.FilePath = RdbText(tempFolder);
  block.FileName = CameraStagingDetail::namePart(localPath);
  tempFiles.push_back(localPath);
}

void CameraStaging::refuse(const std::string& method, const std::string& what, const std::string& reason) {
  host_.addConversionError(kErrRefusedRow, reason + ": " + what);
  logError(method, "Refused camera block " + what + ": " + reason);
}

bool CameraStaging::breakOnDownloadError(int32_t code, const std::string& localPath, const std::string& fileName) {
  if (code == kErrNoConnections || code == kErrTransfer || code == kErrTimedOut || code == kErrCouldNotConnect) {
    host_.addConversionError(code, "");
    return true;
  }
  bool enough = true;
  try {
    checkAvailableDiskSpace(localPath, kMinFreeBytes, enough, "", false, nullptr);
  } catch (const std::exception&) {
    enough = false;
  }
  if (!enough) {
    host_.addConversionError(code, "");
    host_.addConversionError(kErrDiskSpace, localPath);
    return true;
  }
  host_.addConversionError(code, "");
  host_.reportDownloadFailed(fileName);
  return false;
}

int32_t CameraStaging::takeStaged(const char* method, const std::string& what, std::vector<RdbTraceBlock>& blocks,
                                  size_t& i, const std::string& localPath, std::vector<std::string>& tempFiles,
                                  CameraStagingProgress& progress, uint64_t bytesPerBlock,
                                  const std::string& tempFolder, uint64_t& diskCheckCounter) {
  RdbTraceBlock& block = blocks[i];
  const RdbTraceBlock row = block;
  describeStaged(block, tempFolder, localPath, tempFiles);
  if (const std::string reason = checkStagedFile(row, localPath); !reason.empty()) {
    refuse(method, what, reason);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
    return 1;
  }
  const int32_t unpacked = unpackBlock(block, tempFiles);
  if (unpacked != 1) return unpacked;
  progress.doneBytes += bytesPerBlock;
  host_.progressStep(progress, tempFolder, diskCheckCounter);
  if (host_.isCancelled()) return -1;
  ++i;
  return 1;
}

int32_t CameraStaging::downloadToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                      CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                                      const std::string& tempFolder) {
  static constexpr const char* kMethod = "KRNXClient::downloadCameraDataToTemp";
  logInfo(kMethod, "Download camera data of " + std::to_string(blocks.size()) + " blocks");
  progress.totalBytes = totalBytes;
  std::string folder = tempFolder;
  appendPathSeparator(folder);
  uint64_t diskCheckCounter = 0;
  for (size_t i = 0; i < blocks.size();) {
    RdbTraceBlock& block = blocks[i];
    const std::string rowName = block.FileName;
    if (const std::string reason = checkRowNames(block); !reason.empty()) {
      refuse(kMethod, block.getDataRootPath() + block.getFilePath() + rowName, reason);
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    std::string extension;
    rowExtension(rowName, extension);
    const std::string localPath = CommonFunc::getUniqueFileName(folder, "Camera", extension);
    const std::string remotePath = block.getDataRootPath() + block.getFilePath() + rowName;
    logInfo(kMethod, "Download " + remotePath + " to " + localPath);
    const int32_t code = host_.downloadFile(block.getLoggerModuleName(), remotePath, localPath);
    if (code != 0 && breakOnDownloadError(code, localPath, rowName)) return host_.isCancelled() ? -1 : 0;
    if (code != 0) {
      describeStaged(block, folder, localPath, tempFiles);
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (const int32_t next = takeStaged(kMethod, remotePath, blocks, i, localPath, tempFiles, progress, bytesPerBlock,
                                        folder, diskCheckCounter);
        next != 1)
      return next;
  }
  return host_.isCancelled() ? -1 : 1;
}

int32_t CameraStaging::extractToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                     CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                                     const std::string& tempFolder) {
  static constexpr const char* kMethod = "KRNXClient::extractCameraDataToTemp";
  logInfo(kMethod, "Extract camera data of " + std::to_string(blocks.size()) + " blocks");
  progress.totalBytes = totalBytes;
  std::string folder = tempFolder;
  appendPathSeparator(folder);
  uint64_t diskCheckCounter = 0;
  for (size_t i = 0; i < blocks.size();) {
    RdbTraceBlock& block = blocks[i];
    const std::string location = block.getDataRootPath();
    const std::string rowName = block.FileName;
    const size_t zipEnd = location.rfind(".zip");
    std::string reason = checkRowNames(block);
    if (reason.empty() && zipEnd == std::string::npos) reason = "location names no zip file";
    const std::string zipPath = zipEnd == std::string::npos ? location : location.substr(0, zipEnd + 4);
    std::string inner = zipEnd == std::string::npos ? std::string() : location.substr(zipEnd + 4);
    if (!inner.empty() && (inner[0] == '/' || inner[0] == '\\')) inner.erase(0, 1);
    if (reason.empty() && CameraStagingDetail::climbsOut(inner)) reason = "folder inside the zip climbs out with \"..\"";
    if (!reason.empty()) {
      refuse(kMethod, location + block.getFilePath() + rowName, reason);
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const std::string entry = inner + block.getFilePath() + rowName;
    std::string extension;
    rowExtension(rowName, extension);
    const std::string localPath = CommonFunc::getUniqueFileName(folder, "Camera", extension);
    logInfo(kMethod, "Extract " + entry + " to " + localPath);
    if (!CommonFunc::unzipFile(zipPath, entry, localPath, -1)) {
      host_.addConversionError(kErrExtract, location + rowName);
      logError(kMethod, "Failed to extract " + entry + " from " + zipPath);
      // The empty file that reserved the name goes with the others.
      tempFiles.push_back(localPath);
      return 0;
    }
    if (const int32_t next = takeStaged(kMethod, zipPath + "/" + entry, blocks, i, localPath, tempFiles, progress,
                                        bytesPerBlock, folder, diskCheckCounter);
        next != 1)
      return next;
  }
  return host_.isCancelled() ? -1 : 1;
}

int32_t CameraStaging::copyToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                  CameraStagingProgress& progress, uint64_t totalBytes, uint64_t bytesPerBlock,
                                  const std::string& tempFolder) {
  static constexpr const char* kMethod = "KRNXClient::copyCameraDataToTemp";
  logInfo(kMethod, "Copy camera data of " + std::to_string(blocks.size()) + " blocks");
  progress.totalBytes = totalBytes;
  std::string folder = tempFolder;
  appendPathSeparator(folder);
  bool isFolder = false;
  if (!(CommonFunc::pathExists(folder, &isFolder) && isFolder) && !CommonFunc::createDirectories(folder)) {
    host_.addConversionError(kErrCreateFolder, tempFolder);
    logError(kMethod, "Failed to create directory " + tempFolder);
    return 0;
  }
  uint64_t diskCheckCounter = 0;
  for (size_t i = 0; i < blocks.size();) {
    RdbTraceBlock& block = blocks[i];
    const std::string rowName = block.FileName;
    const std::string source = block.getDataRootPath() + block.getFilePath() + rowName;
    if (const std::string reason = checkRowNames(block); !reason.empty()) {
      refuse(kMethod, source, reason);
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // The data set's file is read only when it is a file of its own, never through a link.
    uint64_t sourceSize = 0;
    if (!CameraStagingDetail::regularFile(source, sourceSize)) {
      // As a failed copy: the block keeps pointing at the data set.
      logError(kMethod, "Failed to copy " + source);
      ++i;
      continue;
    }
    std::string extension;
    rowExtension(rowName, extension);
    const std::string localPath = CommonFunc::getUniqueFileName(folder, "Camera", extension);
    if (!CommonFunc::copyFile(source, localPath)) {
      logError(kMethod, "Failed to copy " + source);
      ::remove(localPath.c_str());
      ++i;
      continue;
    }
    if (const int32_t next = takeStaged(kMethod, source, blocks, i, localPath, tempFiles, progress, bytesPerBlock,
                                        folder, diskCheckCounter);
        next != 1)
      return next;
  }
  return host_.isCancelled() ? -1 : 1;
}

int32_t CameraStaging::unpackBlock(RdbTraceBlock& block, std::vector<std::string>& tempFiles) {
  static constexpr const char* kMethod = "KRNXClient::decryptCameraTempBlock";
  logInfo(kMethod, "Unpack camera block " + block.FileName);
  if (block.FileName.find(".zip") == std::string::npos) return host_.isCancelled() ? -1 : 1;
  const std::string folder = block.getDataRootPath() + block.getFilePath();
  const std::string archive = folder + block.FileName;
  const std::string unpackFolder = CameraStagingDetail::privateFolder(folder);
  bool aborted = false;
  std::vector<DirectoryEntry> entries;
  bool extracted = !unpackFolder.empty() && CommonFunc::extractArchiveWithFileList(archive, unpackFolder, aborted,
                                                                                   entries, 0, host_.archiveListener());
  std::string staged;
  std::string reason;
  if (extracted) {
    extracted = false;
    std::string extension;
    uint64_t size = 0;
    if (entries.empty()) {
      reason = "archive holds no file";
    } else if (!rowExtension(CameraStagingDetail::namePart(entries.front().name), extension)) {
      reason = "archived file has no plain extension";
    } else if (!CameraStagingDetail::regularFile(unpackFolder + entries.front().name, size)) {
      reason = "archived entry is no regular file";
    } else {
      // The unpacked video leaves the private folder under a name made here.
      staged = CommonFunc::getUniqueFileName(folder, "Camera", extension);
      extracted = ::rename((unpackFolder + entries.front().name).c_str(), staged.c_str()) == 0;
      if (!extracted) {
        reason = "unpacked file could not be moved";
        tempFiles.push_back(staged);
      }
    }
  }
  if (!unpackFolder.empty()) CommonFunc::removeDirectoryRecursive(unpackFolder);
  if (extracted) {
    block.FileName = CameraStagingDetail::namePart(staged);
    tempFiles.push_back(staged);
    return host_.isCancelled() ? -1 : 1;
  }
  if (aborted) {
    logError(kMethod, "File extraction aborted " + block.FileName);
    host_.setCancelled();
    return -1;
  }
  host_.addConversionError(kErrExtract, archive);
  logError(kMethod, "Failed to extract " + block.FileName + (reason.empty() ? "" : ": " + reason));
  return 0;
}

int32_t downloadCameraFile(KRNXLoggerCommunication& communication, const LoggerConnectionInfo& info,
                           FileTransferConnectionStateListener& state, const LogInstance& log,
                           const std::string& remotePath, const std::string& localPath) {
  static constexpr const char* kMethod = "KRNXClient::downloadMpegFile";
  const auto address = [&communication] {
    return communication.getHost() + ":" + std::to_string(communication.getPort());
  };
  for (;;) {
    if (communication.downloadFile(remotePath, localPath, 0)) {
      state.onFileTransferConnectionStable(address());
      return 0;
    }
    std::string text;
    int32_t code = communication.getLastError(text);
    if (code == 0) code = CameraStaging::kErrOtherTransfer;
    bool connectionFails = code == CameraStaging::kErrTimedOut || code == CameraStaging::kErrCouldNotConnect;
    bool done = false;
    if (code == CameraStaging::kErrTransfer || code == CameraStaging::kErrRemoteAccess ||
        code == CameraStaging::kErrOtherTransfer) {
      communication.disconnectFTP();
      const LoggerConnectionInfo copy = info;
      if (communication.connectFTP(copy)) {
        log.logInfo(kMethod, "Lost FTP connection, reconnect succeeds");
        if (communication.downloadFile(remotePath, localPath, 0)) {
          state.onFileTransferConnectionStable(address());
          done = true;
        } else {
          code = communication.getLastError(text);
          if (code == 0) code = CameraStaging::kErrOtherTransfer;
        }
      } else {
        connectionFails = true;
      }
    }
    if (!done) {
      const bool waitOn = state.onFileTransferConnectionBroken(address());
      if (!waitOn || !connectionFails || state.isDownloadCancelled()) {
        log.logError(kMethod, "Failed to download  - no more retries: " + remotePath);
        return code;
      }
    }
    platform::sleepFor(std::chrono::milliseconds(500));
    if (done) return 0;
  }
}
