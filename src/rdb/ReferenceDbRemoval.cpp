// Removing trace blocks together with the events and summaries of the start-up cycles they
// leave empty. Paths and names from callers travel as bound values.

#include "rdb/RdbDbLog.h"
#include "rdb/ReferenceDb.h"

using rdblog::logError;
using rdblog::logInfo;
using rdblog::logWarning;

// Reads the matching rows into "removed" before deleting them, because afterwards they could no
// longer be reported. Both statements share one condition and one value list, so they select by
// the same rule. The folder is given without its final slash, which is added here; the path must
// then be equal, not just similar.
int32_t ReferenceDb::removeTraceBlockTbl(const std::string& folder, uint64_t blockNumber, RdbTraceBlockTbl& removed) {
  if (refused()) return -1;
  const std::string condition = " WHERE FilePath=? AND BlockNumber=?";
  const std::vector<SqlValue> values{SqlValue::text(folder + "/"), SqlValue::unsignedInteger(blockNumber)};
  const SqlCommand select("SELECT * FROM TraceBlockTbl" + condition, values);
  const int32_t rc = getTraceBlockTbl(select, removed);
  if (rc < 0) {
    logError("removeTraceBlockTbl", "failed: " + select.describe() + ", err=" + std::to_string(rc));
    return rc;
  }
  return execute(SqlCommand("DELETE FROM TraceBlockTbl" + condition, values));
}

// Deletes a block only if path and name match exactly one row. With none or several the call
// returns -4 and deletes nothing, but "removed" still holds what was read.
int32_t ReferenceDb::removeTraceBlock(const std::string& filePath, const std::string& fileName,
                                      RdbTraceBlockTbl& removed) {
  if (refused()) return -1;
  removed.clear();
  const SqlCommand select("SELECT * FROM TraceBlockTbl WHERE FilePath=? AND FileName=?",
                          {SqlValue::text(filePath), SqlValue::text(fileName)});
  const int32_t rc = getTraceBlockTbl(select, removed);
  if (rc < 0) {
    logError("removeTraceBlock", "failed: " + select.describe() + ", err=" + std::to_string(rc));
    return rc;
  }
  if (removed.size() != 1) {
    logError("removeTraceBlock", "Found invalid TraceBlockNr=" + std::to_string(removed.size()));
    return -4;
  }
  // The delete uses the entry id of the row just read, so it is tied to that row and not to a
  // second search by name.
  return execute(
      SqlBuilder("DELETE FROM TraceBlockTbl WHERE ").equal("TraceEntryId", removed.front().TraceEntryId).take());
}

// Deletes the events and the summary of a cycle when no trace block is left in it.
int32_t ReferenceDb::runRemovalCycle(uint64_t startUpId, uint64_t shutDownId, const char* method) {
  uint64_t count = 0;
  const int32_t rc = getTraceBlocksNrById(startUpId, shutDownId, count);
  if (rc < 0) {
    logError(method, "Failed to get TBl");
    return rc;
  }
  // A cycle that still holds a block keeps its events and summary. A negative return from this
  // method comes from the count alone.
  if (count == 0) {
    deleteEventsByDbId(startUpId, shutDownId);
    deleteTraceSummaryByStartUpId(startUpId);
  }
  return 0;
}

// Path and name are LIKE patterns, so wildcards in them take effect, yet they must match exactly
// one block. With idsGiven the caller's cycle ids are used as they are; without it they are looked
// up and written back, so a caller can pass them to later calls.
int32_t ReferenceDb::removeTraceBlockWithEvents(const std::string& pathPattern, const std::string& namePattern,
                                                RdbTraceBlock& removed, uint64_t& startUpId, uint64_t& shutDownId,
                                                bool idsGiven) {
  if (refused()) return -1;
  const std::string condition = " WHERE FilePath LIKE ? AND FileName LIKE ?";
  const std::vector<SqlValue> values{SqlValue::text(pathPattern), SqlValue::text(namePattern)};
  const SqlCommand select("SELECT * FROM TraceBlockTbl" + condition, values);
  RdbTraceBlockTbl found;
  int32_t rc = getTraceBlockTbl(select, found);
  if (rc < 0) {
    logError("removeTraceBlockWithEvents", "failed: " + select.describe() + ", err=" + std::to_string(rc));
    return rc;
  }
  // Patterns that match several blocks stop here, before anything is deleted.
  if (found.size() != 1) {
    logError("removeTraceBlockWithEvents", "Found invalid TraceBlockNr=" + std::to_string(found.size()));
    return -4;
  }
  // Copied before the delete, since the steps below need the block's times and its id.
  removed = found.front();
  const SqlCommand remove("DELETE FROM TraceBlockTbl" + condition, values);
  rc = sqliteDb_.execute(remove);
  if (rc != 0) {
    logError("removeTraceBlockWithEvents", "failed: " + remove.describe() + ", err=" + std::to_string(rc));
    return -2;
  }
  // Markers within the block's time span go with the block, even if the rest of its cycle stays.
  deleteEvents(removed.DataStartTimeUTC, removed.DataEndTimeUTC, EVENT_MARKER);
  if (!idsGiven) {
    RdbEventTbl startUp;
    if (getPreviousStartUpEvent(removed.DataBaseEntryId, startUp) != 0) {
      logError("removeTraceBlockWithEvents", "No StartUp Event found");
      return -4;
    }
    RdbEventTbl shutDown;
    // Without a later shut-down event the cycle has no end, so its events stay and the call
    // succeeds. Both output ids are assigned only after this point and keep the caller's values
    // here.
    if (getNextShutDownEvent(removed.DataBaseEntryId, shutDown) != 0) return 0;
    startUpId = startUp.front().DataBaseEntryId;
    shutDownId = shutDown.front().DataBaseEntryId;
  }
  // The ids must be strictly ascending: [40,40] is refused like [50,40]. The block itself has
  // already been deleted by then.
  if (!(startUpId < shutDownId)) {
    logError("removeTraceBlockWithEvents",
             "wrong [StartUpId,ShutDownId]= [" + std::to_string(startUpId) + "," + std::to_string(shutDownId) + "]");
    return -4;
  }
  return runRemovalCycle(startUpId, shutDownId, "removeTraceBlockWithEvents");
}

// Cleans up the cycle of a block that the caller has already taken out; no trace block is deleted
// here. The ids are in-out values: the caller can keep them between calls to save the two event
// lookups.
int32_t ReferenceDb::removeEventsForTraceBlock(const RdbTraceBlock& removed, uint64_t& startUpId,
                                               uint64_t& shutDownId, uint64_t& blockCount, bool idsGiven,
                                               bool countBlocks) {
  if (refused()) return -1;
  // A shutDownId of 0 stands for "not known" and forces a new lookup, even if the caller says the
  // ids are given.
  if (!idsGiven || shutDownId == 0) {
    RdbEventTbl startUp;
    if (getPreviousStartUpEvent(removed.DataBaseEntryId, startUp) != 0) {
      logError("removeEventsForTraceBlock", "No startUp event found for dbId=" + std::to_string(removed.DataBaseEntryId));
      startUpId = 0;
      return -4;
    }
    startUpId = startUp.front().DataBaseEntryId;
    RdbEventTbl shutDown;
    if (getNextShutDownEvent(removed.DataBaseEntryId, shutDown) != 0) {
      // The 0 makes the next call with these ids search again, while startUpId keeps the event
      // found.
      shutDownId = 0;
      return 0;
    }
    shutDownId = shutDown.front().DataBaseEntryId;
  }
  if (!(startUpId < shutDownId)) {
    logError("removeEventsForTraceBlock", "Wrong [StartUpId,ShutDownId,TBId]= [" + std::to_string(startUpId) + "," +
                                              std::to_string(shutDownId) + "," + std::to_string(removed.DataBaseEntryId) + "]");
    return -4;
  }
  // Without countBlocks the passed blockCount decides. The caller must then keep it current,
  // because a 0 deletes the events and summary of the cycle.
  if (countBlocks) {
    const int32_t rc = getTraceBlocksNrById(startUpId, shutDownId, blockCount);
    if (rc < 0) {
      logError("removeEventsForTraceBlock", "Failed to get TBl");
      return rc;
    }
  }
  if (blockCount == 0) {
    deleteEventsByDbId(startUpId, shutDownId);
    deleteTraceSummaryByStartUpId(startUpId);
  }
  return 0;
}

// Deletes the blocks of a folder whose numbers lie in one of the ranges, then clears the cycles
// left without blocks. Found blocks are appended to "collected", and the cycles of all its entries
// are examined, including those the caller put there before.
int32_t ReferenceDb::removeTraceBlockSetWithCycles(const std::string& folder,
                                                   const std::set<SystemFileSetDeletedMessage::CycleRange>& ranges,
                                                   RdbTraceBlockTbl& collected) {
  if (refused()) return -1;
  // No ranges would leave "AND ()" in the statement, which is not valid SQL.
  if (ranges.empty()) {
    logError("removeTraceBlockSetWithCycles", "no block-number ranges given for \"" + folder + "\"");
    return -4;
  }
  // The folder is matched as a plain prefix text: "%" and "_" in a folder name are escaped.
  std::string condition = " WHERE FilePath LIKE ? ESCAPE '\\' AND (";
  bool first = true;
  for (const auto& [low, high] : ranges) {
    if (!first) condition += " OR ";
    first = false;
    // The ranges 1 to 5 and 8 to 8 give "(BlockNumber>=1 AND BlockNumber<=5) OR (BlockNumber>=8
    // AND BlockNumber<=8)". Both ends belong to the range.
    condition += "(BlockNumber>=" + std::to_string(low) + " AND BlockNumber<=" + std::to_string(high) + ")";
  }
  condition += ")";
  // The folder "logs_1" becomes the pattern "logs\_1/", whose underscore matches only an
  // underscore.
  const std::vector<SqlValue> values{SqlValue::text(escapeLikePattern(folder + "/"))};
  const SqlCommand select("SELECT * FROM TraceBlockTbl" + condition, values);
  RdbTraceBlockTbl found;
  const int32_t rc = getTraceBlockTbl(select, found);
  if (rc < 0) {
    logError("removeTraceBlockSetWithCycles", "failed: " + select.describe() + ", err=" + std::to_string(rc));
    return rc;
  }
  collected.insert(collected.end(), found.begin(), found.end());
  // The test is on "collected", not "found": when this folder yields nothing, the cycles of blocks
  // collected earlier are still handled.
  if (collected.empty()) {
    std::ostringstream text;
    text << "No trace blocks found for deletion for \"" << folder << " ";
    printCycleRanges(text, ranges);
    text << "\"";
    logWarning("removeTraceBlockSetWithCycles", text.str());
    return 0;
  }
  if (!found.empty()) {
    const SqlCommand remove("DELETE FROM TraceBlockTbl" + condition, values);
    const int32_t del = sqliteDb_.execute(remove);
    if (del != 0) {
      logError("removeTraceBlockSetWithCycles", "failed: " + remove.describe() + ", err=" + std::to_string(del));
      return -2;
    }
  }
  // All cycles are determined before the first one is cleared. Clearing deletes start-up and
  // shut-down events, which the lookups for the remaining blocks depend on.
  CycleList cycles;
  for (const RdbTraceBlock& block : collected) {
    RdbEventTbl startUp;
    if (getPreviousStartUpEvent(block.DataBaseEntryId, startUp) != 0) {
      logError("removeTraceBlockSetWithCycles", "Could not get corresponding startup to trace block.");
      continue;
    }
    const uint64_t startUpId = startUp.front().DataBaseEntryId;
    bool known = false;
    // Blocks of the same cycle share a start-up event, so its id identifies the cycle and each one
    // is entered once.
    for (const auto& cycle : cycles) {
      if (cycle.first == startUpId) {
        known = true;
        break;
      }
    }
    if (known) continue;
    RdbEventTbl shutDown;
    if (getNextShutDownEvent(block.DataBaseEntryId, shutDown) != 0) continue;
    cycles.emplace_back(startUpId, shutDown.front().DataBaseEntryId);
  }
  for (const auto& [startUpId, shutDownId] : cycles) {
    // The result is not evaluated, so a cycle whose count fails does not keep the others from
    // being cleared.
    runRemovalCycle(startUpId, shutDownId, "removeTraceBlockSetWithCycles");
  }
  return 0;
}

int32_t ReferenceDb::removeTraceBlockWithEventsById(uint64_t first, uint64_t last) {
  if (refused()) return -1;
  // The blocks go first, so that the counts below see only the blocks that remain.
  if (deleteTraceBlocksByDbId(first, last) < 0) {
    logError("removeTraceBlockWithEventsById", "Failed to delete data.");
    return -2;
  }
  uint64_t startUpId = 0;
  uint64_t shutDownId = 0;
  RdbEventTbl previous;
  if (getPreviousStartUpEvent(first + 1, previous) != 0) {
    logInfo("removeTraceBlockWithEventsById", "No startup event found previous of dbId=" + std::to_string(first));
  } else {
    const uint64_t s = previous.front().DataBaseEntryId;
    uint64_t count = 0;
    if (getTraceBlocksNrById(s, first, count) < 0) {
      logError("removeTraceBlockWithEventsById",
               "Failed to retrieve number of trace blocks between IDs " + std::to_string(s) + " and " + std::to_string(first) + ".");
      return -2;
    }
    invalidateTraceSummary(s);
    // From here on, a startUpId other than 0 marks a cycle whose start-up event may be deleted
    // too. If blocks remain between that event and "first", it stays 0 and the start-up event is
    // kept.
    if (count == 0) startUpId = s;
  }
  RdbEventTbl events;
  getEventTblById(first, last, events);
  for (const RdbEvent& event : events) {
    if (event.Type == EVENT_STARTUP) {
      startUpId = event.DataBaseEntryId;
      invalidateTraceSummary(startUpId);
    } else if (event.Type == EVENT_SHUTDOWN || event.Type == EVENT_SUDDEN_DEATH) {
      shutDownId = event.DataBaseEntryId;
      // With start-up 10 and shut-down 25, events 10 to 25 and the summary of 10 are deleted.
      if (startUpId != 0) {
        if (deleteEventsByDbId(startUpId, shutDownId) != 0 || deleteTraceSummaryByStartUpId(startUpId) != 0) return -2;
      } else if (deleteEventsByDbId(first, shutDownId - 1) != 0) {
        return -2;
      }
    }
  }
  // The last start-up has no closing event inside the range, for example start-up 50 after
  // shut-down 30. How much of that cycle can go depends on what follows the range.
  if (startUpId != 0 && shutDownId < startUpId) {
    RdbEvent newest;
    if (getLastEvent(newest) < 0) {
      logError("removeTraceBlockWithEventsById", "Could not get current startup event.");
      return -4;
    }
    // Nothing newer than this start-up exists, so the event itself is kept and only ids above it
    // are deleted.
    if (newest.DataBaseEntryId == startUpId) {
      if (deleteEventsByDbId(startUpId + 1, last) != 0) return -2;
    } else {
      RdbEventTbl shutDown;
      if (getNextShutDownEvent(startUpId, shutDown) != 0) {
        logInfo("removeTraceBlockWithEventsById", "No shutdown event found after dbId=" + std::to_string(startUpId));
        if (deleteEventsByDbId(startUpId + 1, last) != 0) return -2;
      } else {
        const uint64_t end = shutDown.front().DataBaseEntryId;
        uint64_t count = 0;
        if (getTraceBlocksNrById(startUpId, end, count) < 0) {
          logError("removeTraceBlockWithEventsById",
                   "Failed to retrieve number of trace blocks between IDs " + std::to_string(startUpId) + " and " + std::to_string(end) + ".");
          return -2;
        }
        // Blocks left in the cycle still need its start-up event, so only the events after it up
        // to "last" go. With no block left the whole cycle is deleted, including its end, which
        // may lie beyond "last".
        if (count > 0) {
          if (deleteEventsByDbId(startUpId + 1, last) != 0) return -2;
        } else if (deleteEventsByDbId(startUpId, end) != 0 || deleteTraceSummaryByStartUpId(startUpId) != 0) {
          return -2;
        }
      }
    }
  }
  // The range holds neither a start-up nor an end, and no earlier cycle was found empty. Only the
  // events inside the range are deleted.
  if (startUpId == 0 && shutDownId == 0) {
    if (deleteEventsByDbId(first, last) != 0) return -2;
  }
  return 0;
}
