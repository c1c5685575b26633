#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "common/DirectoryEntry.h"
#include "conversion/sets/ConversionSet.h"
#include "tracefiles/TraceFileSelection.h"

// Small steps around a conversion that the client's conversion driver and trace cutter share:
// the run's switches, the progress step with its free-space watch, the new-files test between
// two folder listings and the splitting of a set into one set per span. All on the converting thread.
namespace ConversionSupport {

// The disk of the target folder is checked each time another 10 MiB were processed, for at
// least 100 MiB free.
inline constexpr uint64_t kDiskCheckStep = 10485760;
inline constexpr uint64_t kRequiredFreeBytes = 104857600;

// The three settings that the trace cutter and the test report set for their runs and give back
// afterwards: converted files in day folders, output files split at midnight, the trace cutter.
struct RunSwitches {
  bool convertedFilesInSubDirs = false;
  bool midnightSplitting = false;
  bool traceCutterStorage = false;

  static RunSwitches of(const ClientPropertiesWrapper& settings);
  void applyTo(ClientPropertiesWrapper& settings) const;
};

// What the progress step needs of the client.
class ProgressHost {
 public:
  virtual bool isInitialisedOnline() = 0;
  // "Converting data, <percent>%" on the loggers' displays.
  virtual void showProgressOnLoggers(int64_t percent) = 0;
  // The listeners' answer; false cancels.
  virtual bool onProgress(int64_t percent) = 0;
  // True when the folder's disk has the bytes free or the listeners accept going on with less.
  virtual bool checkDiskSpace(const std::string& folder, uint64_t bytes) = 0;

 protected:
  ~ProgressHost() = default;
};

// The flags the step sets and the conversion reads.
struct ProgressFlags {
  bool cancelled = false;
  bool diskFull = false;
};

// processed / total in percent, truncated, not capped (above 100 when processed passes total);
// 0 for a total of 0.
int64_t progressPercent(uint64_t processed, uint64_t total);

// The highest percentage a step reports: 100 comes with the finished conversion only.
inline constexpr int64_t kLastStepPercent = 99;

// One progress step, at the percentage capped at kLastStepPercent: the loggers' displays when
// online, the listeners (a false answer sets cancelled; the client forwards only rising
// percentages), and the disk check once processed reaches checkCount steps of kDiskCheckStep
// (checkCount then rises by one, so one call checks at most once; the first call of a
// conversion, at 0, checks at once). A failed check sets cancelled and diskFull.
void reportProgress(ProgressHost& host, uint64_t processed, uint64_t total, uint64_t& checkCount,
                    const std::string& targetFolder, ProgressFlags& flags);

// The entries of `after` that `before` lacks: folders are skipped, and an entry counts as old
// when `before` has one of the same name, size, creation and last-write time (the last access
// time differs after a mere read). In the order of `after`; n log n in the sizes of the lists.
std::vector<DirectoryEntry> findNewDirectoryEntries(const std::vector<DirectoryEntry>& before,
                                                    const std::vector<DirectoryEntry>& after);

// What splitting needs of the client.
class SplitHost {
 public:
  // The files the client's data selection picks for the set's spans.
  virtual TraceFileSelection selectFiles(const ConversionSet& set) = 0;
  // The trace cutter's output name of a span (raw: the raw traces' pattern), its times in the
  // recording's zone (empty when the selection has no trace block).
  virtual std::string buildTraceCutterName(const ConversionSpan& span, const std::string& zone, bool raw) = 0;
  // Whether the raw traces are kept besides the converted ones (their bytes then count twice).
  virtual bool keepRawTraces() = 0;
  // A new set registered with the library, and its release.
  virtual ConversionSet* createConversionSet() = 0;
  virtual void releaseConversionSet(ConversionSet* set) = 0;

 protected:
  ~SplitHost() = default;
};

// Whether the selection holds any file at all: trace, camera, audio or other blocks.
bool hasFiles(const TraceFileSelection& selection);

// For each span of `set` in order: a new registered set with that span only (ID and TIME
// spans; any other type adds none) and the channels and camera channels of `set`; a set whose
// selection holds no files at all is released and leaves nothing behind. Otherwise its size
// (the selection's total, twice with raw traces), the folder followed by its converted and raw
// output names (in the zone of the selection's first trace block), its selection and the set
// itself are appended to the lists. Returns the sum of the sizes. The caller releases the sets
// it got.
uint64_t splitConversionSetBySpans(SplitHost& host, const ConversionSet& set, const std::string& folder,
                                   std::vector<ConversionSet*>& sets, std::vector<uint64_t>& sizes,
                                   std::vector<std::string>& convertedNames, std::vector<std::string>& rawNames,
                                   std::vector<TraceFileSelection>& selections);

}  // namespace ConversionSupport
