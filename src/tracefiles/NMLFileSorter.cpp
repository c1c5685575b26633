/*
 * Merges the trace blocks of one group into a single time-ordered file in which an NML record and
 * its ordinary copy should not both appear. Records of the NML module go into nml_ and those of
 * every other module into lss0_; sortMessages then cuts both sets channel by channel, at a frame
 * found in both or else by time, and moves what is left into merged_. writeSortedFile turns
 * merged_ into file bytes, derives the new block's columns and name from an input block, and
 * writes the file. It needs a successful sortMessages first and uses up merged_ and the channel
 * keys. Failures leave a code and a text for getError.
 */
#include "tracefiles/NMLFileSorter.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "tracefiles/LSSFileFunctions.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceBlockChannelSummary.h"
#include "tracefiles/TraceBlockFile.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

namespace F = TraceFileFormat;

// Also the output folder's name when the group has no lssLogger0 block.
constexpr const char* kNmlSorterNmlModule = "fpgamnml";
constexpr const char* kNmlSorterLssModule = "lssLogger0";
constexpr const char* kNmlSorterSortedModule = "fpgamnml_sorted";
constexpr uint64_t kNmlSorterSearchWindow = 5000000;  // µs after the first ordinary record
// Both ends count: for an ordinary frame at 1000, NML copies stamped 968 to 1008 qualify.
constexpr uint64_t kNmlSorterEarlierTolerance = 32;   // µs an NML copy may lie before the frame
constexpr uint64_t kNmlSorterLaterTolerance = 8;      // µs it may lie after it
constexpr uint8_t kNmlSorterCanErrorFrame = 1;
constexpr int32_t kNmlSorterLinErrorOrEvent = 2;
constexpr uint8_t kNmlSorterFlexRayStatic = 16;
constexpr uint8_t kNmlSorterFlexRayDynamic = 17;

// The test runs before the addition, so the sum cannot wrap. A wrapped upper bound would be a
// small number and the time windows built with it would match nothing.
uint64_t nmlSorterSaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The type is the first byte after the record header; the size test comes before it so that a
// record of a bare header is not read past its end.
bool nmlSorterIsSystemType(const MessageArray& record, uint8_t type) {
  return record.getMessageId() == MSGID_SYSTEMMESSAGE && record.getRecordSize() > F::kRecordHeaderSize &&
         record.getData()[F::kRecordHeaderSize] == type;
}

}  // namespace

// Looks at the time alone, so records of equal time are equivalent whatever their channel or
// content.
bool NMLFileSorter::MessageCompare::operator()(const std::unique_ptr<MessageArray>& a,
                                               const std::unique_ptr<MessageArray>& b) const {
  return a->getTimeStamp() < b->getTimeStamp();
}

NMLFileSorter::NMLFileSorter(const LogInstance* parent, RdbTraceBlockTbl blocks)
    : LogInstance(parent), blocks_(std::move(blocks)) {
  for (const RdbTraceBlock& block : blocks_) {
    if (block.LoggerModuleName.str() == kNmlSorterLssModule) {
      // Points into blocks_, so that table must not change while the sorter lives. The first match
      // wins; with none the pointer stays null, which writeSortedFile uses to choose module name,
      // folder, comment and checksum.
      lssBlock_ = &block;
      break;
    }
  }
}

NMLFileSorter::~NMLFileSorter() = default;

int32_t NMLFileSorter::getError(std::string& text) const {
  text = errorText_;
  return error_;
}

// A later failure replaces an earlier one. Code 0 stands for no failure, which writeSortedFile
// relies on.
void NMLFileSorter::fail(int32_t code, const std::string& text) {
  error_ = code;
  errorText_ = text;
}

// Picks the NML records whose channel keys sortMessages works through. Records of other IDs start
// no cut, but a cut made for a channel can still remove them.
bool NMLFileSorter::isChannelMessageId(uint16_t id) {
  return id == MSGID_CAN || id == MSGID_FLEXRAY || id == MSGID_LIN || id == MSGID_CAN_EXT || id == MSGID_GPIO ||
         id == MSGID_FLEXRAY_EXT;
}

// writeTraceFile writes its own file time, separator and end-of-file records; those of the inputs
// would otherwise end up in the middle of the output.
bool NMLFileSorter::isKeptMessage(const MessageArray& record) {
  const uint16_t id = record.getMessageId();
  return id != MSGID_FILETIME && id != MSGID_ENDOFFILE && !nmlSorterIsSystemType(record, SYSMSG_SEPARATOR);
}

// Records of IDs outside this list, MSGID_FLEXRAY among them, count as data frames without being
// parsed.
bool NMLFileSorter::isErrorOrEventMessage(const MessageArray& record) {
  const uint16_t id = record.getMessageId();
  if (id != MSGID_LIN && id != MSGID_CAN && id != MSGID_CAN_EXT && id != MSGID_FLEXRAY_EXT) return false;
  // A null message needs no test of its own: each cast then gives null and the result is false.
  const std::unique_ptr<MessageBase> message = createMessage(record.getData(), record.getRecordSize());
  if (const auto* lin = dynamic_cast<const LINTraceMessage*>(message.get())) {
    return lin->getLinMessageType() == kNmlSorterLinErrorOrEvent;
  }
  if (const auto* can = dynamic_cast<const CANTraceMessageBase*>(message.get())) {
    return can->getCanMessageType() == kNmlSorterCanErrorFrame || can->getErrorCode() != 0;
  }
  if (const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(message.get())) {
    return flexRay->getFrameType() != kNmlSorterFlexRayStatic && flexRay->getFrameType() != kNmlSorterFlexRayDynamic;
  }
  return false;
}

// LSS blocks and blocks without a data root are read by path. The others are read by the container
// and name that locate finds, and path then serves only the log.
bool NMLFileSorter::readBlockFile(const RdbTraceBlock& block, const std::string& path, MemoryCache& cache) {
  if (block.isLssBlock() || block.getDataRootPath().empty()) return CommonFunc::readFileToByteBuffer(path, cache);
  TraceBlockFile location;
  std::string reason;
  bool read = false;
  if (TraceBlockFile::locate(block, location, reason)) {
    if (location.kind == TraceBlockFile::Kind::ArchiveEntry) {
      return CommonFunc::readZipEntryToByteBuffer(location.container, location.name, cache);
    }
    read = readFileBelow(location.container, location.name, cache);
    // Copied at once, because later calls may overwrite errno. A file that is merely missing
    // (ENOENT) sets no reason here; the caller still gets false.
    const int err = errno;
    if (!read && (err == ELOOP || err == ENOTDIR || err == EINVAL)) reason = std::strerror(err);
  }
  if (!reason.empty()) logError("NMLFileSorter::fillMessageSets", "Refused block file " + path + ": " + reason);
  return read;
}

// The first block that cannot be read ends the whole run, and the sets then keep the records of
// the blocks before it.
bool NMLFileSorter::fillMessageSets() {
  const ChannelStartOffsets offsets;
  const ChannelMapping mapping;
  for (const RdbTraceBlock& block : blocks_) {
    std::string path;
    if (!block.isLssBlock()) {
      // Folder and name come from the logger's database: they must stay below the data root.
      std::string reason;
      path = block.getDataRootPath() + block.FilePath.str() + block.FileName;
      if (!TraceBlockNaming::isSafeBlockFile(block, reason)) {
        logError("NMLFileSorter::fillMessageSets", "Refused file name of block: " + reason);
        fail(kErrorRead, path);
        return false;
      }
    } else {
      try {
        path = block.getLssFileId();
      } catch (const std::exception&) {
        // The path is not known when getLssFileId throws, so the error names the file instead.
        fail(kErrorRead, block.FileName);
        return false;
      }
    }
    MemoryCache cache;
    if (!readBlockFile(block, path, cache)) {
      fail(kErrorRead, path);
      return false;
    }
    QdtFileCache reader(cache);
    reader.setTraceBlock(&block);
    reader.setUseTimeOffset(false);
    if (!reader.checkHeader()) {
      logError("NMLFileSorter::fillMessageSets", "Failed to read nml file.");
      fail(kErrorRead, path);
      return false;
    }
    // Overwritten with each block: outputVersion goes by the last one read.
    version_ = reader.getVersion();
    qdtVersion_ = reader.getQdtVersion();
    versionExtended_ = reader.isExtended();
    // Only to learn the file time; the leading records are read again below with the rest.
    reader.learnFileTimeAndRestart(offsets, mapping);
    // Every module name but the NML one leads to lss0_, not just lssLogger0.
    MessageSet& target = block.LoggerModuleName.str() == kNmlSorterNmlModule ? nml_ : lss0_;
    while (!reader.isAtEnd()) {
      std::unique_ptr<MessageArray> record = reader.nextMessage(offsets, mapping);
      // A null record ends this block's reading without failing the run.
      if (!record) break;
      if (isKeptMessage(*record)) target.insert(std::move(record));
    }
  }
  return true;
}

// The window counts from the earliest record of any channel, not of this one: if that lies at
// 2000000, records up to and including 7000000 are searched. Cuts made for earlier channels can
// move this start.
NMLFileSorter::MessageSet::iterator NMLFileSorter::findFirstLss0Message(int64_t key, bool dataFramesOnly) {
  if (lss0_.empty()) return lss0_.end();
  const uint64_t limit = nmlSorterSaturatingAdd((*lss0_.begin())->getTimeStamp(), kNmlSorterSearchWindow);
  for (auto it = lss0_.begin(); it != lss0_.end(); ++it) {
    if ((*it)->getTimeStamp() > limit) break;
    if ((*it)->getChannelKey() == key && (!dataFramesOnly || !isErrorOrEventMessage(**it))) return it;
  }
  return lss0_.end();
}

NMLFileSorter::MessageSet::iterator NMLFileSorter::findMatchingNmlMessage(const MessageArray& lss0Record) {
  const int64_t key = lss0Record.getChannelKey();
  for (auto it = nml_.begin(); it != nml_.end(); ++it) {
    // The key is compared first because isSameFrame may parse both records. The earliest match
    // wins.
    if ((*it)->getChannelKey() == key && isSameFrame(**it, lss0Record)) return it;
  }
  return nml_.end();
}

// Equal means close in time and the same in content. With the ordinary frame at 10 the window is 0
// to 18.
bool NMLFileSorter::isSameFrame(const MessageArray& nml, const MessageArray& lss0) {
  const uint64_t b = lss0.getTimeStamp();
  // Near the start of time the window is cut at 0 rather than wrapping round.
  const uint64_t earliest = b >= kNmlSorterEarlierTolerance ? b - kNmlSorterEarlierTolerance : 0;
  const uint64_t latest = nmlSorterSaturatingAdd(b, kNmlSorterLaterTolerance);
  const uint64_t a = nml.getTimeStamp();
  if (a < earliest || a > latest) return false;
  const std::unique_ptr<MessageBase> nmlMessage = createMessage(nml.getData(), nml.getRecordSize());
  const std::unique_ptr<MessageBase> lss0Message = createMessage(lss0.getData(), lss0.getRecordSize());
  if (!nmlMessage || !lss0Message) return false;
  // For LIN only the message's byte vector is compared, so other differences do not prevent a
  // match.
  if (nml.getMessageId() == MSGID_LIN) {
    const auto* first = dynamic_cast<const LINTraceMessage*>(nmlMessage.get());
    const auto* second = dynamic_cast<const LINTraceMessage*>(lss0Message.get());
    return first != nullptr && second != nullptr &&
           static_cast<const std::vector<uint8_t>&>(*first) == static_cast<const std::vector<uint8_t>&>(*second);
  }
  // The stamps may differ within the window, so they are made equal before equals compares the
  // rest. Only the parsed message changes; the record in nml_ keeps its time.
  nmlMessage->setTimeStamp(lss0Message->getTimeStamp());
  return nmlMessage->equals(*lss0Message);
}

// After a match, the matched frame stays and all later NML records go. Without one, only this
// channel's records from the reference's time on go: with a reference at 5000, a record at 4999
// stays and one at 5000 is removed.
void NMLFileSorter::adjustNmlMessageSet(const MessageArray& reference, bool afterMatch) {
  if (afterMatch) {
    // Everything after the first copy of the matched frame, whatever its channel.
    for (auto it = nml_.begin(); it != nml_.end(); ++it) {
      if ((*it)->isSameMessage(reference)) {
        // The reference may itself be among the erased records, so it must not be read after this.
        nml_.erase(std::next(it), nml_.end());
        return;
      }
    }
    return;
  }
  const int64_t key = reference.getChannelKey();
  const uint64_t from = reference.getTimeStamp();
  for (auto it = nml_.begin(); it != nml_.end();) {
    if ((*it)->getChannelKey() == key && (*it)->getTimeStamp() >= from) {
      it = nml_.erase(it);
    } else {
      ++it;
    }
  }
}

// Removes the channel's records ahead of the reference, error frames included, and with inclusive
// the reference too, since its NML copy stays. Other channels are left alone.
void NMLFileSorter::adjustLss0MessageSet(MessageSet::iterator reference, bool inclusive) {
  const int64_t key = (*reference)->getChannelKey();
  // Erasing waits until the loop is over, because each round still reads the reference, which may
  // be on this list.
  std::vector<MessageSet::iterator> doomed;
  for (auto it = lss0_.begin(); it != lss0_.end(); ++it) {
    if ((*it)->getChannelKey() != key) continue;
    if ((*it)->isSameMessage(**reference)) {
      if (inclusive) doomed.push_back(it);
      break;
    }
    doomed.push_back(it);
  }
  for (auto it : doomed) lss0_.erase(it);
}

bool NMLFileSorter::sortMessages() {
  if (!fillMessageSets()) return false;
  if (nml_.empty() && lss0_.empty()) {
    // Nothing to write: a file without records would have no time to be named after.
    logError("NMLFileSorter::sortMessages", "No records in the files of the group.");
    fail(kErrorRead, blocks_.empty() ? std::string() : blocks_.front().getDataRootPath() +
                                                           blocks_.front().FilePath.str() + blocks_.front().FileName);
    return false;
  }
  // Collected before any cut, so a channel is still visited when an earlier channel's match has
  // removed its NML records.
  std::set<int64_t> keys;
  for (const auto& record : nml_) {
    if (isChannelMessageId(record->getMessageId())) keys.insert(record->getChannelKey());
  }
  for (int64_t key : keys) {
    // Error and event records are passed over here, so that the cut rests on a data frame.
    auto first = findFirstLss0Message(key, true);
    if (first != lss0_.end()) {
      auto match = findMatchingNmlMessage(**first);
      if (match != nml_.end()) {
        // With the NML copy at 990 and the ordinary frame at 1000, NML records after 990 go, and
        // so do this channel's ordinary ones up to and including 1000: the frame is written once,
        // at 990.
        adjustNmlMessageSet(**match, true);
        adjustLss0MessageSet(first, true);
        continue;
      }
    }
    // No common frame was found: the channel's first record in the window, of whatever kind, sets
    // the time at which NML records give way to ordinary ones.
    auto any = findFirstLss0Message(key, false);
    if (any != lss0_.end()) {
      adjustNmlMessageSet(**any, false);
      adjustLss0MessageSet(any, false);
    }
  }
  // NML records first, so that at equal times they come before the ordinary ones.
  while (!nml_.empty()) merged_.insert(nml_.extract(nml_.begin()));
  while (!lss0_.empty()) merged_.insert(lss0_.extract(lss0_.begin()));
  // Taken after the cuts, so the keys describe just the records that will be written.
  for (const auto& record : merged_) collectChannelKeys(channelKeys_, *record);
  return true;
}

TraceFileFormat::VersionBytes NMLFileSorter::outputVersion() const {
  // The file carries the plain magic, so its version must be one of the plain form. An
  // extended input lends the version of the data it came from; records are always written in
  // the current layout, so the oldest form (one more byte per record) is never claimed.
  const F::VersionBytes candidate = versionExtended_ ? qdtVersion_ : version_;
  const uint32_t word = F::makeVersion(candidate);
  if (F::isKnownQdtVersion(word) && candidate[0] != F::kLegacyMajorVersion) return candidate;
  return F::versionBytes(F::kQdtWriteVersion);
}

void NMLFileSorter::appendMessage(const MessageBase& message, MemoryCache& cache) {
  const uint64_t size = message.getLength() + F::kRecordLengthSize;
  cache.reserve(size);
  // Fetched after reserve, which makes the room, and before grow, which counts the new bytes as
  // used: it has to point at their start.
  uint8_t* cursor = cache.getWritePointer();
  cache.grow(size);
  message.writeToByteArray(cursor, size, false);
}

// Copies the record's bytes as they are, so its time stamp must already be relative to the file
// time.
void NMLFileSorter::appendRecord(const MessageArray& record, MemoryCache& cache) {
  const uint64_t size = record.getRecordSize();
  cache.reserve(size);
  uint8_t* at = cache.getWritePointer();
  cache.grow(size);
  std::memcpy(at, record.getData(), size);
}

// merged_ must not be empty. first and last are absolute times, while stamps in the file are
// relative: with a file time of 1000000, a first record at 1000250 gives a rest of 250. The loop
// rewrites the stamps in merged_ itself, so a second pass would subtract the file time twice.
void NMLFileSorter::writeTraceFile(MemoryCache& cache, uint64_t& first, uint64_t& last) {
  first = (*merged_.begin())->getTimeStamp();
  last = (*merged_.rbegin())->getTimeStamp();
  const uint64_t fileTime = F::fileTimeFor(first);
  const uint64_t rest = first - fileTime;
  cache.append(F::kQdtMagic.data(), F::kQdtMagic.size());
  const F::VersionBytes version = outputVersion();
  cache.append(version.data(), version.size());
  appendMessage(FileTimeMessage(fileTime, rest), cache);
  appendMessage(SystemMessage(SYSMSG_INFO, std::string(F::kClientWrittenMarker), rest), cache);
  appendMessage(SystemMessage(SYSMSG_SEPARATOR, std::string(F::kEndOfHeaderText), rest), cache);
  uint64_t lastStamp = rest;
  for (const auto& record : merged_) {
    // The set's order rests on the time stamps; the node is written out, never re-sorted.
    auto& raw = const_cast<MessageArray&>(*record);
    raw.setTimeStamp(raw.getTimeStamp() - fileTime);
    lastStamp = raw.getTimeStamp();
    appendRecord(raw, cache);
  }
  appendMessage(EofMessage(0, lastStamp), cache);
}

// Locates the target from result_, whose folder and name must be final by now. With a data root,
// path serves only the log.
bool NMLFileSorter::writeBlockFile(const MemoryCache& cache, const std::string& folder, const std::string& path) {
  if (result_.getDataRootPath().empty()) {
    return CommonFunc::createDirectories(folder) && CommonFunc::writeBuffersToFile(cache, path);
  }
  TraceBlockFile location;
  std::string reason;
  // A set inside an archive takes no file here.
  if (!TraceBlockFile::locate(result_, location, reason) || location.kind != TraceBlockFile::Kind::Below) return false;
  if (writeFileBelow(location.container, location.name, cache)) return true;
  const int err = errno;
  if (err == ELOOP || err == ENOTDIR) {
    logError("NMLFileSorter::writeSortedFile", "Refused block file " + path + ": " + std::strerror(err));
  }
  return false;
}

bool NMLFileSorter::writeSortedFile() {
  if (merged_.empty()) {
    // Keeps the error sortMessages may have left. A second call after a successful write also ends
    // here, as merged_ is empty by then.
    if (error_ == 0) fail(kErrorWrite, std::string());
    return false;
  }
  MemoryCache cache;
  uint64_t first = 0;
  uint64_t last = 0;
  writeTraceFile(cache, first, last);
  merged_.clear();

  // A copy, so the input block keeps its columns. front() exists because merged_ holds records
  // read from some block.
  result_ = lssBlock_ != nullptr ? *lssBlock_ : blocks_.front();
  const size_t backup = result_.FileName.rfind(".bckp");
  // Whatever follows .bckp is dropped as well: a.bckp1 becomes a.qdt.
  if (backup != std::string::npos) result_.FileName = result_.FileName.substr(0, backup) + ".qdt";
  result_.LoggerModuleName = lssBlock_ != nullptr ? kNmlSorterLssModule : kNmlSorterSortedModule;
  result_.FilePath = lssBlock_ != nullptr ? std::string("lss/") : std::string(kNmlSorterNmlModule) + "/";
  result_.DataStartTimeUTC = first;
  result_.DataEndTimeUTC = last;
  result_.setLssFlag(false);
  fillChannelDataColumns(channelKeys_, result_);
  channelKeys_.clear();
  if (lssBlock_ != nullptr) result_.Comment = result_.Comment.str() + ", modified by client to include first frame data";

  const size_t blockAt = result_.FileName.find("_Block");
  // Starting one past the match skips the underscore of _Block itself. Log_Block12_x_y.qdt has its
  // next underscore at 11, so Log_Block12_ is kept and the new times follow. Without _Block the
  // first underscore in the name decides.
  const size_t cut = result_.FileName.find('_', blockAt == std::string::npos ? 0 : blockAt + 1);
  const std::string kept = cut == std::string::npos ? result_.FileName + "_" : result_.FileName.substr(0, cut + 1);
  result_.FileName = kept + TraceBlockNaming::utcTimeText(first) + "_" + TraceBlockNaming::utcTimeText(last) + ".qdt";

  // Must come after the last record is appended and before the bytes are written out.
  if (lssBlock_ != nullptr) LSSFileFunctions::updateEofChecksum(cache);

  const std::string folder = result_.getDataRootPath() + result_.FilePath.str();
  const std::string path = folder + result_.FileName;
  // The name comes from the logger's database: it must name a file right in the folder.
  if (!TraceBlockNaming::isPlainFileName(result_.FileName)) {
    logError("NMLFileSorter::writeSortedFile", "Refused file name of sorted block.");
    fail(kErrorWrite, path);
    return false;
  }
  if (!writeBlockFile(cache, folder, path)) {
    fail(kErrorWrite, path);
    return false;
  }
  result_.DataFileSize = cache.getSize();
  result_.DataSize = cache.getSize();
  result_.setAlternativeFileName("");
  return true;
}
