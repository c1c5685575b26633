/*
 * Looks up a numbered text in one of two fixed tables, picked by the inherited language value at
 * the time of each call, so changing that value switches the texts of an existing object.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "device/RecordingMemberEvents.h"

namespace clustertest {

// A client that serves the cluster's report texts in English (language 1) or German
// (language 0), and nothing in any other language.
class TextEvents : public RecordingMemberEvents {
 public:
  std::string localizedText(int32_t number) override {
    static const std::map<int32_t, std::string> kEnglish = {
        {68, "<html>Inconsistent FW-versions in QLX:<br>"},
        {69, "FW-version "},
        {70, " at "},
        {71, "following devices:<br><ul>"},
        {72, "following device:<br>"},
        {73, "Please start the FW-update on all devices and ensure same FW-version.<html>"},
        {82, "The loggers of this QLX have different time zones."},
        {103, "old format"},
    };
    // Holds the same numbers as the English table; one added to a single table gives an empty text
    // in the other language. Umlauts are UTF-8 bytes in hex escapes, which would swallow a
    // directly following digit or letter a to f.
    static const std::map<int32_t, std::string> kGerman = {
        {68, "<html>Inkonsistente FW-Versionen in der QLX:<br>"},
        {69, "FW-Version "},
        {70, " bei "},
        {71, "folgenden Ger\xC3\xA4ten:<br><ul>"},
        {72, "folgendem Ger\xC3\xA4t:<br>"},
        {73, "Bitte FW-Update starten und alle Ger\xC3\xA4te auf dieselbe FW-Version updaten.<html>"},
        {82, "Die Logger dieses QLX haben verschiedene Zeitzonen."},
        {103, "altes Format"},
    };
    const std::map<int32_t, std::string>* table = language == 1 ? &kEnglish : language == 0 ? &kGerman : nullptr;
    if (table == nullptr) return {};
    const auto it = table->find(number);
    // An unlisted number such as 74 gives an empty string, just as an unsupported language does.
    return it != table->end() ? it->second : std::string();
  }
};

}  // namespace clustertest
