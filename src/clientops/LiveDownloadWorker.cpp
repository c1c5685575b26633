/*
 * Polls the loggers' databases from a thread of its own and feeds what is new into a running
 * download. run sleeps in short pauses, calls refresh(false) when the check period is over and,
 * unless terminated, ends with one refresh(true). refresh compares the host's block and event
 * tables before and after a database refresh, then passes new blocks to the queue, their sizes to
 * the listener and new events to the set. The flags object is the way in for stop requests and the
 * way out for a failed last check.
 */
#include "clientops/LiveDownloadWorker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "clientops/LiveDownloadFlags.h"
#include "clientops/LiveDownloadHost.h"
#include "download/UnsortedDownloadListener.h"
#include "platform/Clock.h"
#include "rdb/SharedTraceBlockList.h"
#include "tracefiles/OfflineDataUnsorted.h"

namespace livedownloadworker {

constexpr const char* kRefreshMethod = "KRNXClient::updateSharedTraceBlockListAndEvents";

int64_t wholeSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::clock().now().time_since_epoch()).count();
}

}  // namespace livedownloadworker

LiveDownloadWorker::LiveDownloadWorker(LiveDownloadHost& host, LiveDownloadFlags& flags, SharedTraceBlockList& queue,
                                       OfflineDataUnsorted& set, UnsortedDownloadListener& listener,
                                       const LogInstance* log)
    : host_(host), flags_(flags), queue_(queue), set_(set), listener_(listener), log_(log) {}

void LiveDownloadWorker::run() {
  int64_t lastCheck = livedownloadworker::wholeSeconds();
  while (!flags_.isFollowStopped() && !flags_.isTerminated()) {
    flags_.pause(kWake);
    // Asked again because the flag may have been set during the pause; otherwise an ordinary check
    // could still run before the final one.
    if (flags_.isFollowStopped() || flags_.isTerminated()) break;
    // With the last check finished at second 1000, the next one starts at second 1181. The time is
    // taken again after refresh, so a slow check doesn't shorten the gap that follows.
    if (livedownloadworker::wholeSeconds() - lastCheck > kCheckPeriod) {
      refresh(false);  // a failed check is tried again a period later
      lastCheck = livedownloadworker::wholeSeconds();
    }
  }
  // Termination wins when both flags are set: no last check is made.
  if (flags_.isTerminated()) return;
  host_.progressText(host_.text(LiveDownloadHost::kTextTerminating));
  if (!refresh(true)) flags_.setFinalRefreshFailed();
}

bool LiveDownloadWorker::refresh(bool final) {
  // What was known before: the walks below stop there, so a check costs what is new.
  const RdbTraceBlockTbl knownBlocks = host_.traceBlocks();
  // Both tables must be read before refreshDatabase, since afterwards the host returns the new
  // state and nothing would look new.
  const RdbEventTbl knownEvents = host_.events();
  const RdbTraceBlock lastBlock = knownBlocks.empty() ? RdbTraceBlock() : knownBlocks.back();
  const bool haveLastEvent = !knownEvents.empty();
  const uint64_t lastEventTime = haveLastEvent ? knownEvents.back().EventTimeUTC : 0;

  log_.logInfo(livedownloadworker::kRefreshMethod, "Check for new trace data...");
  host_.progressText(host_.text(LiveDownloadHost::kTextChecking));
  // A failure leaves the queue, the set and the total size untouched.
  if (!host_.refreshDatabase(final)) return false;

  const RdbTraceBlockTbl blocks = host_.traceBlocks();
  std::vector<RdbTraceBlock> newBlocks;
  uint64_t latestEnd = 0;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    // The last known block is recognised by file name, not by id, because ids can start again.
    // With A, B known and A, B, C, D now, the walk takes D and C and stops at B. If that name is
    // no longer in the table, the whole table counts as new.
    if (!knownBlocks.empty() && it->FileName == lastBlock.FileName) break;
    latestEnd = std::max(latestEnd, it->DataEndTimeUTC);
    newBlocks.push_back(*it);
  }
  std::reverse(newBlocks.begin(), newBlocks.end());
  // The id shift below relies on this order: it takes front() as the smallest new id.
  std::stable_sort(newBlocks.begin(), newBlocks.end(), [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
    return a.DataBaseEntryId < b.DataBaseEntryId;
  });
  // The set's end time only moves forward here; without new blocks latestEnd stays 0 and nothing
  // changes.
  if (set_.getDataEndTime() < latestEnd) set_.setDataEndTime(latestEnd);

  const RdbEventTbl events = host_.events();
  std::vector<RdbEvent> newEvents;
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    // Events are separated by time instead: the walk ends at the first one that isn't later than
    // the last known event.
    if (haveLastEvent && it->EventTimeUTC <= lastEventTime) break;
    newEvents.push_back(*it);
  }
  std::reverse(newEvents.begin(), newEvents.end());
  std::stable_sort(newEvents.begin(), newEvents.end(),
                   [](const RdbEvent& a, const RdbEvent& b) { return a.getUniqueId() < b.getUniqueId(); });

  // A logger whose database was made anew numbers from 1 again: the new rows continue after
  // the ones already known, so ids stay unique within the set.
  if (!newBlocks.empty() && newBlocks.front().DataBaseEntryId <= lastBlock.DataBaseEntryId) {
    // Moves the smallest new id to just after the last known one and keeps the gaps. With 500
    // known last and new ids 1 and 3, the shift is 500 and they become 501 and 503.
    const uint64_t shift = lastBlock.DataBaseEntryId - newBlocks.front().DataBaseEntryId + 1;
    for (RdbTraceBlock& block : newBlocks) block.DataBaseEntryId += shift;
    for (RdbEvent& event : newEvents) event.DataBaseEntryId += shift;
  }

  log_.logInfo(livedownloadworker::kRefreshMethod,
               "Number of new files to download: " + std::to_string(newBlocks.size()));
  for (const RdbTraceBlock& block : newBlocks) {
    queue_.addBlock(block);
    // The total grows together with the queue, so progress is measured against the blocks found on
    // the way too.
    listener_.addToTotalSize(block.DataFileSize);
  }
  for (const RdbEvent& event : newEvents) set_.addEvent(event);
  if (!newBlocks.empty()) {
    host_.progressText(newBlocks.size() == 1 ? host_.text(LiveDownloadHost::kTextOneNewFile)
                                             : std::to_string(newBlocks.size()) + " " +
                                                   host_.text(LiveDownloadHost::kTextNewFiles));
    listener_.forwardDownloadProgress();
  }
  return true;
}
