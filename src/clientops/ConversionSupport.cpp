#include "clientops/ConversionSupport.h"

#include <set>
#include <tuple>

#include "common/CommonFunc.h"

namespace ConversionSupport {

int64_t progressPercent(uint64_t processed, uint64_t total) { return CommonFunc::calcPercentage(processed, total); }

void reportProgress(ProgressHost& host, uint64_t processed, uint64_t total, uint64_t& checkCount,
                    const std::string& targetFolder, ProgressFlags& flags) {
  const int64_t percent = progressPercent(processed, total);
  if (host.isInitialisedOnline()) host.showProgressOnLoggers(percent);
  if (!host.onProgress(percent)) flags.cancelled = true;
  // checkCount steps of 10 MiB; a count so high that the product leaves 64 bits is never reached.
  if (checkCount <= UINT64_MAX / kDiskCheckStep && processed >= checkCount * kDiskCheckStep) {
    ++checkCount;
    if (!host.checkDiskSpace(targetFolder, kRequiredFreeBytes)) {
      flags.cancelled = true;
      flags.diskFull = true;
    }
  }
}

std::vector<DirectoryEntry> findNewDirectoryEntries(const std::vector<DirectoryEntry>& before,
                                                    const std::vector<DirectoryEntry>& after) {
  using Key = std::tuple<const std::string&, uint64_t, int64_t, int64_t>;
  const auto keyOf = [](const DirectoryEntry& e) { return Key(e.name, e.size, e.creationTime, e.lastWriteTime); };
  std::set<Key> old;
  for (const DirectoryEntry& e : before) old.insert(keyOf(e));
  std::vector<DirectoryEntry> fresh;
  for (const DirectoryEntry& e : after)
    if (!e.isDirectory && old.count(keyOf(e)) == 0) fresh.push_back(e);
  return fresh;
}

uint64_t splitConversionSetBySpans(SplitHost& host, const ConversionSet& set, const std::string& folder,
                                   std::vector<ConversionSet*>& sets, std::vector<uint64_t>& sizes,
                                   std::vector<std::string>& convertedNames, std::vector<std::string>& rawNames,
                                   std::vector<RdbEventTbl>& eventLists) {
  uint64_t total = 0;
  for (const ConversionSpan& span : set.getDataSelectionSpans()) {
    ConversionSet* part = host.createConversionSet();
    if (part == nullptr) continue;
    if (span.type == ConversionSpan::ID)
      part->addRdbIdRange(span.start, span.end);
    else if (span.type == ConversionSpan::TIME)
      part->addTimeSpan(span.start, span.end, span.markerNumber);
    ConversionSet::copyChannels(*part, set);
    uint64_t size = 0;
    RdbEventTbl events;
    if (!host.selectTraceFilesWithSizes(*part, size, events)) {
      host.releaseConversionSet(part);
      continue;
    }
    if (host.keepRawTraces()) size *= 2;
    total += size;
    sizes.push_back(size);
    // A set whose span added nothing still has no span to name its outputs by.
    const ConversionSpan named = part->getDataSelectionSpans().empty() ? span : part->getDataSelectionSpans().front();
    convertedNames.push_back(folder + host.buildTraceCutterName(named, false));
    rawNames.push_back(folder + host.buildTraceCutterName(named, true));
    eventLists.push_back(std::move(events));
    sets.push_back(part);
  }
  return total;
}

}  // namespace ConversionSupport
