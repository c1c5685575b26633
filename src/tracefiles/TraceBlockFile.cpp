#include "tracefiles/TraceBlockFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileSystem.h"
#include "platform/ArchivePath.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

bool traceBlockFileIsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool TraceBlockFile::locate(const RdbTraceBlock& block, TraceBlockFile& location, std::string& reason) {
  return locate(block.getDataRootPath(), block.FilePath.str(), block.FileName, location, reason);
}

bool TraceBlockFile::locate(const std::string& dataRoot, const std::string& filePath, const std::string& fileName,
                            TraceBlockFile& location, std::string& reason) {
  location = TraceBlockFile();
  if (dataRoot.empty()) {
    location.kind = Kind::AsGiven;
    location.container = filePath + fileName;
    return true;
  }
  std::string relative;
  if (!platform::makeSafeEntryPath(filePath + fileName, relative, reason)) return false;
  if (relative.empty() || !TraceBlockNaming::isPlainFileName(fileName)) {
    reason = "no file name";
    return false;
  }

  std::string archive;
  std::string inner;
  if (QDTraceFileLoader::splitArchivePath(dataRoot, archive, inner)) {
    std::string folder;
    if (!platform::makeSafeEntryPath(inner, folder, reason)) return false;
    location.kind = Kind::ArchiveEntry;
    location.container = archive;
    location.name = folder.empty() ? relative : folder + "/" + relative;
    return true;
  }

  // The data folder is part of the set: it is opened from the folder above it, so that a data
  // folder replaced by a link leads nowhere either.
  std::string root = dataRoot;
  while (root.size() > 1 && traceBlockFileIsSeparator(root.back())) root.pop_back();
  const size_t cut = root.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? root : root.substr(cut + 1);
  location.kind = Kind::Below;
  if (last.empty() || last == "." || last == ".." || root == "/") {
    location.container = root;
    location.name = relative;
  } else {
    location.container = cut == std::string::npos ? std::string(".") : (cut == 0 ? "/" : root.substr(0, cut));
    location.name = last + "/" + relative;
  }
  return true;
}

bool TraceBlockFile::open(QDTraceFileLoader& loader, int32_t expectedEntrySize) const {
  switch (kind) {
    case Kind::Below: return loader.openBelow(container, name);
    case Kind::ArchiveEntry: return loader.openEntry(container, name, expectedEntrySize);
    case Kind::AsGiven: return loader.open(container, expectedEntrySize);
  }
  return false;
}

TraceBlockFile::Presence TraceBlockFile::probe() const {
  switch (kind) {
    case Kind::Below: {
      const int fd = openFileBelow(container, name);
      if (fd >= 0) {
        ::close(fd);
        return Presence::Present;
      }
      return errno == ENOENT ? Presence::Missing : Presence::Refused;
    }
    case Kind::ArchiveEntry: return Presence::Present;
    case Kind::AsGiven: {
      struct stat info {};
      if (::stat(container.c_str(), &info) != 0) return Presence::Missing;
      return S_ISREG(info.st_mode) ? Presence::Present : Presence::Refused;
    }
  }
  return Presence::Missing;
}

std::string TraceBlockFile::display() const {
  if (kind == Kind::AsGiven) return container;
  if (!container.empty() && traceBlockFileIsSeparator(container.back())) return container + name;
  return container + "/" + name;
}
