#include "device/IImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <stdexcept>
#include <utility>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "common/LogInstance.h"
#include "common/Mutex.h"
#include "device/SplitZipPartFinder.h"
#include "platform/KnownFolders.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/OfflineDataBase.h"
#include "tracefiles/TraceBlockFile.h"

namespace {

// Name of the library's private temporary folder that images use by default.
constexpr const char* kIImageDefaultTempName = "KRNXImages";

std::string iImageFileNameOf(const std::string& path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Identity of a file on disk, so that a chain reaching a part again under another spelling of
// its path is still recognised.
bool iImageFileId(const std::string& path, std::pair<dev_t, ino_t>& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

struct IImageCounter {
  Mutex mutex;
  uint64_t last = 0;
};

IImageCounter& iImageCounter() {
  static IImageCounter* counter = new IImageCounter;  // never destroyed: images may outlive statics
  return *counter;
}

// Whether blocks' files, if they are there, lie inside their set and are reached without a
// link. The data roots of the blocks are few: each is worked out once.
class IImageInsideCheck {
 public:
  bool inside(const RdbTraceBlock& block) {
    const std::string& dataRoot = block.getDataRootPath();
    std::string reason;
    if (!known_ || dataRoot != rootText_) {
      rootText_ = dataRoot;
      known_ = true;
      rootUsable_ = TraceBlockFile::locateRoot(dataRoot, root_, reason);
    }
    TraceBlockFile file;
    return rootUsable_ && TraceBlockFile::locate(root_, block.FilePath.str(), block.FileName, file, reason) &&
           file.probe() != TraceBlockFile::Presence::Refused;
  }

 private:
  bool known_ = false;
  bool rootUsable_ = false;
  std::string rootText_;
  TraceBlockFile::Root root_;
};

}  // namespace

std::vector<uint64_t> IImage::blocksOutsideTheSet(RdbWrapper& wrapper) {
  std::vector<uint64_t> ids;
  IImageInsideCheck check;
  for (const RdbTraceBlock& b : *wrapper.getTraceBlockTblPtr())
    if (!check.inside(b)) ids.push_back(b.DataBaseEntryId);
  return ids;
}

uint64_t IImage::nextInstanceNumber() {
  IImageCounter& c = iImageCounter();
  MutexLocker lock(c.mutex);
  return ++c.last;
}

IImage::~IImage() { releaseTempDir(); }

void IImage::setTempBaseDir(const std::string& folder) {
  tempBaseDir = folder;
  if (!tempBaseDir.empty()) appendPathSeparator(tempBaseDir);
}

void IImage::releaseTempDir() {
  if (tempDir.empty()) return;
  directoryLocks.releaseLock(tempDir);
  directoryLocks.removeDirectory(tempDir);
  tempDir.clear();
}

bool IImage::makeTempDir(const std::string& prefix, std::string& failedFolder) {
  std::string base = tempBaseDir;
  if (base.empty()) {
    try {
      base = platform::privateTempFolder(kIImageDefaultTempName);
    } catch (const std::exception&) {
      failedFolder = platform::systemTempFolder() + "/" + kIImageDefaultTempName;
      return false;
    }
  }
  appendPathSeparator(base);
  // The name carries a random part: a folder of a predictable name in a shared base could be
  // planted by someone else before we make it.
  std::string pattern = base + prefix + "XXXXXX";
  failedFolder = pattern;
  if (!CommonFunc::createDirectories(base)) return false;
  tempDir = platform::createUniqueFolder(base, prefix);
  if (tempDir.empty()) return false;
  tempDir += "/";
  directoryLocks.lockDirectory(tempDir);
  failedFolder.clear();
  return true;
}

ImageResult IImage::fail(int32_t code, const std::string& text) {
  lastErrorText = text;
  return ImageResult{code, text};
}

const Channel* IImage::findChannel(int32_t chType, uint8_t index, uint32_t mainboardNumber) const {
  for (const Channel& c : channelList)
    if (c.getChType() == chType && c.getIndex() == index && c.getMainboardNumber() == mainboardNumber) return &c;
  return nullptr;
}

const Channel* IImage::findChannelByName(const std::string& name) const {
  for (const Channel& c : channelList)
    if (c.getNameText() == name) return &c;
  return nullptr;
}

const TesttoolsChannel* IImage::findTesttoolsChannel(int32_t containerId) const {
  for (const TesttoolsChannel& c : testtoolsChannelList)
    if (c.getContainerID() == containerId) return &c;
  return nullptr;
}

ImageResult IImage::initRdb(RdbWrapper& wrapper) {
  std::string dataFolder = sourcePath;
  appendPathSeparator(dataFolder);
  dataFolder += imageDirName;
  appendPathSeparator(dataFolder);
  dataFolder += "data/";
  const int32_t mainboard = isCluster ? 0 : static_cast<int32_t>(getMainboardNumber());
  bool handedOver = false;
  if (savedRdb != nullptr && !savedRdbPath.empty() && rdbFile == savedRdbPath)
    handedOver = wrapper.initialiseFromSaved(*savedRdb, savedRdbVersion, false, dataFolder, mainboard);
  savedRdb.reset();
  if (!handedOver && !wrapper.initialiseFromRdbFile(rdbFile, false, dataFolder, mainboard)) return fail(31, rdbFile);

  if (isSplitZipSource) {
    // Every block of the composed database came from one of the parts read; a block of no
    // part fails the set. Not checked beforehand through the list: a list handed out would
    // be copied whole when the paths are set.
    try {
      wrapper.setDataRootPaths(traceBlockPartPaths);
    } catch (const std::out_of_range&) {
      return fail(31, rdbFile);
    }
  }

  // A block whose file would be read from outside the set (a ".." or absolute name from the
  // database, a link inside the set) is dropped with the missing ones: it loses its name,
  // which no listing holds.
  std::vector<uint64_t> outside = blocksOutsideTheSet(wrapper);
  for (uint64_t id : outside) wrapper.setFileNameOfEntry(id, std::string());

  std::set<std::string> present;
  auto addNames = [&present](const std::vector<DirectoryEntry>& entries) {
    for (const DirectoryEntry& e : entries) present.insert(iImageFileNameOf(e.name));
  };
  if (!isZipSource) {
    addNames(CommonFunc::getDirectoryEntries(sourcePath, true, true));
  } else if (isSplitZipSource) {
    if (partEntryNames.size() == consideredZipPaths.size()) {
      for (const std::vector<std::string>& names : partEntryNames)
        for (const std::string& name : names) present.insert(iImageFileNameOf(name));
    } else {
      for (const std::string& part : consideredZipPaths) addNames(CommonFunc::getArchiveFileList(part));
    }
  } else if (sourceEntryNamesValid) {
    for (const std::string& name : sourceEntryNames) present.insert(iImageFileNameOf(name));
  } else {
    addNames(CommonFunc::getArchiveFileList(sourcePath));
  }

  const uint64_t blocksBefore = wrapper.getTraceBlockCount();
  const size_t eventsBefore = wrapper.getEventTblPtr()->size();
  if (!wrapper.retainTraceBlocks(present)) return fail(52, rdbFile);
  if (!outside.empty() && !blocksOutsideTheSet(wrapper).empty()) {
    // Rows that share a database id with a dropped one: taken out one by one.
    RdbTraceBlockTbl kept;
    IImageInsideCheck check;
    for (const RdbTraceBlock& b : *wrapper.getTraceBlockTblPtr())
      if (check.inside(b)) kept.push_back(b);
    wrapper.setTraceBlockTbl(kept);
  }
  if (wrapper.getTraceBlockCount() != blocksBefore || wrapper.getEventTblPtr()->size() != eventsBefore) {
    rdbFile = tempDir + "rdb.sqlite";
    wrapper.saveToRdbFile(rdbFile, wrapper.getFormatVersion());
  }
  lastErrorText.clear();
  return ImageResult{};
}

std::string IImage::findSplitZipPart(const std::string& expectedPath, const std::string& currentPart) {
  SplitZipPartFinder finder;
  return finder.find(expectedPath, currentPart);
}

ImageResult IImage::walkSplitChain(const std::string& firstZip, const LogInstance& log, std::string_view method,
                                   const SplitPartReader& readPart, bool& followed,
                                   const SplitZipPartFinder::PartScan* firstScan) {
  followed = false;
  // Each part is read in one pass: its names (for initRdb), its split information and its
  // database, which goes to a scratch file of our own. Parts found through their original
  // name were read that way by the search already.
  auto scratchFile = [this] { return platform::createUniqueFile(tempDir, "tmpRdb", ".sqlite"); };
  SplitZipPartFinder::PartScan scan;
  // Only our own scratch files are deleted: a database the caller extracted stays its own.
  bool ownsRdb = firstScan == nullptr;
  auto dropRdb = [&scan, &ownsRdb] {
    if (ownsRdb && !scan.rdbFile.empty()) RdbWrapper::removeRdbFile(scan.rdbFile);
  };
  bool scanned = true;
  if (firstScan != nullptr)
    scan = *firstScan;
  else
    scanned = SplitZipPartFinder::scanPart(firstZip, scratchFile(), scan);
  if (!scanned || !scan.hasInfo) {
    dropRdb();
    log.logError(method, "Failed to extract splittedZip: " + firstZip);
    return fail(22, firstZip);
  }
  {
    const IniFile info(scan.infoText);
    if (info.getString("", "nextZip", "").empty() || info.getString("", "createdWithClient", "").empty()) {
      dropRdb();
      return ImageResult{};
    }
  }
  followed = true;

  const size_t sep = firstZip.find_last_of("/\\");
  const std::string setFolder = sep == std::string::npos ? std::string() : firstZip.substr(0, sep + 1);
  SplitZipPartFinder finder(tempDir);
  std::set<std::pair<dev_t, ino_t>> visited;
  std::string current = firstZip;
  std::pair<dev_t, ino_t> id{};
  if (iImageFileId(current, id)) visited.insert(id);

  for (;;) {
    if (scan.rdbFile.empty() || !scan.rdbExtracted) {
      dropRdb();
      log.logError(method, "Failed to extract RDB: " + current);
      return fail(22, current);
    }
    const bool read = readPart(current, scan.rdbFile);
    dropRdb();
    if (!read) {
      const std::string text = current + "/" + SplitZipPartFinder::kRdbEntry;
      log.logError(method, "Failed to initialise from RDB: " + text);
      return fail(31, text);
    }
    consideredZipPaths.push_back(current);
    partEntryNames.push_back(std::move(scan.names));

    const std::string nextName = scan.hasInfo ? IniFile(scan.infoText).getString("", "nextZip", "") : std::string();
    if (nextName.empty()) break;
    // Only a file name next to this part: a path from the archive must not lead elsewhere.
    if (!OfflineDataBase::isPlainZipPartName(nextName)) {
      log.logError(method, "Split part " + current + " names an invalid next part: " + nextName);
      return fail(22, current);
    }
    const std::string next = finder.find(setFolder + nextName, current);
    if (next.empty()) break;
    // A part met again under any name would make the chain endless.
    if (iImageFileId(next, id) && !visited.insert(id).second) {
      log.logError(method, "Split part " + current + " leads back to " + next);
      return fail(22, current);
    }
    current = next;
    ownsRdb = true;
    if (!finder.takeScan(current, scan) && !SplitZipPartFinder::scanPart(current, scratchFile(), scan))
      scan.hasInfo = false;
  }
  return ImageResult{};
}
