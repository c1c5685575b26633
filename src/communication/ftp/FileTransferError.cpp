#include "communication/ftp/FileTransferError.h"

#include <iterator>
#include <string>

#include "common/StreamWriters.h"

const char* fileTransferErrorName(FileTransferError code) {
  static const char* const kNames[] = {
      "FTP_NOERROR",
      "FTP_NOT_CONNECTED",
      "FTP_SERVER_NOT_FOUND",
      "FTP_LOGIN_FAILED",
      "FTP_REMOTE_PATH_NOT_FOUND",
      "FTP_READ_REMOTE_FILE_ERROR",
      "FTP_WRITE_REMOTE_FILE_ERROR",
      "FTP_LOCAL_PATH_NOT_FOUND",
      "FTP_READ_LOCAL_FILE_ERROR",
      "FTP_WRITE_LOCAL_FILE_ERROR",
      "FTP_FILE_EXISTS_ERROR",
      "FTP_TRANSFER_USER_CANCELED",
      "FTP_PARAMETER_MISMATCH",
      "FTP_CREATE_LOCAL_DIR_ERROR",
      "FTP_CREATE_REMOTE_DIR_ERROR",
      "FTP_REMOVE_REMOTE_DIR_ERROR",
      "FTP_REMOVE_REMOTE_FILE_ERROR",
      "FTP_CHANGE_CWD_ERROR",
      "FTP_UNSPECIFIED_ERROR",
      "SFP_FILE_TRANSFER_NOT_ACKNOWLEDGED",
      "SFP_NO_DATA_RECEIVED",
      "SFP_LOCAL_ERROR",
  };
  return code < std::size(kNames) ? kNames[code] : nullptr;
}

std::ostream& operator<<(std::ostream& os, FileTransferError code) {
  if (const char* name = fileTransferErrorName(code)) return os << name;
  // Codes without a name (22 from the SFP client when one of its threads failed) print as
  // their number.
  return os << std::to_string(static_cast<int64_t>(code));
}
