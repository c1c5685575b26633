/*
 * Looks up the client error texts in two parallel tables, one for each language, by a shared
 * index. The client's language is asked for at each call, so a text already handed out stays in
 * the language it was fetched in.
 */
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"

#include <array>

#include "client/base/ClientLanguage.h"

namespace MDFCcpXcpErrorText {

namespace texts {

// The German texts as the other client texts hold them: UTF-8.
constexpr std::array<const char*, 5> kEnglish = {
    "Failure on MDF file initialization.",
    "Failure on writing a datagroup block.",
    "Invalid transport, protocol or measurement settings.",
    "Invalid rational conversion: not invertible.",
    "Computation table size exceeds maximum block size, conversion to mdf v3.3 not possible, please use mdf 4.1 "
    "instead.",
};
// The order must match kEnglish and the header's index constants: position 3 is the conversion
// that is not invertible in both tables.
constexpr std::array<const char*, 5> kGerman = {
    "Fehler bei MDF Datei Initialisierung.",
    "Fehler beim schreiben eines Datengruppenblocks.",
    "Ungültige Transport-, Protokoll oder Messeinstellungen.",
    "Ungültige rationale Konvertierung gefunden: Nicht invertierbar.",
    "Umrechnungstabelle zu groß fuer MDF v3.3 Datenbloecke, konvertierung in MDF v3.3 nicht moeglich, bitte in "
    "MDF v4.1 konvertieren.",
};

// The range is checked on the signed index, before the cast would turn -1 into a huge position.
// Index 4 gives the last text, 5 the empty one.
std::string column(const std::array<const char*, 5>& texts, int index) {
  return index >= 0 && index < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(index)] : "";
}

}  // namespace texts

std::string getEnglishErrorText(int index) { return texts::column(texts::kEnglish, index); }
std::string getGermanErrorText(int index) { return texts::column(texts::kGerman, index); }

}  // namespace MDFCcpXcpErrorText

std::string getMdfErrorText(int index) {
  switch (ClientLanguage::getLanguageID()) {
    case ClientLanguage::kEnglish:
      return MDFCcpXcpErrorText::getEnglishErrorText(index);
    case ClientLanguage::kGerman:
      return MDFCcpXcpErrorText::getGermanErrorText(index);
    default:
      return "";
  }
}
