/*
 * Turns a block's data root, folder and file name into a container and a name inside it, then
 * opens, probes or prints that place. Every locate call ends in the overload that takes a Root:
 * locateRoot picks the kind from the data root, and the names are then checked and put behind the
 * root's prefix. The kind stored there decides how open and probe reach the file. A location is
 * meaningful only after locate returned true, since a refused name leaves it with a kind but no
 * container.
 */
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
  Root root;
  return locateRoot(dataRoot, root, reason) && locate(root, filePath, fileName, location, reason);
}

bool TraceBlockFile::locateRoot(const std::string& dataRoot, Root& root, std::string& reason) {
  root = Root();
  if (dataRoot.empty()) return true;  // the caller's own paths

  std::string archive;
  std::string inner;
  if (QDTraceFileLoader::splitArchivePath(dataRoot, archive, inner)) {
    std::string folder;
    if (!platform::makeSafeEntryPath(inner, folder, reason)) return false;
    root.kind = Kind::ArchiveEntry;
    root.container = archive;
    // An inner folder "data" gives the prefix "data/". An empty one keeps the prefix empty, so
    // names start at the top of the archive rather than with a "/".
    root.prefix = folder.empty() ? folder : folder + "/";
    return true;
  }

  // The data folder is part of the set: it is opened from the folder above it, so that a data
  // folder replaced by a link leads nowhere either.
  std::string path = dataRoot;
  while (path.size() > 1 && traceBlockFileIsSeparator(path.back())) path.pop_back();
  // "/sets/a/data/" was trimmed to "/sets/a/data" and splits into container "/sets/a" and prefix
  // "data/". A bare "data" gets the container ".", and "/data" gets "/".
  const size_t cut = path.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  root.kind = Kind::Below;
  // Such a path has no last part that could be opened by name from its parent, so it becomes the
  // container itself and the prefix stays empty.
  if (last.empty() || last == "." || last == ".." || path == "/") {
    root.container = path;
  } else {
    root.container = cut == std::string::npos ? std::string(".") : (cut == 0 ? "/" : path.substr(0, cut));
    root.prefix = last + "/";
  }
  return true;
}

bool TraceBlockFile::locate(const Root& root, const std::string& filePath, const std::string& fileName,
                            TraceBlockFile& location, std::string& reason) {
  location = TraceBlockFile();
  location.kind = root.kind;
  if (root.kind == Kind::AsGiven) {
    // The parts are joined with nothing between them, so filePath must bring its own trailing
    // separator. The name stays empty for this kind.
    location.container = filePath + fileName;
    return true;
  }
  std::string relative;
  if (!platform::makeSafeEntryPath(filePath + fileName, relative, reason)) return false;
  // The file name is also tested alone, because the joined path hides an empty one: "can0/" with
  // no name would otherwise pass as a path to the folder.
  if (relative.empty() || !TraceBlockNaming::isPlainFileName(fileName)) {
    reason = "no file name";
    return false;
  }
  location.container = root.container;
  location.name = root.prefix + relative;
  return true;
}

bool TraceBlockFile::open(QDTraceFileLoader& loader, int32_t expectedEntrySize) const {
  switch (kind) {
    case Kind::Below: return loader.openBelow(container, name);
    // The expected size matters only to this kind and to AsGiven; openBelow is not given it.
    case Kind::ArchiveEntry: return loader.openEntry(container, name, expectedEntrySize);
    case Kind::AsGiven: return loader.open(container, expectedEntrySize);
  }
  return false;
}

TraceBlockFile::Presence TraceBlockFile::probe() const {
  switch (kind) {
    case Kind::Below: {
      // Opening is itself the test, so the probe takes the same link-refusing route as a later
      // read; the descriptor is closed at once.
      const int fd = openFileBelow(container, name);
      if (fd >= 0) {
        ::close(fd);
        return Presence::Present;
      }
      // Only ENOENT means missing. Any other error, such as denied permission, counts as refused.
      return errno == ENOENT ? Presence::Missing : Presence::Refused;
    }
    case Kind::ArchiveEntry: return Presence::Present;
    case Kind::AsGiven: {
      struct stat info {};
      // stat follows links, so a path the caller chose may be a link to a regular file and still
      // count as present.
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
