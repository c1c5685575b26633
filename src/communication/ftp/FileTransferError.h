#pragma once

#include <cstdint>
#include <ostream>

// Result code of the file-transfer clients (FTP and SFP). The names are also the texts by
// which the client log prints a code.
enum FileTransferError : uint32_t {
  FTP_NOERROR = 0,
  FTP_NOT_CONNECTED = 1,  // also a connection check the server refuses or drops
  FTP_SERVER_NOT_FOUND = 2,  // also every time-out
  FTP_LOGIN_FAILED = 3,
  FTP_REMOTE_PATH_NOT_FOUND = 4,
  FTP_READ_REMOTE_FILE_ERROR = 5,
  FTP_WRITE_REMOTE_FILE_ERROR = 6,
  FTP_LOCAL_PATH_NOT_FOUND = 7,
  FTP_READ_LOCAL_FILE_ERROR = 8,
  FTP_WRITE_LOCAL_FILE_ERROR = 9,
  FTP_FILE_EXISTS_ERROR = 10,
  FTP_TRANSFER_USER_CANCELED = 11,
  FTP_PARAMETER_MISMATCH = 12,  // also a remote path that no FTP command can carry
  FTP_CREATE_LOCAL_DIR_ERROR = 13,
  FTP_CREATE_REMOTE_DIR_ERROR = 14,
  FTP_REMOVE_REMOTE_DIR_ERROR = 15,
  FTP_REMOVE_REMOTE_FILE_ERROR = 16,
  FTP_CHANGE_CWD_ERROR = 17,
  FTP_UNSPECIFIED_ERROR = 18,
  SFP_FILE_TRANSFER_NOT_ACKNOWLEDGED = 19,
  SFP_NO_DATA_RECEIVED = 20,
  SFP_LOCAL_ERROR = 21,
};

// The code's name ("FTP_LOGIN_FAILED"); null for a value without one.
const char* fileTransferErrorName(FileTransferError code);

// The name, or "<unknown: 0x..>" for a value without one.
std::ostream& operator<<(std::ostream& os, FileTransferError code);
