// The two INI files of a conversion set: the formats file (read and written) and the Ethernet
// filter file (read).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "common/ChunkedByteBuffer.h"
#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/IniFile.h"
#include "conversion/sets/ConversionSet.h"
#include "messages/core/BusTypeNames.h"

namespace conversionsetfiles {

constexpr const char* kFormatKey = "format";
constexpr const char* kFileIdKey = "fileId";
constexpr const char* kUndefinedFormat = "UNDEFINED";
constexpr const char* kEthernetSection = "ETHERNET";

void logInfo(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Info, std::string("ConversionSet::") + method, text);
}

void logError(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Error, std::string("ConversionSet::") + method, text);
}

// Reads the file into the reader (emptied first). The reader calls a file without a section
// or key line a failure; such a file is readable all the same and simply holds nothing.
bool readIniFile(const std::string& path, IniFile& ini) {
  if (ini.loadFile(path, true)) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Whether a file holds nothing but blanks and line ends.
bool isBlankFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size == 0) return true;
  std::string content;
  if (!CommonFunc::readFileToString(path, content)) return false;
  return content.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The value of the first entry of the key in the section; null when there is none.
const std::string* firstValue(const IniFile::Section& section, const char* key) {
  for (const IniFile::Entry& entry : section.entries)
    if (entry.key == key) return &entry.value;
  return nullptr;
}

// A decimal 32-bit number, optionally negative, and nothing else.
bool parseDecimalInt32(const std::string& text, int32_t& value) {
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) pos = 1;
  if (pos == text.size() || text.size() - pos > 10) return false;
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return false;
    magnitude = magnitude * 10 + (text[pos] - '0');
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result < INT32_MIN || result > INT32_MAX) return false;
  value = static_cast<int32_t>(result);
  return true;
}

// The bytes of one text as the single chunk the file writer takes.
class TextChunk : public ChunkedByteBuffer {
 public:
  explicit TextChunk(const std::string& text) : text_(text) {}
  void clear() override {}
  bool isEmpty() const override { return text_.empty(); }
  void reserve(uint64_t) override {}
  void grow(uint64_t) override {}
  uint8_t* getLastData() override { return nullptr; }
  uint64_t getLastCapacity() override { return 0; }
  size_t getChunkCount() const override { return 1; }
  const uint8_t* getChunkData(size_t) const override { return reinterpret_cast<const uint8_t*>(text_.data()); }
  size_t getChunkSize(size_t) const override { return text_.size(); }

 private:
  const std::string& text_;
};

}  // namespace conversionsetfiles

bool ConversionSet::loadConversionFilters(const char* pathText) {
  using namespace conversionsetfiles;
  const std::string path = pathText == nullptr ? std::string() : std::string(pathText);
  IniFile ini;
  if (!readIniFile(path, ini)) {
    logError("loadConversionFilters", "Failed to read ini file: " + path);
    return false;
  }
  using Adder = void (EthernetConversionFilter::*)(const std::string&);
  const std::pair<const char*, Adder> keys[] = {
      {"srcIPs", &EthernetConversionFilter::addSourceIp},
      {"destIPs", &EthernetConversionFilter::addDestinationIp},
      {"srcMACs", &EthernetConversionFilter::addSourceMac},
      {"destMACs", &EthernetConversionFilter::addDestinationMac},
      {"vlanIDs", &EthernetConversionFilter::addVlanId},
  };
  // Every section of the name and every line of a key count: a filter only ever lets more
  // through by an extra entry, so nothing a hand-edited file lists is dropped.
  for (const IniFile::Section& section : ini) {
    if (section.name != kEthernetSection) continue;
    for (const IniFile::Entry& entry : section.entries) {
      for (const auto& [key, add] : keys) {
        if (entry.key != key) continue;
        for (std::string piece : CommonFunc::splitString(entry.value, ",", false)) {
          CommonFunc::trim(piece);
          // An empty entry matches no frame but would switch the filter on, and with nothing
          // else listed it would drop every Ethernet frame of the conversion.
          if (piece.empty()) continue;
          (ethernetFilters.*add)(piece);
        }
      }
    }
  }
  return true;
}

bool ConversionSet::loadFormats(const char* pathText) {
  using namespace conversionsetfiles;
  const std::string path = pathText == nullptr ? std::string() : std::string(pathText);
  IniFile ini;
  if (!readIniFile(path, ini)) {
    logError("loadFormats", "Failed to read ini file: " + path);
    return false;
  }
  // An empty file holds no channel; a file with text but not one channel section is not a
  // formats file at all (another kind of file, or one damaged), which a caller must hear of.
  const bool anySection = std::any_of(ini.begin(), ini.end(), [](const IniFile::Section& s) { return !s.name.empty(); });
  if (!anySection && !isBlankFile(path)) {
    logError("loadFormats", "Not a formats file (no channel section): " + path);
    return false;
  }
  for (const IniFile::Section& section : ini) {
    // Lines before the first section, and "[]", name no channel.
    if (section.name.empty()) continue;
    Channel channel(BUSID_UNKNOWN, 0, MOSTKIND_UNDEF, std::string());
    if (!channel.initFromName(section.name, false)) {
      logError("loadFormats", "Unknown channel: " + section.name);
      continue;
    }
    // Read from the section itself, not by its name: a repeated section has values of its own.
    const std::string* formatValue = firstValue(section, kFormatKey);
    const std::string format = formatValue != nullptr ? *formatValue : std::string(kUndefinedFormat);
    if (format == kUndefinedFormat) {
      logError("loadFormats", "Unknown format: " + format + " for channel: " + section.name);
      continue;
    }
    int32_t fileId = -1;
    const std::string* fileIdValue = firstValue(section, kFileIdKey);
    if (fileIdValue != nullptr && !fileIdValue->empty() && !parseDecimalInt32(*fileIdValue, fileId)) {
      // A file of its own: the channel is converted, and not mixed into another channel's file.
      logError("loadFormats", "Invalid fileId: \"" + *fileIdValue + "\" for channel: " + section.name +
                                  " - the channel gets a file of its own.");
      fileId = -1;
    }
    logInfo("loadFormats", channel.getDisplayName() + " -> " + format + ":" + std::to_string(fileId));
    append(ChannelConvInfo{std::move(channel), format, fileId});
  }
  return true;
}

bool ConversionSet::saveFormats(const char* pathText) {
  using namespace conversionsetfiles;
  const std::string path = pathText == nullptr ? std::string() : std::string(pathText);
  if (path.empty()) {
    logError("saveFormats", "No file name given");
    return false;
  }
  IniFile ini;
  std::map<std::string, const ChannelConvInfo*> bySection;
  for (const std::vector<ChannelConvInfo>* list : {&channels, &cameraChannels}) {
    for (const ChannelConvInfo& entry : *list) {
      const std::string section = entry.channel.getFormatsFileName();
      const auto [it, isNew] = bySection.emplace(section, &entry);
      if (!isNew) {
        if (it->second->formatId == entry.formatId && it->second->fileId == entry.fileId) continue;
        // One section per display name: the file would bring back only one of the two.
        logError("saveFormats", "Channel " + section + " is set to " + it->second->formatId + ":" +
                                    std::to_string(it->second->fileId) + " and to " + entry.formatId + ":" +
                                    std::to_string(entry.fileId) + "; a formats file holds one format per channel. " +
                                    path + " was not written.");
        return false;
      }
      if (!ini.setString(section, kFormatKey, entry.formatId) || !ini.setInt(section, kFileIdKey, entry.fileId)) {
        logError("saveFormats", "Format id \"" + entry.formatId + "\" of channel " + section +
                                    " cannot be stored in an ini file. " + path + " was not written.");
        return false;
      }
    }
  }
  std::ostringstream text;
  ini.writeText(text, "\r\n");
  const std::string bytes = text.str();
  errno = 0;
  if (!CommonFunc::writeBuffersToFile(TextChunk(bytes), path)) {
    const int error = errno;
    logError("saveFormats", "Failed to write ini file: " + path + (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
    return false;
  }
  return true;
}
