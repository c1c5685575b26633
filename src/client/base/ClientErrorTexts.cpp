#include "client/base/ClientErrorTexts.h"

namespace ClientErrorTexts {

std::string clientText(int32_t textId) {
  switch (textId) {
    case TEXT_TIMEOUT_REACHED:
      return "Timeout reached for request";
    case TEXT_FW_UPDATE_FAILED:
      return "Firmware update failed.";
    case TEXT_REBOOT_AND_RESTART_UPDATE:
      return "Please reboot the data logger\nand restart the update.";
    case TEXT_FW_FOLDER_NOT_CREATED:
      return "Firmware update folder could not be created on the logger,\nupdate is aborted";
    case TEXT_FW_NOT_UPLOADED:
      return "Firmware update could not be uploaded to logger,\nupdate is aborted";
    case TEXT_FW_VERIFICATION_FAILED:
      return "Firmware verification failed.";
    case TEXT_FW_CONNECTION_INTERRUPTED:
      return "Logger connection interrupted.\nThe progress can't be updated anymore.\n\nPlease pay attention to the "
             "update state on the device's\ndisplay. Do not disconnect the logger from the power supply\nuntil the "
             "firmware update is finished.";
    case TEXT_FW_CONNECTION_INTERRUPTED_WAIT:
      return "Logger connection interrupted.\nThe progress can't be updated anymore.\n\nDo not disconnect the logger "
             "from the power supply\nuntil the firmware update is finished (at least 10 minutes).";
    case TEXT_BUS_CONNECTION_LOST:
      return "Lost connection to QDP bus server.";
    case TEXT_LOGGER_BUSY:
      return "The request couldn't be processed.\nThe data logger is still busy with\na previous request. Please try again later.";
    case TEXT_DOWNLOAD_FAILED:
      return "Download failed: ";
    case TEXT_QDT_CHECKSUM_ERROR:
      return "QDT checksum error";
    default:
      return {};
  }
}

}  // namespace ClientErrorTexts
