#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "common/LogInstance.h"
#include "conversion/base/DynamicFileCreatorListener.h"
#include "conversion/manager/ChannelRouteIndex.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "conversion/manager/DatabaseAssignment.h"

class Channel;
class ConversionFileWrapper;
class ConversionSet;
class IConversionOutputOwner;
class IImage;

namespace ostrelin {
class IConversionFile;
}

// The writers of one conversion. createTraceFiles turns a conversion set into wrapped,
// configured writers: for every span of the set and every channel, the writer of the channel's
// format and file id. Within a span, channels that name the same format and the same file id
// >= 0 share one writer (when the format takes several channels); every other channel gets one
// of its own. The routing table tells, per span and channel key, which writers receive a
// message; findChannelFiles is its fast lookup.
//
// Writers that create further writers while converting announce them here (onFileCreated): the
// new writer is wrapped like the others, takes over its creator's settings and channels and is
// routed wherever its creator is, from the message that announced it on.
//
// Ownership: the manager owns every wrapper it creates (each wrapper owns its writer); lists
// and routing table hold plain pointers to them. deleteTraceFiles destroys the wrappers of a
// list and takes them out of the routing table; the manager's destructor destroys the rest.
//
// Configuration reaches writers of formats below this library through capability interfaces
// (conversion/base/I*Target.h and friends) found with a dynamic_cast on the writer; a writer
// that lacks one simply gets nothing of that kind.
//
// One thread: the converting one, which also runs onFileCreated from inside a write.
class TraceFileManager : public LogInstance, public DynamicFileCreatorListener {
 public:
  using ChannelFiles = std::map<uint64_t, ConversionFileContainer>;  // channel key -> writers
  using SpanChannelFiles = std::map<int32_t, ChannelFiles>;          // span index -> routes

  // The channel key of the logger's own records (system messages): -1 as unsigned.
  static constexpr uint64_t kLoggerInternalChannelKey = ~uint64_t{0};
  // The routing entry of channels whose format writes nothing.
  static constexpr const char* kFilterFormatId = "FILTER_FORMAT";

  // Error codes left in getLastError.
  static constexpr int32_t kErrorDatabaseMissing = 21;   // a refused bus database whose file is missing
  static constexpr int32_t kErrorDatabaseRefused = 22;   // a refused bus database whose file exists
  static constexpr int32_t kErrorPathTooLong = 26;       // a writer's longest output path is too long
  static constexpr int32_t kErrorTooManyChannels = 43;   // a file would take more channels than it can

  // The longest output path a writer that names its own files may produce, exclusive.
  static constexpr size_t kMaxOutputPathLength = 255;

  // The settings are copied (wrappers and writers point at the copy); image, database list and
  // owner are borrowed and may be null: no logger name and no device texts, no databases,
  // nobody to ask about existing files.
  TraceFileManager(const LogInstance* parent, const ClientPropertiesWrapper& clientProperties,
                   const IImage* deviceImage, const DatabaseAssignmentList* databaseAssignments,
                   IConversionOutputOwner* owner = nullptr);
  ~TraceFileManager();
  TraceFileManager(const TraceFileManager&) = delete;
  TraceFileManager& operator=(const TraceFileManager&) = delete;

  // Builds every writer and the routing table for the set's spans and channels, with the
  // folder (created when missing) as their target. An unknown format id is logged and its
  // channel skipped. False when a writer could not be configured (getLastError says why); the
  // writers made so far stay listed. Calling it again starts a new list and routing table; the
  // earlier wrappers stay owned by the manager until it goes.
  bool createTraceFiles(const ConversionSet& set, const std::string& folder);

  // The shared writer of the format and file id in the span being built, or a new one
  // (created set). Null when no writer of the format can be made (logged).
  ConversionFileWrapper* getTraceFile(const std::string& formatId, int32_t fileId, bool& created);

  // Gives the writer what its format takes for the channel; a new writer (created) also gets
  // what its format takes once per file. False, with the last error set, when the writer
  // refuses.
  bool setFormatSpecificSettings(ConversionFileWrapper* wrapper, const Channel& channel, bool created,
                                 int32_t spanIndex, const std::string& folder, const ConversionSet& set);

  // Routes the logger's own records of the span to the writer and sets it up with the device's
  // texts; false (error 26) when its longest output path would not fit.
  bool initEsoTraceFile(int32_t spanIndex, ConversionFileWrapper* wrapper, const Channel& channel,
                        const std::string& folder);

  std::pair<int32_t, std::string> getLastError() const { return {lastErrorCode_, lastErrorText_}; }
  // What the bus databases the writers loaded left out (skipped signals and messages), a line
  // each, naming the channel and the file, each once however many writers loaded it.
  const std::vector<std::string>& getDatabaseWarnings() const { return databaseWarnings_; }

  // Every wrapper of the current createTraceFiles, in order of creation; wrapper p carries the
  // file number p + 1.
  ConversionFileContainer& getTraceFiles() { return traceFiles_; }
  const ConversionFileContainer& getTraceFiles() const { return traceFiles_; }
  const SpanChannelFiles& getSpanChannelFiles() const { return spanChannelFiles_; }

  // The writers of a channel key in a span, from the routing table; null when there are none.
  // Walk the result by position (see ConversionFileContainer).
  // Inline: it runs once per message routed.
  const ConversionFileContainer* findChannelFiles(int32_t spanIndex, uint64_t channelKey) {
    // A negative index turns into one above every count of spans.
    const auto span = static_cast<size_t>(static_cast<uint32_t>(spanIndex));
    if (span < currentRoutes_) return routes_[span].find(channelKey);
    return findChannelFilesRebuilt(spanIndex, channelKey);
  }

  // Hands each writer of the channel key in the span to step (bool(ConversionFileWrapper*)), in
  // the list's order, and stops at the first step that returns false (then false). It walks as
  // the container asks: a writer announced during a step (appended to the key's list) is reached
  // in the same walk. Inline: the path of nearly every message routed, whose key has one writer
  // that announces none; that writer's list cannot change while it writes, so the path goes from
  // the look-up straight to the step and asks nothing after it.
  template <class Step>
  bool forEachChannelFile(int32_t spanIndex, uint64_t channelKey, Step&& step) {
    const auto span = static_cast<size_t>(static_cast<uint32_t>(spanIndex));
    if (span < kSoleLookupSpans) [[likely]] {
      // The kind of home is a branch whose direction never changes while the table stands, so
      // the masked look-up waits for no multiply; the step has one call site, so that a large
      // step is inlined once.
      const ChannelRouteIndex::SoleLookup& lookup = soleLookups_[span];
      const size_t home = lookup.homeOf(channelKey);
      if (lookup.keys[home] == channelKey) [[likely]] return step(lookup.writers[home]);
    }
    return walkChannelFiles<Step>(spanIndex, channelKey, std::forward<Step>(step));
  }

  // Destroys the wrappers of the list (with their writers) in list order and empties it; they
  // leave the routing table and the manager's list as well. Null does nothing, as does an entry
  // that the manager does not own (any more).
  void deleteTraceFiles(ConversionFileContainer* list);

  // DynamicFileCreatorListener: takes the new writer over (see the class comment).
  void onFileCreated(ostrelin::IConversionFile* creator, ostrelin::IConversionFile* created) override;

  // Text writers show six fraction digits of the second instead of four.
  void setMicrosecondTimeStamps(bool on) { microsecondTimeStamps_ = on; }
  // The copy that the wrappers point at.
  const ClientPropertiesWrapper& getClientProperties() const { return clientProperties_; }

 private:
  ConversionFileWrapper* adopt(std::unique_ptr<ostrelin::IConversionFile> writer);
  ostrelin::IConversionFile* writerOf(const ConversionFileWrapper* wrapper) const;
  bool assignDatabases(const Channel& channel, ConversionFileWrapper* wrapper);
  // Keeps what the load of the database at path, just made on this thread, left out.
  void noteDatabaseLeftOut(const Channel& channel, const std::string& path);
  void assignBusChannelNames(const Channel& channel, ConversionFileWrapper* wrapper);
  bool initNewTraceFile(const std::string& formatId, ConversionFileWrapper* wrapper, const ConversionSet& set,
                        int32_t spanIndex, const Channel& channel, const std::string& folder);
  std::string loggerName() const;
  int32_t languageId() const;
  void fail(int32_t code, std::string text);
  void rebuildRoutes();
  // After every change of a list of the routing table.
  void markRoutesStale() {
    routesStale_ = true;
    currentRoutes_ = 0;
    clearSoleLookups();
  }
  void clearSoleLookups();
  // findChannelFiles after a change of the table, and for spans past the table's.
  const ConversionFileContainer* findChannelFilesRebuilt(int32_t spanIndex, uint64_t channelKey);
  // Every writer of the key's list, by position with size() read on every step (see
  // ConversionFileContainer), so that a writer appended during a step is reached. Out of line, so
  // that the registers it needs are not taken from the path of a key's sole writer; the step is
  // passed on by value, so that its object needs no place in memory on that path.
  template <class Step>
  [[gnu::noinline]] bool walkChannelFiles(int32_t spanIndex, uint64_t channelKey, Step step) {
    const ConversionFileContainer* files = findChannelFiles(spanIndex, channelKey);
    if (files == nullptr) return true;
    for (size_t p = 0; p < files->size(); ++p) {
      if (!step(files->at(p))) return false;
    }
    return true;
  }
  // Whether the wrapper's writer may announce further writers (and so change lists) while it
  // writes; a wrapper the manager does not know counts as one that may.
  bool mayChangeLists(const ConversionFileWrapper* wrapper) const;

  std::map<std::string, std::map<int32_t, ConversionFileWrapper*>> traceFilesByFormat_;
  int32_t lastErrorCode_ = 0;
  std::string lastErrorText_;
  std::vector<std::string> databaseWarnings_;
  ConversionFileContainer traceFiles_;
  SpanChannelFiles spanChannelFiles_;
  ClientPropertiesWrapper clientProperties_;
  const IImage* deviceImage_;
  const DatabaseAssignmentList* databaseAssignments_;
  IConversionOutputOwner* owner_;
  bool microsecondTimeStamps_ = false;

  // What the manager owns: the wrappers by address, their writers, and the order of creation
  // (the order in which the destructor destroys what is left).
  std::unordered_map<const ConversionFileWrapper*, std::unique_ptr<ConversionFileWrapper>> owned_;
  std::unordered_map<const ConversionFileWrapper*, ostrelin::IConversionFile*> writers_;
  std::vector<ConversionFileWrapper*> creationOrder_;

  // The lookup of spans 0 .. n-1 (the spans createTraceFiles makes); other span indices go
  // through the map. Rebuilt after any change of a list of the map: its slots keep the sole
  // writer of a key.
  std::vector<ChannelRouteIndex> routes_;
  bool routesStale_ = true;
  // routes_.size() while the lookup is current, 0 while it is stale: the usual look-up checks
  // both with one compare.
  size_t currentRoutes_ = 0;
  // The sole-writer look-ups of the first spans' tables, held in the manager itself: the usual
  // message finds its writer with loads from the manager and the table's arrays, not first through
  // the span's table object. While the table is stale, and for spans without a table, they hold
  // the view that answers no key, so the usual path needs no test of staleness. Messages of
  // later spans, and of keys whose only writer may announce others, walk their list.
  static constexpr size_t kSoleLookupSpans = 16;
  ChannelRouteIndex::SoleLookup soleLookups_[kSoleLookupSpans];
};
