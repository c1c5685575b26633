/*
 * Turns a zip, the first zip of a split set or a plain folder into one logger's image: paths to
 * its configuration and database, its identity and its channel lists. init drives everything. It
 * empties the old state, makes the temporary folder, then takes the zip or the folder route to
 * locate the files, and both routes meet again in readVersionFile and readConfiguration. That
 * order matters, because the configuration step stamps channels with the mainboard number that the
 * version step found. For a split set the composed database must exist before extraction starts,
 * since both would write the same rdb.sqlite in the temporary folder.
 */
#include "device/KRNXDeviceImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "config/LoggerConfigInfo.h"
#include "device/DeviceInfos.h"
#include "platform/ArchivePath.h"
#include "platform/ArchiveReader.h"
#include "platform/KnownFolders.h"
#include "rdb/RdbWrapper.h"

namespace {

constexpr const char* kKRNXDeviceImageInit = "KRNXDeviceImage::init";
constexpr const char* kKRNXDeviceImageCompose = "KRNXDeviceImage::createOneRdbForAllZips";
constexpr const char* kKRNXDeviceImageSplitEntry = "splittedZip.txt";

bool krnxDeviceImageHasSeparator(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

// Whether the entry is the file of that name itself: "requiredVersions.txt" also ends in
// "versions.txt", and sets list it after the version file, which it must not replace.
bool krnxDeviceImageIsFile(const std::string& entry, const std::string& fileName) {
  // This test must come first: it guarantees that the entry is at least as long as the file name,
  // so the subtraction below cannot wrap around. For "requiredVersions.txt" the difference is 20 -
  // 12 = 8, and the character at 7 is "d", no separator, so the entry is rejected.
  if (!CommonFunc::endsWith(entry, fileName, false)) return false;
  const size_t before = entry.size() - fileName.size();
  return before == 0 || entry[before - 1] == '/' || entry[before - 1] == '\\';
}

// A new file of ours in the image's private folder: never through a link.
int krnxDeviceImageOpenTarget(const std::string& path) {
  // Entries below "etc/" may sit in subfolders that do not exist yet. A failure to create them is
  // not checked here, as the open that follows then fails too.
  std::string parent;
  if (CommonFunc::getParentDirectory(path, parent)) CommonFunc::createDirectories(parent);
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

KRNXDeviceImage::KRNXDeviceImage(const LogInstance* owner) : LogInstance(owner) {
  // The number drawn below becomes part of the temporary folder's name. reset leaves it alone, so
  // the image keeps it through repeated init calls.
  reset();
  isCluster = false;
  instanceNumber = nextInstanceNumber();
}

KRNXDeviceImage::~KRNXDeviceImage() = default;

// The start offsets, the channel mapping and the ECU byte orders are not emptied here;
// readConfiguration assigns them anew.
void KRNXDeviceImage::reset() {
  sourcePath.clear();
  etcDir.clear();
  rdbFile.clear();
  dataDir.clear();
  imageDirName.clear();
  abstractFile.clear();
  loggerName.clear();
  clusterName.clear();
  versionsText.clear();
  timeZone.clear();
  deviceSerialNumber.clear();
  systemSoftwareVersion.clear();
  lastErrorText.clear();
  mainboardNumber = 0;
  deviceType = 255;
  isZipSource = false;
  isSplitZipSource = false;
  consideredZipPaths.clear();
  traceBlockPartPaths.clear();
  partEntryNames.clear();
  channelList.clear();
  testtoolsChannelList.clear();
  spyGroups.clear();
  sourceEntryNames.clear();
  sourceEntryNamesValid = false;
}

ImageResult KRNXDeviceImage::init(std::string path, int32_t position) {
  // Runs before the path check, so a missing source leaves an empty image and not the previous
  // one. The path is taken by value, so a caller may even pass this image's own source path, which
  // reset clears.
  reset();
  bool isFolder = false;
  if (path.empty() || !CommonFunc::pathExists(path, &isFolder)) {
    logError(kKRNXDeviceImageInit, "Failed to initialise device image. File doesn't exist: " + path);
    return fail(21, path);
  }
  // Only reached for an existing source: a wrong path does not cost the image its current
  // temporary folder.
  releaseTempDir();

  // A folder is never treated as an archive, even when its name ends in ".zip". Folder paths get a
  // closing separator, because initFromFolder appends names to them directly.
  isZipSource = !isFolder && CommonFunc::endsWith(path, ".zip", false);
  if (isFolder) appendPathSeparator(path);
  sourcePath = path;

  std::string failedFolder;
  // Instance 3 in process 4711 gets the prefix "QV2Offline_3_PID4711_", which keeps images of one
  // process, and of processes running side by side, apart.
  const std::string prefix =
      std::string(kTempFolderPrefix) + std::to_string(instanceNumber) + "_PID" + std::to_string(::getpid()) + "_";
  if (!makeTempDir(prefix, failedFolder)) {
    logError(kKRNXDeviceImageInit, "Failed to initialise device image. Failed to create temp dir: " + failedFolder);
    return fail(20, failedFolder);
  }

  std::string versionFile;
  if (isZipSource) {
    ImageResult r = initFromZip(versionFile);
    if (!r.ok()) return r;
  } else {
    initFromFolder(versionFile);
  }

  readVersionFile(versionFile);
  readConfiguration(position);
  lastErrorText.clear();
  return ImageResult{};
}

ImageResult KRNXDeviceImage::initFromZip(std::string& versionFile) {
  etcDir = tempDir + "etc/";
  if (!CommonFunc::createDirectories(etcDir)) {
    logError(kKRNXDeviceImageInit, "Failed to initialise device image. Failed to create etc dir: " + etcDir);
    // The copy keeps the path for the error result, since etcDir is cleared first so that the
    // image does not point at a folder it could not create.
    const std::string folder = etcDir;
    etcDir.clear();
    return fail(20, folder);
  }

  std::vector<DirectoryEntry> entries = CommonFunc::getArchiveFileList(sourcePath);
  if (entries.empty()) logError(kKRNXDeviceImageInit, "No entries readable in " + sourcePath);
  std::string abstractName;
  for (const DirectoryEntry& e : entries) {
    if (e.name == kKRNXDeviceImageSplitEntry) {
      logInfo(kKRNXDeviceImageInit, "It's a splitted ZIP, create one RDB for all ZIPs");
      ImageResult r = createOneRdbForAllZips(sourcePath);
      if (!r.ok()) return r;
      // The marker alone does not make a split set. When only one zip was considered the flag
      // stays false, and the source is handled like a plain zip, with its own rdb.sqlite
      // extracted.
      isSplitZipSource = consideredZipPaths.size() >= 2;
      break;
    }
    if (CommonFunc::endsWith(e.name, "abstract.txt", false) && krnxDeviceImageHasSeparator(e.name))
      abstractName = e.name;
  }
  // Keeps the folder part with its separator: "abc/abstract.txt" gives "abc/".
  if (!abstractName.empty()) imageDirName = abstractName.substr(0, abstractName.find_last_of("/\\") + 1);

  if (!isSplitZipSource) {
    sourceEntryNames.reserve(entries.size());
    // The names are moved out, so entries must not be used after this loop. extractZipEntries
    // opens the archive again and does not need them.
    for (DirectoryEntry& e : entries) sourceEntryNames.push_back(std::move(e.name));
    sourceEntryNamesValid = true;
  }
  // The result is not used: extraction problems are logged, and init goes on with the files it did
  // get.
  extractZipEntries(versionFile);
  return ImageResult{};
}

bool KRNXDeviceImage::extractZipEntries(std::string& versionFile) {
  platform::ArchiveReader reader;
  if (!reader.openFile(sourcePath, platform::ArchiveFormat::Zip)) {
    logError(kKRNXDeviceImageInit, "Failed to open " + sourcePath + ": " + reader.error());
    return false;
  }
  const std::string versionTarget = tempDir + "versions.txt";
  const std::string abstractTarget = tempDir + "abstract.txt";
  const std::string rdbTarget = tempDir + "rdb.sqlite";
  bool rdbWritten = false;
  bool rdbSeen = false;

  platform::ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    if (entry.type != platform::ArchiveEntryType::File) continue;
    const std::string& name = entry.name;
    std::vector<std::string> targets;

    // An entry "abc/etc/net/x.cfg" becomes "etc/net/x.cfg" below the temporary folder. Such an
    // entry can also match one of the names tested further down and then gets two targets.
    const size_t etc = name.find("etc/");
    if (etc != std::string::npos) {
      // The name from its "etc/" on lands below our folder; one that would climb out of it
      // (".." parts, absolute) is refused.
      std::string relative, reason;
      if (platform::makeSafeEntryPath(name.substr(etc), relative, reason) && relative.rfind("etc/", 0) == 0)
        targets.push_back(tempDir + relative);
      else
        logError(kKRNXDeviceImageInit, "Refused archive entry " + name + (reason.empty() ? "" : ": " + reason));
    }
    bool isRdb = false;
    if (krnxDeviceImageIsFile(name, "versions.txt") || krnxDeviceImageIsFile(name, "sysinfo.txt")) {
      targets.push_back(versionTarget);
    } else if (CommonFunc::endsWith(name, "abstract.txt", false)) {
      // In a split set each part's own database is passed over here, because rdb.sqlite in the
      // temporary folder is already the composed one and would be overwritten.
      targets.push_back(abstractTarget);
    } else if (CommonFunc::endsWith(name, "rdb.sqlite", false) && !isSplitZipSource) {
      targets.push_back(rdbTarget);
      isRdb = true;
      rdbSeen = true;
    }
    if (targets.empty()) continue;

    // The entry's data comes by in a single pass, so every target is opened first and each block
    // goes to all of them. A failed open is kept as -1; then nothing is read, but the descriptors
    // that did open are still closed below.
    std::vector<int> fds;
    bool good = true;
    for (const std::string& t : targets) {
      const int fd = krnxDeviceImageOpenTarget(t);
      if (fd < 0) good = false;
      fds.push_back(fd);
    }
    if (good) {
      good = reader.readAll([&fds](const uint8_t* data, size_t size) {
        for (int fd : fds)
          if (writeFully(fd, data, size) != static_cast<ssize_t>(size)) return false;
        return true;
      });
    }
    // A failing close counts as a failed extraction, because the system may report a write error
    // only at that point.
    for (int fd : fds)
      if (fd >= 0 && ::close(fd) != 0) good = false;
    // Incomplete files are removed so that later steps cannot take a truncated file for a whole
    // one. If a second database entry fails after a good first one, the shared target is gone,
    // hence the flag goes back to false.
    if (!good) {
      logError(kKRNXDeviceImageInit, "Failed to extract " + name + " from " + sourcePath);
      for (const std::string& t : targets) std::remove(t.c_str());
      if (isRdb) rdbWritten = false;
    } else {
      if (isRdb) rdbWritten = true;
      // The "etc/" target is added first, so a version or abstract target is always the last in
      // the list.
      if (targets.back() == versionTarget) versionFile = versionTarget;
      if (targets.back() == abstractTarget) abstractFile = abstractTarget;
    }
    if (reader.failed()) break;
  }
  if (reader.failed()) logError(kKRNXDeviceImageInit, "Damaged archive " + sourcePath + ": " + reader.error());
  // Without a database entry rdbFile stays as it was, which preserves the composed path of a split
  // set.
  if (rdbSeen) rdbFile = rdbWritten ? rdbTarget : std::string();
  return !reader.failed();
}

void KRNXDeviceImage::initFromFolder(std::string& versionFile) {
  // A source that already lies in an "etc/" folder is itself the configuration folder: "/x/etc/"
  // stays, while "/x/" becomes "/x/etc/". Paths that do not exist are cleared below, and an empty
  // path then means that the image lacks that part.
  etcDir = sourcePath.find("etc/") != std::string::npos ? sourcePath : sourcePath + "etc/";
  dataDir = sourcePath + "data/";
  rdbFile = sourcePath + "rdb/rdb.sqlite";
  versionFile = sourcePath + "versions.txt";
  const std::string abstract = sourcePath + "abstract.txt";
  if (!CommonFunc::pathExists(etcDir)) etcDir.clear();
  if (!CommonFunc::pathExists(dataDir)) dataDir.clear();
  if (!CommonFunc::pathExists(rdbFile)) rdbFile.clear();
  if (CommonFunc::pathExists(abstract)) abstractFile = abstract;
}

void KRNXDeviceImage::readVersionFile(const std::string& versionFile) {
  if (versionFile.empty()) return;
  CommonFunc::readFileToString(versionFile, versionsText);
  IniFile versions;
  if (!versions.loadFromString(versionsText, true)) return;
  deviceSerialNumber = versions.getString("", "Device SN", "");
  const uint64_t mb = versions.getUInt64("", "mb SN", 0);
  // A number beyond 32 bits becomes 0 and is not cut: 4294967297 would otherwise turn into 1, the
  // number of a different logger.
  mainboardNumber = mb <= UINT32_MAX ? static_cast<uint32_t>(mb) : 0;
  systemSoftwareVersion = versions.getString("", "System SW", "");
  deviceType = DeviceInfos::deviceTypeFromDescriptions(versions.getString("", "mb Description", ""),
                                          versions.getString("", "ext Description", ""));
}

void KRNXDeviceImage::readConfiguration(int32_t position) {
  LoggerConfigInfo config;
  // Without a configuration folder the values below come from an untouched LoggerConfigInfo.
  if (!etcDir.empty()) config.readFromPath(etcDir);

  channelStartOffsets = config.getChannelStartOffsets();
  channelStartOffsets.setTTYOffset(position);
  channelStartOffsets.setMainboardNumber(static_cast<int32_t>(mainboardNumber));
  clusterName = config.getQLXName();
  channelMapping.assign(config.getChannelMapping());

  channelList = config.getChannelList();
  for (Channel& c : channelList) {
    if (c.getChannelType() == BUSID_WAKEUPLINE) {
      // Wake-up lines are read like the digital inputs above the four GPIO pins.
      c.setChannelType(BUSID_GPIO);
      c.setIndex(static_cast<uint8_t>(c.getIndex() + 4));
    }
    c.setMainboardNumber(mainboardNumber, false);
  }
  testtoolsChannelList = config.getTesttoolsChannelList();
  spyGroups = config.getEthernetSpyGroups();
  ecuByteOrders = config.getEcuByteOrders();

  if (!channelMapping.getMappings().empty()) {
    for (Channel& c : channelList) {
      ChannelMapping::Entry entry{};
      if (!channelMapping.findMapping(c.getChannelType(), c.getIndex(), entry)) continue;
      c.setMappingActive(true);
      c.setMappedChannelIndex(entry.target);
      if (c.getChannelType() == BUSID_CCP_XCP) {
        // Byte orders are keyed by channel index, so a mapped channel needs its order under the
        // target index too. With index 2 mapped to 5, entry 5 receives the order of entry 2, and
        // entry 2 stays.
        const auto order = ecuByteOrders.find(c.getIndex());
        if (order != ecuByteOrders.end()) ecuByteOrders[entry.target] = order->second;
      }
    }
  }
  timeZone = config.getTimeZone();
  loggerName = config.getConfigurationName();
}

ImageResult KRNXDeviceImage::createOneRdbForAllZips(const std::string& firstZip) {
  consideredZipPaths.clear();
  traceBlockPartPaths.clear();
  partEntryNames.clear();
  lastErrorText.clear();

  RdbEventTbl events;
  RdbTraceBlockTbl blocks;
  std::string version;
  // Handles one part: appends its trace blocks to the common table and notes for each block id
  // which zip holds it. The trace path points into the zip itself, as in "<part>/data/". The
  // format version, like the events, ends up being that of the last part read.
  auto readPart = [&](const std::string& part, const std::string& rdb) {
    RdbWrapper wrapper(this);
    if (!wrapper.initialiseFromRdbFile(rdb, false, part + "/data/", static_cast<int32_t>(mainboardNumber)))
      return false;
    version = wrapper.getFormatVersion();
    const std::shared_ptr<const RdbTraceBlockTbl> partBlocks = wrapper.getTraceBlockTblPtr();
    for (const RdbTraceBlock& b : *partBlocks) {
      blocks.push_back(b);
      traceBlockPartPaths[b.DataBaseEntryId] = part;
    }
    events = wrapper.getEventTbl();  // the last part's events describe the whole recording
    return true;
  };
  bool followed = false;
  const ImageResult walked = walkSplitChain(firstZip, *this, kKRNXDeviceImageCompose, readPart, followed);
  // An error is passed on, and a chain that was not followed is a success with nothing to compose;
  // in both cases rdbFile is not touched.
  if (!walked.ok() || !followed) return walked;

  RdbWrapper composed(this);
  composed.setTables(blocks, events);
  rdbFile = tempDir + "rdb.sqlite";
  if (!composed.saveToRdbFile(rdbFile, version)) {
    logError(kKRNXDeviceImageCompose, "Failed to write RDB: " + rdbFile);
    return fail(23, rdbFile);
  }
  return ImageResult{};
}
