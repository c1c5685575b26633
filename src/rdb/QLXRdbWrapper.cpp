/*
 * Carries a cluster table alongside the event, block and summary tables of a plain wrapper,
 * through reading, saving and replacing. The overrides add the cluster's part to the base's work:
 * createFileDb supplies the database type that the casts in readExtraTables and saveExtraTables
 * rely on, and prepareReadBlocks turns text tags in the blocks back into numbers. The public
 * setters all end in replaceTables, which swaps the four tables under their locks. The cluster
 * table is reached only under its own mutex.
 */
#include "rdb/QLXRdbWrapper.h"

#include <charconv>
#include <mutex>

#include "common/CommonFunc.h"
#include "rdb/MergedTraceSummary.h"
#include "rdb/QLXReferenceDb.h"

namespace {

constexpr const char* kQLXRdbWrapperInit = "QLXRdbWrapper::initialiseFromRdbFile";
// An array rather than a pointer, so that sizeof counts its characters: 11 with the terminating
// zero, hence 10 to skip in clusterOffsetOf.
constexpr const char kQLXRdbWrapperOffsetTag[] = "qlxOffset|";

}  // namespace

QLXRdbWrapper::QLXRdbWrapper(const LogInstance* parent) : RdbWrapper(parent) {}

QLXRdbWrapper::~QLXRdbWrapper() = default;

std::string QLXRdbWrapper::initLogTag() const { return kQLXRdbWrapperInit; }

void QLXRdbWrapper::logOpenFailure(const std::string& path) {
  logError(kQLXRdbWrapperInit, "Failed to open: " + path);
}

void QLXRdbWrapper::logReadCounts(size_t /*events*/, size_t blocks) {
  logInfo(kQLXRdbWrapperInit, "Read " + std::to_string(blocks) + " traceblocks");
}

void QLXRdbWrapper::prepareReadBlocks(RdbTraceBlockTbl& blocks, int32_t defaultMainboardNumber) {
  applyBlockOffsets(blocks);
  for (RdbTraceBlock& block : blocks) {
    // The merge ends each module name with "|" and the member's mainboard number.
    const int32_t member = MergedTraceSummary::memberNumberOf(block.LoggerModuleName);
    // Only a negative result falls back to the default; 0 is a member number like the others and
    // is kept.
    block.setMemberIndex(member < 0 ? defaultMainboardNumber : member);
  }
}

void QLXRdbWrapper::readExtraTables(ReferenceDb& db) {
  std::lock_guard<Mutex> lock(qlxMutex_);
  QLXTbl rows;
  if (static_cast<QLXReferenceDb&>(db).getQLXTbl(rows) < 0) {
    logInfo(kQLXRdbWrapperInit, "No QLX Table found, assume Offline-Init process");
    // The failed query does not fail the read. Clearing drops rows that may have arrived before
    // the error, and the assignment below then also removes the table of an earlier file.
    rows.clear();
  }
  qlxTbl_ = std::move(rows);
}

void QLXRdbWrapper::takeSavedExtraTables(RdbWrapper& source) {
  auto* cluster = dynamic_cast<QLXRdbWrapper*>(&source);
  QLXTbl rows;
  if (cluster != nullptr) {
    // The two cluster mutexes are held one after the other, never together, so two wrappers need
    // no lock order between them. A source of another type leaves rows empty, which empties this
    // table too.
    MutexLocker lock(cluster->qlxMutex_);
    rows = std::move(cluster->qlxTbl_);
    cluster->qlxTbl_.clear();
  }
  std::lock_guard<Mutex> lock(qlxMutex_);
  qlxTbl_ = std::move(rows);
}

// Uses the first tag in the comment and reads digits up to the first other character:
// "qlxOffset|-250|x" gives -250. Text that is no number, or one too large for 64 bits, gives 0 and
// still true; without the tag, offset is left untouched.
bool QLXRdbWrapper::clusterOffsetOf(const std::string& comment, int64_t& offset) {
  const size_t at = comment.find(kQLXRdbWrapperOffsetTag);
  if (at == std::string::npos) return false;
  const char* first = comment.data() + at + sizeof kQLXRdbWrapperOffsetTag - 1;
  const char* last = comment.data() + comment.size();
  // The merge writes negative offsets for members whose clock runs ahead: the sign counts.
  if (std::from_chars(first, last, offset).ec != std::errc()) offset = 0;
  return true;
}

void QLXRdbWrapper::applyBlockOffsets(RdbTraceBlockTbl& blocks) {
  for (RdbTraceBlock& block : blocks) {
    int64_t offset = 0;
    if (clusterOffsetOf(block.Comment.str(), offset)) block.setQlxTimeOffset(offset);
  }
}

std::string QLXRdbWrapper::getVersionText() {
  MutexLocker lock(traceBlockMutex_);
  return formatVersion_.Version;
}

const QLXTbl& QLXRdbWrapper::getQLXTbl() {
  MutexLocker lock(qlxMutex_);
  return qlxTbl_;
}

// The copy is made before the lock is released, so later setters do not affect the result.
QLXTbl QLXRdbWrapper::copyQLXTbl() {
  MutexLocker lock(qlxMutex_);
  return qlxTbl_;
}

ChannelStartOffsets QLXRdbWrapper::getChannelOffsets(int32_t mainboardNumber) {
  MutexLocker lock(qlxMutex_);
  ChannelStartOffsets offsets;
  for (const QLXTblEntry& row : qlxTbl_) {
    if (row.Mainboardnumber != mainboardNumber) continue;
    offsets.setCANOffset(row.CANOffset);
    offsets.setLINOffset(row.LINOffset);
    offsets.setSerialOffset(row.SerialOffset);
    offsets.setEthernetOffset(row.EthernetOffset);
    offsets.setAnalogOffset(row.AnalogOffset);
    offsets.setGpioOffset(row.GpioOffset);
    offsets.setEthernetFPGAEOffset(row.EthernetFPGAEOffset);
    offsets.setCameraOffset(row.CameraOffset);
    offsets.setFlexRayOffset(row.FlexRayOffset);
    offsets.setCCPXCPOffset(row.CCPXCPOffset);
    offsets.setTTYOffset(row.TTYOffset);
    offsets.setMIIOffset(row.MIIOffset);
    // Set only on a match, so a result still at mainboard number 0 tells a caller who asked for
    // another number that no row was found.
    offsets.setMainboardNumber(mainboardNumber);
    break;
  }
  return offsets;
}

// Parameters are taken by value, so that copying a caller's lists is finished before the first
// lock is taken and only moves happen under the locks. The order of the four locks must stay as it
// is, or a thread that nests them in the documented order could deadlock with this one.
void QLXRdbWrapper::replaceTables(RdbTraceBlockTbl blocks, RdbEventTbl events, RdbTraceSummaryTbl summaries,
                                  QLXTbl qlxTbl) {
  MutexLocker e(eventMutex_);
  MutexLocker b(traceBlockMutex_);
  MutexLocker s(summaryMutex_);
  MutexLocker q(qlxMutex_);
  adoptBlocks(std::make_shared<RdbTraceBlockTbl>(std::move(blocks)));
  adoptEvents(std::make_shared<RdbEventTbl>(std::move(events)));
  summaries_ = std::move(summaries);
  qlxTbl_ = std::move(qlxTbl);
}

void QLXRdbWrapper::setTables(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events,
                              const RdbTraceSummaryTbl& summaries, const QLXTbl& qlxTbl) {
  replaceTables(blocks, events, summaries, qlxTbl);
}

void QLXRdbWrapper::setTablesKeepSummary(const RdbTraceBlockTbl& blocks, const RdbEventTbl& events,
                                         const QLXTbl& qlxTbl) {
  replaceTables(blocks, events, RdbTraceSummaryTbl(), qlxTbl);
}

void QLXRdbWrapper::setTablesKeepSummary(RdbTraceBlockTbl&& blocks, RdbEventTbl&& events, QLXTbl&& qlxTbl) {
  // Named rvalue parameters are lvalues here; without std::move each list would be copied.
  replaceTables(std::move(blocks), std::move(events), RdbTraceSummaryTbl(), std::move(qlxTbl));
}

std::unique_ptr<ReferenceDb> QLXRdbWrapper::createFileDb() const { return std::make_unique<QLXReferenceDb>(); }

bool QLXRdbWrapper::saveExtraTables(ReferenceDb& db) {
  MutexLocker lock(qlxMutex_);
  // An empty table counts as saved, since the list insert then returns 0.
  return static_cast<QLXReferenceDb&>(db).insert(qlxTbl_) == 0;
}
