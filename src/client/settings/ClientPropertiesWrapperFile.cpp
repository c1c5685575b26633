// The settings file of ClientPropertiesWrapper: an INI file of version 2.
//
//   version=2
//   # Since version 2 all channel and port indices start at value 1 (not at zero like before)
//   [General]             nameOfTester, alternativeLoggerName, useAlternativeLoggerName (0/1)
//   [Filename]            separatedTimeFormat, separatedTimeFormatInOfflineSet,
//                         fileTimeSpansLikeSelection, markerNumbersInFileNames
//   [Partitioning]        useSubdirectories, subfolderWithLoggerName, maxOutputSizeMB,
//                         midnightSplitting, maxOutputSizeMBSortedDownload
//   [CAN-PseudoMessage]   canTimeStampMessage, channelTS, dlcTS, canIdTS, hourBitPos, minuteBitPos,
//                         secondBitPos, dayBitPos, monthBitPos, yearBitPos, canTriggerMessage,
//                         channelTrigger, dlcTrigger, canIdTrigger, triggerNumBitPos
//   [MOST-PseudoMessage]  writeMessages, source, target, functionBlockID, functionID
//   [Conversion]          useSatelliteTimeForGPSFormats, isochronalMost150Channels
//   then the analog and digital port groups (AnalogToCANPseudoSettings, DigitalToCANPseudoSettings).
//
// Flags are "true"/"false", numbers decimal. A file without "version" is version 1, which counts
// channel and port indices from 0; version 2 counts them from 1 (channelTS, channelTrigger and
// the port groups). Entries of the file that are not ours (other keys, other sections, comments)
// are written back behind ours. The trace-cutter settings, the offline zip size, the FlexRay
// group and the download switches are not kept in the file.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/DirectoryEntry.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"

namespace {

constexpr int32_t kFileVersion = 2;
constexpr const char* kVersionComment =
    "Since version 2 all channel and port indices start at value 1 (not at zero like before)";
// Far above the largest file a save writes (two full port groups); a larger file is not ours.
constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;
constexpr const char* kTempInfix = ".tmp";

void logWarning(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Warning, std::string("ClientPropertiesWrapper::") + method, text);
}

// The channel index as the file keeps it. Wrapping arithmetic, so that every 32-bit value
// comes back as it was.
int32_t toFileIndex(int32_t index, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(offset));
}
int32_t fromFileIndex(int32_t value, int32_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(offset));
}

// Reads the file when it is a regular file of sane size. False when there is nothing to read
// (the reason in `problem`); an empty file reads as empty without a problem.
bool readSettingsFile(const std::string& path, IniFile& ini, std::string& problem) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = "is not a file";
    return false;
  }
  if (st.st_size > kMaxFileBytes) {
    problem = "is too large for a settings file (" + std::to_string(st.st_size) + " bytes)";
    return false;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  ini.loadFile(path, true);
  // The reader drops what it cannot take (lines without "=", say), so a damaged file shows as
  // one that yields neither a section nor a key.
  size_t settings = 0;
  for (const IniFile::Section& section : ini) {
    if (!section.name.empty()) ++settings;
    for (const IniFile::Entry& entry : section.entries)
      if (entry.key != IniFile::kCommentKey) ++settings;
  }
  if (settings == 0 && st.st_size > 0) {
    problem = "holds no settings (damaged or not a settings file)";
    return false;
  }
  return true;
}

// Whether the section name is a numbered port section ("AnalogPortSettings_#3"): those are
// written anew from the port lists.
bool isPortSection(const std::string& name) {
  for (const char* prefix :
       {AnalogToCANPseudoSettings::kPortSectionPrefix, DigitalToCANPseudoSettings::kPortSectionPrefix}) {
    const size_t n = std::strlen(prefix);
    if (name.size() > n && name.compare(0, n, prefix) == 0 &&
        name.find_first_not_of("0123456789", n) == std::string::npos)
      return true;
  }
  return false;
}

// The entries a save writes itself: a key in a section, or a comment line in a section. The
// port sections are left out: they are never taken from the former file.
class OwnEntries {
 public:
  explicit OwnEntries(const IniFile& ours) {
    for (const IniFile::Section& section : ours) {
      if (isPortSection(section.name)) continue;
      for (const IniFile::Entry& entry : section.entries) entries_.insert(keyOf(section.name, entry));
    }
  }
  bool contains(const std::string& section, const IniFile::Entry& entry) const {
    return entries_.count(keyOf(section, entry)) != 0;
  }

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  static Key keyOf(const std::string& section, const IniFile::Entry& entry) {
    return {section, entry.key, entry.key == IniFile::kCommentKey ? entry.value : std::string()};
  }
  std::set<Key> entries_;
};

// Adds every entry of the former file that is not ours, in the former file's order: into our
// section of the same name, or, for sections we do not write, into the returned text (CR LF
// lines) that follows ours. Sections are found through indexes, so that a file of very many
// sections is merged in n log n.
std::string keepForeignEntries(const IniFile& old, IniFile& out, const std::string& path) {
  const OwnEntries ours(out);
  std::vector<IniFile> added;  // one section each
  std::map<std::string, size_t> addedByName;
  size_t dropped = 0;
  for (const IniFile::Section& section : old) {
    if (isPortSection(section.name)) continue;
    // Entries before the first section line stay in front of every section.
    const bool inOurs = section.name.empty() || out.findSection(section.name) != out.end();
    for (const IniFile::Entry& entry : section.entries) {
      if (ours.contains(section.name, entry)) continue;
      // Where old files kept the port groups' flags; they live in the groups' sections now.
      if (section.name == "General" && (entry.key == AnalogToCANPseudoSettings::kFlagKey ||
                                        entry.key == DigitalToCANPseudoSettings::kFlagKey))
        continue;
      IniFile* target = &out;
      if (!inOurs) {
        const auto [it, isNew] = addedByName.emplace(section.name, added.size());
        if (isNew) added.emplace_back();
        target = &added[it->second];
      }
      if (!target->appendEntry(section.name, entry.key, entry.value)) ++dropped;
    }
  }
  if (dropped != 0)
    logWarning("save", path + ": " + std::to_string(dropped) + " unreadable entries of the former file not kept");
  std::ostringstream text;
  for (const IniFile& section : added) section.writeText(text, "\r\n");
  return text.str();
}

// The base name of the target, for the temporary names beside it.
std::string baseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes temporary files beside the target ("name.tmp<pid>_<n>") that a process which has
// ended left behind. Those of live processes, ours included, stay.
void removeLeftovers(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::string stem = baseNameOf(path) + kTempInfix;
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(folder, false, false)) {
    const std::string& name = entry.name;
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    const size_t underscore = name.find('_', stem.size());
    if (underscore == std::string::npos || underscore == stem.size() || underscore - stem.size() > 9 ||
        name.find_first_not_of("0123456789", stem.size()) != underscore ||
        underscore + 1 == name.size() || name.find_first_not_of("0123456789", underscore + 1) != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name.substr(stem.size(), underscore - stem.size())));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink((folder + "/" + name).c_str());
  }
}

// Writes the text under a temporary name beside the target and renames it to the target when
// complete. An existing target keeps its permission bits. False, with the reason, on failure;
// the former file then stays and the temporary one is gone.
bool writeReplacing(const std::string& path, const std::string& text, std::string& problem) {
  static std::atomic<uint64_t> counter{0};
  removeLeftovers(path);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + kTempInfix + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    problem = std::string("temporary file not created: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  bool ok = writeFully(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    problem = std::string("not written: ") + std::strerror(error);
  }
  return ok;
}

}  // namespace

bool ClientPropertiesWrapper::save(const std::string& path) const {
  std::string parent;
  if (CommonFunc::getParentDirectory(path, parent) && !CommonFunc::pathExists(parent))
    CommonFunc::createDirectories(parent);  // a failure shows when the file is written

  IniFile out;
  out.setInt("", "version", kFileVersion);
  out.setComment("", kVersionComment);

  // Texts went through the setters' check, so none of these is refused.
  out.setString("General", "nameOfTester", nameOfTester_);
  out.setString("General", "alternativeLoggerName", alternativeLoggerName_);
  out.setInt("General", "useAlternativeLoggerName", alternativeLoggerNameActive_ ? 1 : 0);

  out.setBool("Filename", "separatedTimeFormat", separatedTimeFormat_);
  out.setBool("Filename", "separatedTimeFormatInOfflineSet", separatedTimeFormatInOfflineSet_);
  out.setBool("Filename", "fileTimeSpansLikeSelection", fileTimeSpansLikeSelection_);
  out.setBool("Filename", "markerNumbersInFileNames", markerNumbersInFileNames_);

  out.setBool("Partitioning", "useSubdirectories", convertedFilesInSubDirs_);
  out.setBool("Partitioning", "subfolderWithLoggerName", subfolderWithLoggerName_);
  out.setInt("Partitioning", "maxOutputSizeMB", maxOutputSize_);
  out.setBool("Partitioning", "midnightSplitting", midnightSplitting_);
  out.setInt("Partitioning", "maxOutputSizeMBSortedDownload", maxOutputSizeSortedDownload_);

  const std::string canSection = "CAN-PseudoMessage";
  out.setBool(canSection, "canTimeStampMessage", can_.timeStampActive);
  out.setInt(canSection, "channelTS", toFileIndex(can_.channelIndexTimeStamp, 1));
  out.setInt(canSection, "dlcTS", can_.dlcTimeStamp);
  out.setInt(canSection, "canIdTS", can_.canIdTimeStamp);
  out.setInt(canSection, "hourBitPos", can_.hourBitPos);
  out.setInt(canSection, "minuteBitPos", can_.minBitPos);
  out.setInt(canSection, "secondBitPos", can_.secBitPos);
  out.setInt(canSection, "dayBitPos", can_.dayBitPos);
  out.setInt(canSection, "monthBitPos", can_.monthBitPos);
  out.setInt(canSection, "yearBitPos", can_.yearBitPos);
  out.setBool(canSection, "canTriggerMessage", can_.triggerActive);
  out.setInt(canSection, "channelTrigger", toFileIndex(can_.channelIndexTrigger, 1));
  out.setInt(canSection, "dlcTrigger", can_.dlcTrigger);
  out.setInt(canSection, "canIdTrigger", can_.canIdTrigger);
  out.setInt(canSection, "triggerNumBitPos", can_.triggerNumBitPos);

  const std::string mostSection = "MOST-PseudoMessage";
  out.setBool(mostSection, "writeMessages", most_.active);
  out.setInt(mostSection, "source", most_.sourceAddr);
  out.setInt(mostSection, "target", most_.targetAddr);
  out.setInt(mostSection, "functionBlockID", most_.fktBlockId);
  out.setInt(mostSection, "functionID", most_.fktId);

  out.setBool("Conversion", "useSatelliteTimeForGPSFormats", satelliteTimeForGPS_);
  out.setString("Conversion", "isochronalMost150Channels", isochronousMost150Channels_);

  bool complete = analog_.save(out);
  complete = digital_.save(out) && complete;
  if (!complete) logWarning("save", path + ": a port setting could not be stored");

  IniFile old;
  std::string problem;
  std::string foreignSections;
  if (CommonFunc::pathExists(path)) {
    if (readSettingsFile(path, old, problem))
      foreignSections = keepForeignEntries(old, out, path);
    else
      logWarning("save", path + " " + problem + "; it is replaced without its former entries");
  }

  std::ostringstream text;
  out.writeText(text, "\r\n");
  text << foreignSections;
  if (!writeReplacing(path, text.str(), problem)) {
    ClientLogHandler::log(LogLevel::Error, "ClientPropertiesWrapper::save", "settings file " + path + " " + problem);
    return false;
  }
  return true;
}

bool ClientPropertiesWrapper::load(const std::string& path) {
  if (!CommonFunc::pathExists(path)) return false;

  IniFile ini;
  std::string problem;
  if (!readSettingsFile(path, ini, problem)) {
    logWarning("load", "settings file " + path + " " + problem + "; read as a file without settings");
    ini = IniFile();
  }
  const int32_t offset = ini.getInt("", "version", 1) >= 2 ? 1 : 0;

  auto readText = [&](const char* section, const char* key, std::string& field) {
    std::string value = ini.getString(section, key, field);
    if (isStorableText(value))
      field = std::move(value);
    else
      logWarning("load", path + ": " + section + "/" + key + " holds what a setting cannot keep; not read");
  };
  auto readBool = [&](const char* section, const char* key, bool& field) { field = ini.getBool(section, key, field); };
  auto readInt = [&](const char* section, const char* key, int32_t& field) { field = ini.getInt(section, key, field); };
  // A missing channel keeps its index; a present one is counted as its file version counts.
  auto readChannel = [&](const char* section, const char* key, int32_t& field) {
    if (ini.findEntry(section, key) == nullptr || ini.getString(section, key, "").empty()) return;
    field = fromFileIndex(ini.getInt(section, key, 0), offset);
  };

  readText("General", "nameOfTester", nameOfTester_);
  readText("General", "alternativeLoggerName", alternativeLoggerName_);
  readBool("General", "useAlternativeLoggerName", alternativeLoggerNameActive_);

  readBool("Filename", "separatedTimeFormat", separatedTimeFormat_);
  readBool("Filename", "separatedTimeFormatInOfflineSet", separatedTimeFormatInOfflineSet_);
  readBool("Filename", "fileTimeSpansLikeSelection", fileTimeSpansLikeSelection_);
  readBool("Filename", "markerNumbersInFileNames", markerNumbersInFileNames_);

  readBool("Partitioning", "useSubdirectories", convertedFilesInSubDirs_);
  readBool("Partitioning", "subfolderWithLoggerName", subfolderWithLoggerName_);
  readInt("Partitioning", "maxOutputSizeMB", maxOutputSize_);
  readBool("Partitioning", "midnightSplitting", midnightSplitting_);
  readInt("Partitioning", "maxOutputSizeMBSortedDownload", maxOutputSizeSortedDownload_);

  const char* canSection = "CAN-PseudoMessage";
  readBool(canSection, "canTimeStampMessage", can_.timeStampActive);
  readChannel(canSection, "channelTS", can_.channelIndexTimeStamp);
  readInt(canSection, "dlcTS", can_.dlcTimeStamp);
  readInt(canSection, "canIdTS", can_.canIdTimeStamp);
  readInt(canSection, "hourBitPos", can_.hourBitPos);
  readInt(canSection, "minuteBitPos", can_.minBitPos);
  readInt(canSection, "secondBitPos", can_.secBitPos);
  readInt(canSection, "dayBitPos", can_.dayBitPos);
  readInt(canSection, "monthBitPos", can_.monthBitPos);
  readInt(canSection, "yearBitPos", can_.yearBitPos);
  readBool(canSection, "canTriggerMessage", can_.triggerActive);
  readChannel(canSection, "channelTrigger", can_.channelIndexTrigger);
  readInt(canSection, "dlcTrigger", can_.dlcTrigger);
  readInt(canSection, "canIdTrigger", can_.canIdTrigger);
  readInt(canSection, "triggerNumBitPos", can_.triggerNumBitPos);

  const char* mostSection = "MOST-PseudoMessage";
  readBool(mostSection, "writeMessages", most_.active);
  readInt(mostSection, "source", most_.sourceAddr);
  readInt(mostSection, "target", most_.targetAddr);
  readInt(mostSection, "functionBlockID", most_.fktBlockId);
  readInt(mostSection, "functionID", most_.fktId);

  readBool("Conversion", "useSatelliteTimeForGPSFormats", satelliteTimeForGPS_);
  readText("Conversion", "isochronalMost150Channels", isochronousMost150Channels_);

  // The port groups read their own sections, empty their lists first and keep their flags
  // when the file has none.
  analog_.load(ini);
  digital_.load(ini);
  dropUnstorablePorts(path);
  return true;
}

void ClientPropertiesWrapper::dropUnstorablePorts(const std::string& path) {
  // A DBC path read from the file may hold a NUL byte, which no setter lets in and no save
  // could write back: such a port is left out, as addAnalogPortSettings would leave it.
  bool clean = true;
  for (const auto& [port, record] : analog_.getAllPortSettings()) clean = clean && isStorableText(record.dbcPath);
  if (clean) return;
  const std::map<uint16_t, AnalogPortSettings> records = analog_.getAllPortSettings();
  analog_.clear();
  for (const auto& [port, record] : records) {
    if (!isStorableText(record.dbcPath)) {
      logWarning("load", path + ": analog port " + std::to_string(port) + " has an unreadable DBC path; not read");
      continue;
    }
    analog_.addPortSettings(record);
  }
}
