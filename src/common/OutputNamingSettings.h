#pragma once

#include <cstdint>
#include <string>

// The language of weekday names in day folders. Our own tables, so a folder name never depends
// on the locale of the host process.
enum class DayNameLanguage { English, German };

// The client settings that shape output folder names, copied by the client from its settings
// (defaults as there).
struct OutputNamingOptions {
  bool convertedFilesInSubDirs = true;    // one sub-folder per day of data
  bool subfolderWithLoggerName = false;   // the day folder carries the logger's name
  bool alternativeLoggerNameActive = false;
  std::string alternativeLoggerName;      // replaces the logger's name where active and not empty
  DayNameLanguage language = DayNameLanguage::English;
};

// Names of the sub-folders into which converted and exported files are sorted: a day folder per
// calendar day of the recorded data, and a dated archive path built from a block file's name.
class OutputNamingSettings {
 public:
  // tzText is a POSIX time-zone rule: the logger's, or "UTC0".
  OutputNamingSettings(OutputNamingOptions options, std::string loggerName, std::string tzText);

  // "2019-03-07_Thursday/" for the local day of a UTC time stamp (microseconds since 1970),
  // with "_" and the logger's (or the alternative) name before the "/" when that option is on;
  // "" when day folders are off. Separators in the name become "_", so the result is always
  // one folder. A time-zone text that cannot be read raises QDException.
  std::string getDayFolderName(uint64_t timeStampUs) const;

  // "prefix/2019/03_Maerz/07/tail" from a block file name "prefix_..Block..-20190307..": prefix
  // up to the first "_", the date from the first digit after the first "-" after the first
  // "Block" (at least nine characters from there). The tail is the folder after its first
  // separator (fromFirstSlash) or from just after its second-last separator (its last component
  // with the separator that ends it). "" when
  // the name has no such date, or when a piece taken from it could leave the target folder
  // (a separator, "." or ".." as a piece).
  std::string getArchiveFolderPath(const std::string& fileName, const std::string& folder, bool fromFirstSlash) const;

  // The German month name of "01".."12"; "" for any other text.
  static std::string monthName(const std::string& month);
  // The weekday name of tm_wday (0 Sunday .. 6 Saturday); "" outside that range.
  static std::string weekdayName(int weekday, DayNameLanguage language);

  const OutputNamingOptions& getOptions() const { return options_; }
  const std::string& getLoggerName() const { return loggerName_; }
  const std::string& getTimeZone() const { return tzText_; }

 private:
  OutputNamingOptions options_;
  std::string loggerName_;
  std::string tzText_;
};
