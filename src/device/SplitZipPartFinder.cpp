#include "device/SplitZipPartFinder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "platform/ArchiveReader.h"
#include "platform/KnownFolders.h"
#include "tracefiles/OfflineDataBase.h"

namespace {

std::string splitZipPartFinderNameOf(const std::string& path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string splitZipPartFinderFolderOf(const std::string& path) {
  std::string folder;
  if (!CommonFunc::getParentDirectory(path, folder)) folder = ".";
  return folder;
}

}  // namespace

namespace {

bool splitZipPartFinderReadText(platform::ArchiveReader& reader, std::string& text) {
  text.clear();
  return reader.readAll([&text](const uint8_t* data, size_t size) {
    if (text.size() + size > SplitZipPartFinder::kMaxInfoSize) return false;
    text.append(reinterpret_cast<const char*>(data), size);
    return true;
  });
}

}  // namespace

bool SplitZipPartFinder::readSplitInfo(const std::string& zip, IniFile& info) {
  platform::ArchiveReader reader;
  if (!reader.openFile(zip, platform::ArchiveFormat::Zip)) return false;
  platform::ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    if (entry.type != platform::ArchiveEntryType::File || entry.name != kInfoEntry) continue;
    std::string text;
    return splitZipPartFinderReadText(reader, text) && info.loadFromString(text, true);
  }
  return false;
}

SplitZipPartFinder::SplitZipPartFinder(std::string scratchFolder) : scratchFolder_(std::move(scratchFolder)) {}

SplitZipPartFinder::~SplitZipPartFinder() {
  for (const auto& [zip, scan] : scans_)
    if (!scan.rdbFile.empty()) std::remove(scan.rdbFile.c_str());
}

bool SplitZipPartFinder::takeScan(const std::string& zip, PartScan& scan) {
  auto it = scans_.find(zip);
  if (it == scans_.end()) return false;
  scan = std::move(it->second);
  scans_.erase(it);
  return true;
}

bool SplitZipPartFinder::scanPart(const std::string& zip, const std::string& rdbTarget, PartScan& scan) {
  scan = PartScan{};
  scan.rdbFile = rdbTarget;
  platform::ArchiveReader reader;
  if (!reader.openFile(zip, platform::ArchiveFormat::Zip)) return false;
  platform::ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    if (entry.isDirectory()) continue;
    scan.names.push_back(entry.name);
    if (entry.type != platform::ArchiveEntryType::File) continue;
    if (!scan.hasInfo && entry.name == kInfoEntry) {
      scan.hasInfo = splitZipPartFinderReadText(reader, scan.infoText);
    } else if (!scan.rdbExtracted && !rdbTarget.empty() && entry.name == kRdbEntry) {
      // Our own scratch file in the image's private folder: never through a link.
      const int fd = ::open(rdbTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) continue;
      bool good = reader.readAll([fd](const uint8_t* data, size_t size) {
        return writeFully(fd, data, size) == static_cast<ssize_t>(size);
      });
      if (::close(fd) != 0) good = false;
      scan.rdbExtracted = good;
    }
  }
  return !reader.failed();
}

SplitZipPartFinder::Folder& SplitZipPartFinder::folder(const std::string& path) {
  auto [it, added] = folders_.try_emplace(path);
  if (added) {
    std::vector<DirectoryEntry> entries = CommonFunc::getDirectoryEntries(path, true, false);
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (DirectoryEntry& e : entries)
      if (!e.isDirectory) paths.push_back(std::move(e.name));
    std::sort(paths.begin(), paths.end());
    it->second.names.reserve(paths.size());
    for (const std::string& p : paths) it->second.names.push_back(splitZipPartFinderNameOf(p));
    it->second.paths = std::move(paths);
  }
  return it->second;
}

const std::string& SplitZipPartFinder::originOf(Folder& f, const std::string& path) {
  auto [it, added] = f.origins.try_emplace(path);
  if (added) {
    ++archivesRead_;
    if (scratchFolder_.empty()) {
      IniFile info;
      if (readSplitInfo(path, info)) it->second = info.getString("", "originNameOfThisPart", "");
    } else {
      PartScan scan;
      scanPart(path, platform::createUniqueFile(scratchFolder_, "tmpRdb", ".sqlite"), scan);
      if (!scan.rdbExtracted && !scan.rdbFile.empty()) {
        std::remove(scan.rdbFile.c_str());
        scan.rdbFile.clear();
      }
      if (scan.hasInfo) it->second = IniFile(scan.infoText).getString("", "originNameOfThisPart", "");
      scans_[path] = std::move(scan);
    }
  }
  return it->second;
}

std::string SplitZipPartFinder::find(const std::string& expectedPath, const std::string& currentPart) {
  if (CommonFunc::pathExists(expectedPath)) return expectedPath;
  const std::string target = splitZipPartFinderNameOf(expectedPath);

  // A download that was aborted left its part under the name with the marker before ".zip".
  if (CommonFunc::endsWith(target, ".zip", false)) {
    Folder& f = folder(splitZipPartFinderFolderOf(expectedPath));
    for (size_t i = 0; i < f.names.size(); ++i)
      if (f.names[i] != target && OfflineDataBase::hasAbortedMarker(f.names[i]) &&
          OfflineDataBase::removeAbortedMarkers(f.names[i]) == target)
        return f.paths[i];
  }

  // Renamed by hand: the part still knows its original name.
  Folder& f = folder(splitZipPartFinderFolderOf(currentPart));
  const auto pos = std::lower_bound(f.paths.begin(), f.paths.end(), currentPart);
  const bool found = pos != f.paths.end() && *pos == currentPart;
  const size_t start = found ? static_cast<size_t>(pos - f.paths.begin()) + 1 : 0;
  const size_t count = found ? f.paths.size() - 1 : f.paths.size();
  for (size_t k = 0; k < count; ++k) {
    const size_t i = (start + k) % f.paths.size();
    if (!CommonFunc::endsWith(f.names[i], ".zip", false)) continue;
    if (originOf(f, f.paths[i]) == target) return f.paths[i];
  }
  return std::string();
}
