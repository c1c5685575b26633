#pragma once

#include <cstdint>
#include <string>

// The client's error codes and the texts its operations report with them: the status and error
// texts of the library in English and German, chosen by the library-wide language. The enums
// name the entries that the layers below the client use.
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

// The text of a client text number in the current language (see getLocalizedClientText).
std::string clientText(int32_t textId);

// The entry at the index in the table of the current language (ClientLanguage): German for 0,
// English for 1; the empty text for any other language and for an index outside the tables.
// The text is a constant that lives as long as the library.
const char* getLocalizedClientText(int32_t index);

// The table index of a client error code; -1 for a code without a text (0 among them).
int32_t getClientMessageTableIndex(int32_t code);
// The localized text of a client error code; the empty text for a code without one.
const char* getClientMessageIndex(int32_t code);

// The message that the client's error getters hand out for a code and its detail text. Codes
// 63 to 65 (a logger refused a login or an action) read "Device <detail>:<code text>"; every
// other code reads "<code text>", followed by a line break and the detail when there is one.
std::string getClientMessageText(int32_t code, const std::string& detail);

}  // namespace ClientErrorTexts
