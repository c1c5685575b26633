/*
 * Builds the wrapped writers of a conversion set, keeps the lists that say which writers receive a
 * channel's messages, and destroys the writers again. During set-up a wrapper comes from
 * getTraceFile, new or shared, is configured, and joins the route of its channel in the span map.
 * The map is the truth and the routing tables are derived from it, so whatever changes a list of
 * the map then marks the tables stale, and the next look-up rebuilds them. Ownership sits apart
 * from the lists: adopt records a wrapper in three members together, and deleteTraceFiles takes it
 * out of all three.
 */
#include "conversion/manager/TraceFileManager.h"

#include <algorithm>
#include <unordered_set>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "conversion/base/DynamicFileCreator.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/IImage.h"

namespace tracefilemanager {

// Stands in for an empty format id, so that the log text and the wrapper's requested format carry
// a name.
constexpr const char* kUndefinedFormat = "UNDEFINED";

}  // namespace tracefilemanager

TraceFileManager::TraceFileManager(const LogInstance* parent, const ClientPropertiesWrapper& clientProperties,
                                   const IImage* deviceImage, const DatabaseAssignmentList* databaseAssignments,
                                   IConversionOutputOwner* owner)
    : LogInstance(parent),
      clientProperties_(clientProperties),
      deviceImage_(deviceImage),
      databaseAssignments_(databaseAssignments),
      owner_(owner) {
  // forEachChannelFile reads lookup.keys[home] without a null test, and a default SoleLookup has
  // null keys; the views must therefore be valid before the first look-up.
  clearSoleLookups();
}

TraceFileManager::~TraceFileManager() {
  // Wrappers first, in order of creation; a creator's announcements cannot reach this object
  // any more once its wrapper is gone.
  for (ConversionFileWrapper* wrapper : creationOrder_) {
    // owned_ has no order, so the walk goes by creationOrder_. The entry is emptied rather than
    // erased; the map's own destruction then finds only null pointers here.
    const auto found = owned_.find(wrapper);
    if (found != owned_.end()) found->second.reset();
  }
}

// Works in two passes: every route entry first, then the writers. Two spans with three channels of
// known formats and no file ids give six writers, those of span 0 first, numbered 1 to 6.
bool TraceFileManager::createTraceFiles(const ConversionSet& set, const std::string& folder) {
  static constexpr const char* kMethod = "TraceFileManager::createTraceFiles";
  spanChannelFiles_.clear();
  traceFiles_.clear();
  markRoutesStale();
  std::string target = folder;
  appendPathSeparator(target);
  // A folder that cannot be made shows when the first file is opened in it.
  CommonFunc::createDirectories(target);

  const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  const std::vector<ConversionSet::ChannelConvInfo>& channels = set.getChannels();
  // Each channel gets an entry in every span, even if no writer follows. Its look-up then yields
  // an empty list instead of null, and a walk over it does nothing.
  for (size_t i = 0; i < spans.size(); ++i) {
    ChannelFiles& routes = spanChannelFiles_[static_cast<int32_t>(i)];
    for (const ConversionSet::ChannelConvInfo& info : channels) routes[static_cast<uint64_t>(info.channel.getUniqueKey())];
  }

  bool ok = true;
  for (size_t i = 0; i < spans.size() && ok; ++i) {
    const auto spanIndex = static_cast<int32_t>(i);
    // Writers are never shared between spans.
    traceFilesByFormat_.clear();
    for (const ConversionSet::ChannelConvInfo& info : channels) {
      const std::string formatId = info.formatId.empty() ? tracefilemanager::kUndefinedFormat : info.formatId;
      int32_t fileId = info.fileId;
      // With the id set to -1, getTraceFile neither finds nor records a shared writer: two
      // channels that both ask for file 3 of such a format get a writer each, and a warning each,
      // in every span.
      if (!isMultiChannelFormat(formatId) && fileId >= 0) {
        logWarning(kMethod, "Format: " + formatId + ", Entered FileId: " + std::to_string(fileId) +
                                ", This format can not be used for multiple channel input.");
        fileId = -1;
      }
      if (formatId == kFilterFormatId) continue;
      bool created = false;
      ConversionFileWrapper* wrapper = getTraceFile(formatId, fileId, created);
      if (wrapper == nullptr) continue;
      const Channel& channel = info.channel;
      ConversionFileContainer& route = spanChannelFiles_[spanIndex][static_cast<uint64_t>(channel.getUniqueKey())];
      // The same channel named twice for one shared file: it is fed and configured once, or
      // every message would reach the file twice.
      if (!created && route.contains(wrapper)) continue;
      // Only the channel that first names a shared file sets up the wrapper; later ones just add
      // themselves and their route.
      if (created) {
        traceFiles_.append(wrapper);
        wrapper->setTimeSpan(spans[i].start, spans[i].end);
        wrapper->setBeginAtFirstRecord(spans[i].fromIdRange);
        wrapper->setRequestedFormat(formatId);
        wrapper->setClientProperties(&clientProperties_);
        wrapper->setLoggerName(loggerName());
        wrapper->setFolder(target);
        wrapper->setClient(owner_);
        if (auto* creator = dynamic_cast<DynamicFileCreator*>(writerOf(wrapper))) creator->addListener(this);
      }
      wrapper->addChannel(channel);
      route.append(wrapper);
      // On a refusal the wrapper is already listed and routed, so the caller can still reach it
      // through getTraceFiles and delete it. The break leaves the channel loop, and ok ends the
      // span loop.
      if (!setFormatSpecificSettings(wrapper, channel, created, spanIndex, target, set)) {
        ok = false;
        break;
      }
    }
  }
  traceFilesByFormat_.clear();
  // Lists may have changed after a look-up made during the set-up.
  markRoutesStale();
  if (!ok) return false;
  for (size_t p = 0; p < traceFiles_.size(); ++p) traceFiles_.at(p)->setFileNumber(static_cast<int32_t>(p + 1));
  return true;
}

ConversionFileWrapper* TraceFileManager::getTraceFile(const std::string& formatId, int32_t fileId, bool& created) {
  created = false;
  const auto format = traceFilesByFormat_.find(formatId);
  if (format != traceFilesByFormat_.end()) {
    const auto file = format->second.find(fileId);
    if (file != format->second.end()) return file->second;
  }
  std::unique_ptr<ostrelin::IConversionFile> writer = createOutputFormat(formatId);
  if (!writer) {
    // The text is the one hosts have always seen, parenthesis and all.
    logError("TraceFileManager::getTraceFile", "format " + formatId + " not supported (on this platform");
    return nullptr;
  }
  ConversionFileWrapper* wrapper = adopt(std::move(writer));
  created = true;
  // A negative id is never recorded, so the search above cannot find it: ids 2, 2, -1, -1 of one
  // format in one span give three writers.
  if (fileId >= 0) traceFilesByFormat_[formatId][fileId] = wrapper;
  return wrapper;
}

// Reached when the tables are stale, since currentRoutes_ is then 0, or when the span has no
// table. The first look-up after a change pays for the rebuild; the following ones take the inline
// path again.
const ConversionFileContainer* TraceFileManager::findChannelFilesRebuilt(int32_t spanIndex, uint64_t channelKey) {
  if (routesStale_) rebuildRoutes();
  if (spanIndex >= 0 && static_cast<size_t>(spanIndex) < routes_.size()) return routes_[spanIndex].find(channelKey);
  const auto span = spanChannelFiles_.find(spanIndex);
  if (span == spanChannelFiles_.end()) return nullptr;
  const auto files = span->second.find(channelKey);
  return files == span->second.end() ? nullptr : &files->second;
}

// The map is sorted by span index, so tables are built for the unbroken run from 0 only. Indices
// 0, 1, 3 give two tables, and span 3 is answered from the map; a negative index comes first and
// would leave no tables at all.
void TraceFileManager::rebuildRoutes() {
  routes_.clear();
  for (const auto& [spanIndex, channelFiles] : spanChannelFiles_) {
    if (spanIndex != static_cast<int32_t>(routes_.size())) break;
    routes_.emplace_back().build(channelFiles,
                                 [this](const ConversionFileWrapper* wrapper) { return mayChangeLists(wrapper); });
  }
  routesStale_ = false;
  currentRoutes_ = routes_.size();
  clearSoleLookups();
  // Entries past the last table keep the unmatched view: with three tables, spans 3 to 15 fall
  // through to the walk.
  for (size_t span = 0; span < std::min(routes_.size(), kSoleLookupSpans); ++span)
    soleLookups_[span] = routes_[span].soleLookup();
}

// Has to recognise the same writers that createTraceFiles registers as creators. One that
// announced a writer but was missed here would be called through the sole look-up, and the new
// writer would not get the message that announced it.
bool TraceFileManager::mayChangeLists(const ConversionFileWrapper* wrapper) const {
  const ostrelin::IConversionFile* writer = writerOf(wrapper);
  return writer == nullptr || dynamic_cast<const DynamicFileCreator*>(writer) != nullptr;
}

void TraceFileManager::clearSoleLookups() {
  for (ChannelRouteIndex::SoleLookup& lookup : soleLookups_) lookup = ChannelRouteIndex::unmatchedLookup();
}

// Detaches before it destroys: the doomed addresses are collected, removed from routes and lists,
// and only then are the wrappers freed. Entries that are not owned are compared by address and
// never dereferenced.
void TraceFileManager::deleteTraceFiles(ConversionFileContainer* list) {
  if (list == nullptr) return;
  std::unordered_set<const ConversionFileWrapper*> doomed;
  for (size_t i = 0; i < list->size(); ++i) {
    if (owned_.count(list->at(i)) != 0) doomed.insert(list->at(i));
  }
  // No route and no list of the manager may point at a destroyed wrapper.
  const auto isDoomed = [&doomed](const ConversionFileWrapper* wrapper) { return doomed.count(wrapper) != 0; };
  for (auto& [spanIndex, channelFiles] : spanChannelFiles_) {
    for (auto& [key, files] : channelFiles) files.removeIf(isDoomed);
  }
  markRoutesStale();
  for (auto& [formatId, files] : traceFilesByFormat_) {
    for (auto it = files.begin(); it != files.end();) it = isDoomed(it->second) ? files.erase(it) : std::next(it);
  }
  // Copied first: the list may be the manager's own.
  std::vector<ConversionFileWrapper*> order;
  for (size_t i = 0; i < list->size(); ++i) order.push_back(list->at(i));
  list->clear();
  if (list != &traceFiles_) traceFiles_.removeIf(isDoomed);
  for (ConversionFileWrapper* wrapper : order) {
    const auto found = owned_.find(wrapper);
    if (found == owned_.end()) continue;  // listed twice, or not ours
    // Both maps forget the wrapper before its destructor runs, so an announcement made during the
    // destruction finds no creator and is handled as one from an unknown writer.
    std::unique_ptr<ConversionFileWrapper> doomedWrapper = std::move(found->second);
    owned_.erase(found);
    writers_.erase(wrapper);
    doomedWrapper.reset();
  }
  std::erase_if(creationOrder_, [this](const ConversionFileWrapper* wrapper) { return owned_.count(wrapper) == 0; });
}

// Runs inside the creator's write, possibly during a walk of its list. The creator is searched for
// in the current list only, so a writer from an earlier createTraceFiles counts as unknown.
void TraceFileManager::onFileCreated(ostrelin::IConversionFile* creator, ostrelin::IConversionFile* created) {
  if (created == nullptr) return;
  std::unique_ptr<ostrelin::IConversionFile> writer(created);
  ConversionFileWrapper* creatorWrapper = nullptr;
  for (size_t i = 0; i < traceFiles_.size() && creatorWrapper == nullptr; ++i) {
    if (writerOf(traceFiles_.at(i)) == creator) creatorWrapper = traceFiles_.at(i);
  }
  ConversionFileWrapper* wrapper = adopt(std::move(writer));
  traceFiles_.append(wrapper);
  wrapper->setFileNumber(static_cast<int32_t>(traceFiles_.size()));
  // Without a creator there are no channels to take over: the new writer is listed, numbered and
  // given the general settings, but joins no route.
  if (creatorWrapper == nullptr) {
    wrapper->setClientProperties(&clientProperties_);
    wrapper->setLoggerName(loggerName());
    wrapper->setClient(owner_);
    return;
  }
  wrapper->copySettingsFrom(*creatorWrapper);
  // A walk of the creator's container that is under way reaches the new writer with this
  // message; the next look-up builds the table again, whose slots knew the creator as the only
  // writer of its keys.
  for (auto& [spanIndex, channelFiles] : spanChannelFiles_) {
    // Lists grow but no key is added, so the container pointer held by a running walk stays valid.
    for (auto& [key, files] : channelFiles) {
      if (files.contains(creatorWrapper)) files.append(wrapper);
    }
  }
  markRoutesStale();
}

ConversionFileWrapper* TraceFileManager::adopt(std::unique_ptr<ostrelin::IConversionFile> writer) {
  // Address and description are taken while writer still holds the object; the move below empties
  // it.
  ostrelin::IConversionFile* raw = writer.get();
  const IFormatInfo& description = raw->getFormatInfo();
  auto wrapper = std::make_unique<ConversionFileWrapper>(std::move(writer), description);
  wrapper->setLogParent(this);
  ConversionFileWrapper* pointer = wrapper.get();
  writers_[pointer] = raw;
  owned_[pointer] = std::move(wrapper);
  creationOrder_.push_back(pointer);
  return pointer;
}

// Null for an unknown wrapper is harmless to the callers' dynamic_cast, which passes null through.
ostrelin::IConversionFile* TraceFileManager::writerOf(const ConversionFileWrapper* wrapper) const {
  const auto found = writers_.find(wrapper);
  return found == writers_.end() ? nullptr : found->second;
}

std::string TraceFileManager::loggerName() const {
  return deviceImage_ != nullptr ? deviceImage_->getLoggerName() : std::string();
}

// Replaces the previous error. createTraceFiles does not reset the pair on entry, so it should be
// read only after a call returned false.
void TraceFileManager::fail(int32_t code, std::string text) {
  lastErrorCode_ = code;
  lastErrorText_ = std::move(text);
}
