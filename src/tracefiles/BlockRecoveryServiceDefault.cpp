/*
 * Moves damaged trace blocks between a connected logger and the local work folder, while the base
 * class drives the run and does the repair. For a block, the fetch checks its folder and name,
 * picks the SFP or FTP client and downloads to a unique local file; after the repair, the store
 * uploads the new file and then announces it with the block's data. Both report failure by
 * returning false with the error set. Summary updates and removals are passed on to the same
 * logger connection, which the FTP downloads and uploads also use.
 */
#include "tracefiles/BlockRecoveryServiceDefault.h"

#include <stdexcept>

#include "common/CommonFunc.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "download/DownloadFileTask.h"
#include "download/sfp/SFPClient.h"
#include "messages/system/SystemFileMessage.h"
#include "rdb/RdbTraceSummary.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

// Limit for broken connections and cancel queries counted together: the third one without a stable
// connection in between ends the download.
constexpr uint64_t kBlockRecoveryDefaultMaxRetries = 3;
constexpr uint16_t kBlockRecoveryDefaultLssCommand = 0;
// Also reported where a failure comes with code 0, so that a false return never carries a code
// that reads as success.
constexpr int32_t kBlockRecoveryDefaultReadError = 10;

}  // namespace

// communication is used without a null check and must outlive the service; connection is copied.
BlockRecoveryServiceDefault::BlockRecoveryServiceDefault(std::string workFolder, std::string databasePath,
                                                         BlockRecoveryListener* listener,
                                                         KRNXLoggerCommunication* communication,
                                                         InterruptFlag* interruptFlag,
                                                         const LoggerConnectionInfo& connection, std::mutex* sfpMutex)
    : BlockRecoveryServiceBase(std::move(workFolder), std::move(databasePath), listener, interruptFlag),
      connection_(connection),
      communication_(communication),
      sfpMutex_(sfpMutex) {
  const LogInstance sfpIdentity(getLogInstanceName(), connection_.sfpAddress);
  sfp_ = std::make_unique<SFPClient>(false, &sfpIdentity);
}

// Defined here because the header only declares SFPClient, and unique_ptr needs the complete type
// to delete it.
BlockRecoveryServiceDefault::~BlockRecoveryServiceDefault() = default;

// With a limit of 3, the first and second break return true and the third returns false.
bool BlockRecoveryServiceDefault::DownloadFileTaskListener::onFileTransferConnectionBroken(const std::string&) {
  return ++retries_ < kBlockRecoveryDefaultMaxRetries;
}

void BlockRecoveryServiceDefault::DownloadFileTaskListener::onFileTransferConnectionStable(const std::string&) {
  retries_ = 0;
}

// Asking counts as an attempt too, on the same counter as the breaks: after one break, the first
// query gives 2 and goes on, the second gives 3 and cancels.
bool BlockRecoveryServiceDefault::DownloadFileTaskListener::isDownloadCancelled() {
  return ++retries_ >= kBlockRecoveryDefaultMaxRetries;
}

bool BlockRecoveryServiceDefault::fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) {
  // Folder and name come from the logger's database and name the file fetched and, later, the
  // one uploaded: neither may leave the logger's data and upload folders.
  std::string reason;
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
    setLastError(kBlockRecoveryDefaultReadError, block.FilePath.str() + block.FileName + ": " + reason);
    return false;
  }
  // Flag and root are set before getLssFileId is called, and they stay set in the caller's block.
  block.setLssFlag(true);
  block.setDataRootPath(kLoggerDataRoot);
  std::string remote;
  try {
    remote = block.getLssFileId();
  } catch (const std::exception& e) {
    // An exception becomes an ordinary failure of this block, so it does not end the run for the
    // others.
    setLastError(kBlockRecoveryDefaultReadError, block.FileName + ": " + e.what());
    return false;
  }
  path = CommonFunc::getUniqueFileName(getWorkFolder(), "corrupt", ".qdt");
  IFileTransferClient* client = communication_;
  if (block.isLssBlock()) {
    // The SFP setup is kept for later LSS blocks once lssSetCommand has succeeded; until then each
    // LSS block connects and sends the command again.
    if (!sfpPrepared_) {
      sfp_->connect(connection_.sfpAddress, connection_.sfpPort);
      sfpPrepared_ = communication_->lssSetCommand(kBlockRecoveryDefaultLssCommand, false);
    }
    client = sfp_.get();
  }
  DownloadFileTask task(remote, client, block, communication_);
  // A new listener for each block: attempts used up on one file do not shorten the next one's.
  DownloadFileTaskListener listener;
  task.addListener(&listener);
  const int result = task.downloadFile(path, sfpMutex_);
  if (result == DownloadFileTask::kResultOk) return true;
  // Asks the client that was chosen above, so an SFP code goes through the same mapping as an FTP
  // one.
  int32_t code = KRNXLoggerCommunication::mapFtpError(client->getLastErrorCode());
  // The task reads the FTP client's code on its way, and a connection check that passes
  // clears it: the task's own result then says what happened (a missing file, no more
  // retries). A cancelled retry is a read failure, never success.
  if (code == 0) code = result == DownloadFileTask::kResultCancelled ? kBlockRecoveryDefaultReadError : result;
  // Handed out once: a second read of the text would find it empty.
  const std::string clientText = client->getLastErrorText();
  std::string text = clientText.empty() ? task.getErrorText() : clientText;
  // The SFP client reports its failures by code alone; the report still names the block.
  if (text.empty()) text = "download failed";
  setLastError(code, block.FileName + " (" + remote + "): " + text);
  return false;
}

bool BlockRecoveryServiceDefault::storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) {
  SystemFileMessage file(0, block.LoggerModuleName.str(), block.FilePath.str() + block.FileName, block.DataFileSize,
                         block.DataFileSize, block.DataStartTimeUTC, block.DataEndTimeUTC, block.BlockNumber,
                         block.TimeZone.str(), block.CfgBackupFile.str());
  file.setFileText(SystemFileMessage::CAN_CANEXT_CH, block.CAN_CANextData.str());
  file.setFileText(SystemFileMessage::MOST25_CH, block.MOST25Data.str());
  file.setFileText(SystemFileMessage::SERIAL_CH, block.SerialData.str());
  file.setFileText(SystemFileMessage::ETHERNET_CH, block.EthernetData.str());
  file.setFileText(SystemFileMessage::FLEXRAY_CH, block.FlexRayData.str());
  file.setFileText(SystemFileMessage::LIN_CH, block.LINData.str());
  file.setFileText(SystemFileMessage::APIX_CH, block.ApixData.str());
  file.setFileText(SystemFileMessage::MOST150_CH, block.MOST150Data.str());
  file.setFileText(SystemFileMessage::ANALOG_CH, block.AnalogData.str());
  file.setFileText(SystemFileMessage::GPIO_CH, block.GpioData.str());
  file.setFileText(SystemFileMessage::AUDIO_CH, block.AudioData.str());
  file.setFileText(SystemFileMessage::CCPXCP_CH, block.CCPXCPData.str());
  file.setFileText(SystemFileMessage::DIAG_CH, block.DiagData.str());
  file.setFileText(SystemFileMessage::GPS_CH, block.GPSData.str());
  file.setFileText(SystemFileMessage::COMMENT, block.Comment.str());
  file.setDataBaseEntryId(block.DataBaseEntryId);
  // The order matters: the block is announced only after its upload succeeded, as || skips
  // recoverTraceBlock otherwise. The upload uses the bare file name, while the message carries
  // folder and name.
  if (!communication_->uploadFile(path, "/tmp/" + block.FileName) ||
      !communication_->recoverTraceBlock(block.FileName, file)) {
    std::string text;
    const int32_t code = communication_->getLastError(text);
    setLastError(code != 0 ? code : kBlockRecoveryDefaultReadError, text);
    return false;
  }
  return true;
}

void BlockRecoveryServiceDefault::onTraceSummaryUpdated(const RdbTraceSummary& summary) {
  communication_->updateTraceSummary(summary);
}

void BlockRecoveryServiceDefault::onTraceBlocksRemoved(std::vector<DataSpan> removed) {
  // An empty list sends no delete request to the logger.
  if (!removed.empty()) communication_->deleteData(removed);
}
