/*
 * Turns a client error code into display text in two steps: the code is mapped to a table index,
 * and the index is looked up in the table of the current language. The language is asked for at
 * each lookup, so a text follows the setting at the time of the call.
 */
#include "client/base/ClientErrorTexts.h"

#include "client/base/ClientLanguage.h"
#include "client/base/ClientTextTables.h"

namespace ClientErrorTexts {

namespace {

// Entry 201 ("Device") leads the messages of codes 63 to 65.
constexpr int32_t kTextDevice = 201;

}  // namespace

std::string clientText(int32_t textId) { return getLocalizedClientText(textId); }

const char* getLocalizedClientText(int32_t index) {
  switch (ClientLanguage::getLanguageID()) {
    case ClientLanguage::kGerman:
      return ClientTextTables::germanText(index);
    case ClientLanguage::kEnglish:
      return ClientTextTables::englishText(index);
    default:
      return "";
  }
}

int32_t getClientMessageTableIndex(int32_t code) {
  // The codes came in groups over the years; each group sits in its own stretch of the tables.
  if (code >= 1 && code <= 5) return code + 128;
  // Code 6 gives 136 and code 65 gives 195; the slots 134 and 135 just before belong to codes 66
  // and 67 below.
  if (code >= 6 && code <= 65) return code + 130;
  if (code >= 68 && code <= 72) return code + 128;
  if (code >= 81 && code <= 87) return code + 121;
  if (code >= 94 && code <= 99) return code + 120;
  switch (code) {
    case 66: return 134;
    case 67: return 135;
    case 88: return 211;
    case 89: return 213;
    case 90: return 209;
    case 91: return 212;
    case 92: return 98;
    case 93: return 210;
    case 101: return 220;
    default: return -1;
  }
}

const char* getClientMessageIndex(int32_t code) {
  const int32_t index = getClientMessageTableIndex(code);
  return index < 0 ? "" : getLocalizedClientText(index);
}

std::string getClientMessageText(int32_t code, const std::string& detail) {
  const std::string text = getClientMessageIndex(code);
  // The prefix is added even when the detail is empty, which then reads "Device :" and the code's
  // text.
  if (code >= 63 && code <= 65) return std::string(getLocalizedClientText(kTextDevice)) + " " + detail + ":" + text;
  if (detail.empty()) return text;
  return text + "\n" + detail;
}

}  // namespace ClientErrorTexts
