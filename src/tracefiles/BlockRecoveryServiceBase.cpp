/*
 * Repairs trace blocks that the reference database lists as corrupt and brings files, rows and
 * summaries into line. runOnDatabase takes the blocks one after another: fetchCorruptTraceBlock
 * yields a local path, recoverCorruptTraceBlock copies readable messages into a new file and puts
 * its path in place of the first, and storeRecoveredTraceBlock takes that path. Only then are the
 * block's row and its summary updated. A block that could not be handled this time keeps its row,
 * while one without usable data loses it. The last error is kept as a code and a text for the
 * caller to fetch.
 */
#include "tracefiles/BlockRecoveryServiceBase.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <system_error>

#include "common/CommonFunc.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageBase.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummary.h"
#include "rdb/RdbTraceSummaryTbl.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/BlockRecoveryListener.h"
#include "tracefiles/LSSFileFunctions.h"
#include "tracefiles/QDTraceFile.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/TraceBlockChannelSummary.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

constexpr uint64_t kBlockRecoveryGap = 3600000000;  // one hour in µs ends the readable part
// Reading a damaged file stops once this many bad records have been counted, so that a long
// unreadable stretch does not have to be worked through to its end.
constexpr int kBlockRecoveryMaxBadRecords = 100;
constexpr uint16_t kBlockRecoveryInvalidId = 0xFFFF;
constexpr int32_t kBlockRecoveryLogLevel = 0;
constexpr int32_t kBlockRecoveryFileMissing = 9;

// The current local time as "[YYYY-MM-DD]_hh.mm.ss".
std::string blockRecoveryLocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  snprintf(text, sizeof text, "[%d-%02d-%02d]_%02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// The 16 columns a summary takes over from its blocks.
constexpr std::string RdbTraceSummary::*kBlockRecoverySummaryColumns[] = {
    &RdbTraceSummary::CAN_CANextData, &RdbTraceSummary::MOST25Data, &RdbTraceSummary::SerialData,
    &RdbTraceSummary::EthernetData,   &RdbTraceSummary::FlexRayData, &RdbTraceSummary::LINData,
    &RdbTraceSummary::ApixData,       &RdbTraceSummary::MOST150Data, &RdbTraceSummary::CameraData,
    &RdbTraceSummary::AnalogData,     &RdbTraceSummary::GpioData,    &RdbTraceSummary::AudioData,
    &RdbTraceSummary::CCPXCPData,     &RdbTraceSummary::DiagData,    &RdbTraceSummary::GPSData,
    &RdbTraceSummary::ECLData};
// The order must match the summary columns above: addToSummary pairs the two lists by index, so a
// column added or moved in one has to be added or moved in the other.
constexpr RdbText RdbTraceBlock::*kBlockRecoveryBlockColumns[] = {
    &RdbTraceBlock::CAN_CANextData, &RdbTraceBlock::MOST25Data, &RdbTraceBlock::SerialData,
    &RdbTraceBlock::EthernetData,   &RdbTraceBlock::FlexRayData, &RdbTraceBlock::LINData,
    &RdbTraceBlock::ApixData,       &RdbTraceBlock::MOST150Data, &RdbTraceBlock::CameraData,
    &RdbTraceBlock::AnalogData,     &RdbTraceBlock::GpioData,    &RdbTraceBlock::AudioData,
    &RdbTraceBlock::CCPXCPData,     &RdbTraceBlock::DiagData,    &RdbTraceBlock::GPSData,
    &RdbTraceBlock::ECLData};

}  // namespace

// The listener and the interrupt flag may both be null: reports are then left out, and the run
// counts as not interrupted. They are kept as pointers, so when given they must outlive the
// service.
BlockRecoveryServiceBase::BlockRecoveryServiceBase(std::string workFolder, std::string databasePath,
                                                   BlockRecoveryListener* listener, InterruptFlag* interruptFlag)
    : workFolder_(std::move(workFolder)),
      databasePath_(std::move(databasePath)),
      listener_(listener),
      interruptFlag_(interruptFlag) {}

BlockRecoveryServiceBase::~BlockRecoveryServiceBase() = default;

int32_t BlockRecoveryServiceBase::getLastError(std::string& text) const {
  text = errorText_;
  return error_;
}

void BlockRecoveryServiceBase::setLastError(int32_t code, const std::string& text) {
  error_ = code;
  errorText_ = text;
}

void BlockRecoveryServiceBase::setTexts(std::string foundText, std::string recoverText) {
  foundText_ = std::move(foundText);
  recoverText_ = std::move(recoverText);
}

// The flag is read under its own mutex, as another thread may set it during the run.
bool BlockRecoveryServiceBase::isInterrupted() const {
  if (interruptFlag_ == nullptr) return false;
  std::lock_guard<std::mutex> lock(interruptFlag_->mutex);
  return interruptFlag_->interrupted;
}

void BlockRecoveryServiceBase::onTraceSummaryUpdated(const RdbTraceSummary&) {}
void BlockRecoveryServiceBase::onTraceBlocksRemoved(std::vector<DataSpan>) {}

// Joins two channel lists into one without duplicates. Commas and spaces both separate, so a name
// cannot contain either, and "n/a" counts as no entry. The set sorts the names as text: "CAN2,
// CAN1" merged with "CAN10, CAN2" gives "CAN1, CAN10, CAN2". Two lists without entries give "n/a"
// again.
std::string BlockRecoveryServiceBase::mergeChannelLists(const std::string& summaryText, const std::string& blockText) {
  const std::string joined = summaryText + "," + blockText;
  std::set<std::string> pieces;
  size_t start = 0;
  while (start <= joined.size()) {
    const size_t end = joined.find_first_of(", ", start);
    const std::string piece = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty() && piece != "n/a") pieces.insert(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (pieces.empty()) return "n/a";
  std::string merged;
  for (const std::string& piece : pieces) merged += (merged.empty() ? "" : ", ") + piece;
  return merged;
}

bool BlockRecoveryServiceBase::checkCorruptFiles() {
  ReferenceDb db(kBlockRecoveryLogLevel);
  if (db.openDb(databasePath_, true, false, ReferenceDb::kFormatVersion) != 0) {
    setLastError(kErrorDatabase, databasePath_);
    return false;
  }
  // runOnDatabase returns from several places; closing the database here covers all of them.
  const bool result = runOnDatabase(db);
  db.closeDb();
  return result;
}

bool BlockRecoveryServiceBase::runOnDatabase(ReferenceDb& db) {
  RdbTraceBlockTbl found;
  // A negative result is an error, whereas an empty table is a normal outcome that ends below with
  // true.
  if (db.getTraceBlockTblCorrupt(found) < 0) {
    setLastError(kErrorDatabase, databasePath_);
    return false;
  }
  std::vector<RdbTraceBlock> blocks;
  for (const RdbTraceBlock& block : found) {
    // Blocks of camera modules and blocks recorded with size 0 are not tried and keep their rows.
    if (block.LoggerModuleName.str().find("Camera") == std::string::npos && block.DataFileSize != 0) {
      blocks.push_back(block);
    }
  }
  if (blocks.empty()) return true;

  if (listener_ != nullptr) listener_->onStatusText(foundText_);
  RdbTraceSummaryTbl summaryTbl;
  db.getTraceSummaryTbl(summaryTbl);
  // The summaries are loaded once and changed in this copy, so when several blocks belong to one
  // summary, each adds to the totals left by the one before.
  std::vector<RdbTraceSummary> summaries(summaryTbl.begin(), summaryTbl.end());
  std::vector<DataSpan> removed;
  // Holds the latest error that concerned a single block. Such an error does not stop the loop,
  // but it makes the whole run return false at the end.
  int32_t passingError = 0;
  std::string passingText;
  const size_t n = blocks.size();
  for (size_t i = 0; i < n; ++i) {
    RdbTraceBlock& block = blocks[i];
    const std::string progressText =
        foundText_ + "\n\n" + recoverText_ + " " + std::to_string(i + 1) + " / " + std::to_string(n);
    logInfo("BlockRecoveryServiceBase::checkCorruptFiles", "Recovering trace block " + block.FileName);
    // Counts the blocks finished before this one: four blocks report 0, 25, 50 and 75, so 100 is
    // not reached here.
    const int percentage = static_cast<int>(100 * i / n);
    if (listener_ != nullptr) {
      // A stop asked for by the listener is no error: the loop ends, removed blocks are still
      // reported, and the result depends only on errors met so far.
      if (!listener_->onProgress(progressText, percentage)) break;
      listener_->onStatusText(progressText);
    }

    const std::string originalName = block.FileName;
    std::string path;
    if (!fetchCorruptTraceBlock(block, path)) {
      // These errors concern the connection or login rather than this one block, so the remaining
      // blocks are not tried.
      if (error_ == kErrorNotConnected || error_ == kErrorServerNotFound || error_ == kErrorLoginFailed) return false;
      // The file may be there next time: the block stays as it is.
      logWarning("BlockRecoveryServiceBase::checkCorruptFiles",
                 "Fetching trace block " + originalName + " failed, block is kept: " + errorText_);
      passingError = error_;
      passingText = errorText_;
      continue;
    }
    const RdbTraceBlock before = block;
    const Recovery recovery = recoverCorruptTraceBlock(block, path);
    if (recovery == Recovery::Failed) {
      logWarning("BlockRecoveryServiceBase::checkCorruptFiles",
                 "Recovering trace block " + originalName + " failed here, block is kept: " + errorText_);
      passingError = error_;
      passingText = errorText_;
      continue;
    }
    if (recovery == Recovery::Unusable) {
      logWarning("BlockRecoveryServiceBase::checkCorruptFiles",
                 "Recovering trace block " + originalName + " failed. Block is removed from RDB");
      db.deleteTraceBlock(before.DataBaseEntryId);
      // The range starts and ends at the same id, so it covers just this block.
      removed.push_back(DataSpan{DataSpan::kIdRange, before.DataBaseEntryId, before.DataBaseEntryId, 0});
      continue;
    }
    // The repaired file is in place before the row says so: a failed store leaves the row.
    if (!storeRecoveredTraceBlock(block, path)) {
      if (error_ == kErrorFolderNotWritable) return false;
      logWarning("BlockRecoveryServiceBase::checkCorruptFiles",
                 "Storing recovered trace block " + originalName + " failed, block is kept: " + errorText_);
      passingError = error_;
      passingText = errorText_;
      continue;
    }
    db.updateTraceBlock(block);
    if (isInterrupted()) return false;
    addToSummary(db, summaries, block);
  }
  onTraceBlocksRemoved(removed);
  if (passingError != 0) {
    setLastError(passingError, passingText);
    return false;
  }
  return true;
}

// Adds a repaired block to the summary whose id range it falls in: the one whose StartUpDbIdLink
// lies below the block's id while the next summary's link lies above it. With links 10, 50 and 90,
// a block with id 60 goes to the summary at 50. This relies on summaries being in ascending order
// of their links. If the matching summary is not valid, no other takes its place and nothing is
// added.
void BlockRecoveryServiceBase::addToSummary(ReferenceDb& db, std::vector<RdbTraceSummary>& summaries,
                                            const RdbTraceBlock& block) {
  const uint64_t id = block.DataBaseEntryId;
  for (size_t s = 0; s < summaries.size(); ++s) {
    RdbTraceSummary& summary = summaries[s];
    if (summary.Valid == 0 || summary.StartUpDbIdLink >= id) continue;
    if (s + 1 < summaries.size() && summaries[s + 1].StartUpDbIdLink <= id) continue;
    summary.AllDataFileSize += block.DataFileSize;
    summary.AllDataSize += block.DataSize;
    for (size_t c = 0; c < std::size(kBlockRecoverySummaryColumns); ++c) {
      std::string& column = summary.*kBlockRecoverySummaryColumns[c];
      column = mergeChannelLists(column, (block.*kBlockRecoveryBlockColumns[c]).str());
    }
    db.updateTraceSummary(summary);
    onTraceSummaryUpdated(summary);
    return;
  }
}

// Builds a repaired file in the work folder and rewrites block to describe it. Repaired means that
// path now names the new file. Failed stands for a problem on this side, such as a missing or
// unwritable file, and the caller keeps the block. Unusable means the file gave nothing to
// recover, and the caller deletes the row, so a local problem must not be reported that way.
BlockRecoveryServiceBase::Recovery BlockRecoveryServiceBase::recoverCorruptTraceBlock(RdbTraceBlock& block,
                                                                                      std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // Not read, so nothing is known of it: a file still on its way is no reason to drop a block.
    setLastError(kBlockRecoveryFileMissing, path);
    return Recovery::Failed;
  }
  QDTraceFileLoader loader;
  if (!loader.open(path)) return Recovery::Unusable;
  if (!loader.isValid()) {
    loader.close();
    // The loader takes a name with ".gz" as compressed. A copy carries that name, so the
    // damaged file stays as it is whatever the copy turns out to be.
    const std::string copy = CommonFunc::getUniqueFileName(workFolder_, "corrupt", ".qdt.gz");
    if (!CommonFunc::copyFile(path, copy)) {
      setLastError(23, copy);
      return Recovery::Failed;
    }
    if (!loader.open(copy) || !loader.isValid()) {
      loader.close();
      std::filesystem::remove(copy, ec);
      return Recovery::Unusable;
    }
  }

  const std::string repaired = CommonFunc::getUniqueFileName(workFolder_, "recover", ".qdt");
  QDTraceFile writer;
  if (!writer.open(repaired)) {
    setLastError(23, repaired);
    return Recovery::Failed;
  }
  std::set<uint64_t> keys;
  uint64_t fileTime = 0;
  uint64_t first = 0;
  uint64_t last = 0;
  std::unique_ptr<MessageBase> held;
  std::vector<std::unique_ptr<MessageBase>> pending;
  int bad = 0;
  // Writing a message and noting its channels belong together, so that the channel columns filled
  // later describe what went into the repaired file.
  auto writeOut = [&](const MessageBase& message) {
    writer.write(message);
    collectChannelKeys(keys, message);
  };
  while (!loader.isAtEnd() && bad < kBlockRecoveryMaxBadRecords) {
    std::unique_ptr<MessageBase> message = loader.nextMessage();
    if (!message) {
      ++bad;
      continue;
    }
    // Time stamps are relative to the file time, so messages that come before it wait in pending.
    // With a file time of 1000000, an early stamp of 250 becomes 1000250. Should no file time
    // arrive, the waiting messages are not written.
    if (const auto* time = dynamic_cast<const FileTimeMessage*>(message.get())) {
      fileTime = time->getFileTime();
      for (std::unique_ptr<MessageBase>& early : pending) {
        early->setTimeStamp(early->getTimeStamp() + fileTime);
        writeOut(*early);
      }
      // Emptied so that a further file time message does not shift and write the same messages
      // again.
      pending.clear();
    }
    if (message->getMessageId() == kBlockRecoveryInvalidId) {
      ++bad;
      continue;
    }
    // This branch leaves before the counter is reset, so bad records add up until the file time is
    // known.
    if (fileTime == 0) {
      pending.push_back(std::move(message));
      continue;
    }
    // From here on only bad records in a row count towards the limit; a good message starts the
    // count afresh.
    bad = 0;
    const uint64_t t = message->getTimeStamp() + fileTime;
    if (first == 0) first = t;
    // A gap of exactly 3600000000 already ends the file. The message behind the gap is not taken
    // over, and last still holds the time from before it, which later goes into the file name and
    // the row.
    if (last != 0 && t - last >= kBlockRecoveryGap) {
      logWarning("BlockRecoveryServiceBase::recoverCorruptTraceBlock",
                 "[BZ10067] Found 1h gap between two messages -> close recovered trace file");
      break;
    }
    message->setTimeStamp(t);
    if (held) writeOut(*held);
    held = std::move(message);
    last = t;
  }
  loader.close();
  const bool wroteAny = writer.hasData();
  if (!writer.close()) {
    std::filesystem::remove(repaired, ec);
    setLastError(23, repaired);
    return Recovery::Failed;
  }
  if (!wroteAny) {
    // Nothing readable: the block has no data to give back.
    std::filesystem::remove(repaired, ec);
    return Recovery::Unusable;
  }
  if (block.isLssBlock()) {
    MemoryCache cache;
    if (!CommonFunc::readFileToByteBuffer(repaired, cache)) {
      setLastError(23, repaired);
      return Recovery::Failed;
    }
    // The checksum depends on the file's content, so it is renewed only after the writer has
    // closed the file, and before the size is taken below.
    LSSFileFunctions::updateEofChecksum(cache);
    if (!CommonFunc::writeBuffersToFile(cache, repaired)) {
      setLastError(23, repaired);
      return Recovery::Failed;
    }
  }

  // Keeps the old name up to the first underscore after "Block" and puts the new start and end
  // times behind it: from "LoggerBlock12_a_b.qdt" the part "LoggerBlock12_" stays. Without "Block"
  // or such an underscore the name consists of the times alone. From here on nothing fails any
  // more, so on the earlier returns block is still as the caller passed it.
  const size_t blockAt = block.FileName.find("Block");
  const size_t cut = blockAt == std::string::npos ? std::string::npos : block.FileName.find('_', blockAt);
  const std::string kept = cut == std::string::npos ? std::string() : block.FileName.substr(0, cut + 1);
  const std::string newName =
      kept + TraceBlockNaming::utcTimeText(first) + "_" + TraceBlockNaming::utcTimeText(last) + ".qdt";
  const size_t corrupt = block.LoggerModuleName.str().find("_corrupt");
  // The marker goes together with whatever follows it: "Logger1_corrupt" becomes "Logger1".
  if (corrupt != std::string::npos) block.LoggerModuleName = block.LoggerModuleName.str().substr(0, corrupt);
  // rfind from position 0 tests whether the path begins with "lss"; other paths stay as they are.
  if (block.FilePath.str().rfind("lss", 0) == 0) block.FilePath = "logic_repaired/";
  block.FileName = newName;
  block.DataStartTimeUTC = first;
  block.DataEndTimeUTC = last;
  const uint64_t size = std::filesystem::file_size(repaired, ec);
  // On an error file_size returns the largest possible value, which must not get into the row or
  // the summary totals.
  block.DataFileSize = ec ? 0 : size;
  block.DataSize = block.DataFileSize;
  block.Comment = "client recovered trace file at " + blockRecoveryLocalTimeText();
  fillChannelDataColumns(keys, block);
  path = repaired;
  return Recovery::Repaired;
}
