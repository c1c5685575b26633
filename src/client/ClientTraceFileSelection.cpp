// The client's side of preparing a conversion: the trace blocks and marker events that a
// conversion set selects, and the name a block's file gets with its local times.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/KRNXClient.h"
#include "clientops/BlockOutputName.h"
#include "clientops/PseudoEventBlock.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DeviceInterface.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"

namespace clienttracefileselection {

constexpr const char* kLss1Module = "lssLogger1";
constexpr const char* kCorruptMark = "_corrupt";
constexpr const char* kNmlBackupPath = "fpgamnml_backup/";

// Camera, audio and complex-filter texts of a block: "n/a" or empty when the block has none.
bool hasData(const RdbText& text) { return !text.str().empty() && text.str() != "n/a"; }

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The GPS receiver's positions of a recording lie in the blocks of the second LSS module, whose
// channels no conversion set names; a set with a GPS channel takes those blocks along.
bool takesLss1Blocks(const Channel& channel) { return channel.getChannelType() == BUSID_GPS; }

// Whether the block's row names a bus at all (a data column neither "n/a" nor empty).
bool namesABus(const RdbTraceBlock& b) {
  for (const RdbText* text : {&b.CAN_CANextData, &b.MOST25Data, &b.SerialData, &b.EthernetData, &b.FlexRayData,
                              &b.LINData, &b.ApixData, &b.MOST150Data, &b.CameraData, &b.AnalogData, &b.GpioData,
                              &b.AudioData, &b.CCPXCPData, &b.DiagData, &b.GPSData, &b.ECLData, &b.CLASSData,
                              &b.ComplexFilterData, &b.TTYData, &b.MIIData})
    if (hasData(*text)) return true;
  return false;
}

// Ascending by id, each block once. Blocks of different cluster members may share an id, so the
// member and the module take part.
void sortUnique(RdbTraceBlockTbl& blocks) {
  const auto key = [](const RdbTraceBlock& b) {
    return std::make_tuple(b.DataBaseEntryId, b.getMemberIndex(), std::cref(b.LoggerModuleName.str()));
  };
  std::stable_sort(blocks.begin(), blocks.end(),
                   [&](const RdbTraceBlock& a, const RdbTraceBlock& b) { return key(a) < key(b); });
  blocks.erase(std::unique(blocks.begin(), blocks.end(),
                           [&](const RdbTraceBlock& a, const RdbTraceBlock& b) { return key(a) == key(b); }),
               blocks.end());
}

RdbTraceBlockTbl& listAt(std::vector<RdbTraceBlockTbl>& lists, size_t index) {
  if (lists.size() <= index) lists.resize(index + 1);
  return lists[index];
}

}  // namespace clienttracefileselection

TraceFileSelection KRNXClient::selectTraceFiles(ConversionSet& set, uint64_t resumeTime) {
  return collectTraceFiles(set, resumeTime);
}

TraceFileSelection KRNXClient::collectTraceFiles(ConversionSet& set, uint64_t resumeTime) {
  namespace h = clienttracefileselection;
  TraceFileSelection selection;
  DeviceInterface* device = session_.deviceInterface();
  RdbWrapper* rdb = device != nullptr ? device->getRdbWrapper() : nullptr;
  if (rdb == nullptr) return selection;

  IWrapper::ChannelPtrList channels;
  bool marked = false;
  for (const ConversionSet::ChannelConvInfo& info : set.getChannels()) {
    channels.push_back(&info.channel);
    marked = marked || h::takesLss1Blocks(info.channel);
  }
  for (const ConversionSet::ChannelConvInfo& info : set.getCameraChannels()) channels.push_back(&info.channel);
  const bool addLss1 = marked && session_.settings().isLss1FilesForGpsActive() != 0;

  RdbTraceBlockTbl mainBlocks;
  RdbEventTbl markers;
  std::set<uint64_t> markerTimes;
  std::vector<std::string> zones;
  std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  for (size_t k = 0; k < spans.size(); ++k) {
    ConversionSpan& span = spans[k];
    const bool byId = span.type == ConversionSpan::ID;
    const uint64_t first = span.start;
    const uint64_t last = span.end;
    const auto blocksFor = [&](const IWrapper::ChannelPtrList* list) {
      return byId ? rdb->getTraceBlockTblForIdSpan(first, last, list) : rdb->getTraceBlockTblForTimeSpan(first, last, list);
    };
    RdbTraceBlockTbl blocks = blocksFor(&channels);
    if (blocks.empty() && !channels.empty()) {
      // A logger that fills no row's data columns leaves the selection blind: every block of
      // the span is read, and the channel keys pick the messages, as from a sorted set of the
      // same data, whose rows the client describes itself.
      RdbTraceBlockTbl all = blocksFor(nullptr);
      if (std::none_of(all.begin(), all.end(), h::namesABus)) blocks = std::move(all);
    }
    if (addLss1) {
      for (const RdbTraceBlock& block : blocksFor(nullptr))
        if (h::contains(block.LoggerModuleName.str(), h::kLss1Module)) blocks.push_back(block);
      h::sortUnique(blocks);
    }
    if (byId) {
      // From here on the span is the time its blocks cover; the rest of the conversion routes
      // messages by time.
      span.start = rdb->getStartTimeOfEntry(first);
      const uint64_t end = rdb->getEndTimeOfEntry(last, false);
      span.end = end != 0 ? end : rdb->getLatestDataEndTime();
      span.type = ConversionSpan::TIME;
      span.fromIdRange = true;
    }
    if (!blocks.empty()) {
      const RdbEventTbl events = byId ? rdb->getEventTblForIdSpan(first, last) : rdb->getEventTblForTimeSpan(first, last);
      for (const RdbEvent& event : events)
        if (event.Type == EVENT_MARKER && markerTimes.insert(event.EventTimeUTC).second) markers.push_back(event);
    }
    std::string zone;
    for (RdbTraceBlock& block : blocks) {
      if (h::contains(block.LoggerModuleName.str(), h::kCorruptMark)) continue;
      if (zone.empty() && block.TimeZone.str() != "n/a") zone = block.TimeZone.str();
      if (h::hasData(block.CameraData)) {
        if (h::contains(block.FileName, ".zip")) selection.fromZip = true;
        selection.totalSize += block.DataFileSize;
        h::listAt(selection.cameraBlockTables, k).push_back(std::move(block));
      } else if (h::hasData(block.AudioData) || h::hasData(block.ComplexFilterData)) {
        selection.totalSize += block.DataFileSize;
        h::listAt(selection.audioAndFilterBlockTables, k).push_back(std::move(block));
      } else if (resumeTime == 0 || block.DataEndTimeUTC >= resumeTime) {
        // A resumed run skips the blocks that end before the message it resumes after.
        mainBlocks.push_back(std::move(block));
      }
    }
    zones.push_back(zone);
  }
  set.setSpanTimeZones(std::move(zones));

  RdbTraceBlockTbl eventsBlock;
  if (!markers.empty()) {
    // The events block is one trace file: its records go in time order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const RdbEvent& a, const RdbEvent& b) { return a.EventTimeUTC < b.EventTimeUTC; });
    PseudoEventBlock::Flags flags;
    for (const RdbEvent& marker : markers) flags[marker.DataBaseEntryId] = {true, true};
    eventsBlock = PseudoEventBlock::write(markers, flags, session_.workingFolder());
    selection.events = markers;
  }

  h::sortUnique(mainBlocks);
  // Only the blocks' files matter here, not whether every backup could be fetched.
  (void)prepareNMLDownload(mainBlocks);
  std::map<std::string, RdbTraceBlockTbl> byModule;
  for (RdbTraceBlock& block : mainBlocks) {
    if (block.FilePath.str() == h::kNmlBackupPath) continue;
    RdbTraceBlockTbl& list = byModule[block.LoggerModuleName.str()];
    list.push_back(std::move(block));
  }
  for (auto& [module, blocks] : byModule) {
    for (const RdbTraceBlock& block : blocks) selection.selectedSize += block.DataSize;
    selection.blockTables.push_back(std::move(blocks));
  }
  if (!eventsBlock.empty()) {
    selection.selectedSize += eventsBlock.front().DataSize;
    selection.blockTables.push_back(std::move(eventsBlock));
  }
  selection.totalSize += selection.selectedSize;
  return selection;
}

std::string KRNXClient::buildBlockFileName(const RdbTraceBlock& block) const { return BlockOutputName::of(block); }
