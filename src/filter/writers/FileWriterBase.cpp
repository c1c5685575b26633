#include "filter/writers/FileWriterBase.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "common/FileSystem.h"
#include "common/TextEncoding.h"
#include "common/TimeStampTexts.h"
#include "filter/writers/FileWriterListener.h"
#include "mdf/v4_10/EscapeXml.h"
#include "platform/Utf8.h"

namespace filewriterbase {

// The text where the host name cannot be read.
constexpr const char* kUnknownHost = "unknown";

std::string hostName() {
  char name[257] = {};
  if (::gethostname(name, 256) != 0 || name[0] == '\0') return kUnknownHost;
  return name;
}

// One piece of a file name: separators, control characters and bytes of no UTF-8 character
// become "_".
std::string plainPiece(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t cp = 0;
    if (!platform::decodeUtf8(text, pos, cp)) {
      out += '_';
      pos = start + 1;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F || cp == '/' || cp == '\\') {
      out += '_';
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

// The XML comment of an MDF file's history; the texts from outside escaped for XML.
std::string historyComment(const FileHeaderInfo& info) {
  const auto xml = [](const std::string& text) { return mdf_v4_10::escapeXmlText(utf8ToAnsi(text)); };
  return "<FHcomment>\n<TX>Filter: " + xml(info.filterName) + ", Config: " + xml(info.configuration) +
         "</TX>\r\n<tool_id>Ferrowyn 2</tool_id>\r\n<tool_vendor>Ostrelin AG</tool_vendor>\r\n"
         "<tool_version>" + xml(info.softwareVersion) + "</tool_version>\r\n</FHcomment>\r\n";
}

// A time for an error text: UTC with its microseconds, or the number where it has no date.
std::string utcText(uint64_t micros) {
  std::tm t{};
  if (!FileWriterBase::fileTimeFields(micros, t)) return std::to_string(micros) + " us";
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06u UTC", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(micros % 1000000));
  return text;
}

}  // namespace filewriterbase

FileWriterBase::FileWriterBase(std::string extension, FileWriterRegistry* registry)
    : registry_(&FileWriterRegistry::orDefault(registry)),
      extension_(std::move(extension)),
      filePrefix_(filewriterbase::plainPiece(filewriterbase::hostName())),
      historyComment_(filewriterbase::historyComment(FileHeaderInfo{})) {
  if (!registry_->enter(this)) logError("FileWriterBase::FileWriterBase", name_ + " already exists");
}

FileWriterBase::FileWriterBase(std::string extension, const BaseSignalSet& signals, uint64_t samplingInterval,
                               FileWriterRegistry* registry)
    : FileWriterBase(std::move(extension), registry) {
  signals_ = signals;
  samplingInterval_ = samplingInterval;
}

FileWriterBase::~FileWriterBase() {
  if (buffer_.isOpen()) {
    // The owner closes what it wants kept: a file still open here is the remainder of a run that
    // was given up, and never takes a final name.
    buffer_.discard();
    logInfo("FileWriterBase::~FileWriterBase", name_ + ": unfinished file " + baseName_ + " discarded");
  }
  if (!registry_->leave(this)) logError("FileWriterBase::~FileWriterBase", name_ + " erase from set failed");
}

void FileWriterBase::addSignal(BaseSignal* signal) { signals_.insert(signal); }

void FileWriterBase::setHeaderInfo(const FileHeaderInfo& info) {
  headerText_ = "Ostrelin AG\r\nS/N: " + info.serialNumber + ";\r\nHostname: " + info.hostName +
                ";\r\nLoggername: " + info.loggerName + ";\r\nSW Version: " + info.softwareVersion +
                ";\r\nConfiguration: " + info.configuration + ";\r\nQD MDF Version: " + info.mdfVersion +
                ";\r\nFiltername: " + info.filterName + ";\r\n";
  historyComment_ = filewriterbase::historyComment(info);
}

void FileWriterBase::setFilePrefix(const std::string& prefix) { filePrefix_ = filewriterbase::plainPiece(prefix); }

void FileWriterBase::appendToFilePrefix(const std::string& text) {
  filePrefix_ += "_" + filewriterbase::plainPiece(text);
}

void FileWriterBase::setDirectories(const std::string& dataFolder, const std::string& temporaryFolder) {
  registry_->setCounterFile(temporaryFolder + "/dataFileCnt.dat");
  temporaryFolder_ = temporaryFolder + "/";
  dataFolder_ = dataFolder + "/";
}

void FileWriterBase::setTimeZone(const std::string& zone, FileWriterRegistry* registry) {
  FileWriterRegistry::orDefault(registry).setTimeZone(zone);
}

std::string FileWriterBase::takeBlockCounterFile(FileWriterRegistry* registry) {
  return FileWriterRegistry::orDefault(registry).takeBlockCounterFile();
}

bool FileWriterBase::fileTimeFields(uint64_t micros, std::tm& fields) {
  const time_t seconds = static_cast<time_t>(micros / 1000000);
  if (safeUtcTime(seconds, fields) == nullptr) return false;
  return fields.tm_year + 1900 <= 3000;
}

std::string FileWriterBase::fileTimeText(const std::tm& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

void FileWriterBase::failed(const std::string& text) {
  logError("FileWriterBase", text);
  registry_->noteFailure(text);
}

bool FileWriterBase::sampledGapFits(uint64_t timeStamp, uint64_t rowBytes, const char* method) {
  if (samplingInterval_ == 0 || timeStamp <= endTime_ || timeStamp - endTime_ <= samplingInterval_) return true;
  const uint64_t rows = (timeStamp - endTime_ - 1) / samplingInterval_;
  // Measured against the files' standard size, whatever a test set as the limit.
  if (rowBytes == 0 || rows <= kFileSizeLimit / rowBytes) return true;
  const std::string text = name_ + ": " + std::to_string(rows) + " rows sampled every " +
                           std::to_string(samplingInterval_) + " us from " + filewriterbase::utcText(endTime_) + " to " +
                           filewriterbase::utcText(timeStamp) + " would take more than a file (" +
                           std::to_string(kFileSizeLimit / 1048576) +
                           " MBytes): the time jumped; the file ends with its last row and the next one begins there";
  logError(method, text);
  registry_->noteFailure(text);
  return false;
}

void FileWriterBase::noteSizeLimit(const char* method) {
  logInfo(method, name_ + " file size exceeded (>" + std::to_string(fileSizeLimit_ / 1048576) + "MBytes)");
}

bool FileWriterBase::open(uint64_t startTime) {
  constexpr const char* kMethod = "FileWriterBase::open";
  blockNumber_ = registry_->nextBlockNumber();
  startTime_ = endTime_ = startTime;
  startSecond_ = startTime / 1000000 * 1000000;
  std::tm fields{};
  if (!fileTimeFields(startTime, fields)) {
    logError(kMethod, name_ + ": file time error! startTime = " + std::to_string(startTime));
    return false;
  }
  char block[16];
  std::snprintf(block, sizeof block, "%05u", blockNumber_);
  baseName_ = filePrefix_ + "_Block" + block + "-" + fileTimeText(fields);
  logInfo(kMethod, name_ + ": filename = " + baseName_);
  stream_.clear();
  if (!buffer_.open(dataFolder_ + baseName_)) {
    if (openFailures_++ == 0) {
      const std::string text = name_ + ": cannot open " + baseName_ + ": " + buffer_.errorText();
      logError(kMethod, text);
      registry_->noteFailure(text);
    }
    return false;
  }
  if (openFailures_ > 1)
    logError(kMethod, name_ + ": " + std::to_string(openFailures_ - 1) + " further files could not be opened before");
  openFailures_ = 0;
  return writeHeader();
}

bool FileWriterBase::close() {
  MutexLocker lock(mutex_);
  return closeNoLock();
}

bool FileWriterBase::closeNoLock() {
  constexpr const char* kMethod = "FileWriterBase::closeNoLock";
  if (!buffer_.isOpen()) return true;
  updateHeader();
  stream_.flush();
  logInfo(kMethod, name_ + ": fileSize = " + std::to_string(fileSize()));
  std::tm fields{};
  if (!fileTimeFields(endTime_, fields)) {
    buffer_.discard();
    failed(name_ + ": File time error! endTime = " + std::to_string(endTime_));
    return false;
  }
  const std::string finalName = baseName_ + "_" + fileTimeText(fields) + extension_;
  const std::string finalPath = dataFolder_ + finalName;
  bool replace = false;
  if (fileExists(finalPath)) {
    for (FileWriterListener* listener : listeners_) {
      if (listener->mayOverwrite(finalPath)) {
        replace = true;
        break;
      }
    }
    if (!replace) {
      // Nobody allowed the existing file to be replaced: it stays, the new one is given up.
      buffer_.discard();
      logError(kMethod, name_ + ": file already exists");
      return false;
    }
  }
  logInfo(kMethod, name_ + ": " + dataFolder_ + baseName_ + " moved to " + finalPath);
  buffer_.setTarget(finalPath);
  buffer_.setReplaceTarget(replace);
  if (!buffer_.commit()) {
    const std::string& why = buffer_.errorText();
    failed(name_ + (why.rfind("rename", 0) == 0 ? ": cannot rename files: " : ": file not completed: ") + why);
    return false;
  }
  for (FileWriterListener* listener : listeners_) listener->fileClosed(finalPath, startTime_, registry_->timeZone());
  return true;
}
