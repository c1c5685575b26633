#pragma once

#include <cstdint>
#include <string>

// The client's error codes and the texts its operations report with them. Only the entries the
// logger communication sets live here; the client façade adds its own.
namespace ClientErrorTexts {

enum ClientError : int32_t {
  CE_NONE = 0,
  CE_FTP_CONNECT_FAILED = 3,
  CE_BUS_CONNECT_FAILED = 4,
  CE_BUS_NOT_RECONNECTED = 5,
  CE_REQUEST_NOT_SENT = 18,
  CE_REQUEST_FAILED = 19,
  CE_FW_VERIFY_FAILED = 48,
  CE_FW_UPDATE_FAILED = 58,
  CE_PROXY_THREAD_ENDED = 51,
  CE_FTP_OTHER = 53,
  CE_PBU_FILE_REQUEST_FAILED = 100,
  CE_PROXY_THREAD_ENDED_WITH_TEXT = 101,
};

// Numbers of the localized client texts.
enum TextId : int32_t {
  TEXT_TIMEOUT_REACHED = 31,
  TEXT_FW_UPDATE_FAILED = 34,
  TEXT_REBOOT_AND_RESTART_UPDATE = 36,
  TEXT_FW_FOLDER_NOT_CREATED = 38,
  TEXT_FW_NOT_UPLOADED = 39,
  TEXT_FW_VERIFICATION_FAILED = 43,
  TEXT_FW_CONNECTION_INTERRUPTED = 44,
  TEXT_FW_CONNECTION_INTERRUPTED_WAIT = 45,
  TEXT_BUS_CONNECTION_LOST = 41,
  TEXT_LOGGER_BUSY = 48,
  TEXT_DOWNLOAD_FAILED = 21,
  TEXT_QDT_CHECKSUM_ERROR = 219,
};

// The English text of a client text number; empty for numbers without one here.
std::string clientText(int32_t textId);

}  // namespace ClientErrorTexts
