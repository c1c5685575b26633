/*
 * Merges the reference databases of several cluster members into one file. writeMergedRdb has
 * tagMemberData move each member's events and blocks to common time and mark them with the
 * member's number, sorts all events and drops near duplicates. buildSections then reduces the
 * members' start-ups and ends to those of the cluster, and writeSections stores each section with
 * its overlapping blocks and a summary; sectionEvents_ carries the list between the two. Rows go
 * to a temporary file that replaces the target only when every step succeeded.
 */
#include "rdb/QLXRdbMerger.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <tuple>
#include <utility>

#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "rdb/MergedTraceSummary.h"
#include "rdb/QLXReferenceDb.h"
#include "rdb/RdbWrapper.h"

namespace {

constexpr uint64_t kQLXRdbMergerNoEnd = std::numeric_limits<uint64_t>::max();

// Wraps like the unsigned time stamps do: an offset below the start of the epoch stays exact
// when it is taken away again.
uint64_t qlxRdbMergerShift(uint64_t time, int64_t offset) { return time + static_cast<uint64_t>(offset); }

bool qlxRdbMergerIsSectionEvent(eventid_t type) { return type == EVENT_STARTUP || isEndEvent(type); }

// Rank of an event among events of the same time: start-ups first, end events last.
int qlxRdbMergerRank(eventid_t type) { return type == EVENT_STARTUP ? 0 : isEndEvent(type) ? 2 : 1; }

// An info event made from a start-up with id 17 ends in "|FAKE|OriginalStartupId:17". The id is
// the member's own, as the suffix is built before closeSection numbers the rows.
std::string qlxRdbMergerFakeSuffix(const RdbEvent& e) {
  std::string suffix = "|FAKE";
  if (e.Type == EVENT_STARTUP) suffix += "|OriginalStartupId:" + std::to_string(e.DataBaseEntryId);
  return suffix;
}

// Reads "0x1A" as 26; the prefix is skipped because from_chars does not take it. Text without
// digits and values beyond 64 bits give 0, which eventKey treats as no id.
uint64_t qlxRdbMergerHex(const std::string& text) {
  size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) start = 2;
  uint64_t value = 0;
  if (std::from_chars(text.data() + start, text.data() + text.size(), value, 16).ec != std::errc()) return 0;
  return value;
}

void qlxRdbMergerLog(LogLevel level, const std::string& text) {
  ClientLogHandler::log(level, "QLXRdbMerger::writeMergedRdb", text);
}

}  // namespace

QLXRdbMerger::QLXRdbMerger(std::string targetPath, StatusSink statusSink, std::string statusText)
    : targetPath_(std::move(targetPath)), statusSink_(std::move(statusSink)), statusText_(std::move(statusText)) {}

QLXRdbMerger::~QLXRdbMerger() {
  // Still open here means that writeMergedRdb was left by an exception; the half-written file is
  // closed before it is removed.
  if (db_ != nullptr && db_->isOpen()) {
    db_->closeDb();
    RdbWrapper::removeRdbFile(targetPath_ + ".tmp");
  }
}

void QLXRdbMerger::addMember(const QLXTblEntry& entry, RdbWrapper* wrapper) {
  Member m;
  m.entry = entry;
  // Only the pointer is kept, and writeMergedRdb reads and refills the tables behind it, so the
  // wrapper must outlive that call. The first member added supplies the format version.
  m.wrapper = wrapper;
  members_.push_back(std::move(m));
}

int64_t QLXRdbMerger::parseTimeOffset(const std::string& comment) {
  const size_t first = comment.find('|');
  if (first == std::string::npos) return 0;
  // The offset stands between the first two bars, or behind the only one: "3|-250|x" gives -250.
  // Without a bar or a number there it is 0.
  size_t second = comment.find('|', first + 1);
  if (second == std::string::npos) second = comment.size();
  int64_t value = 0;
  if (std::from_chars(comment.data() + first + 1, comment.data() + second, value).ec != std::errc()) return 0;
  return value;
}

int32_t QLXRdbMerger::parseMainboardNumber(const std::string& comment) {
  const size_t bar = comment.find('|');
  if (bar == std::string::npos) return -1;
  int32_t value = 0;
  if (std::from_chars(comment.data(), comment.data() + bar, value).ec != std::errc()) return 0;
  return value;
}

// Gives copies of one event from several members the same key, so that buildSections can keep a
// single one. A marker has its hex id ahead of the first bar, other events between the first two:
// "3|0xAB|MBNR|2" gives 171. Without an id, the time plus the comment's leading number serves
// instead.
uint64_t QLXRdbMerger::eventKey(const RdbEvent& e) {
  const std::string& c = e.Comment;
  uint64_t id = 0;
  const size_t first = c.find('|');
  if (e.Type == EVENT_MARKER) {
    id = qlxRdbMergerHex(c.substr(0, first));
  } else if (first != std::string::npos) {
    const size_t second = c.find('|', first + 1);
    id = qlxRdbMergerHex(c.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
  }
  if (id != 0) return id;
  return e.EventTimeUTC + static_cast<uint64_t>(static_cast<int64_t>(parseMainboardNumber(c)));
}

// Marks the blocks with ids from firstId to lastId, both included, and moves them by the member's
// current offset. The "|3" put behind a module name is what MergedTraceSummary::memberNumberOf
// later reads back.
void QLXRdbMerger::tagTraceBlocks(Member& member, RdbTraceBlockTbl& blocks, uint64_t firstId, uint64_t lastId) {
  std::string tag = "|";
  tag += std::to_string(member.entry.Mainboardnumber);
  const int64_t offset = member.timeOffset;
  // The wrapper keeps its blocks ascending by id: the span starts where the ids reach firstId.
  auto it = std::partition_point(blocks.begin(), blocks.end(),
                                 [firstId](const RdbTraceBlock& b) { return b.DataBaseEntryId < firstId; });
  for (; it != blocks.end() && it->DataBaseEntryId <= lastId; ++it) {
    RdbTraceBlock& b = *it;
    b.LoggerModuleName = RdbText(b.LoggerModuleName.str() + tag);
    // Blocks of the hand-held control unit carry the master's time already.
    if (b.LoggerModuleName.str().find("RCPalmoServer") == std::string::npos) {
      b.DataStartTimeUTC = qlxRdbMergerShift(b.DataStartTimeUTC, offset);
      b.DataEndTimeUTC = qlxRdbMergerShift(b.DataEndTimeUTC, offset);
      b.setQlxTimeOffset(offset);
    }
    const std::string& comment = b.Comment.str();
    // An existing comment is set between stars: "abc" with offset -250 becomes
    // "*abc*qlxOffset|-250", an empty one or "n/a" just "qlxOffset|-250".
    std::string tagged;
    if (comment != "n/a" && !comment.empty()) {
      tagged += '*';
      tagged += comment;
      tagged += '*';
    }
    tagged += "qlxOffset|";
    tagged += std::to_string(offset);
    b.Comment = RdbText(tagged);
  }
}

// Walks each member's events once and tracks the offset in force, the first id whose blocks are
// still to be tagged, and the events whose offset is not yet known. An offset change tags the
// blocks up to it and then moves fromId past them, so that no span is tagged twice. The result
// goes back into the wrapper, so this pass may run only once on a filled wrapper.
void QLXRdbMerger::tagMemberData(std::map<int32_t, uint16_t>& firstMarkers) {
  for (Member& m : members_) {
    RdbEventTbl events = m.wrapper->getEventTbl();
    RdbTraceBlockTbl blocks = m.wrapper->getTraceBlockTbl();
    blocks.sortByDataBaseEntryId();
    const std::string mbnr = std::to_string(m.entry.Mainboardnumber);
    uint64_t fromId = events.empty() ? 0 : events.front().DataBaseEntryId;
    bool collecting = false;
    std::vector<size_t> pending;
    int64_t savedOffset = 0;
    auto shiftPending = [&] {
      for (size_t p : pending) events[p].EventTimeUTC = qlxRdbMergerShift(events[p].EventTimeUTC, m.timeOffset);
      pending.clear();
    };
    for (size_t i = 0; i < events.size(); ++i) {
      RdbEvent& e = events[i];
      if (e.Type == EVENT_STARTUP) {
        fromId = e.DataBaseEntryId;
        collecting = true;
      }
      switch (e.Type) {
        case EVENT_QLX_SLAVE_OFFSET:
          // The events since the start-up were recorded before the logger knew its offset.
          if (!pending.empty()) {
            // A start-up recorded at 1000 moves to 750 when this comment reads "3|-250", and the
            // blocks tagged next take the new offset as well. With nothing pending, those blocks
            // still get the old one.
            m.timeOffset = parseTimeOffset(e.Comment);
            shiftPending();
          }
          tagTraceBlocks(m, blocks, fromId, e.DataBaseEntryId);
          m.timeOffset = parseTimeOffset(e.Comment);
          savedOffset = m.timeOffset;
          fromId = e.DataBaseEntryId + 1;
          collecting = false;
          break;
        case EVENT_QLX_SLAVE_TO_MASTER:
          tagTraceBlocks(m, blocks, fromId, e.DataBaseEntryId);
          // Kept for the end event: if no new offset arrives, the events collected since the
          // switch are moved by the offset from before it.
          savedOffset = m.timeOffset;
          m.timeOffset = 0;
          fromId = e.DataBaseEntryId + 1;
          collecting = true;
          break;
        case EVENT_SHUTDOWN:
        case EVENT_SUDDEN_DEATH:
          m.timeOffset = savedOffset;
          shiftPending();
          tagTraceBlocks(m, blocks, fromId, e.DataBaseEntryId);
          e.EventTimeUTC = qlxRdbMergerShift(e.EventTimeUTC, m.timeOffset);
          // Cleared before the shift that closes the loop body, which would otherwise move the end
          // event a second time.
          m.timeOffset = 0;
          fromId = e.DataBaseEntryId + 1;
          e.Comment += "|" + mbnr;
          collecting = false;
          savedOffset = 0;
          break;
        case EVENT_STARTUP:
        case EVENT_MARKER:
        case EVENT_MARKER_CLEAR:
        case EVENT_CONFIGURATION:
          e.Comment += "|" + mbnr;
          if (e.Type == EVENT_MARKER) firstMarkers.try_emplace(m.entry.Mainboardnumber, e.TypeIndex);
          break;
        default:
          e.Comment += "|MBNR|" + mbnr;
          break;
      }
      if (collecting) pending.push_back(i);
      e.EventTimeUTC = qlxRdbMergerShift(e.EventTimeUTC, m.timeOffset);
    }
    tagTraceBlocks(m, blocks, fromId, kQLXRdbMergerNoEnd);
    // A new snapshot: readers of the member's earlier lists keep them as they were.
    m.wrapper->setTables(std::move(blocks), std::move(events), m.wrapper->getTraceSummaryTbl());
    m.blocks = m.wrapper->getTraceBlockTblPtr();
    const RdbTraceBlockTbl& b = *m.blocks;
    m.byEnd.resize(b.size());
    for (size_t i = 0; i < b.size(); ++i) m.byEnd[i] = i;
    std::stable_sort(m.byEnd.begin(), m.byEnd.end(),
                     [&b](size_t x, size_t y) { return b[x].DataEndTimeUTC < b[y].DataEndTimeUTC; });
    // minStartFrom[i] is the earliest start among the blocks from place i of byEnd on, which lets
    // collectTraceBlocks stop early. Blocks 5 to 10, 2 to 20 and 25 to 30 give 2, 2, 25 and the
    // open end.
    m.minStartFrom.assign(b.size() + 1, kQLXRdbMergerNoEnd);
    for (size_t i = b.size(); i-- > 0;)
      m.minStartFrom[i] = std::min(m.minStartFrom[i + 1], b[m.byEnd[i]].DataStartTimeUTC);
  }
}

// Earlier first; at one time start-ups first and end events last, markers by member. Events
// that these rules do not separate keep their order, so the output does not vary from run to
// run.
void QLXRdbMerger::sortEvents(std::vector<MergeEvent>& events) {
  auto key = [](const MergeEvent& m) {
    return std::make_tuple(m.event.EventTimeUTC, qlxRdbMergerRank(m.event.Type),
                           m.event.Type == EVENT_MARKER ? m.mainboardNumber : 0u);
  };
  std::stable_sort(events.begin(), events.end(),
                   [&key](const MergeEvent& a, const MergeEvent& b) { return key(a) < key(b); });
}

// Reduces the start-ups and ends of all members to the sections of the cluster. depth counts
// further start-ups inside an open section: for start A, start B, end, end, start B raises it to 1
// and the first end lowers it to 0, both becoming info events, and the last end closes the
// section. Events ahead of the first start-up are not taken over.
void QLXRdbMerger::buildSections(const std::vector<MergeEvent>& all) {
  sectionEvents_.clear();
  size_t i = 0;
  while (i < all.size() && all[i].event.Type != EVENT_STARTUP) ++i;
  if (i == all.size()) return;
  auto appendWithFake = [this](const MergeEvent& e) {
    sectionEvents_.push_back(e);
    MergeEvent fake = e;
    fake.event.Type = EVENT_INFO;
    fake.event.Comment += qlxRdbMergerFakeSuffix(e.event);
    sectionEvents_.push_back(std::move(fake));
  };
  auto appendRetagged = [this](MergeEvent e) {
    // The suffix depends on the type, so it must be added before the type becomes EVENT_INFO, or a
    // start-up would lose its OriginalStartupId.
    e.event.Comment += qlxRdbMergerFakeSuffix(e.event);
    e.event.Type = EVENT_INFO;
    sectionEvents_.push_back(std::move(e));
  };
  appendWithFake(all[i]);
  eventid_t anchor = EVENT_STARTUP;
  int64_t depth = 0;
  std::map<uint64_t, size_t> markers;  // key to position of the kept marker
  std::set<uint64_t> starts;
  std::set<uint64_t> stops;
  std::set<std::pair<uint64_t, std::string>> infos;
  for (++i; i < all.size(); ++i) {
    const MergeEvent& e = all[i];
    const eventid_t type = e.event.Type;
    if (type == EVENT_MARKER) {
      const uint64_t key = eventKey(e.event);
      auto found = markers.find(key);
      if (found != markers.end()) {
        // A repeated marker is dropped, but a GPS position it carries replaces that of the kept
        // one. The map holds indexes because references would not survive the growth of the
        // vector.
        if (!e.event.GPSPos.empty()) sectionEvents_[found->second].event.GPSPos = e.event.GPSPos;
      } else {
        markers.emplace(key, sectionEvents_.size());
        sectionEvents_.push_back(e);
      }
    } else if (type == EVENT_START_TESTDRIVE || type == EVENT_STOP_TESTDRIVE) {
      if ((type == EVENT_START_TESTDRIVE ? starts : stops).insert(eventKey(e.event)).second) sectionEvents_.push_back(e);
    } else if (type == EVENT_TESTDRIVE_INFO) {
      // tagMemberData put the member number behind the last bar; without it, the same info from
      // two members compares equal and is kept once.
      const size_t bar = e.event.Comment.rfind('|');
      std::string text = bar == std::string::npos ? e.event.Comment : e.event.Comment.substr(0, bar);
      if (infos.emplace(eventKey(e.event), std::move(text)).second) sectionEvents_.push_back(e);
    } else if (!qlxRdbMergerIsSectionEvent(type)) {
      sectionEvents_.push_back(e);
    } else if (anchor == EVENT_STARTUP && isEndEvent(type)) {
      if (depth < 1) {
        appendWithFake(e);
        anchor = type;
      } else {
        appendRetagged(e);
        --depth;
      }
    } else if (anchor == EVENT_STARTUP) {  // a further start-up
      appendRetagged(e);
      ++depth;
    } else if (type == EVENT_STARTUP) {  // after an end event
      if (depth < 1) {
        appendWithFake(e);
        anchor = type;
      } else {
        appendRetagged(e);
        ++depth;
      }
    } else {  // an end event after an end event
      appendRetagged(e);
      --depth;
    }
  }
}

// Takes blocks that end after from and begin before to: in the window 100 to 200, a block of 150
// to 250 counts, one of 50 to 100 does not.
RdbTraceBlockTbl QLXRdbMerger::collectTraceBlocks(uint64_t from, uint64_t to) const {
  // Per member, its blocks that overlap the window, in the member's order.
  std::vector<std::vector<size_t>> lists(members_.size());
  for (size_t m = 0; m < members_.size(); ++m) {
    const Member& member = members_[m];
    const RdbTraceBlockTbl& b = *member.blocks;
    size_t j = static_cast<size_t>(
        std::partition_point(member.byEnd.begin(), member.byEnd.end(),
                             [&b, from](size_t p) { return b[p].DataEndTimeUTC <= from; }) -
        member.byEnd.begin());
    // Once the earliest start still ahead lies at or past the window's end, no later block can
    // overlap.
    for (; j < member.byEnd.size() && member.minStartFrom[j] < to; ++j) {
      if (b[member.byEnd[j]].DataStartTimeUTC < to) lists[m].push_back(member.byEnd[j]);
    }
    std::sort(lists[m].begin(), lists[m].end());
  }
  // The lists merged by taking the head that ends first.
  RdbTraceBlockTbl out;
  std::vector<size_t> head(members_.size(), 0);
  for (;;) {
    size_t best = members_.size();
    for (size_t m = 0; m < members_.size(); ++m) {
      if (head[m] == lists[m].size()) continue;
      // Strictly less, so at equal end times the member added first goes first.
      if (best == members_.size() || (*members_[m].blocks)[lists[m][head[m]]].DataEndTimeUTC <
                                         (*members_[best].blocks)[lists[best][head[best]]].DataEndTimeUTC)
        best = m;
    }
    if (best == members_.size()) break;
    out.push_back((*members_[best].blocks)[lists[best][head[best]]]);
    ++head[best];
  }
  return out;
}

// Writes one section: the anchor unless it is already stored, blocks and events interleaved by
// time, then the end event and one summary row. Pending events up to a block's end time go ahead
// of it: with blocks ending at 50 and 80, an event at 50 is numbered before the first block and
// one at 60 between the two.
bool QLXRdbMerger::closeSection(size_t anchor, MergeEvent* endEvent, uint64_t windowEnd,
                                std::vector<MergeEvent>& pending, bool anchorWritten) {
  RdbTraceBlockTbl blocks = collectTraceBlocks(sectionEvents_[anchor].event.EventTimeUTC, windowEnd);
  RdbEvent& anchorEvent = sectionEvents_[anchor].event;
  // Rows are numbered here in the order they are written, across both tables, and each table's
  // rows then go in as one list: one prepared insert per table and section, not one per row.
  uint64_t nextId = db_->getNextDataBaseEntryId();
  RdbEventTbl events;
  events.reserve(pending.size() + 2);
  // Numbered in place: the end event's new id is the link of a section that may follow it
  // unended. Events that the cluster database does not store take no number.
  auto takeEvent = [&](RdbEvent& event) {
    if (!QLXReferenceDb::isStoredEvent(event)) return;
    event.DataBaseEntryId = nextId++;
    events.push_back(event);
  };
  if (!anchorWritten) takeEvent(anchorEvent);
  MergedTraceSummary summary;
  summary.setStartUpDbIdLink(anchorEvent.DataBaseEntryId);
  size_t i = 0;
  for (RdbTraceBlock& block : blocks) {
    for (; i < pending.size() && pending[i].event.EventTimeUTC <= block.DataEndTimeUTC; ++i) {
      RdbEvent& e = pending[i].event;
      // Events between the last end and this start-up are still pending; info events among them
      // take the start-up's time.
      if (e.EventTimeUTC < anchorEvent.EventTimeUTC && e.Type == EVENT_INFO) e.EventTimeUTC = anchorEvent.EventTimeUTC;
      takeEvent(e);
    }
    block.DataBaseEntryId = nextId++;
    summary.addTraceBlock(block);
  }
  for (; i < pending.size(); ++i) takeEvent(pending[i].event);
  if (endEvent != nullptr) takeEvent(endEvent->event);
  bool ok = db_->insertAsIs(events) == 0;
  // The insert stands left of ok so that it runs even after an earlier failure.
  ok = db_->insertAsIs(blocks) == 0 && ok;
  db_->setNextDataBaseEntryId(nextId);
  RdbTraceSummary built = summary.build();
  ok = db_->insert(built) == 0 && ok;
  pending.clear();
  return ok;
}

bool QLXRdbMerger::writeSections() {
  if (sectionEvents_.empty()) return true;
  bool ok = true;
  size_t anchor = 0;
  bool anchorWritten = false;
  std::vector<MergeEvent> pending;
  for (size_t i = 1; i < sectionEvents_.size(); ++i) {
    const eventid_t type = sectionEvents_[i].event.Type;
    const eventid_t anchorType = sectionEvents_[anchor].event.Type;
    if (!qlxRdbMergerIsSectionEvent(type)) {
      pending.push_back(sectionEvents_[i]);
    } else if (anchorType == EVENT_STARTUP && isEndEvent(type)) {
      ok = closeSection(anchor, &sectionEvents_[i], sectionEvents_[i].event.EventTimeUTC, pending, anchorWritten) && ok;
      anchor = i;
      anchorWritten = true;  // written as the section's end
    } else if (isEndEvent(anchorType) && type == EVENT_STARTUP) {
      // pending is left alone here, so events since the last end pass into the section that begins
      // now.
      anchor = i;
      anchorWritten = false;
    }
  }
  // A last section without its end (a logger still recording), or events after the last end:
  // written from the anchor on, so that nothing is lost; an end event is not written twice.
  if (sectionEvents_.back().event.Type != EVENT_SHUTDOWN || !pending.empty())
    ok = closeSection(anchor, nullptr, kQLXRdbMergerNoEnd, pending, anchorWritten) && ok;
  return ok;
}

bool QLXRdbMerger::writeMergedRdb(const std::string& firmwareVersion) {
  if (members_.empty()) return false;
  bool anyStartUp = false;
  for (const Member& m : members_) {
    const auto events = m.wrapper->getEventTblPtr();
    // One member without events stops the merge before a file is touched or a table changed.
    if (events->empty()) return false;
    for (const RdbEvent& e : *events) anyStartUp = anyStartUp || e.Type == EVENT_STARTUP;
  }
  if (!anyStartUp) return false;

  const std::string temporary = targetPath_ + ".tmp";
  RdbWrapper::removeRdbFile(temporary);
  db_ = std::make_unique<QLXReferenceDb>();
  if (db_->openDb(temporary, false, true, members_.front().wrapper->getFormatVersion()) != 0) {
    qlxRdbMergerLog(LogLevel::Error, "cannot create " + temporary);
    db_.reset();
    RdbWrapper::removeRdbFile(temporary);
    return false;
  }
  bool ok = true;
  QLXTbl rows;
  for (const Member& m : members_) rows.push_back(m.entry);
  ok = db_->insert(rows) == 0 && ok;
  if (statusSink_) statusSink_(statusText_);

  std::map<int32_t, uint16_t> firstMarkers;
  tagMemberData(firstMarkers);
  std::vector<MergeEvent> all;
  for (const Member& m : members_) {
    const auto events = m.wrapper->getEventTblPtr();
    for (const RdbEvent& e : *events) all.push_back({e, static_cast<uint32_t>(m.entry.Mainboardnumber)});
  }
  sortEvents(all);
  std::vector<MergeEvent> unique;
  unique.reserve(all.size());
  for (MergeEvent& e : all) {
    if (!unique.empty()) {
      const RdbEvent& kept = unique.back().event;
      const eventid_t t = kept.Type;
      // Only the last kept event is compared: after one at 5000, the same type at 6000 is dropped
      // and at 6001 stays. The types excluded here pass in full, since the sections, the markers
      // and the offsets depend on them.
      const bool collapsible = t != EVENT_STARTUP && t != EVENT_SHUTDOWN && t != EVENT_MARKER &&
                               t != EVENT_SUDDEN_DEATH && t != EVENT_QLX_SLAVE_OFFSET &&
                               t != EVENT_QLX_SLAVE_TO_MASTER;
      const uint64_t gap = e.event.EventTimeUTC >= kept.EventTimeUTC ? e.event.EventTimeUTC - kept.EventTimeUTC
                                                                      : kept.EventTimeUTC - e.event.EventTimeUTC;
      if (collapsible && e.event.Type == t && gap <= 1000) continue;
    }
    unique.push_back(std::move(e));
  }
  all.clear();
  buildSections(unique);
  // Sorted again because buildSections puts each fake copy behind its event. Info ranks below an
  // end, so the copy of an end moves ahead of it and is stored inside that section.
  sortEvents(sectionEvents_);

  if (CommonFunc::compareVersions(firmwareVersion, "2.3.0.80") == 2) {
    // Old firmware numbers markers per logger: the cluster numbers them again in time order,
    // from the highest first marker number of the members.
    uint16_t next = 1;
    // First markers 3 and 5 make the numbering begin at 5. Repeated markers are already gone, so
    // they use up no number.
    for (const auto& [member, index] : firstMarkers) next = std::max(next, index);
    for (MergeEvent& e : sectionEvents_) {
      if (e.event.Type == EVENT_MARKER) e.event.TypeIndex = next++;
    }
  }

  db_->beginTransaction();
  ok = writeSections() && ok;
  ok = db_->endTransaction() == 0 && ok;
  sectionEvents_.clear();
  // Closed before the file takes the target's place; a failed close counts as a failed merge.
  ok = db_->closeDb() == 0 && ok;
  db_.reset();
  if (!ok || !RdbWrapper::replaceRdbFile(temporary, targetPath_)) {
    qlxRdbMergerLog(LogLevel::Error, "writing " + targetPath_ + " failed; the previous file is kept");
    RdbWrapper::removeRdbFile(temporary);
    return false;
  }
  return true;
}
