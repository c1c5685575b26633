/*
 * Checks the client's message texts: the English and German tables against each other, the mapping
 * from error codes to table indexes, and the lookups that follow the chosen language. The language
 * is one setting shared by the whole process, so the fixture sets it around each test and the
 * tests switch it before they look a text up. The path under test runs from a code through
 * getClientMessageTableIndex to an index, and from there with the current language to one table's
 * entry. The table functions englishText and germanText ignore that setting and serve as the
 * reference for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "client/base/ClientTextTables.h"

namespace ClientTextsTest {
namespace {

using namespace ClientErrorTexts;
using ClientTextTables::englishText;
using ClientTextTables::germanText;
using ClientTextTables::kClientTextCount;

// Every test starts and ends with the language the library loads with.
class ClientTexts : public ::testing::Test {
 protected:
  void SetUp() override { ClientLanguage::setLanguageID(ClientLanguage::kEnglish); }
  // The setting belongs to the process and not to the fixture object, so a test that ends in
  // German would otherwise hand German to whatever runs next in the same program.
  void TearDown() override { ClientLanguage::setLanguageID(ClientLanguage::kEnglish); }
};

// The printf conversions of a text, in order ("%%" is no conversion).
std::vector<std::string> conversionsOf(const std::string& text) {
  // Each conversion is kept whole, from its percent sign to its letter, so flags, width and length
  // count in a comparison: "#%d (%-5s)" gives "%d" and "%-5s".
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      // Steps over the second percent sign, which would otherwise be taken as the start of a
      // conversion.
      ++i;
      continue;
    }
    // Length letters such as l, h and z are not in this set, so "%lld" is read through to its d.
    // Flags, digits and dots are passed over in the same way.
    size_t end = text.find_first_of("diuoxXcsfFeEgGaApn", i + 1);
    found.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i + 1));
    // A percent sign with no conversion letter anywhere after it is recorded with the whole rest
    // of the text, so it still shows up as a difference between two texts.
    if (end == std::string::npos) break;
    i = end;
  }
  return found;
}

// Whether the bytes are well-formed UTF-8 (no Windows-1252 single bytes).
bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence: "ä" in UTF-8 is C3 A4, and C3 shifted right
    // by 5 is 6, so n is 2. A continuation byte in lead position, 80 to BF, gives 0. The
    // Windows-1252 "ä" is the single byte E4, which announces 3 bytes and then fails unless two
    // continuation bytes follow.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The length check comes before the loop below, which reads up to text[i + n - 1].
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST_F(ClientTexts, GermanEntriesCarryTheEnglishPlaceholdersAndAreUtf8) {
  for (int32_t i = 0; i < kClientTextCount; ++i) {
    SCOPED_TRACE("index " + std::to_string(i));
    const std::string en = englishText(i);
    const std::string de = germanText(i);
    // Holes in the numbering are allowed as long as both tables have them at the same index.
    EXPECT_EQ(en.empty(), de.empty()) << "an entry exists in both tables or in neither";
    // Order matters as well as number: both texts are formatted with the same argument list, so a
    // German text with "%s" before "%d" would meet the wrong arguments.
    EXPECT_EQ(conversionsOf(de), conversionsOf(en));
    EXPECT_TRUE(isUtf8(de));
    EXPECT_TRUE(isUtf8(en));
  }
  // Pins one known entry, because the comparison in the loop would also hold if conversionsOf
  // found nothing in either text.
  EXPECT_EQ(conversionsOf(englishText(101)), (std::vector<std::string>{"%d", "%d", "%s"}));
}

TEST_F(ClientTexts, EveryErrorCodeWithATextHasItInBothLanguages) {
  // Codes 1 to 72, 81 to 99 and 101 have texts; 0, 73 to 80, 100 and all others have none.
  for (int32_t code = -3; code <= 130; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    const bool hasText = (code >= 1 && code <= 72) || (code >= 81 && code <= 99) || code == 101;
    // The index is looked up once per code and then used for both tables, since it must not depend
    // on the language.
    const int32_t index = getClientMessageTableIndex(code);
    EXPECT_EQ(index >= 0, hasText);
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    const std::string en = getClientMessageIndex(code);
    ClientLanguage::setLanguageID(ClientLanguage::kGerman);
    const std::string de = getClientMessageIndex(code);
    EXPECT_EQ(!en.empty(), hasText);
    EXPECT_EQ(!de.empty(), hasText);
    if (hasText) {
      EXPECT_EQ(en, englishText(index));
      EXPECT_EQ(de, germanText(index));
    }
  }
}

TEST_F(ClientTexts, CodesMapToTheirTableEntries) {
  struct Case {
    int32_t code;
    int32_t index;
    const char* english;
  };
  // The distance between code and index is not constant, so it can't be computed: code 1 maps to
  // 129 (128 more), code 19 to 149 (130 more), code 81 to 202 (121 more), and code 92 goes back to
  // 98. The rows sit mostly where that distance changes.
  const Case cases[] = {
      {1, 129, "Logger not found"},
      {4, 132, "Failed to establish QDP-Bus connection"},
      {5, 133, "No QDP-Bus connection"},
      {6, 136, "No FTP connection"},
      {19, 149, "QDP-Bus: command execution failed (request)"},
      {65, 195, "No permission for this action"},
      {66, 134, "Logger connection can not be established.\nMultiple logger with the same IP address are available."},
      {67, 135, "Failed to connect online streaming."},
      {68, 196, "Streaming protocol error. Failed to start streaming."},
      {72, 200, "Streaming was aborted by the data logger.\nMay be caused by too much data traffic or\nif the logger "
                "configuration was changed\nwhile streaming was active."},
      {81, 202, "Failed to load database file."},
      {87, 208, "Failed to initialize for download resume."},
      {88, 211, "Configuration does not contain signal based filter"},
      {89, 213, "Bad allocation"},
      {90, 209, "Invalid plugin dll"},
      {91, 212, "Name pattern of activated trace cutter storage option is invalid.\nMay not be empty and may not "
                "contain forbidden characters."},
      {92, 98, "There are no defects for conversion for the selected test drives."},
      {93, 210, "No trace data found on download station."},
      {94, 214, "Function not available"},
      {99, 219, "QDT checksum error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    EXPECT_EQ(getClientMessageTableIndex(c.code), c.index);
    EXPECT_STREQ(getClientMessageIndex(c.code), c.english);
  }
  const std::string crash = getClientMessageIndex(101);
  // rfind with position 0 can match only at the start, so this is a prefix test and leaves the
  // rest of the text open.
  EXPECT_EQ(crash.rfind("An unhandled exception occurred. A minidump file was created.\n", 0), 0u);
}

TEST_F(ClientTexts, TheLanguageChoosesTheTableAndOtherValuesGiveEmptyTexts) {
  struct Case {
    int32_t language;
    int32_t index;
    const char* expected;
  };
  // Texts are compared exactly, including the leading blank of entry 64. The last rows cover an
  // index past the end, a negative one, an empty entry inside the table and two languages without
  // a table.
  const Case cases[] = {
      {ClientLanguage::kEnglish, 132, "Failed to establish QDP-Bus connection"},
      {ClientLanguage::kGerman, 132, "QDP-Bus-Verbindung konnte nicht hergestellt werden"},
      {ClientLanguage::kGerman, 0, "Download gestartet"},
      {ClientLanguage::kGerman, 64, " FTP-Verbindung konnte nicht hergestellt werden."},
      {ClientLanguage::kGerman, 92, "Signalfilterung abgebrochen"},
      {ClientLanguage::kGerman, 93, "Signalfilterung aufgrund eines Fehlers abgebrochen"},
      {ClientLanguage::kGerman, 201, "Gerät"},
      {ClientLanguage::kGerman, 107, "Abbruch"},
      {ClientLanguage::kEnglish, 221, "unknown"},
      {ClientLanguage::kGerman, 221, "unbekannt"},
      {ClientLanguage::kEnglish, 222, "Not able to open the FlexRay database for FlexRay #"},
      {ClientLanguage::kGerman, 223, "Die MII-Datenbank konnte nicht geöffnet werden für MII #"},
      {ClientLanguage::kGerman, 224,
       "Die folgenden Teile der Busdatenbanken konnten nicht gelesen\nwerden und wurden ausgelassen; der Rest wurde verwendet:"},
      {ClientLanguage::kEnglish, 225, ""},
      {ClientLanguage::kEnglish, -1, ""},
      {ClientLanguage::kEnglish, 120, ""},
      {2, 132, ""},
      {-1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language) + ", index " + std::to_string(c.index));
    ClientLanguage::setLanguageID(c.language);
    // An unknown language such as 2 is stored and read back as given, not replaced by a default;
    // only the lookups turn it into empty texts.
    EXPECT_EQ(ClientLanguage::getLanguageID(), c.language);
    EXPECT_STREQ(getLocalizedClientText(c.index), c.expected);
    EXPECT_EQ(clientText(c.index), c.expected) << "the texts of the layers below follow the language too";
  }
}

TEST_F(ClientTexts, TheLanguageLeavesTheProcessLocaleAlone) {
  // setlocale with a null pointer only asks for the current locale. The answer is copied into a
  // string because later setlocale calls may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  for (int32_t language : {0, 1, 2}) {
    ClientLanguage::setLanguageID(language);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    // Day names have no empty case: language 2 gives empty client texts but English day names.
    EXPECT_EQ(ClientLanguage::dayNameLanguage(), language == 0 ? DayNameLanguage::German : DayNameLanguage::English);
  }
}

TEST_F(ClientTexts, MessagesOfCodesAndDetails) {
  struct Case {
    int32_t language;
    int32_t code;
    const char* detail;
    const char* expected;
  };
  // Codes 63 to 65 put the detail in front, as "Device <detail>:", and keep that frame when the
  // detail is empty. The other codes append a line break and the detail, or nothing for an empty
  // detail. With language 2 the text is empty but the detail still follows, which gives "\nd".
  const Case cases[] = {
      {1, 64, "192.168.0.10", "Device 192.168.0.10:Login failed: invalid password"},
      {1, 64, "", "Device :Login failed: invalid password"},
      {1, 63, "10.0.0.1\nx", "Device 10.0.0.1\nx:Login was canceled"},
      {0, 65, "10.0.0.1", "Gerät 10.0.0.1:Keine Berechtigung für diese Funktion."},
      {1, 19, "ReqId 7", "QDP-Bus: command execution failed (request)\nReqId 7"},
      {1, 19, "", "QDP-Bus: command execution failed (request)"},
      {0, 22, "a.dat", "Fehler beim Lesen einer Datei\na.dat"},
      {1, 73, "", ""},
      {2, 19, "d", "\nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    ClientLanguage::setLanguageID(c.language);
    EXPECT_EQ(getClientMessageText(c.code, c.detail), c.expected);
  }
}

// The texts the layers below took before the tables were complete stay as they were.
TEST_F(ClientTexts, EnglishTextsOfTheLowerLayersAreUnchanged) {
  // These run in the fixture's English. The blank at the end of "Download failed: " is part of the
  // text.
  EXPECT_EQ(clientText(TEXT_TIMEOUT_REACHED), "Timeout reached for request");
  EXPECT_EQ(clientText(TEXT_BUS_CONNECTION_LOST), "Lost connection to QDP bus server.");
  EXPECT_EQ(clientText(TEXT_DOWNLOAD_FAILED), "Download failed: ");
  EXPECT_EQ(clientText(TEXT_QDT_CHECKSUM_ERROR), "QDT checksum error");
  EXPECT_EQ(clientText(TEXT_LOGGER_BUSY),
            "The request couldn't be processed.\nThe data logger is still busy with\na previous request. Please try "
            "again later.");
  ClientLanguage::setLanguageID(ClientLanguage::kGerman);
  EXPECT_EQ(clientText(TEXT_TIMEOUT_REACHED), "Zeitüberschreitung beim Ausführen von");
  EXPECT_EQ(clientText(TEXT_QDT_CHECKSUM_ERROR), "QDT Checksummen-Fehler");
}

// A lookup while another thread switches the language gives an entry of one table or the other.
TEST_F(ClientTexts, LookupsDuringALanguageChangeGiveEitherTable) {
  // Both reference texts are copied before the thread starts, straight from the tables, so the
  // switching can't affect them.
  const std::string en = englishText(4);
  const std::string de = germanText(4);
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    // Alternates 0 and 1, German and English, so every lookup meets a language that has a table
    // and an empty text counts as a failure.
    for (int i = 0; i < 2000; ++i) ClientLanguage::setLanguageID(i % 2);
    stop = true;
  });
  size_t lookups = 0;
  // The second condition forces at least one lookup even if the switcher finishes before this loop
  // begins.
  while (!stop || lookups == 0) {
    const std::string text = getLocalizedClientText(4);
    ASSERT_TRUE(text == en || text == de) << text;
    ++lookups;
  }
  // The lambda holds stop by reference, so the thread has to end before stop goes out of scope.
  switcher.join();
}

}  // namespace
}  // namespace ClientTextsTest
