#include "common/OutputNamingSettings.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include "common/FileNameComponent.h"
#include "common/TimeZoneConversion.h"

namespace {

constexpr std::array<const char*, 12> kOutputNamingMonths{"Januar", "Februar", "Maerz",     "April",   "Mai",      "Juni",
                                                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
constexpr std::array<const char*, 7> kOutputNamingEnglishDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                              "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 7> kOutputNamingGermanDays{"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                             "Donnerstag", "Freitag", "Samstag"};

bool outputNamingIsSeparator(char c) { return c == '/' || c == '\\'; }

// A piece of an outside file name that may stand as a folder of its own.
bool outputNamingSafePiece(const std::string& piece) {
  if (piece.empty() || piece == "." || piece == "..") return false;
  for (char c : piece)
    if (outputNamingIsSeparator(c) || c == '\0') return false;
  return true;
}

}  // namespace

OutputNamingSettings::OutputNamingSettings(OutputNamingOptions options, std::string loggerName, std::string tzText)
    : options_(std::move(options)), loggerName_(std::move(loggerName)), tzText_(std::move(tzText)) {}

std::string OutputNamingSettings::monthName(const std::string& month) {
  if (month.size() != 2 || month[0] < '0' || month[0] > '1' || month[1] < '0' || month[1] > '9') return {};
  const int m = (month[0] - '0') * 10 + (month[1] - '0');
  return m >= 1 && m <= 12 ? kOutputNamingMonths[static_cast<size_t>(m - 1)] : std::string();
}

std::string OutputNamingSettings::weekdayName(int weekday, DayNameLanguage language) {
  if (weekday < 0 || weekday > 6) return {};
  const auto& table = language == DayNameLanguage::German ? kOutputNamingGermanDays : kOutputNamingEnglishDays;
  return table[static_cast<size_t>(weekday)];
}

std::string OutputNamingSettings::getDayFolderName(uint64_t timeStampUs) const {
  if (!options_.convertedFilesInSubDirs) return {};
  const std::tm local = utcToLocalTime(static_cast<int64_t>(timeStampUs / 1000000u), tzText_);
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d_", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::string name = date + weekdayName(local.tm_wday, options_.language);
  if (options_.subfolderWithLoggerName) {
    // An empty alternative name leaves the logger's own name in place.
    const std::string& logger = options_.alternativeLoggerNameActive && !options_.alternativeLoggerName.empty()
                                    ? options_.alternativeLoggerName
                                    : loggerName_;
    if (!logger.empty()) name += "_" + fileNameComponent(logger);
  }
  return name + "/";
}

std::string OutputNamingSettings::getArchiveFolderPath(const std::string& fileName, const std::string& folder,
                                                       bool fromFirstSlash) const {
  const size_t underscore = fileName.find('_');
  const size_t block = fileName.find("Block");
  if (underscore == std::string::npos || block == std::string::npos) return {};
  const size_t dash = fileName.find('-', block);
  if (dash == std::string::npos) return {};
  const size_t digit = fileName.find_first_of("0123456789", dash);
  if (digit == std::string::npos || fileName.size() - digit < 9) return {};

  const std::string prefix = fileName.substr(0, underscore);
  const std::string year = fileName.substr(digit, 4);
  const std::string month = fileName.substr(digit + 4, 2);
  const std::string day = fileName.substr(digit + 6, 2);
  for (const std::string* piece : {&prefix, &year, &month, &day})
    if (!outputNamingSafePiece(*piece)) return {};

  std::string tail;
  if (fromFirstSlash) {
    const size_t first = folder.find_first_of("/\\");
    tail = first == std::string::npos ? folder : folder.substr(first + 1);
  } else {
    // From just after the second-last separator: the last component with the separator that ends it.
    const size_t last = folder.find_last_of("/\\");
    const size_t before = last == std::string::npos || last == 0 ? std::string::npos : folder.find_last_of("/\\", last - 1);
    tail = before == std::string::npos ? folder : folder.substr(before + 1);
  }
  return prefix + "/" + year + "/" + month + "_" + monthName(month) + "/" + day + "/" + tail;
}
