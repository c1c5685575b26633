#include "conversion/output/ConversionFileWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/CommonFunc.h"
#include "common/FileNameComponent.h"
#include "common/OutputNamingSettings.h"
#include "common/TimeStampTexts.h"
#include "conversion/output/IConversionOutputOwner.h"
#include "conversion/output/OutputFileNames.h"
#include "messages/core/MessageBase.h"
#include "messages/core/QDException.h"
#include "platform/FileWriteBack.h"

namespace conversionfilewrapper {

// Eso trace files are named by their writer's own scheme: no number, counter, channel or marker
// parts behind the times.
constexpr const char* kEsoTraceFormatId = "ESO_TRACE";

// How often a fresh temporary name is tried when the ones chosen exist already (files left by
// other processes).
constexpr int kTemporaryNameAttempts = 100;

ostrelin::IConversionFile* checkedWriter(const std::unique_ptr<ostrelin::IConversionFile>& writer) {
  if (!writer) throw QDException() << "nullptr pointer for IConversionFile";
  return writer.get();
}

const IFormatInfo& checkedFormatInfo(const IFormatInfo* formatInfo) {
  if (formatInfo == nullptr) throw QDException() << "nullptr pointer for IFormatInfo";
  return *formatInfo;
}

FormatInfo copyFormatInfo(const IFormatInfo& source) {
  if (const auto* plain = dynamic_cast<const FormatInfo*>(&source)) return *plain;
  // A plug-in's own description: what the interface shows of it.
  FormatInfo copy;
  copy.setId(source.getId());
  copy.setDescriptionNames({{"de", source.getName("de")}, {"en", source.getName("en")}});
  copy.setMultipleChannelSupport(source.isMultiChannelSupport());
  copy.setBinary(source.isBinary());
  copy.setExtension(source.getExtension());
  std::vector<int32_t> channelTypes;
  for (int32_t i = 0; i < source.getNumSupportedChannelTypes(); ++i) channelTypes.push_back(source.getChannelType(i));
  copy.setSupportedChannels(channelTypes);
  return copy;
}

std::string twoDigits(int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(number));
  return text;
}

// The day folder of the start time; a zone the time code cannot read gives the UTC day.
std::string dayFolder(const IClientProperties& settings, const std::string& loggerName, const std::string& zone,
                      int32_t languageId, uint64_t start) {
  OutputNamingOptions options;
  options.convertedFilesInSubDirs = settings.isConvertedFilesInSubDirsActive() != 0;
  options.subfolderWithLoggerName = settings.isSubfolderWithLoggerName() != 0;
  options.alternativeLoggerNameActive = settings.isAlternativeLoggerNameActive() != 0;
  options.alternativeLoggerName = settings.getAlternativeLoggerName();
  options.language = languageId == ClientLanguage::kGerman ? DayNameLanguage::German : DayNameLanguage::English;
  try {
    return OutputNamingSettings(options, loggerName, zone).getDayFolderName(start);
  } catch (const QDException&) {
    return OutputNamingSettings(options, loggerName, "UTC0").getDayFolderName(start);
  }
}

bool isEmptyFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

}  // namespace conversionfilewrapper

ConversionFileWrapper::ConversionFileWrapper(std::unique_ptr<ostrelin::IConversionFile> writer,
                                             const IFormatInfo& formatInfo)
    : ConversionFileWrapper(std::move(writer), &formatInfo) {}

ConversionFileWrapper::ConversionFileWrapper(std::unique_ptr<ostrelin::IConversionFile> writer,
                                             const IFormatInfo* formatInfo)
    : writer_(std::move(writer)) {
  conversionfilewrapper::checkedWriter(writer_);
  formatInfo_ = conversionfilewrapper::copyFormatInfo(conversionfilewrapper::checkedFormatInfo(formatInfo));
  writer_->addListener(this);
  if (formatInfo_.id() == conversionfilewrapper::kEsoTraceFormatId)
    esoWriter_ = dynamic_cast<ostrelin::IEsoTraceWriterSettings*>(writer_.get());
  interfacesWriter_ = dynamic_cast<ostrelin::IChannelInterfacesTarget*>(writer_.get());
  if (esoWriter_ != nullptr) {
    // Both outlive the writer: the destructor destroys it first.
    esoWriter_->setMarkerSource(&markerNumbers_);
    esoWriter_->setOutputNameSet(&usedNames_);
  }
}

ConversionFileWrapper::~ConversionFileWrapper() {
  const bool unfinished = opened_;
  writer_.reset();
  if (unfinished) ::unlink(fileName_.c_str());
}

bool ConversionFileWrapper::open(const std::string& path) {
  if (!writer_->open(path)) return false;
  fileName_ = path;
  const size_t separator = path.find_last_of("/\\");
  folder_ = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  markerNumbers_.clear();
  opened_ = true;
  closedAhead_ = false;
  beginPending_ = beginAtFirstRecord_;
  return true;
}

void ConversionFileWrapper::writeFirst(const MessageBase& message) {
  beginPending_ = false;
  setTimeSpan(message.getTimeStamp(), spanEnd_);
  writer_->write(message);
}

bool ConversionFileWrapper::close() {
  const bool closed = closedAhead_ ? closedAheadOk_ : writer_->close();
  closedAhead_ = false;
  opened_ = false;
  return closed;
}

void ConversionFileWrapper::closeAhead() {
  if (!opened_ || closedAhead_) return;
  dataBeforeClose_ = writer_->hasData();
  closedAheadOk_ = writer_->close();
  closedAhead_ = true;
}

void ConversionFileWrapper::setTimeZone(const std::string& timeZone) {
  timeZone_ = timeZone;
  writer_->setTimeZone(timeZone);
}

void ConversionFileWrapper::setTimeSpan(uint64_t begin, uint64_t end) {
  spanBegin_ = begin;
  spanEnd_ = end;
  writer_->setTimeSpan(begin, end);
}

void ConversionFileWrapper::addListener(ostrelin::ConversionFileListener* listener) {
  writer_->addListener(listener);
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void ConversionFileWrapper::removeListener(ostrelin::ConversionFileListener* listener) {
  writer_->removeListener(listener);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void ConversionFileWrapper::setFolder(const std::string& folder) {
  folder_ = folder;
  if (folder_.empty() || (folder_.back() != '/' && folder_.back() != '\\')) folder_ += '/';
}

const IClientProperties& ConversionFileWrapper::settings() const {
  static const ClientPropertiesWrapper defaults;
  return clientProperties_ != nullptr ? *clientProperties_ : defaults;
}

void ConversionFileWrapper::fail(int32_t code, const std::string& text) {
  lastErrorCode_ = code;
  lastErrorText_ = text;
}

void ConversionFileWrapper::failKeepingData(int32_t code, const std::string& name, const std::string& why) {
  fail(code, name);
  log_.logError("ConversionFileWrapper::renameToFinalName",
                "Output \"" + name + "\" " + why + "; the converted data stays in \"" + fileName_ + "\"");
}

void ConversionFileWrapper::removeTemporaryFile() {
  if (::unlink(fileName_.c_str()) == 0) return;
  const int error = errno;
  if (error != ENOENT)
    log_.logError("ConversionFileWrapper::removeTemporaryFile",
                  "Temporary output file \"" + fileName_ + "\" stays: " + std::strerror(error));
}

bool ConversionFileWrapper::reserveAndOpen(const std::string& name) {
  // Created exclusively, so that neither another writer of the process nor another process
  // writes under the same temporary name; the writer's finished file replaces the empty one.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  if (open(name)) return true;
  ::unlink(name.c_str());
  errno = EIO;
  return false;
}

bool ConversionFileWrapper::openTemporaryFile() {
  std::string name;
  for (int attempt = 0; attempt < conversionfilewrapper::kTemporaryNameAttempts; ++attempt) {
    name = folder_ + nextTemporaryOutputStem() + formatInfo_.getExtension();
    if (name.size() > kMaxTemporaryPathLength) {
      fail(kErrorPathTooLong, folder_);
      return false;
    }
    if (reserveAndOpen(name)) return true;
    if (errno != EEXIST) break;
  }
  fail(kErrorCreateFailed, name);
  return false;
}

bool ConversionFileWrapper::finalNameOf(bool ask, std::string& name, std::string& day) {
  const IClientProperties& properties = settings();
  const bool likeSelection = properties.isFileTimeSpansLikeSelection() != 0;
  const uint64_t start = !likeSelection || startFromFirstTimeStamp_ ? writer_->getFirstTimeStamp() : spanBegin_;
  const uint64_t end = !likeSelection || endAtLastTimeStamp_ ? writer_->getLastTimeStamp() : spanEnd_;
  const std::string zone = timeZone_.empty() ? std::string("UTC0") : timeZone_;
  const int32_t languageId = owner_ != nullptr ? owner_->getLanguageID() : ClientLanguage::getLanguageID();
  const bool separated = properties.isSeparatedTimeFormat() != 0;
  const bool eso = formatInfo_.id() == conversionfilewrapper::kEsoTraceFormatId;

  // Everything after the folder; each text from data stays one name component.
  std::string prefix;
  if (esoWriter_ != nullptr) {
    prefix = fileNameComponent(esoWriter_->getPrefix());
  } else {
    prefix = "Trace";
    const std::string alternativeName = properties.getAlternativeLoggerName();
    if (properties.isAlternativeLoggerNameActive() != 0 && !alternativeName.empty())
      prefix += "_" + fileNameComponent(alternativeName);
    else if (!loggerName_.empty())
      prefix += "_" + fileNameComponent(loggerName_);
    const std::string tester = properties.getNameOfTester();
    if (!tester.empty()) prefix += "_" + fileNameComponent(tester);
  }
  day = conversionfilewrapper::dayFolder(properties, loggerName_, zone, languageId, start);
  const std::string relativeBase =
      day + prefix + "_" +
      timestampToFileNameString(start, separated, zone) + "_" + timestampToFileNameString(end, separated, zone) +
      (eso ? "" : "_");
  // The writer's own description: a writer may complete its extension from the data it wrote
  // (the VE-Rer log ends in the year of its first message).
  const std::string extension = writer_->getFormatInfo().getExtension();
  const std::string channelPart = outputChannelPart(channels_);
  const bool withMarkers = properties.isMarkerNumbersInFileNames() != 0;

  bool askedForFolder = false;
  for (int32_t counter = 1;; ++counter) {
    std::string relative = relativeBase;
    if (eso) {
      // Nothing may follow the times: the Eso trace writer keeps them when it moves the file
      // into its stream folder and drops whatever stands before its prefix. So a part of the
      // same seconds as an earlier one, not moved yet, gets its counter in front.
      if (counter > 1) relative = day + "#" + std::to_string(counter) + "_" + relativeBase.substr(day.size());
    } else {
      relative += "#" + conversionfilewrapper::twoDigits(fileNumber_) + "-" + std::to_string(counter) + "_" + channelPart;
      if (withMarkers)
        relative += outputMarkerPart(folder_.size() + relative.size(), markerNumbers_, extension.size(), languageId);
    }
    relative += extension;
    name = folder_ + relative;
    if (name.size() >= kMaxOutputPathLength) {
      std::string shorter;
      const size_t allowed = kMaxOutputPathLength > relative.size() ? kMaxOutputPathLength - relative.size() : 0;
      if (!ask || askedForFolder || allowed == 0 || owner_ == nullptr ||
          !owner_->requestShorterFolder(allowed, shorter) || shorter.empty())
        return false;
      askedForFolder = true;
      setFolder(shorter);
      name = folder_ + relative;
    }
    if (usedNames_.count(name) == 0) break;
  }
  return true;
}

bool ConversionFileWrapper::renameToFinalName(std::string& finalName) {
  if (!opened_) return true;
  // Asked before and after the close: some writers let out what they held back only when they
  // close (DLT messages waiting for an older incomplete one), others forget their data then.
  bool withData = closedAhead_ ? dataBeforeClose_ : writer_->hasData();
  if (!close()) {
    // Whatever reached the temporary file is incomplete: it never takes a final name. The
    // failure names the output by the name it would have had, which the user looks for.
    std::string lost;
    std::string day;
    finalNameOf(false, lost, day);
    fail(kErrorWriteFailed, lost);
    log_.logError("ConversionFileWrapper::renameToFinalName",
                  "Output \"" + lost + "\" lost: its data did not reach \"" + fileName_ + "\", which is removed");
    removeTemporaryFile();
    return false;
  }
  withData = withData || writer_->hasData();
  if (!withData || conversionfilewrapper::isEmptyFile(fileName_)) {
    removeTemporaryFile();
    return true;
  }

  std::string name;
  std::string day;
  if (!finalNameOf(true, name, day)) {
    failKeepingData(kErrorPathTooLong, name, "name too long");
    return false;
  }

  bool replace = false;
  bool createdFolder = false;  // the name's folder (a day folder), made here
  for (int pass = 0;; ++pass) {
    if (!replace && CommonFunc::pathExists(name)) {
      const int32_t answer = owner_ != nullptr ? owner_->onOutputFileExists(name) : -1;
      if (answer != 1 && answer != 2) {
        // The existing file stays; the converted data is dropped.
        removeTemporaryFile();
        producedData_ = true;
        return true;
      }
      replace = true;
    }
    std::string parent;
    if (CommonFunc::getParentDirectory(name, parent) && !parent.empty() && !CommonFunc::pathExists(parent)) {
      if (!CommonFunc::createDirectories(parent)) {
        failKeepingData(kErrorCreateFailed, name, std::string("folder not created: ") + std::strerror(errno));
        return false;
      }
      createdFolder = true;
    }
    // Only an allowed replacement may replace: a file that appears after the question is
    // asked about in its turn. The replacement is one step, so a failure keeps the old file.
    if (replace ? ::rename(fileName_.c_str(), name.c_str()) == 0
                : CommonFunc::renameFileWithRetries(fileName_, name, 1, 0))
      break;
    const int error = errno;
    if (!replace && pass == 0 && CommonFunc::pathExists(name)) continue;
    failKeepingData(kErrorWriteFailed, name, std::string("not renamed: ") + std::strerror(error));
    return false;
  }
  usedNames_.insert(name);
  producedData_ = true;
  finalName = name;
  if (esoWriter_ != nullptr) esoWriter_->addFile(day, name);
  return syncFolders(name, createdFolder);
}

bool ConversionFileWrapper::syncFolders(const std::string& name, bool createdFolder) {
  // The rename is durable only once the folder that now holds the name is synced, and a folder
  // made for it only once the folder above it is.
  std::string folder = platform::folderOf(name);
  for (int level = 0; level < (createdFolder ? 2 : 1); ++level) {
    const int error = folderSync_ ? folderSync_(folder) : platform::syncPathError(folder);
    if (error != 0) {
      // The file is complete under its name; only its name may not outlast a crash.
      fail(kErrorWriteFailed, name);
      log_.logError("ConversionFileWrapper::renameToFinalName", "Output \"" + name + "\" named, but its folder \"" +
                                                                   folder + "\" not synced: " + std::strerror(error));
      return false;
    }
    folder = platform::folderOf(folder);
  }
  return true;
}

void ConversionFileWrapper::onNewFileRequired() {
  endAtLastTimeStamp_ = true;
  if (owner_ != nullptr) {
    owner_->closeAndRenameTraceFile(this);
  } else {
    std::string ignored;
    renameToFinalName(ignored);
  }
  // A failed rename left its data under the temporary name: that file is never written over.
  if (!opened_ && !reserveAndOpen(fileName_)) openTemporaryFile();
  startFromFirstTimeStamp_ = false;
  endAtLastTimeStamp_ = false;
}

void ConversionFileWrapper::addChannel(const Channel& channel) {
  channels_.push_back(channel);
  if (esoWriter_ != nullptr) esoWriter_->addChannel(channel);
  if (interfacesWriter_ != nullptr) interfacesWriter_->addChannel(channel);
}

void ConversionFileWrapper::copySettingsFrom(const ConversionFileWrapper& other) {
  setTimeSpan(other.spanBegin_, other.spanEnd_);
  beginAtFirstRecord_ = other.beginAtFirstRecord_;
  requestedFormat_ = other.requestedFormat_;
  clientProperties_ = other.clientProperties_;
  loggerName_ = other.loggerName_;
  setFolder(other.folder_);
  setTimeZone(other.timeZone_);
  owner_ = other.owner_;
  for (ostrelin::ConversionFileListener* listener : other.listeners_) addListener(listener);
  for (const Channel& channel : other.channels_) addChannel(channel);
  folderSync_ = other.folderSync_;
}
