/*
 * Helpers around a conversion run: carrying three settings over, reporting progress with spaced
 * checks of the free space, finding the files a run added to a folder, and splitting a set into
 * one set per span. They keep no state of their own; counters, flags and result lists belong to
 * the caller, and everything outside goes through the host passed in.
 */
#include "clientops/ConversionSupport.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "common/CommonFunc.h"

namespace ConversionSupport {

// Takes a snapshot of the three switches, any nonzero setting counting as on; applyTo writes them
// back as 1 or 0.
RunSwitches RunSwitches::of(const ClientPropertiesWrapper& settings) {
  return {settings.isConvertedFilesInSubDirsActive() != 0, settings.isMidnightSplittingActive() != 0,
          settings.isTraceCutterStorageActive() != 0};
}

// Touches these three settings only, so the others in the target keep their values.
void RunSwitches::applyTo(ClientPropertiesWrapper& settings) const {
  settings.setConvertedFilesInSubDirsActive(convertedFilesInSubDirs ? 1 : 0);
  settings.setMidnightSplittingActive(midnightSplitting ? 1 : 0);
  settings.setTraceCutterStorageActive(traceCutterStorage ? 1 : 0);
}

int64_t progressPercent(uint64_t processed, uint64_t total) { return CommonFunc::calcPercentage(processed, total); }

// The caller keeps checkCount and flags from step to step. The flags are only ever set here, never
// cleared, so an earlier refusal stays in force.
void reportProgress(ProgressHost& host, uint64_t processed, uint64_t total, uint64_t& checkCount,
                    const std::string& targetFolder, ProgressFlags& flags) {
  // 100 is the finished conversion's alone (its judgement says so): a step never claims it.
  const int64_t percent = std::min<int64_t>(progressPercent(processed, total), kLastStepPercent);
  if (host.isInitialisedOnline()) host.showProgressOnLoggers(percent);
  // A refusal does not return, so the disk check below still runs and both flags can come out of
  // one step.
  if (!host.onProgress(percent)) flags.cancelled = true;
  // checkCount steps of 10 MiB; a count so high that the product leaves 64 bits is never reached.
  if (checkCount <= UINT64_MAX / kDiskCheckStep && processed >= checkCount * kDiskCheckStep) {
    // Raised by one per call, before the check, so a failed check counts too. After a jump to 35
    // MiB with a count of 1, three calls in a row check (10, 20 and 30 MiB), then none until 40
    // MiB.
    ++checkCount;
    if (!host.checkDiskSpace(targetFolder, kRequiredFreeBytes)) {
      flags.cancelled = true;
      flags.diskFull = true;
    }
  }
}

// An entry is new when its name, size and both times do not all match an earlier one, so a file
// rewritten under its old name is found when its size or a time changed. The result keeps the
// order of after.
std::vector<DirectoryEntry> findNewDirectoryEntries(const std::vector<DirectoryEntry>& before,
                                                    const std::vector<DirectoryEntry>& after) {
  using Key = std::tuple<const std::string&, uint64_t, int64_t, int64_t>;
  // The key refers to the entry's name instead of copying it, so the entries must stay in place
  // while the set is in use.
  const auto keyOf = [](const DirectoryEntry& e) { return Key(e.name, e.size, e.creationTime, e.lastWriteTime); };
  std::set<Key> old;
  for (const DirectoryEntry& e : before) old.insert(keyOf(e));
  std::vector<DirectoryEntry> fresh;
  for (const DirectoryEntry& e : after)
    if (!e.isDirectory && old.count(keyOf(e)) == 0) fresh.push_back(e);
  return fresh;
}

bool hasFiles(const TraceFileSelection& selection) {
  for (const auto* tables : {&selection.blockTables, &selection.cameraBlockTables, &selection.audioAndFilterBlockTables})
    for (const RdbTraceBlockTbl& table : *tables)
      if (!table.empty()) return true;
  return false;
}

// Appends to the five lists without clearing them, one element each per span that has files, so
// equal indexes belong together if the lists came in with equal lengths. Sets placed in sets are
// not released here; the returned total covers only the spans of this call.
uint64_t splitConversionSetBySpans(SplitHost& host, const ConversionSet& set, const std::string& folder,
                                   std::vector<ConversionSet*>& sets, std::vector<uint64_t>& sizes,
                                   std::vector<std::string>& convertedNames, std::vector<std::string>& rawNames,
                                   std::vector<TraceFileSelection>& selections) {
  uint64_t total = 0;
  for (const ConversionSpan& span : set.getDataSelectionSpans()) {
    ConversionSet* part = host.createConversionSet();
    if (part == nullptr) continue;
    if (span.type == ConversionSpan::ID)
      part->addRdbIdRange(span.start, span.end);
    else if (span.type == ConversionSpan::TIME)
      part->addTimeSpan(span.start, span.end, span.markerNumber);
    ConversionSet::copyChannels(*part, set);
    TraceFileSelection selection = host.selectFiles(*part);
    if (!hasFiles(selection)) {
      // A set without files goes back to the host at once, since no list will hold it.
      host.releaseConversionSet(part);
      continue;
    }
    // Kept raw traces count the selection a second time: 300 bytes selected become 600 in both the
    // size and the total.
    const uint64_t size = host.keepRawTraces() ? selection.totalSize * 2 : selection.totalSize;
    total += size;
    sizes.push_back(size);
    // Taken from the first block table with entries, as front needs one. It stays empty when the
    // span has only camera or audio files.
    std::string zone;
    for (const RdbTraceBlockTbl& table : selection.blockTables)
      if (!table.empty()) {
        zone = table.front().TimeZone.str();
        break;
      }
    // A set whose span added nothing still has no span to name its outputs by.
    const ConversionSpan named = part->getDataSelectionSpans().empty() ? span : part->getDataSelectionSpans().front();
    convertedNames.push_back(folder + host.buildTraceCutterName(named, zone, false));
    rawNames.push_back(folder + host.buildTraceCutterName(named, zone, true));
    // Moved last, after its size and time zone have been read.
    selections.push_back(std::move(selection));
    sets.push_back(part);
  }
  return total;
}

}  // namespace ConversionSupport
