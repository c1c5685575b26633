#include "clientops/PseudoEventBlock.h"

#include <algorithm>
#include <set>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/NgEventTypes.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemNgEventMessage.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/QDTraceFile.h"

namespace PseudoEventBlockHelpers {

bool isStartup(const RdbEvent& event) { return event.Type == EVENT_STARTUP; }

// A marker belongs to the download when a selected block at or after it in the logger's id
// sequence covers its time.
bool markerInBlocks(const RdbEvent& marker, const RdbTraceBlockTbl& blocks) {
  return std::any_of(blocks.begin(), blocks.end(), [&](const RdbTraceBlock& block) {
    return block.DataBaseEntryId >= marker.DataBaseEntryId && marker.EventTimeUTC >= block.DataStartTimeUTC &&
           marker.EventTimeUTC <= block.DataEndTimeUTC;
  });
}

void add(RdbEventTbl& list, PseudoEventBlock::Flags& flags, const RdbEvent& event, bool eventRecord,
         bool matchingRecord) {
  if (flags.count(event.DataBaseEntryId) != 0) return;
  list.push_back(event);
  flags[event.DataBaseEntryId] = {eventRecord, matchingRecord};
}

// The record that stands for the event in recorded data; none for types without one.
void writeMatchingRecord(QDTraceFile& file, const RdbEvent& event) {
  switch (event.Type) {
    case EVENT_STARTUP:
      file.write(SimpleMessage<MSGID_STARTUP>(event.EventTimeUTC));
      break;
    case EVENT_SHUTDOWN:
    case EVENT_SUDDEN_DEATH:
      file.write(ShutDownMessage(ShutDownMessage::SD_NOW, false, false, false, event.EventTimeUTC));
      break;
    case EVENT_MARKER:
      file.write(MarkerMessage(event.TypeIndex, event.EventTimeUTC, event.EventTimeUTC));
      break;
    default:
      break;
  }
}

}  // namespace PseudoEventBlockHelpers

RdbEventTbl PseudoEventBlock::chooseEvents(RdbWrapper& rdb, const std::vector<DataSpan>& spans,
                                           const RdbTraceBlockTbl& selected, Flags& flags) {
  namespace h = PseudoEventBlockHelpers;
  RdbEventTbl list;
  for (const DataSpan& span : spans) {
    const bool timeSpan = span.type == DataSpan::kTimeSpan;
    if (!timeSpan && span.type != DataSpan::kIdRange) continue;
    const RdbEventTbl own =
        timeSpan ? rdb.getEventTblForTimeSpan(span.start, span.end) : rdb.getEventTblForIdSpan(span.start, span.end);
    const bool opensWithStartup = !own.empty() && h::isStartup(own.front());
    const bool closesWithShutdown = !own.empty() && isEndEvent(own.back().Type);
    if (!opensWithStartup || !closesWithShutdown) {
      const RdbTraceBlockTbl blocks = timeSpan ? rdb.getTraceBlockTblForTimeSpan(span.start, span.end, nullptr)
                                               : rdb.getTraceBlockTblForIdSpan(span.start, span.end, nullptr);
      const RdbEventTbl session = rdb.getEventTblForTraceBlocks(blocks);
      // Without a session around its blocks the span's own events are left out as well.
      if (session.empty()) continue;
      if (!opensWithStartup && h::isStartup(session.front())) h::add(list, flags, session.front(), true, false);
      if (!closesWithShutdown && isEndEvent(session.back().Type)) h::add(list, flags, session.back(), true, false);
    }
    for (const RdbEvent& event : own) {
      if (flags.count(event.DataBaseEntryId) != 0) continue;
      const bool counts = event.Type != EVENT_MARKER || h::markerInBlocks(event, selected);
      h::add(list, flags, event, counts, counts);
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const RdbEvent& a, const RdbEvent& b) {
    return a.DataBaseEntryId < b.DataBaseEntryId;
  });
  list.erase(std::unique(list.begin(), list.end(),
                         [](const RdbEvent& a, const RdbEvent& b) { return a.DataBaseEntryId == b.DataBaseEntryId; }),
             list.end());
  return list;
}

RdbTraceBlockTbl PseudoEventBlock::write(const RdbEventTbl& events, const Flags& flags, const std::string& workFolder) {
  namespace h = PseudoEventBlockHelpers;
  const std::string path = CommonFunc::getUniqueFileName(workFolder, kFilePrefix, "qdt");
  QDTraceFile file;
  if (!file.open(path)) return {};
  // The writer puts the file header, the file time and the record that closes the leading
  // records in front of the first event itself.
  uint64_t size = 0;
  for (const RdbEvent& event : events) {
    const auto found = flags.find(event.DataBaseEntryId);
    if (found == flags.end()) continue;
    if (found->second.first) {
      file.write(SystemNgEventMessage(event.EventTimeUTC, static_cast<uint8_t>(event.Type), event.EventTimeUTC,
                                      event.EventTimeZone, event.Comment, event.TypeIndex, std::string()));
    }
    if (found->second.second) h::writeMatchingRecord(file, event);
    size = file.getFileSize();
  }
  if (!file.close()) return {};

  RdbTraceBlock block;
  block.LoggerModuleName = kModuleName;
  std::string folder = workFolder;
  appendPathSeparator(folder);
  block.FilePath = folder;
  block.FileName = path.substr(folder.size());
  block.DataFileSize = size;
  block.DataSize = size;
  block.CfgBackupFile = kCfgBackupFile;
  if (!events.empty()) {
    block.TimeZone = events.front().EventTimeZone;
    // The block's span is that of its records: a resumed merge leaves out the blocks that end
    // before its resume point, and a block without times would be taken for one.
    block.DataStartTimeUTC = events.front().EventTimeUTC;
    block.DataEndTimeUTC = events.back().EventTimeUTC;
  }
  block.setLssFlag(false);
  RdbTraceBlockTbl table;
  table.push_back(block);
  return table;
}

RdbTraceBlockTbl PseudoEventBlock::build(RdbWrapper& rdb, const std::vector<DataSpan>& spans,
                                         const RdbTraceBlockTbl& selected, const std::string& workFolder) {
  Flags flags;
  const RdbEventTbl events = chooseEvents(rdb, spans, selected, flags);
  return write(events, flags, workFolder);
}
