/*
 * Collects ECU log messages in a text file of their own and gives it its lasting name at the end.
 * The first write derives the day folder from that message's time, looks for a free temporary name
 * and opens the file; later writes append to it and note the time. finish closes the file and
 * renames it inside the same folder, after which the next write opens a new one. The noted times
 * outlast finish until forgetTimes is called.
 */
#include "mdf/ccpxcp/EcuLogSideFile.h"

#include <filesystem>
#include <system_error>

#include "client/base/ClientLanguage.h"
#include "client/base/IClientProperties.h"
#include "common/OutputNamingSettings.h"
#include "common/TimeStampTexts.h"
#include "conversion/base/ConversionFileListener.h"
#include "formats/text/QdASCIIFile.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/core/QDException.h"

EcuLogSideFile::EcuLogSideFile(std::string suffix) : suffix_(std::move(suffix)) {}

EcuLogSideFile::~EcuLogSideFile() = default;

// Without an open file this has no effect: a file opened later takes its zone from the Naming
// passed to write.
void EcuLogSideFile::setTimeZone(const std::string& timeZone) {
  if (file_) file_->setTimeZone(timeZone);
}

bool EcuLogSideFile::write(const EcuLogMessage& message, const Naming& naming, const LogInstance& log,
                           const char* method) {
  const uint64_t t = message.getTimeStamp();
  if (!file_) {
    std::string folder = naming.outputFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (const IClientProperties* properties = naming.clientProperties) {
      OutputNamingOptions options;
      options.convertedFilesInSubDirs = properties->isConvertedFilesInSubDirsActive() != 0;
      options.subfolderWithLoggerName = properties->isSubfolderWithLoggerName() != 0;
      options.alternativeLoggerNameActive = properties->isAlternativeLoggerNameActive() != 0;
      options.alternativeLoggerName = properties->getAlternativeLoggerName();
      options.language = ClientLanguage::getLanguageID() == ClientLanguage::kGerman ? DayNameLanguage::German
                                                                                     : DayNameLanguage::English;
      // A zone that raises a QDException falls back to UTC for the folder name, so the message
      // still gets a day folder.
      try {
        folder += OutputNamingSettings(options, naming.loggerName, naming.timeZone.empty() ? "UTC0" : naming.timeZone)
                      .getDayFolderName(t);
      } catch (const QDException&) {
        folder += OutputNamingSettings(options, naming.loggerName, "UTC0").getDayFolderName(t);
      }
      if (!folder.empty() && folder.back() != '/') folder += '/';
    }
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    const std::string stem = folder + naming.temporaryStem;
    std::string name = stem + "tmpEcuLogMessages" + suffix_;
    // Tries the plain name, then "_#1", "_#2" and so on. exists returns false on an error too,
    // which ends the loop; the check of error before opening then refuses the name.
    for (uint64_t n = 1; std::filesystem::exists(name, error); ++n)
      name = stem + "tmpEcuLogMessages_#" + std::to_string(n) + suffix_;
    auto file = std::make_unique<QdASCIIFile>();
    file->setTimeZone(naming.timeZone);
    if (error || !file->open(name)) {
      log.logError(method, "Cannot create dayfolder for conversion.");
      return false;
    }
    // Taken over only once open, so a failed attempt leaves file_ null and path_ unchanged.
    file_ = std::move(file);
    path_ = name;
  }
  file_->write(message);
  // The first message in order of arrival sets firstTime_, not the smallest time; lastTime_
  // likewise follows the latest write.
  if (!timesValid_) {
    firstTime_ = t;
    timesValid_ = true;
  }
  lastTime_ = t;
  return true;
}

bool EcuLogSideFile::finish(uint64_t begin, uint64_t end, const std::string& names,
                            const IClientProperties* clientProperties, const std::string& timeZone,
                            const std::vector<ostrelin::ConversionFileListener*>& listeners, const LogInstance& log,
                            const char* method) {
  // No message was written, so there is nothing to name and that counts as success.
  if (!file_) return true;
  const bool closed = file_->close();
  file_.reset();
  // The name is copied and the members are emptied before the result is looked at, so the object
  // can open a new file even after a failed finish.
  const std::string temporary = path_;
  path_.clear();
  if (!closed) {
    log.logError(method, "The ECU log file " + temporary + " cannot be written.");
    return false;
  }
  const size_t cut = temporary.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : temporary.substr(0, cut + 1);
  const bool separated = clientProperties != nullptr && clientProperties->isSeparatedTimeFormat() != 0;
  const std::string zone = timeZone.empty() ? std::string("UTC0") : timeZone;
  const std::string final = folder + "ecuLogMessages_" + timestampToFileNameString(begin, separated, zone) + "_" +
                            timestampToFileNameString(end, separated, zone) + names + suffix_;
  std::error_code error;
  if (std::filesystem::exists(final, error)) {
    // Without listeners 1 stands and the existing file is replaced. An answer of -3 leaves the
    // decision as it is, otherwise the last answer wins: 2, -3, 0 ends as 0 and the temporary name
    // stays.
    int32_t decision = 1;
    for (ostrelin::ConversionFileListener* listener : listeners) {
      const int32_t answer = listener->onFileExists(final);
      if (answer != -3) decision = answer;
    }
    if (decision != 1 && decision != 2) return true;  // the side file keeps its temporary name
  }
  std::filesystem::rename(temporary, final, error);
  if (error) {
    log.logError(method, "Can't rename file = " + temporary);
    return false;
  }
  return true;
}
