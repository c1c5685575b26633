#include "config/ConfigSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "platform/ArchivePath.h"
#include "platform/ArchiveReader.h"

namespace {

// Bytes taken from the archive reader per call.
constexpr size_t kConfigSourceReadChunk = 64 * 1024;

// Through the central directory only: moving past an entry that is not wanted costs no
// inflation, so the caps below count all the work an archive can cause.
constexpr platform::ArchiveFormat kConfigSourceZip = platform::ArchiveFormat::ZipByDirectory;

// The most the archive library inflates in one step (its output buffer). A file given up
// midway (over a cap, or damaged) may have cost that much beyond what was handed out, so it is
// charged to the total as well: an archive of many small lying or broken entries spends the
// total like one large one.
constexpr uint64_t kConfigSourceInflateStep = 256 * 1024;

bool configSourceIsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The real path (links and "." or ".." resolved), or empty with the reason.
std::string configSourceRealPath(const std::string& path, std::string& error) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) {
    error = path + ": " + std::strerror(errno);
    return {};
  }
  std::string result(real);
  std::free(real);
  return result;
}

std::string configSourceLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
  return text;
}

std::string configSourceBytes(uint64_t bytes) {
  return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

bool ConfigSource::normaliseName(const std::string& name, std::string& normalised, std::string& error) {
  normalised.clear();
  if (name.find('\0') != std::string::npos) {
    error = "name contains a NUL byte";
    return false;
  }
  std::string text = name;
  std::replace(text.begin(), text.end(), '\\', '/');
  if (!text.empty() && text.back() == '/') {
    error = "\"" + name + "\" names a folder";
    return false;
  }
  if (!text.empty() && text.front() == '/') text.erase(0, 1);
  std::string reason;
  if (!platform::makeSafeEntryPath(text, normalised, reason)) {
    error = "\"" + name + "\" refused: " + reason;
    return false;
  }
  if (normalised.empty()) {
    error = "empty file name";
    return false;
  }
  return true;
}

bool ConfigSource::open(const std::string& path, std::string& error) {
  kind_ = Kind::None;
  path_.clear();
  realFolder_.clear();
  entryNames_.clear();
  archiveFiles_.clear();
  totalRead_ = 0;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    error = path + ": " + (path.empty() ? std::string("empty path") : std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    std::string real = configSourceRealPath(path, error);
    if (real.empty()) return false;
    path_ = path;
    appendPathSeparator(path_);
    realFolder_ = real;
    appendPathSeparator(realFolder_);
    kind_ = Kind::Folder;
    return true;
  }
  if (S_ISREG(st.st_mode) && CommonFunc::endsWith(path, ".zip", false)) return openArchive(path, error);
  error = path + ": neither a configuration folder nor a \".zip\" archive";
  return false;
}

bool ConfigSource::openArchive(const std::string& path, std::string& error) {
  platform::ArchiveReader reader;
  if (!reader.openFile(path, kConfigSourceZip)) {
    error = reader.error();
    return false;
  }
  platform::ArchiveEntry entry;
  size_t ordinal = 0;
  for (; reader.nextEntry(entry); ++ordinal) {
    if (ordinal >= kMaxArchiveEntries) {
      error = path + ": more than " + std::to_string(kMaxArchiveEntries) + " entries";
      return false;
    }
    if (entry.type != platform::ArchiveEntryType::File) continue;
    std::string name;
    std::string ignored;
    // An entry whose name is refused cannot be named by a listing either; it is passed over.
    if (!normaliseName(entry.name, name, ignored)) continue;
    ArchiveFile file;
    file.storedName = entry.name;
    file.declaredSize = entry.size;
    file.sizeKnown = entry.sizeKnown;
    file.ordinal = ordinal;
    if (archiveFiles_.emplace(name, file).second) entryNames_.push_back(name);
  }
  if (reader.failed()) {
    error = path + ": " + reader.error();
    entryNames_.clear();
    archiveFiles_.clear();
    return false;
  }
  path_ = path;
  kind_ = Kind::Archive;
  return true;
}

std::string ConfigSource::displayPath(const std::string& name) const {
  if (kind_ == Kind::Archive) return path_ + "/" + name;
  return path_ + name;
}

bool ConfigSource::contains(const std::string& name) const {
  if (kind_ == Kind::Archive) return archiveFiles_.count(name) != 0;
  if (kind_ != Kind::Folder) return false;
  std::string error;
  std::string real = configSourceRealPath(path_ + name, error);
  return !real.empty() && real.compare(0, realFolder_.size(), realFolder_) == 0 && configSourceIsRegularFile(real);
}

std::string ConfigSource::locateIndexFile(const std::string& name) const {
  for (const std::string& candidate : {name, "etc/" + name})
    if (contains(candidate)) return candidate;
  return {};
}

std::string ConfigSource::locateListedFile(const std::string& listedName, std::string& error) const {
  std::string name;
  if (!normaliseName(listedName, name, error)) return {};
  const std::string underEtc = "etc/" + name;
  const std::string first = kind_ == Kind::Archive ? underEtc : name;
  const std::string second = kind_ == Kind::Archive ? name : underEtc;
  if (contains(first)) return first;
  if (contains(second)) return second;
  error = "\"" + listedName + "\" is not a file of " + path_;
  return {};
}

bool ConfigSource::admit(uint64_t size, const std::string& name, std::string& error) const {
  return withinCaps(size, totalRead_ + size, name, error);
}

bool ConfigSource::withinCaps(uint64_t fileBytes, uint64_t totalBytes, const std::string& name,
                              std::string& error) const {
  if (fileBytes > maxEntry_) {
    error = displayPath(name) + ": larger than " + configSourceBytes(maxEntry_);
    return false;
  }
  if (totalBytes > maxTotal_) {
    error = displayPath(name) + ": the configuration is larger than " + configSourceBytes(maxTotal_);
    return false;
  }
  return true;
}

bool ConfigSource::readFolderFile(const std::string& name, std::string& bytes, std::string& error) {
  std::string real = configSourceRealPath(path_ + name, error);
  if (real.empty()) return false;
  if (real.compare(0, realFolder_.size(), realFolder_) != 0) {
    error = displayPath(name) + ": leads outside the configuration folder";
    return false;
  }
  // One byte over the caps is enough to tell that a file is too large.
  const uint64_t left = maxTotal_ - totalRead_;
  const size_t cap = static_cast<size_t>(std::min<uint64_t>(maxEntry_, left) + 1);
  if (!XmlSafety::readRegularFile(real, cap, bytes, error)) {
    // The reader's own wording for an oversized file does not say which cap it met.
    struct stat st {};
    if (::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) admit(static_cast<uint64_t>(st.st_size), name, error);
    return false;
  }
  if (!admit(bytes.size(), name, error)) return false;
  totalRead_ += bytes.size();
  return true;
}

ConfigSource::Files ConfigSource::read(const std::vector<std::string>& names) {
  Files files;
  if (kind_ == Kind::Folder) {
    for (const std::string& name : names) {
      if (files.bytes.count(name) || files.errors.count(name)) continue;
      std::string bytes;
      std::string error;
      if (readFolderFile(name, bytes, error))
        files.bytes.emplace(name, std::move(bytes));
      else
        files.errors.emplace(name, error);
    }
    return files;
  }
  if (kind_ != Kind::Archive) {
    for (const std::string& name : names) files.errors.emplace(name, "no configuration open");
    return files;
  }
  // Wanted entries by their position, so that one pass in stored order reads them all.
  std::map<size_t, std::string> wanted;
  for (const std::string& name : names) {
    auto it = archiveFiles_.find(name);
    if (it == archiveFiles_.end())
      files.errors.emplace(name, displayPath(name) + ": no such file in the archive");
    else
      wanted.emplace(it->second.ordinal, name);
  }
  if (wanted.empty()) return files;
  auto failAll = [&](const std::string& error) {
    for (const auto& [ordinal, name] : wanted)
      if (!files.bytes.count(name)) files.errors.emplace(name, error);
  };
  platform::ArchiveReader reader;
  // One damaged entry costs only its own file.
  reader.setEntryErrorsSkippable(true);
  if (!reader.openFile(path_, kConfigSourceZip)) {
    failAll(path_ + ": " + reader.error());
    return files;
  }
  platform::ArchiveEntry entry;
  auto next = wanted.begin();
  for (size_t ordinal = 0; next != wanted.end() && reader.nextEntry(entry); ++ordinal) {
    if (ordinal != next->first) continue;
    const std::string& name = (next++)->second;
    std::string normalised;
    std::string error;
    // The archive was listed by an earlier pass; an entry that moved since is not taken.
    if (!normaliseName(entry.name, normalised, error) || normalised != name) {
      files.errors.emplace(name, path_ + ": the archive changed while it was read");
      continue;
    }
    // Once the total is spent, nothing more is inflated, whatever an entry declares.
    if (!admit(entry.sizeKnown ? entry.size : 0, name, error)) {
      files.errors.emplace(name, error);
      continue;
    }
    std::string bytes;
    if (entry.sizeKnown) bytes.reserve(static_cast<size_t>(entry.size));
    bool ok = true;
    char chunk[kConfigSourceReadChunk];
    for (;;) {
      // The declared size may lie: the caps hold for what actually comes out. Never more than
      // one byte past either cap is asked for, and every byte that comes out counts against the
      // total, whether or not this file is then taken.
      const size_t want = static_cast<size_t>(
          std::min<uint64_t>({sizeof chunk, maxEntry_ - bytes.size() + 1, maxTotal_ - totalRead_ + 1}));
      const int64_t n = reader.read(chunk, want);
      if (n == 0) break;
      if (n < 0) {
        error = displayPath(name) + ": " + (reader.failed() ? reader.error() : reader.entryError());
        ok = false;
        break;
      }
      totalRead_ += static_cast<uint64_t>(n);
      if (!withinCaps(bytes.size() + static_cast<uint64_t>(n), totalRead_, name, error)) {
        ok = false;
        break;
      }
      bytes.append(chunk, static_cast<size_t>(n));
    }
    if (!ok) {
      // Never more than one byte past the cap: enough to refuse every later file.
      totalRead_ = std::min(totalRead_ + kConfigSourceInflateStep, maxTotal_ + 1);
      files.errors.emplace(name, error);
      if (reader.failed()) break;
      continue;
    }
    files.bytes.emplace(name, std::move(bytes));
  }
  if (reader.failed())
    failAll(path_ + ": " + reader.error());
  else
    failAll(path_ + ": the archive changed while it was read");
  return files;
}

bool ConfigSource::read(const std::string& name, std::string& bytes, std::string& error) {
  Files files = read(std::vector<std::string>{name});
  auto it = files.bytes.find(name);
  if (it == files.bytes.end()) {
    auto err = files.errors.find(name);
    error = err != files.errors.end() ? err->second : displayPath(name) + ": not read";
    return false;
  }
  bytes = std::move(it->second);
  return true;
}

bool ConfigSource::readConfiguration(const IndexReader& listFiles, std::vector<ListedFile>& files,
                                     std::vector<std::string>& problems) {
  files.clear();
  std::vector<std::string> indexNames;
  for (const char* index : {kDeviceIndexFile, kFirmwareIndexFile}) {
    std::string name = locateIndexFile(index);
    if (name.empty())
      problems.push_back(path_ + ": no " + index);
    else
      indexNames.push_back(name);
  }
  Files index = read(indexNames);
  for (const auto& [name, error] : index.errors) problems.push_back(error);

  bool listedAny = false;
  std::map<std::string, std::string> located;  // display path -> name: sorted, each once
  for (const std::string& indexName : indexNames) {
    auto bytes = index.bytes.find(indexName);
    if (bytes == index.bytes.end()) continue;
    std::vector<std::string> listed;
    try {
      listed = listFiles(displayPath(indexName), bytes->second);
    } catch (const std::exception& e) {
      problems.push_back(displayPath(indexName) + ": " + e.what());
      continue;
    } catch (...) {
      problems.push_back(displayPath(indexName) + ": unreadable index file");
      continue;
    }
    listedAny = listedAny || !listed.empty();
    for (const std::string& listedName : listed) {
      std::string error;
      std::string name = locateListedFile(listedName, error);
      if (name.empty())
        problems.push_back(displayPath(indexName) + ": " + error);
      else
        located.emplace(displayPath(name), name);
    }
  }

  std::vector<std::string> names;
  names.reserve(located.size());
  for (const auto& [display, name] : located) names.push_back(name);
  Files listedFiles = read(names);
  for (const auto& [display, name] : located) {
    auto bytes = listedFiles.bytes.find(name);
    if (bytes == listedFiles.bytes.end()) {
      auto error = listedFiles.errors.find(name);
      problems.push_back(error != listedFiles.errors.end() ? error->second : display + ": not read");
      continue;
    }
    files.push_back(ListedFile{name, display, std::move(bytes->second)});
  }
  return listedAny;
}

bool ConfigSource::readPath(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  const std::string lower = configSourceLower(path);
  for (size_t pos = lower.find(".zip"); pos != std::string::npos; pos = lower.find(".zip", pos + 1)) {
    const std::string archive = path.substr(0, pos + 4);
    const char after = pos + 4 < path.size() ? path[pos + 4] : '/';
    if ((after != '/' && after != '\\') || !configSourceIsRegularFile(archive)) continue;
    std::string name;
    if (!normaliseName(path.substr(pos + 4), name, error)) {
      error = path + ": " + error;
      return false;
    }
    ConfigSource source;
    return source.open(archive, error) && source.read(name, bytes, error);
  }
  return XmlSafety::readRegularFile(path, kMaxEntryBytes, bytes, error);
}
