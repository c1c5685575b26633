// The client's camera staging: the output path check and names of camera files, and the three
// ways of bringing a camera channel's block files into the conversion's temporary folder. The
// work is CameraStaging's; this file lends it the client's error list, cancel flag, listeners
// and loggers.
#include <memory>
#include <string>

#include "client/ClientArchiveQuestions.h"
#include "client/KRNXClient.h"
#include "client/KRNXClientListenerContainer.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "clientops/CameraStaging.h"
#include "common/CommonFunc.h"
#include "common/DiskSpaceCheck.h"
#include "common/IArchiveExtractListener.h"
#include "common/OutputNamingSettings.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/base/ChannelTypeCodes.h"

namespace ClientCameraDownload {

// Number of the client text that reportDownloadFailed puts in front of a file name. It is looked
// up through ClientErrorTexts, so it is a text number and not an error code.
constexpr int32_t kTextDownloadFailed = 21;
// Last-error code set by checkCameraOutputPathLength when a path is refused; the error text is the
// whole path.
constexpr int32_t kErrPathTooLong = 26;
// Free space the staging keeps on the temporary folder's volume; checked every 10 MiB.
constexpr uint64_t kDiskCheckStep = 10485760;
// Longest path the file system of the hosts that read the videos takes.
constexpr size_t kMaxPathLength = 255;

// The client as the staging sees it.
class StagingHost final : public CameraStagingHost {
 public:
  // Keeps a reference to the client, so the client must outlive the host. The KRNXClient methods
  // below build one on the stack for a single call, so answers_ starts anew each time, while
  // errors and the abort flag live in the client and remain after the host is gone.
  explicit StagingHost(KRNXClient& client) : client_(client), answers_(client.session().listeners(), false) {}

  void addConversionError(int32_t code, const std::string& detail) override {
    client_.conversionErrors().add(code, detail);
  }
  bool isCancelled() override { return client_.isConversionAborted(); }
  void setCancelled() override { client_.setConversionAborted(); }
  // Reports the percentage, then checks the disk once per further 10 MiB. A zero answer to the
  // progress call, a refused disk check or a failed one sets the client's abort flag; nothing is
  // thrown to the staging, which learns of it through isCancelled.
  void progressStep(CameraStagingProgress& progress, const std::string& tempFolder,
                    uint64_t& diskCheckCounter) override {
    KRNXClientListenerContainer& listeners = client_.session().listeners();
    // A total of 0 becomes 1 so that the percentage below never divides by zero.
    const uint64_t total = progress.totalBytes == 0 ? 1 : progress.totalBytes;
    // Capped at the total so that the listener never sees more than 100: 250 of 200 bytes reports
    // 100, 50 of 200 reports 25.
    const uint64_t done = progress.doneBytes > total ? total : progress.doneBytes;
    if (listeners.onProgress(static_cast<int>(done * 100 / total)) == 0) client_.setConversionAborted();
    // The caller's counter holds the last 10 MiB step that was checked. At 25,000,000 bytes the
    // step is 2, so a counter of 0 leads to one check, not two, and the next one comes at
    // 31,457,280 bytes. The uncapped byte count is used, so checks go on even past the announced
    // total.
    if (progress.doneBytes / kDiskCheckStep > diskCheckCounter) {
      // Stored before the check, so a check that fails or throws is not repeated for the same
      // step.
      diskCheckCounter = progress.doneBytes / kDiskCheckStep;
      bool enough = true;
      bool goOn = true;
      try {
        goOn = checkAvailableDiskSpace(tempFolder, kDiskCheckStep, enough, tempFolder, true, &listeners);
      } catch (const std::exception&) {
        // A check that throws counts as a refusal: the staging is cancelled rather than continued
        // without knowing the free space.
        goOn = false;
      }
      if (!goOn) client_.setConversionAborted();
    }
  }
  // Sends the same text to the log and to the message listener. The log entry carries the name of
  // KRNXClient's method, so search for that tag and not for this class.
  void reportDownloadFailed(const std::string& fileName) override {
    const std::string text = ClientErrorTexts::clientText(kTextDownloadFailed) + fileName;
    client_.session().logError("KRNXClient::breakConversionOnDownloadMpegError", text);
    // The pointer is into a local string and is valid only during the call.
    client_.session().listeners().onMessage(static_cast<int>(LogLevel::Error), text.c_str());
  }
  // Looks the member up anew for each file. An unknown module gives a null member, which
  // downloadMpegFile turns into kErrNoMember, so no check is needed here.
  int32_t downloadFile(const std::string& loggerModuleName, const std::string& remotePath,
                       const std::string& localPath) override {
    return client_.downloadMpegFile(client_.cameraBlockMember(loggerModuleName), remotePath, localPath);
  }
  // The listener is a member of this host; the pointer must not be used after the host is gone.
  IArchiveExtractListener* archiveListener() override { return &answers_; }
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override {
    client_.session().writeLog(level, method, text);
  }

 private:
  KRNXClient& client_;
  ClientArchiveQuestions answers_;
};

}  // namespace ClientCameraDownload

// Collects the naming options from the current settings at each call, so a changed setting takes
// effect with the next name. The time zone goes only into the resulting object, not into the
// options.
OutputNamingSettings KRNXClient::cameraNaming(const std::string& timeZone) {
  const ClientPropertiesWrapper& settings = session_.settings();
  OutputNamingOptions options;
  options.convertedFilesInSubDirs = settings.isConvertedFilesInSubDirsActive() != 0;
  options.subfolderWithLoggerName = settings.isSubfolderWithLoggerName() != 0;
  options.alternativeLoggerNameActive = settings.isAlternativeLoggerNameActive() != 0;
  options.alternativeLoggerName = settings.getAlternativeLoggerName();
  options.language = ClientLanguage::dayNameLanguage();
  return OutputNamingSettings(options, cameraImageLoggerName(), timeZone);
}

// Gives an empty name when there is no device or the device has no image; callers get no error for
// it.
std::string KRNXClient::cameraImageLoggerName() {
  DeviceInterface* device = session_.deviceInterface();
  IImage* image = device != nullptr ? device->getDeviceImage() : nullptr;
  return image != nullptr ? image->getLoggerName() : std::string();
}

std::string KRNXClient::getVideoFileNamePrefix() {
  const ClientPropertiesWrapper& settings = session_.settings();
  return CameraStaging::videoFileNamePrefix(settings.isAlternativeLoggerNameActive() != 0,
                                            settings.getAlternativeLoggerName(), cameraImageLoggerName(),
                                            settings.getNameOfTester());
}

// Returns true when the conversion may go on. It builds the longest path to be expected, accepts
// it if short enough, otherwise asks the listener, and sets the last error if that does not help.
bool KRNXClient::checkCameraOutputPathLength(const std::string& targetFolder, bool blocksMode) {
  std::vector<std::string> channels;
  DeviceInterface* device = session_.deviceInterface();
  // Without an image the channel list stays empty and the path is still checked, just without
  // channel names.
  if (IImage* image = device != nullptr ? device->getDeviceImage() : nullptr) {
    for (const Channel& channel : image->getChannelList())
      if (channel.getChType() == CH_CAMERA) channels.push_back(channel.getNameText());
  }
  std::string dayFolder;
  try {
    // Time stamp 0 in UTC0 serves as a sample day, since the real recording times are not passed
    // to this check.
    dayFolder = cameraNaming("UTC0").getDayFolderName(0);
  } catch (const std::exception&) {
    // If no day folder can be named, the check goes on with the path that lacks it.
    dayFolder.clear();
  }
  const std::string path =
      CameraStaging::worstCaseOutputPath(targetFolder, dayFolder, blocksMode, getVideoFileNamePrefix(), channels,
                                         session_.settings().isMarkerNumbersInFileNames() != 0);
  // The limit itself is excluded: 254 passes, 255 does not. size() counts bytes, so a character
  // stored in several bytes counts several times.
  if (path.size() < ClientCameraDownload::kMaxPathLength) return true;
  // The part after the target folder alone may already be too long: then nothing is offered.
  const size_t tail = path.size() - targetFolder.size();
  // For a path of 280 bytes with a target folder of 100, tail is 180 and allowed is 75. This
  // condition also keeps the subtraction below from wrapping and makes allowed at least 1.
  if (tail < ClientCameraDownload::kMaxPathLength) {
    const size_t allowed = ClientCameraDownload::kMaxPathLength - tail;
    // One byte more than allowed leaves room for the terminating zero. The zero fill means the
    // listener receives an empty C string.
    std::string buffer(allowed + 1, '\0');
    // Only the answer 1 lets the caller go on; any other falls through to the error.
    if (session_.listeners().onPathTooLong(buffer.data(), static_cast<int>(allowed)) == 1) return true;
  }
  setLastError(ClientCameraDownload::kErrPathTooLong, path);
  return false;
}

// Returns the folder and also creates it. If the day folder cannot be named, the failure is logged
// and the files go straight into the target folder.
std::string KRNXClient::getCameraOutputDir(const std::string& targetFolder, uint64_t timeStampUs,
                                           const std::string& timeZone) {
  // The two parts are joined as they are, with no separator added here.
  std::string folder = targetFolder;
  try {
    folder += cameraNaming(timeZone).getDayFolderName(timeStampUs);
  } catch (const std::exception& e) {
    session_.logError("KRNXClient::getCameraOutputDir", std::string("day folder: ") + e.what());
  }
  CommonFunc::createDirectories(folder);
  return folder;
}

// Finds the logger that holds a module's camera files. A name that cannot be read gives null, a
// number below zero means the first member, and otherwise the device is asked for the member with
// that number.
QLXMember* KRNXClient::cameraBlockMember(const std::string& loggerModuleName) {
  // 64 bits signed, so that a negative marker and the full range of a 32-bit mainboard number both
  // fit.
  int64_t number = -1;
  if (!CameraStaging::mainboardNumberOf(loggerModuleName, number)) return nullptr;
  if (number < 0) {
    QLXMemberList* members = session_.members();
    return members != nullptr ? members->first() : nullptr;
  }
  DeviceInterface* device = session_.deviceInterface();
  return device != nullptr ? device->getMember(static_cast<uint32_t>(number)) : nullptr;
}

// The log identity is copied into a local first, so it stays the same for the whole download.
int32_t KRNXClient::downloadMpegFile(QLXMember* member, const std::string& remotePath, const std::string& localPath) {
  if (member == nullptr) return CameraStaging::kErrNoMember;
  const LogInstance identity = session_.logIdentity();
  return downloadCameraFile(member->getLoggerCommunication(), member->copyLoggerInfo(), *this, identity, remotePath,
                            localPath);
}

// The decision rests on the code, the local path and the file name; the remote path plays no part.
bool KRNXClient::breakConversionOnDownloadMpegError(int32_t code, const std::string& /*remotePath*/,
                                                    const std::string& localPath, const std::string& fileName) {
  ClientCameraDownload::StagingHost host(*this);
  return CameraStaging(host).breakOnDownloadError(code, localPath, fileName);
}

int32_t KRNXClient::decryptCameraTempBlock(RdbTraceBlock& block, std::vector<std::string>& tempFiles) {
  // The host is a named local because the staging works through it; it has to live until the call
  // is finished.
  ClientCameraDownload::StagingHost host(*this);
  return CameraStaging(host).unpackBlock(block, tempFiles);
}

// Progress and the list of temporary files belong to the caller. An abort set during this call
// stays in the client, so a later staging call sees it through its own host.
int32_t KRNXClient::downloadCameraDataToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                             CameraStagingProgress& progress, uint64_t totalBytes,
                                             uint64_t bytesPerBlock, const std::string& tempFolder) {
  ClientCameraDownload::StagingHost host(*this);
  return CameraStaging(host).downloadToTemp(blocks, tempFiles, progress, totalBytes, bytesPerBlock, tempFolder);
}

int32_t KRNXClient::extractCameraDataToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                            CameraStagingProgress& progress, uint64_t totalBytes,
                                            uint64_t bytesPerBlock, const std::string& tempFolder) {
  ClientCameraDownload::StagingHost host(*this);
  return CameraStaging(host).extractToTemp(blocks, tempFiles, progress, totalBytes, bytesPerBlock, tempFolder);
}

int32_t KRNXClient::copyCameraDataToTemp(std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                                         CameraStagingProgress& progress, uint64_t totalBytes,
                                         uint64_t bytesPerBlock, const std::string& tempFolder) {
  ClientCameraDownload::StagingHost host(*this);
  return CameraStaging(host).copyToTemp(blocks, tempFiles, progress, totalBytes, bytesPerBlock, tempFolder);
}
