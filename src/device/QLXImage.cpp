#include "device/QLXImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "platform/ArchivePath.h"
#include "platform/ArchiveReader.h"
#include "rdb/QLXRdbWrapper.h"

namespace {

constexpr const char* kQLXImageInit = "QLXImage::init";
constexpr const char* kQLXImageCompose = "QLXImage::createOneRdbForAllZips";
constexpr const char* kQLXImageSplitEntry = "splittedZip.txt";
constexpr const char* kQLXImageRdbName = "rdb.sqlite";
constexpr const char* kQLXImageAbstractName = "abstract_QLX.txt";
// A mainboard number that the logger did not report.
constexpr uint32_t kQLXImageUnsetNumber = 0xFFFFFFFFu;

// The member an event of a merged cluster database belongs to: the number the merge appended
// after the last "|" of its comment ("text|300", "text|MBNR|300"), before any marker of a
// stand-in event ("|FAKE..."); -1 when the comment carries none.
int64_t qlxImageEventMember(const std::string& comment) {
  std::string_view text(comment);
  const size_t fake = text.find("|FAKE");
  if (fake != std::string_view::npos) text = text.substr(0, fake);
  const size_t bar = text.rfind('|');
  if (bar == std::string_view::npos || bar + 1 == text.size()) return -1;
  uint32_t value = 0;
  const char* first = text.data() + bar + 1;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return -1;
  return value;
}

// A new file of ours in the image's private folder: never through a link.
int qlxImageOpenTarget(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool qlxImageSameRow(const QLXTblEntry& a, const QLXTblEntry& b) {
  return a.Mainboardnumber == b.Mainboardnumber && a.Name == b.Name && a.IP == b.IP &&
         a.AnalogOffset == b.AnalogOffset && a.CANOffset == b.CANOffset && a.CCPXCPOffset == b.CCPXCPOffset &&
         a.CameraOffset == b.CameraOffset && a.EthernetOffset == b.EthernetOffset &&
         a.EthernetFPGAEOffset == b.EthernetFPGAEOffset && a.FlexRayOffset == b.FlexRayOffset &&
         a.GpioOffset == b.GpioOffset && a.LINOffset == b.LINOffset && a.SerialOffset == b.SerialOffset &&
         a.TTYOffset == b.TTYOffset && a.MIIOffset == b.MIIOffset;
}

}  // namespace

QLXImage::QLXImage(const LogInstance* owner) : LogInstance(owner) {
  reset();
  isCluster = true;
  instanceNumber = nextInstanceNumber();
}

QLXImage::~QLXImage() = default;

void QLXImage::reset() {
  sourcePath.clear();
  rdbFile.clear();
  imageDirName.clear();
  channelList.clear();
  testtoolsChannelList.clear();
  spyGroups.clear();
  configurationEntries.clear();
  configurationListText.clear();
  consideredZipPaths.clear();
  traceBlockPartPaths.clear();
  partEntryNames.clear();
  sourceEntryNames.clear();
  sourceEntryNamesValid = false;
  savedRdb.reset();
  savedRdbPath.clear();
  isZipSource = false;
  isSplitZipSource = false;
}

void QLXImage::setRdbFile(const std::string& path) { rdbFile = path; }

ImageResult QLXImage::init(const std::string& path, QLXMemberList& members) {
  reset();
  lastErrorText.clear();
  bool isFolder = false;
  if (path.empty() || !CommonFunc::pathExists(path, &isFolder)) {
    logError(kQLXImageInit, "Failed to initialise device image. File doesn't exist: " + path);
    return fail(21, path);
  }
  // The previous folder goes with everything in it; a description file kept from an earlier
  // zip would name a file that is gone.
  if (!tempDir.empty() && abstractFile.rfind(tempDir, 0) == 0) abstractFile.clear();
  releaseTempDir();

  isZipSource = !isFolder && CommonFunc::endsWith(path, ".zip", false);
  sourcePath = path;
  if (!isZipSource) appendPathSeparator(sourcePath);

  std::string failedFolder;
  const std::string prefix =
      std::string(kTempFolderPrefix) + std::to_string(instanceNumber) + "_PID" + std::to_string(::getpid()) + "_";
  if (!makeTempDir(prefix, failedFolder)) {
    logError(kQLXImageInit, "Failed to initialise device image. Failed to create temp dir: " + failedFolder);
    return fail(20, failedFolder);
  }

  if (isZipSource) {
    bool splitMarker = false;
    std::optional<SplitZipPartFinder::PartScan> firstPart;
    extractZipEntries(splitMarker, firstPart);
    if (splitMarker) {
      const ImageResult composed = composeSplitSet(sourcePath, firstPart ? &*firstPart : nullptr);
      if (!composed.ok()) return composed;
      isSplitZipSource = consideredZipPaths.size() >= 2;
    }
  } else {
    rdbFile = sourcePath + "rdb/" + kQLXImageRdbName;
    abstractFile = sourcePath + kQLXImageAbstractName;
  }

  mergeMembers(members);
  lastErrorText.clear();
  return ImageResult{};
}

void QLXImage::extractZipEntries(bool& splitMarker, std::optional<SplitZipPartFinder::PartScan>& firstPart) {
  splitMarker = false;
  firstPart.reset();
  platform::ArchiveReader reader;
  if (!reader.openFile(sourcePath, platform::ArchiveFormat::Zip)) {
    logError(kQLXImageInit, "Failed to open " + sourcePath + ": " + reader.error());
    return;
  }
  // Fixed names in our own folder: no name from the archive decides where anything goes.
  const std::string rdbTarget = tempDir + kQLXImageRdbName;
  const std::string abstractTarget = tempDir + kQLXImageAbstractName;
  std::string abstractInFolder;
  std::vector<std::string> names;
  bool partRdb = false;  // the database file holds the part's own "rdb/rdb.sqlite"
  std::string splitText;
  bool splitTextRead = false;

  platform::ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    if (entry.isDirectory()) continue;
    names.push_back(entry.name);
    if (splitMarker || entry.type != platform::ArchiveEntryType::File) continue;
    const std::string& name = entry.name;
    if (name == kQLXImageSplitEntry) {
      // Nothing after the marker is extracted; the pass goes on only to list the part's names.
      splitMarker = true;
      splitTextRead = reader.readAll([&splitText](const uint8_t* data, size_t size) {
        if (splitText.size() + size > SplitZipPartFinder::kMaxInfoSize) return false;
        splitText.append(reinterpret_cast<const char*>(data), size);
        return true;
      });
      if (!partRdb || !splitTextRead) break;
      continue;
    }
    const bool isRdb = CommonFunc::endsWith(name, kQLXImageRdbName, false);
    const bool isAbstract = !isRdb && CommonFunc::endsWith(name, kQLXImageAbstractName, false);
    if (!isRdb && !isAbstract) continue;

    const std::string& target = isRdb ? rdbTarget : abstractTarget;
    const int fd = qlxImageOpenTarget(target);
    bool good = fd >= 0;
    if (good) {
      good = reader.readAll(
          [fd](const uint8_t* data, size_t size) { return writeFully(fd, data, size) == static_cast<ssize_t>(size); });
      if (::close(fd) != 0) good = false;
    }
    if (!good) {
      logError(kQLXImageInit, "Failed to extract " + name + " from " + sourcePath);
      std::remove(target.c_str());
    }
    if (isRdb) {
      rdbFile = good ? target : std::string();
      partRdb = good && name == SplitZipPartFinder::kRdbEntry;
    } else {
      abstractFile = good ? target : std::string();
      if (name.find_first_of("/\\") != std::string::npos) abstractInFolder = name;
    }
    if (reader.failed()) break;
  }
  if (reader.failed()) logError(kQLXImageInit, "Damaged archive " + sourcePath + ": " + reader.error());
  if (!abstractInFolder.empty()) {
    // The folder becomes part of the data path inside the archive: only a plain relative one.
    const std::string folder = abstractInFolder.substr(0, abstractInFolder.find_last_of("/\\") + 1);
    std::string relative, reason;
    if (platform::makeSafeEntryPath(folder, relative, reason))
      imageDirName = folder;
    else
      logError(kQLXImageInit, "Refused image folder " + folder + ": " + reason);
  }
  if (reader.failed()) return;
  if (!splitMarker) {
    sourceEntryNames = std::move(names);
    sourceEntryNamesValid = true;
  } else if (partRdb && splitTextRead) {
    firstPart.emplace();
    firstPart->names = std::move(names);
    firstPart->hasInfo = true;
    firstPart->infoText = std::move(splitText);
    firstPart->rdbFile = rdbTarget;
    firstPart->rdbExtracted = true;
  }
}

void QLXImage::addMemberChannels(IImage& member, uint32_t mainboardNumber) {
  for (const Channel& c : member.getChannelList()) {
    channelList.push_back(c);
    channelList.back().setMainboardNumber(mainboardNumber, false);
  }
  for (const TesttoolsChannel& t : member.getTesttoolsChannelList()) {
    testtoolsChannelList.push_back(t);
    testtoolsChannelList.back().channelValue().setMainboardNumber(mainboardNumber, false);
  }
}

void QLXImage::mergeMembers(QLXMemberList& members) {
  descriptionFile = tempDir + kDescriptionFileName;
  descriptionText.clear();
  channelList.clear();
  testtoolsChannelList.clear();
  // Members that did not report their number are told apart in the description by numbers
  // taken from the clock.
  uint32_t substitute = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());

  for (const std::unique_ptr<QLXMember>& member : members) {
    KRNXDeviceImage* image = member->getDeviceImage();
    if (image == nullptr) {
      logWarning(kQLXImageInit, "Member without device image left out: " + member->getLoggerInfo().ipAddress);
      continue;
    }
    const uint32_t m = image->getMainboardNumber();
    const std::string& ip = member->getLoggerInfo().ipAddress;
    addMemberChannels(*image, m);

    uint32_t shown = m;
    if (m == 0 || m == kQLXImageUnsetNumber) shown = substitute++;
    descriptionText +=
        "Name:" + image->getLoggerName() + "; MbNr.:" + std::to_string(shown) + "; IP:" + ip + ";\n";
    configurationEntries.push_back(image->getEtcDir() + "|" + std::to_string(shown));

    DeviceInfos& record = memberRecords[m];
    record.mainboardNumber = m;
    record.loggerName = image->getLoggerName();
    record.versionsText = image->getVersionsText();
    record.deviceSerialNumber = image->getDeviceSerialNumber();
    record.firmwareVersion = image->getSystemSoftwareVersion();
    memberIpAddresses[m] = ip;

    channelMappings.try_emplace(m, image->getChannelMapping(m));
    if (!image->getClusterName().empty()) clusterName = image->getClusterName();
  }

  CommonFunc::writeTextFile(descriptionText, descriptionFile, false);
  configurationListText.clear();
  for (size_t i = 0; i < configurationEntries.size(); ++i) {
    if (i > 0) configurationListText += ';';
    configurationListText += configurationEntries[i];
  }
}

ImageResult QLXImage::createOneRdbForAllZips(const std::string& firstZip) { return composeSplitSet(firstZip, nullptr); }

ImageResult QLXImage::composeSplitSet(const std::string& firstZip, const SplitZipPartFinder::PartScan* firstPart) {
  ClientLogHandler::log(LogLevel::Info, kQLXImageCompose, "start");
  consideredZipPaths.clear();
  traceBlockPartPaths.clear();
  partEntryNames.clear();
  lastErrorText.clear();
  savedRdb.reset();
  savedRdbPath.clear();

  // Every part carries the whole event table of the recording so far: the events are joined
  // by their id and member, a later part's copy replacing an earlier one.
  struct KeyedEvent {
    uint64_t id;
    int64_t member;
    RdbEvent* event;  // in its part's list, kept in eventLists
  };
  std::vector<KeyedEvent> keys;
  // Each part's lists, kept until all parts are read: their rows are moved once, into the
  // composed lists.
  std::vector<std::unique_ptr<RdbEventTbl>> eventLists;
  std::vector<std::unique_ptr<RdbTraceBlockTbl>> blockLists;
  QLXTbl rows;
  std::string version;
  auto readPart = [&](const std::string& part, const std::string& rdb) {
    QLXRdbWrapper wrapper(nullptr);
    if (!wrapper.initialiseFromRdbFile(rdb, false, part + "/data/", 0)) return false;
    version = wrapper.getVersionText();
    auto partBlocks = std::make_unique<RdbTraceBlockTbl>();
    auto partEvents = std::make_unique<RdbEventTbl>();
    wrapper.releaseTables(*partBlocks, *partEvents);
    for (const RdbTraceBlock& b : *partBlocks) traceBlockPartPaths[b.DataBaseEntryId] = part;
    blockLists.push_back(std::move(partBlocks));
    for (RdbEvent& e : *partEvents) keys.push_back({e.DataBaseEntryId, qlxImageEventMember(e.Comment), &e});
    eventLists.push_back(std::move(partEvents));
    // The parts repeat the cluster's rows: each distinct row once.
    const size_t earlier = rows.size();
    for (const QLXTblEntry& row : wrapper.copyQLXTbl()) {
      const auto end = rows.begin() + static_cast<std::ptrdiff_t>(earlier);
      if (std::none_of(rows.begin(), end, [&row](const QLXTblEntry& r) { return qlxImageSameRow(r, row); }))
        rows.push_back(row);
    }
    return true;
  };
  bool followed = false;
  const ImageResult walked = walkSplitChain(firstZip, *this, kQLXImageCompose, readPart, followed, firstPart);
  if (!walked.ok()) rdbFile.clear();
  if (!walked.ok() || !followed) return walked;

  std::stable_sort(keys.begin(), keys.end(), [](const KeyedEvent& a, const KeyedEvent& b) {
    return a.id != b.id ? a.id < b.id : a.member < b.member;
  });
  RdbEventTbl events;
  events.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool replacedLater =
        i + 1 < keys.size() && keys[i + 1].id == keys[i].id && keys[i + 1].member == keys[i].member;
    if (!replacedLater) events.push_back(std::move(*keys[i].event));
  }
  keys.clear();
  eventLists.clear();

  RdbTraceBlockTbl blocks;
  size_t blockCount = 0;
  for (const auto& list : blockLists) blockCount += list->size();
  blocks.reserve(blockCount);
  for (const auto& list : blockLists)
    blocks.insert(blocks.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
  blockLists.clear();

  auto composed = std::make_unique<QLXRdbWrapper>(nullptr);
  composed->setTablesKeepSummary(std::move(blocks), std::move(events), std::move(rows));
  const std::string target = tempDir + kQLXImageRdbName;
  ClientLogHandler::log(LogLevel::Info, kQLXImageCompose, "write composed RDB");
  // Written under a temporary name and renamed into place: a failure leaves no partial file.
  if (!composed->writeRdbFile(target, version)) {
    logError(kQLXImageCompose, "Failed to write composed RDB: " + target);
    rdbFile.clear();
    return fail(23, target);
  }
  rdbFile = target;
  // The file stays for whoever reads it; initRdb takes the lists as written instead.
  savedRdb = std::move(composed);
  savedRdbVersion = version;
  savedRdbPath = target;
  return ImageResult{};
}

uint32_t QLXImage::getMainboardNumber() const { return memberRecords.empty() ? 0 : memberRecords.begin()->first; }

const std::string& QLXImage::getDeviceSerialNumber() const {
  static const std::string none;
  return memberRecords.empty() ? none : memberRecords.begin()->second.deviceSerialNumber;
}

const std::string& QLXImage::getVersionsText() const {
  static const std::string none;
  return memberRecords.empty() ? none : memberRecords.begin()->second.versionsText;
}

std::string QLXImage::getSystemSoftwareVersion() const {
  std::string text;
  bool first = true;
  for (const auto& entry : memberRecords) {
    if (!first) text += ';';
    first = false;
    text += entry.second.firmwareVersion;
  }
  return text;
}

const ChannelMapping& QLXImage::getChannelMapping(uint32_t mainboardNumber) const {
  static const ChannelMapping none;
  const auto it = channelMappings.find(mainboardNumber);
  return it == channelMappings.end() ? none : it->second;
}

std::vector<uint32_t> QLXImage::getMainboardNumbers() const {
  std::vector<uint32_t> numbers;
  numbers.reserve(memberRecords.size());
  for (const auto& entry : memberRecords) numbers.push_back(entry.first);
  return numbers;
}

std::vector<std::string> QLXImage::getMemberNames() const {
  std::vector<std::string> names;
  names.reserve(memberRecords.size());
  for (const auto& entry : memberRecords) names.push_back(entry.second.loggerName);
  return names;
}

std::vector<std::string> QLXImage::getMemberIpAddresses() const {
  std::vector<std::string> addresses;
  addresses.reserve(memberRecords.size());
  for (const auto& entry : memberRecords) {
    const auto ip = memberIpAddresses.find(entry.first);
    addresses.push_back(ip == memberIpAddresses.end() ? std::string() : ip->second);
  }
  return addresses;
}

std::vector<std::string> QLXImage::getMemberSerialNumbers() const {
  std::vector<std::string> serials;
  serials.reserve(memberRecords.size());
  for (const auto& entry : memberRecords) serials.push_back(entry.second.deviceSerialNumber);
  return serials;
}

std::string QLXImage::getSerialNumberOfMember(uint32_t mainboardNumber) const {
  const auto it = memberRecords.find(mainboardNumber);
  return it == memberRecords.end() ? std::string() : it->second.deviceSerialNumber;
}
