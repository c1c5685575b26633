#include "tracefiles/OfflineDataSorted.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/ChannelMapping.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/Mutex.h"
#include "communication/ftp/CurlFTP.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/IFileTransferClient.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/system/NgEventTypes.h"
#include "messages/core/QdSimpleException.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "messages/system/SystemNgEventMessage.h"
#include "rdb/QLXReferenceDb.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/SortedSetNaming.h"
#include "tracefiles/TraceBlockChannelSummary.h"
#include "tracefiles/TraceBlockFile.h"
#include "tracefiles/TraceBlockNaming.h"
#include "tracefiles/TraceSequencer2.h"

namespace {

constexpr const char* kOfflineDataSortedTracePath = "trace/";
constexpr const char* kOfflineDataSortedModule = "client";
constexpr const char* kOfflineDataSortedRdbEntry = "rdb/rdb.sqlite";
// Subtype byte of a system record, and its value for a logger event.
constexpr size_t kOfflineDataSortedSubtypeOffset = 14;

// Client error codes of this set.
constexpr uint32_t kOfflineDataSortedNoFtp = 6;
constexpr uint32_t kOfflineDataSortedFtpRead = 10;
constexpr uint32_t kOfflineDataSortedPathNotFound = 21;
constexpr uint32_t kOfflineDataSortedReadFailed = 22;
constexpr uint32_t kOfflineDataSortedWriteFailed = 23;
constexpr uint32_t kOfflineDataSortedDiskFull = 57;
constexpr uint32_t kOfflineDataSortedBadAlloc = 89;

bool offlineDataSortedContains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Events after which a recording goes on in a new file.
bool offlineDataSortedEndsFile(uint8_t type) {
  return type == EVENT_SHUTDOWN || type == EVENT_SUDDEN_DEATH || type == EVENT_TIME_SET ||
         type == EVENT_STOP_TESTDRIVE;
}

// Reads the file `localPath` of a block whose data root is `dataRoot`: the path must continue
// the data root, and the file is read below the root's set, never through a link. False, with
// the reason when the file is refused.
bool offlineDataSortedReadBelowDataRoot(const std::string& localPath, const std::string& dataRoot,
                                        MemoryCache& content, std::string& refusal) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  size_t from = dataRoot.size();
  if (localPath.compare(0, dataRoot.size(), dataRoot) != 0 ||
      (!separator(dataRoot.back()) && (from >= localPath.size() || !separator(localPath[from++])))) {
    refusal = "not in the data folder " + dataRoot;
    return false;
  }
  const std::string rest = localPath.substr(from);
  const size_t cut = rest.find_last_of("/\\");
  TraceBlockFile location;
  if (!TraceBlockFile::locate(dataRoot, cut == std::string::npos ? std::string() : rest.substr(0, cut + 1),
                              cut == std::string::npos ? rest : rest.substr(cut + 1), location, refusal)) {
    return false;
  }
  if (location.kind == TraceBlockFile::Kind::ArchiveEntry) {
    return CommonFunc::readZipEntryToByteBuffer(location.container, location.name, content);
  }
  if (readFileBelow(location.container, location.name, content)) return true;
  const int err = errno;
  if (err == ELOOP || err == ENOTDIR || err == EINVAL) refusal = std::strerror(err);
  return false;
}

}  // namespace

OfflineDataSorted::OfflineDataSorted(const LogInstance* parent, OfflineDataType setType, std::string version,
                                     std::string prefix, uint32_t maxZipSizeMB, uint32_t maxFileSizeMB)
    : OfflineDataBase(parent, setType, std::move(version), maxZipSizeMB),
      namePrefix(std::move(prefix)),
      maxFileSize(static_cast<uint64_t>(maxFileSizeMB) * 1048576ull + 48) {
  for (uint16_t id = 0; id < 256; ++id) {
    if (takesInPlace(id)) file_.takeInPlace(id);
  }
}

OfflineDataSorted::~OfflineDataSorted() { waitForProgress(); }

void OfflineDataSorted::beforeClose() {
  // Closing drops the stored progress: a step under way ends first.
  waitForProgress();
  streamer_.abandon();
}

void OfflineDataSorted::storeProgressInBackground(std::vector<std::pair<std::string, std::string>> statusFiles) {
  if (type.isZip()) return;
  waitForProgress();
  progressEvents_ = events;
  progressBlocks_ = traceBlocks;
  progressOfStep_ = true;
  try {
    progressThread_ = std::thread([this, statusFiles] { storeProgress(statusFiles); });
  } catch (const std::system_error&) {
    // No thread: the step is stored here and now.
    storeProgress(statusFiles);
    progressOfStep_ = false;
  }
}

void OfflineDataSorted::waitForProgress() {
  if (progressThread_.joinable()) progressThread_.join();
  progressOfStep_ = false;
}

bool OfflineDataSorted::initFromOfflineDataset(DownloadResumeInfo* resume, const std::string& tempFolder) {
  if (!OfflineDataBase::initFromOfflineDataset(resume, tempFolder)) return false;
  lastEntryId = 0;
  if (resume != nullptr && resume->rdb != nullptr) {
    events = resume->rdb->getEventTbl();
    for (const RdbEvent& event : events) lastEntryId = std::max(lastEntryId, event.DataBaseEntryId);
    for (const RdbTraceBlock& block : resume->rdb->getTraceBlockTbl()) {
      lastEntryId = std::max(lastEntryId, block.DataBaseEntryId);
    }
  }
  // Each zip part lists only the files it holds, and the part reopened may hold none: block
  // numbers and ids go on from the whole set, so that no file name or id comes twice.
  if (type.isZip()) {
    for (const std::string& part : getParts()) {
      std::string error;
      const std::unique_ptr<DownloadResumeInfo> earlier =
          DownloadResumeInfo::fromSet(part, true, tempDir, this, error);
      if (earlier == nullptr || earlier->rdb == nullptr) continue;
      nextBlockNumber = std::max(nextBlockNumber, earlier->highestBlockNumber + 1);
      for (const RdbTraceBlock& block : earlier->rdb->getTraceBlockTbl()) {
        lastEntryId = std::max(lastEntryId, block.DataBaseEntryId);
      }
      for (const RdbEvent& event : earlier->rdb->getEventTbl()) {
        lastEntryId = std::max(lastEntryId, event.DataBaseEntryId);
      }
    }
  }
  return true;
}

std::string OfflineDataSorted::getFinalName(bool /*flag*/) { return originName; }

// ---- records

bool OfflineDataSorted::writeMessage(MessageArray& record) {
  if (!isOpen) return false;
  // Most records are ordinary ones of the file under way: taken in one step, as below. They
  // only fill the last chunk, so the streamer is asked each time the file has grown by a step:
  // what it hands out are whole slices, many steps long.
  const uint64_t sizeBefore = file_.getSize();
  if (!pendingRow_.has_value() && file_.writeOrdinary(record)) {
    const uint64_t size = file_.getSize();
    if (!type.isZip() && (size ^ sizeBefore) >= kStreamerStep) streamer_.handFullChunks(file_.bytes());
    if (size >= maxFileSize) return finishFile();
    return true;
  }
  // A file that could not be stored must go first: records after it belong to a new file.
  if (pendingRow_.has_value() && !finishFile()) return false;
  const uint16_t id = record.getMessageId();
  // The set writes its own file-time, meta-info and end records, and shut-down records only
  // for events. A source's meta info amid the records would leave the file's trailer
  // (everything from the trailer offset on) with data records after it.
  if (id == MSGID_FILETIME || id == MSGID_ENDOFFILE || id == MSGID_SHUTDOWN || id == MSGID_METAINFO) return true;
  if (record.getRecordSize() < TraceFileFormat::kRecordHeaderSize) {
    logWarning("OfflineDataSorted::writeMessage", "Record without time stamp left out");
    return true;
  }
  if (id == MSGID_SYSTEMMESSAGE && record.getRecordSize() > kOfflineDataSortedSubtypeOffset &&
      record.getData()[kOfflineDataSortedSubtypeOffset] == SYSMSG_NG_EVENT) {
    const std::unique_ptr<MessageBase> decoded = createMessage(record.getData(), record.getRecordSize());
    if (const auto* event = dynamic_cast<const SystemNgEventMessage*>(decoded.get())) {
      return writeSystemNGEventMessage(*event);
    }
    // An event record that cannot be read stays a record of the file.
  }
  if (!type.isZip()) {
    if (file_.isEmpty()) streamer_.setFolder(currentPath + "data/" + kOfflineDataSortedTracePath);
    file_.write(record);
    streamer_.handFullChunks(file_.bytes());
  } else {
    file_.write(record);
  }
  if (file_.getSize() >= maxFileSize) return finishFile();
  return true;
}

bool OfflineDataSorted::takesInPlace(uint16_t id) {
  // Left out or written by the set itself, or (system records) possibly a logger event.
  return id != MSGID_FILETIME && id != MSGID_ENDOFFILE && id != MSGID_SHUTDOWN && id != MSGID_METAINFO &&
         id != MSGID_SYSTEMMESSAGE;
}

void OfflineDataSorted::startMerge(const TraceSequencer2& sequencer) {
  setHeaderMessages(sequencer.getCurrentHeader());
  TraceFileFormat::VersionBytes version{};
  sequencer.copyHeaderWord(version.data());
  setQdtVersion(version);
  setLoggerTZ(sequencer.getCurrentTimeZone());
}

bool OfflineDataSorted::writeMergedRecords(TraceSequencer2& sequencer, uint64_t until, uint64_t& taken,
                                           MergedSources* sources) {
  taken = 0;
  if (sources != nullptr) {
    for (MergedSources::Last& last : sources->last) last.number = 0;
  }
  uint64_t written = 0;
  for (;;) {
    // A new file starts, and a file waiting to be stored goes first, on the general path.
    if (!isOpen || pendingRow_.has_value() || file_.isEmpty() || sequencer.isEmpty()) return true;
    if (sources != nullptr && written >= sources->maxBytes) return true;
    // A slice at a time, so that the full ones go to the disk while the next are filled.
    const uint64_t sizeBefore = file_.getSize();
    const uint64_t sliceEnd = sizeBefore + SortedFileStreamer::kSlice;
    MergedRecordOutput& output = file_.beginInPlace(maxFileSize, until, sliceEnd);
    output.trackSources = sources != nullptr;
    const TraceSequencer2::InPlaceStop stop = sequencer.writeRecordsInPlace(output);
    if (sources != nullptr) {
      // The records lie in the file's buffer with their relative times until it is stored.
      if (sources->last.size() < output.sourceMarks.size()) sources->last.resize(output.sourceMarks.size());
      for (size_t i = 0; i < output.sourceMarks.size(); ++i) {
        const MergedRecordOutput::SourceMark& mark = output.sourceMarks[i];
        if (mark.record == nullptr) continue;
        MergedSources::Last& last = sources->last[i];
        last.bytes.assign(mark.record, mark.record + mark.size);
        if (mark.size >= TraceFileFormat::kRecordHeaderSize) {
          writeUInt64BE(last.bytes.data() + TraceFileFormat::kRecordTimeStampOffset, mark.time);
        }
        last.time = mark.time;
        last.number = taken + mark.number;
      }
    }
    taken += output.records;
    file_.endInPlace();
    written += file_.getSize() - sizeBefore;
    if (!type.isZip()) streamer_.handFullChunks(file_.bytes());
    if (file_.getSize() >= maxFileSize) {
      if (!finishFile()) return false;
      continue;
    }
    if (stop != TraceSequencer2::InPlaceStop::Full || output.records == 0) return true;
  }
}

bool OfflineDataSorted::writeSystemNGEventMessage(const SystemNgEventMessage& event) {
  const uint8_t type = event.getEventType();
  if (offlineDataSortedEndsFile(type) && !file_.isEmpty() && !pendingRow_.has_value()) {
    const uint64_t relative = event.getEventTime() - file_.getFileTime();
    if (type == EVENT_TIME_SET) {
      file_.appendMessage(SimpleMessage<MSGID_TIMEJUMP>(relative));
    } else if (type == EVENT_SHUTDOWN || type == EVENT_SUDDEN_DEATH) {
      file_.appendMessage(ShutDownMessage(0, false, false, false, relative));
    }
    if (!finishFile()) {
      logError("OfflineDataSorted::writeSystemNGEventMessage", "Failed to write current qdt file");
      // The event is kept all the same: its file waits in memory and goes with the next try.
      addEvent(event);
      return false;
    }
  }
  // An event with no file open is kept too: the recording it ends had its records elsewhere.
  addEvent(event);
  return true;
}

void OfflineDataSorted::addEvent(const SystemNgEventMessage& event) {
  RdbEvent row;
  row.DataBaseEntryId = ++lastEntryId;
  row.Type = static_cast<eventid_t>(event.getEventType());
  row.EventTimeUTC = event.getEventTime();
  row.EventTimeZone = event.getTimeZone();
  row.TypeIndex = event.getIndex();
  row.Comment = event.getComment();
  events.push_back(row);
  metaInfo.addEvent(event);
}

void OfflineDataSorted::setHeaderMessages(const std::vector<const MessageArray*>& records) {
  finishFile();
  file_.setHeaderRecords(records);
}

void OfflineDataSorted::setHeaderMessages(const std::vector<std::unique_ptr<MessageArray>>& records) {
  std::vector<const MessageArray*> view;
  view.reserve(records.size());
  for (const std::unique_ptr<MessageArray>& record : records) view.push_back(record.get());
  setHeaderMessages(view);
}

void OfflineDataSorted::setQdtVersion(const TraceFileFormat::VersionBytes& version) { file_.setQdtVersion(version); }

void OfflineDataSorted::setLoggerTZ(const std::string& timeZone) {
  logInfo("OfflineDataSorted::setLoggerTZ", "Logger time zone: " + timeZone);
  loggerTimeZone = timeZone;
}

void OfflineDataSorted::setTraceFileMetaInfo(const TraceFileMetaInfo& info) { metaInfo = info; }

void OfflineDataSorted::addConfigBackupFile(const std::string& name) { metaInfo.addCfgBackup(name); }

// ---- files

bool OfflineDataSorted::finishFile() {
  if (pendingRow_.has_value()) return storePendingFile();
  if (file_.isEmpty()) return true;

  RdbTraceBlock row;
  const uint64_t first = file_.getFirstTimeStamp();
  const uint64_t last = file_.getLastTimeStamp();
  row.FileName = SortedSetNaming::firstFileName(namePrefix, nextBlockNumber, first, last);
  row.DataStartTimeUTC = first;
  row.DataEndTimeUTC = last;
  row.TimeZone = loggerTimeZone;
  const std::string localName = SortedSetNaming::toLocalTimeFileName(row);
  if (!localName.empty()) row.FileName = localName;
  row.BlockNumber = nextBlockNumber;
  row.FilePath = std::string(kOfflineDataSortedTracePath);
  row.LoggerModuleName = std::string(kOfflineDataSortedModule);
  row.DataBaseEntryId = ++lastEntryId;
  row.CfgBackupFile = metaInfo.getCfgBackupsText();

  const std::set<uint64_t>& keys = file_.channelKeys();
  for (uint64_t key : keys) metaInfo.markChannelHasData(static_cast<int64_t>(key));
  metaInfo.setStartTime(first);
  metaInfo.setEndTime(last);
  fillChannelDataColumns(keys, row);
  file_.clearChannelKeys();

  // Completing changes bytes that may be on their way to the disk.
  streamer_.settle();
  const uint64_t trailerOffset = file_.complete(metaInfo);
  row.DataFileSize = trailerOffset;
  row.DataSize = trailerOffset;
  ++nextBlockNumber;
  pendingRow_ = row;
  return storePendingFile();
}

bool OfflineDataSorted::storePendingFile() {
  const RdbTraceBlock row = *pendingRow_;
  return storeFile(file_.bytes(), row, true);
}

bool OfflineDataSorted::prepareWrite(const RdbTraceBlock& block) {
  logInfo("OfflineDataSorted::prepareWrite",
          "Write block data/" + block.FilePath.str() + block.FileName);
  // The disk the set is written to: its folder, or the folder that holds the zip part.
  std::string folder = currentPath;
  if (type.isZip() && !CommonFunc::getParentDirectory(currentPath, folder)) folder = ".";
  int64_t freeBytes = 0;
  try {
    freeBytes = CommonFunc::getFreeDiskSpace(folder);
  } catch (const QdSimpleException&) {
    freeBytes = 0;  // unknown counts as too little
  }
  if (freeBytes >= static_cast<int64_t>(kMinFreeDiskSpace)) return true;
  if (CommonFunc::pathExists(folder)) {
    logError("OfflineDataSorted::prepareWrite", "Insufficient disk space, minimum 12 MB required");
    setLastError(kOfflineDataSortedDiskFull, currentPath);
    return false;
  }
  logError("OfflineDataSorted::prepareWrite", "Target drive " + folder + " not found");
  setLastError(kOfflineDataSortedPathNotFound, currentPath);
  forgetZipStreams();
  return false;
}

bool OfflineDataSorted::storeFile(MemoryCache& buffer, const RdbTraceBlock& block, bool ownFile) {
  // The step asked for before this file is stored first: a set that holds the file can be
  // resumed from it.
  waitForProgress();
  if (!prepareWrite(block)) {
    // What was written ahead goes: the file waits in memory and is written whole next time.
    if (ownFile) streamer_.abandon();
    return false;
  }
  const std::string name = "data/" + block.FilePath.str() + block.FileName;
  const uint64_t size = buffer.getSize();
  if (type.isZip()) {
    if (!beginZipEntry(name)) {
      logError("OfflineDataSorted::prepareZip", "Corrupt ZIP stream, can not write block.");
      setLastError(kOfflineDataSortedWriteFailed, currentPath + "/" + name);
      return false;
    }
    bool written = true;
    for (size_t i = 0; i < buffer.getChunkCount() && written; ++i) {
      if (buffer.getChunkSize(i) != 0) written = writeZip(buffer.getChunkData(i), buffer.getChunkSize(i));
    }
    // Finished here, so that the part's size below counts the whole entry.
    written = written && endZipEntry();
    if (!written) {
      // The part is broken from here on; what the buffer holds stays for the caller.
      logError("OfflineDataSorted::storeFile", "Corrupt ZIP stream, can not write block.");
      setLastError(kOfflineDataSortedWriteFailed, currentPath + "/" + name);
      return false;
    }
    noteStored(buffer, block, ownFile, size, currentPath + "/" + name);
    if (zipWritePosition() < maxZipSize) return true;
    return splitZip();
  }

  const std::string path = currentPath + name;
  // The file's beginning was written ahead before complete() set its trailer offset.
  if (ownFile && streamer_.isStreaming() &&
      streamer_.complete(buffer, SortedTraceFile::kHeaderSize + TraceFileFormat::kTrailerOffsetSize, path)) {
    noteStored(buffer, block, ownFile, size, path);
    return true;
  }
  // Written under a temporary name that takes the final one only when complete: a failed
  // write leaves no half file in the set. The set's folders are opened without following
  // links, so a link inside the set leads no write out of it.
  if (!writeFileBelow(currentPath, name, buffer)) {
    const int err = errno;
    if (err == ELOOP || err == ENOTDIR) {
      logError("OfflineDataSorted::storeFile", "Refused block file " + path + ": " + std::strerror(err));
    }
    logError("OfflineDataSorted::prepareOut", "Corrupt output stream, can not write block.");
    setLastError(kOfflineDataSortedWriteFailed, path);
    return false;
  }
  noteStored(buffer, block, ownFile, size, path);
  return true;
}

void OfflineDataSorted::noteStored(MemoryCache& buffer, const RdbTraceBlock& block, bool ownFile, uint64_t size,
                                   const std::string& storedAt) {
  if (ownFile) {
    pendingRow_.reset();
    file_.reset();
    // The next file streams afresh, also after this one gave up streaming.
    streamer_.abandon();
  } else {
    buffer.resize(0);
  }
  totalSize += size;
  addedFiles.push_back(storedAt);
  traceBlocks.push_back(block);
}

// ---- blocks stored as they are

bool OfflineDataSorted::addFtpConnection(const FtpConnectionSettings& settings) {
  auto client = std::make_unique<CurlFTP>(this, false);
  if (!client->connect(settings)) return false;
  ftpClients.push_back(std::move(client));
  return true;
}

bool OfflineDataSorted::addUnsortableRemoteBlock(const std::string& remotePath, const RdbTraceBlock& block,
                                                 const std::string& host, int32_t port,
                                                 const ChannelMapping& mapping) {
  for (const std::unique_ptr<CurlFTP>& client : ftpClients) {
    if (client->getHost() == host && client->getPort() == port) {
      return addUnsortableRemoteBlock(remotePath, block, *client, mapping);
    }
  }
  return false;
}

bool OfflineDataSorted::addUnsortableRemoteBlock(const std::string& remotePath, RdbTraceBlock block,
                                                 IFileTransferClient& client, const ChannelMapping& mapping) {
  static constexpr const char* kTag = "OfflineDataSorted::addUnsortableRemoteBlock";
  logInfo(kTag, "FTP-Download: " + remotePath);
  try {
    MemoryCache content;
    auto transfer = [&]() {
      return client.downloadFileContent(remotePath, content, UINT32_MAX) && content.getSize() >= block.DataFileSize;
    };
    if (!transfer()) {
      if (!client.checkConnection()) {
        logError(kTag, "Failed to download " + remotePath);
        setLastError(kOfflineDataSortedNoFtp, remotePath);
        return false;
      }
      logInfo(kTag, "Lost FTP connection, reconnect succeeds");
      content.clear();
      if (!transfer()) {
        logError(kTag, "Failed to download " + remotePath);
        setLastError(kOfflineDataSortedFtpRead, remotePath);
        return false;
      }
    }
    return storeUnsortableBlock(content, block, mapping);
  } catch (const QdSimpleException& e) {
    if (std::string(e.what()) == "BadAllocInMemoryCache") setLastError(kOfflineDataSortedBadAlloc, remotePath);
    return false;
  }
}

bool OfflineDataSorted::addUnsortableLocalBlock(const std::string& localPath, RdbTraceBlock block,
                                                const ChannelMapping& mapping) {
  try {
    MemoryCache content;
    std::string lower = localPath;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // "IMAGE.zip/ENTRY": the block lies inside a zipped image, when that zip is a file.
    size_t zipAt = std::string::npos;
    for (size_t from = lower.find(".zip"); from != std::string::npos; from = lower.find(".zip", from + 1)) {
      const size_t end = from + 4;
      bool isFolder = false;
      if (end < lower.size() && (lower[end] == '/' || lower[end] == '\\') &&
          CommonFunc::pathExists(localPath.substr(0, end), &isFolder) && !isFolder) {
        zipAt = from;
        break;
      }
    }
    bool read = false;
    std::string refusal;
    if (!block.getDataRootPath().empty()) {
      read = offlineDataSortedReadBelowDataRoot(localPath, block.getDataRootPath(), content, refusal);
    } else if (zipAt != std::string::npos) {
      std::string entry = localPath.substr(zipAt + 5);
      std::replace(entry.begin(), entry.end(), '\\', '/');
      read = CommonFunc::readZipEntryToByteBuffer(localPath.substr(0, zipAt + 4), entry, content);
    } else {
      read = CommonFunc::readFileToByteBuffer(localPath, content);
    }
    // A block that cannot be read is not stored: an empty file listed as the block would
    // hide that its data are missing.
    if (!read) {
      if (refusal.empty()) {
        logError("OfflineDataSorted::addUnsortableLocalBlock", "Failed to read " + localPath);
      } else {
        logError("OfflineDataSorted::addUnsortableLocalBlock", "Refused block file " + localPath + ": " + refusal);
      }
      setLastError(kOfflineDataSortedReadFailed, localPath);
      return false;
    }
    return storeUnsortableBlock(content, block, mapping);
  } catch (const QdSimpleException&) {
    setLastError(kOfflineDataSortedBadAlloc, std::string());
    return false;
  }
}

bool OfflineDataSorted::storeUnsortableBlock(MemoryCache& buffer, RdbTraceBlock& block,
                                             const ChannelMapping& mapping) {
  const std::string module = block.LoggerModuleName.str();
  std::string name = block.FileName;
  if (offlineDataSortedContains(module, "camera")) {
    const size_t bar = module.find('|');
    if (isCluster && bar != std::string::npos) {
      const int32_t mainboard = std::atoi(module.c_str() + bar + 1);
      int64_t firstCamera = 1;
      for (const QLXTblEntry& member : clusterTable) {
        if (member.Mainboardnumber == mainboard) {
          firstCamera = member.CameraOffset;
          break;
        }
      }
      if (firstCamera != 1) name = SortedSetNaming::shiftCameraNumber(name, firstCamera);
    }
    if (mapping.getMappings().count(BUSID_CAMERA) != 0) name = SortedSetNaming::mapCameraNumber(name, mapping);
  }
  block.FileName = name;
  // The members of a cluster number their audio and filter blocks each on its own, so two of
  // them may carry one folder and name; camera numbers are moved apart above.
  if (isCluster && !offlineDataSortedContains(module, "camera")) TraceBlockNaming::placeInMemberFolder(block);
  // Folder and name come from a logger's database: they must name a file inside the set.
  std::string reason;
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
    logError("OfflineDataSorted::storeUnsortableBlock",
             "Refused block file " + block.FilePath.str() + block.FileName + ": " + reason);
    setLastError(kOfflineDataSortedWriteFailed, block.FilePath.str() + block.FileName);
    return false;
  }
  block.DataBaseEntryId = ++lastEntryId;
  return storeFile(buffer, block, false);
}

// ---- the end

void OfflineDataSorted::finish(bool writeSplitInformation) {
  waitForProgress();
  finishFile();
  writeReferenceDb();
  if (type.isZip() && writeSplitInformation) writeSplitInfo(writeSplitInformation);
}

bool OfflineDataSorted::writeProgressDatabase(const std::string& path) {
  MutexLocker lock(RdbWrapper::processRdbMutex());
  std::unique_ptr<ReferenceDb> db;
  if (isCluster) {
    db = std::make_unique<QLXReferenceDb>();
  } else {
    db = std::make_unique<ReferenceDb>(0);
  }
  // A new file in one transaction, synced as it is completed; a step stored on its own thread
  // writes the rows and events it was asked with.
  bool ok = db->createNewFile(path, rdbVersion) == 0;
  ok = ok && db->insert(progressOfStep_ ? progressEvents_ : events, false) == 0;
  ok = ok && db->insert(progressOfStep_ ? progressBlocks_ : traceBlocks, false) == 0;
  if (ok && isCluster) ok = static_cast<QLXReferenceDb&>(*db).insert(clusterTable) == 0;
  if (db->isOpen() && db->finishNewFile() != 0) ok = false;
  return ok;
}

void OfflineDataSorted::writeReferenceDb() {
  static constexpr const char* kTag = "OfflineDataSorted::finish";
  {
    MutexLocker lock(RdbWrapper::processRdbMutex());
    moveRdbFileAside();
    std::unique_ptr<ReferenceDb> db;
    if (isCluster) {
      db = std::make_unique<QLXReferenceDb>();
    } else {
      db = std::make_unique<ReferenceDb>(0);
    }
    // The temporary name of a zip set is reserved as an empty file; the database is new.
    if (CommonFunc::pathExists(rdbFile) && CommonFunc::getFileSize(rdbFile) == 0) RdbWrapper::removeRdbFile(rdbFile);
    // A new file is written in one transaction, with one sync at its end instead of one for
    // every table and list; a file that is there already is added to.
    const bool isNew = !CommonFunc::pathExists(rdbFile);
    bool ok = (isNew ? db->createNewFile(rdbFile, rdbVersion) : db->openDb(rdbFile, false, true, rdbVersion)) == 0;
    ok = ok && db->insert(events, false) == 0;
    ok = ok && db->insert(traceBlocks, false) == 0;
    if (ok && isCluster) ok = static_cast<QLXReferenceDb&>(*db).insert(clusterTable) == 0;
    if (isNew && db->isOpen()) {
      if (db->finishNewFile() != 0) ok = false;
    } else {
      db->closeDb();
    }
    if (!ok) {
      logError(kTag, "Failed to write the reference database " + rdbFile);
      setLastError(kOfflineDataSortedWriteFailed, rdbFile);
      databaseNotWritten();
    }
  }
  if (type.isZip()) {
    addLocalFile(rdbFile, kOfflineDataSortedRdbEntry, true, false, true);
    RdbWrapper::removeRdbFile(rdbFile);
  } else {
    const std::string target = currentPath + kOfflineDataSortedRdbEntry;
    // The new file was synced as it was completed; once its name is synced too, a crash
    // leaves the whole file under the name or none. A failed rename shows at close: the set
    // then has no database.
    if (target != rdbFile && RdbWrapper::replaceRdbFile(rdbFile, target)) {
      std::string folder;
      if (!CommonFunc::getParentDirectory(target, folder) || !syncPath(folder)) {
        logWarning(kTag, "Failed to sync the folder of " + target);
      }
    }
  }
}
