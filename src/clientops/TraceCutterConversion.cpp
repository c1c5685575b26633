#include "clientops/TraceCutterConversion.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "client/base/ClientErrorTexts.h"
#include "clientops/ConversionChecks.h"
#include "clientops/ConversionResult.h"
#include "clientops/ConversionRunHost.h"
#include "clientops/ConversionSupport.h"
#include "clientops/ConversionTraceCore.h"
#include "common/CommonFunc.h"
#include "common/FileNameComponent.h"
#include "common/TimeStampTexts.h"
#include "conversion/output/OutputFileNames.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "platform/ArchiveZipWriter.h"

namespace TraceCutterConversionHelpers {

// The trace cutter's side of the split by spans: the run's file selection, its output names
// and the library's registry of sets.
class SpanSplit final : public ConversionSupport::SplitHost {
 public:
  using NameOf = std::function<std::string(const ConversionSpan&, const std::string& zone, bool raw)>;
  SpanSplit(ConversionRunHost& run, bool raw, NameOf nameOf) : run_(run), raw_(raw), nameOf_(std::move(nameOf)) {}

  // The selection gives the set it reads its spans' time zones: the split's own set stays as it is.
  TraceFileSelection selectFiles(const ConversionSet& set) override {
    ConversionSet selected = set;
    return run_.selectFiles(selected, 0);
  }
  std::string buildTraceCutterName(const ConversionSpan& span, const std::string& zone, bool raw) override {
    return nameOf_(span, zone, raw);
  }
  bool keepRawTraces() override { return raw_; }
  ConversionSet* createConversionSet() override { return ConversionSetRegistry::create(); }
  void releaseConversionSet(ConversionSet* set) override { ConversionSetRegistry::free(set); }

 private:
  ConversionRunHost& run_;
  bool raw_;
  NameOf nameOf_;
};

// The per-span sets of a run, released with it whichever way it ends.
struct SpanSets {
  std::vector<ConversionSet*> sets;
  SpanSets() = default;
  SpanSets(const SpanSets&) = delete;
  SpanSets& operator=(const SpanSets&) = delete;
  ~SpanSets() {
    for (ConversionSet* set : sets) ConversionSetRegistry::free(set);
  }
};

std::vector<DirectoryEntry> listing(const std::string& folder) {
  bool isDirectory = false;
  if (!CommonFunc::pathExists(folder, &isDirectory) || !isDirectory) return {};
  return CommonFunc::getDirectoryEntries(folder, true, true);
}

// Removes an existing output (archive or offline set) that the listeners released.
void removeOutput(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace TraceCutterConversionHelpers

std::string TraceCutterConversion::expandPattern(const std::string& pattern, const std::string& loggerName,
                                                 const std::string& timeText) {
  std::string name;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      name += pattern[i];
      continue;
    }
    if (i + 1 >= pattern.size()) break;
    const char code = pattern[++i];
    if (code == 'N' || code == 'n') name += fileNameComponent(loggerName);
    else if (code == 'T' || code == 't') name += fileNameComponent(timeText);
  }
  return name;
}

std::string TraceCutterConversion::spanTimeText(const ConversionSpan& span, const RdbEvent* marker,
                                                bool markerDateName, const std::string& zone) {
  if (marker == nullptr)
    return timestampToFileNameString(span.start, false, zone) + "_" + timestampToFileNameString(span.end, false, zone);
  const uint64_t at = marker->EventTimeUTC;
  if (markerDateName) return timestampToNumberedName(at, zone, static_cast<int32_t>(span.markerNumber));
  char millis[8];
  std::snprintf(millis, sizeof millis, "%03u", static_cast<unsigned>((at / 1000) % 1000));
  const uint64_t before = at > span.start ? (at - span.start) / 1000000 : 0;
  const uint64_t after = span.end > at ? (span.end - at) / 1000000 : 0;
  return "Marker_#" + std::to_string(span.markerNumber) + "_" + timestampToFileNameString(at, false, zone) + "." +
         millis + "_Timing_-" + std::to_string(before) + "s_+" + std::to_string(after) + "s";
}

std::vector<DirectoryEntry> TraceCutterConversion::collectWrittenFiles(const std::vector<DirectoryEntry>& start,
                                                                       const std::vector<DirectoryEntry>& end) {
  return ConversionSupport::findNewDirectoryEntries(start, end);
}

std::string TraceCutterConversion::spanOutputName(const std::string& pattern, const ConversionSpan& span,
                                                  const std::string& zone) {
  RdbEvent marker;
  const bool withMarker = span.type == ConversionSpan::TIME && host_.findMarker(span.markerNumber, marker);
  return expandPattern(pattern, host_.loggerName(),
                       spanTimeText(span, withMarker ? &marker : nullptr, host_.isMarkerDateNameActive(), zone));
}

bool TraceCutterConversion::zipWrittenFiles(const std::string& folder, const std::string& archive,
                                            const std::vector<DirectoryEntry>& startContent) {
  const std::vector<DirectoryEntry> written =
      collectWrittenFiles(startContent, TraceCutterConversionHelpers::listing(folder));
  uint64_t bytes = 0;
  for (const DirectoryEntry& entry : written) bytes += entry.size;
  run_.showStatusText(kZippingText);
  platform::ArchiveZipWriter zip(1);
  bool good = zip.open(archive, bytes >= platform::ArchiveZipWriter::kZip64Threshold);
  const std::time_t now = static_cast<std::time_t>(currentTime());
  std::vector<std::string> packed;
  for (const DirectoryEntry& entry : written) {
    if (!good) break;
    // Only regular files of the folder itself: a link would pack what lies elsewhere.
    struct stat status {};
    if (::lstat(entry.name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::string relative = entry.name.substr(folder.size());
    while (!relative.empty() && (relative.front() == '/' || relative.front() == '\\')) relative.erase(0, 1);
    good = zip.addFile(relative, entry.name, now);
    if (good) packed.push_back(entry.name);
  }
  if (!good || !zip.close()) {
    const std::string error = zip.error().empty() ? archive : archive + ": " + zip.error();
    zip.discard();
    run_.writeLog(LogLevel::Error, kLogTag, "Failed to write archive " + error);
    run_.addConversionError(kErrArchive, archive);
    return false;
  }
  // The archive is complete under its final name: only now its files go.
  for (const std::string& file : packed) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    if (parent != std::filesystem::path(folder).lexically_normal() && parent.string() + "/" != folder &&
        std::filesystem::is_empty(parent, ec))
      std::filesystem::remove(parent, ec);
  }
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec) && std::filesystem::is_empty(folder, ec))
    std::filesystem::remove(folder, ec);
  return true;
}

int32_t TraceCutterConversion::convertDataTraceCutter(const IConversionSet* requested, const std::string& target) {
  using namespace TraceCutterConversionHelpers;
  using ClientErrorTexts::clientText;
  if (!ConversionChecks::checkConversionConditions(run_, requested, target)) return 0;
  ConversionSet& set = *ConversionSetRegistry::find(requested);
  run_.resetConversionState();
  std::string base = target;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  run_.writeLog(LogLevel::Info, kLogTag, "Trace Cutter conversion to target directory: " + base);
  if (!ConversionChecks::checkConversionRequest(run_, set)) return 0;

  // Every span becomes a set of its own with the caller's channels.
  const bool raw = host_.isRawTracesStorageActive();
  const std::string convertedPattern = run_.convertedTracesNamePattern();
  const std::string rawPattern = host_.rawTracesNamePattern();
  SpanSplit split(run_, raw, [&](const ConversionSpan& span, const std::string& recorded, bool rawName) {
    // A zone the recording left unreadable names the span in UTC, as its data are converted.
    const bool readable = !recorded.empty() && timestampToFileNameString(span.start, false, recorded) != "invalid_timestamp";
    return spanOutputName(rawName ? rawPattern : convertedPattern, span,
                          readable ? recorded : std::string(ConversionTraceCore::kFallbackZone));
  });
  SpanSets spans;
  std::vector<uint64_t> sizes;
  std::vector<std::string> conversionTargets, offlineTargets;
  std::vector<TraceFileSelection> selections;
  const uint64_t total = ConversionSupport::splitConversionSetBySpans(split, set, base, spans.sets, sizes,
                                                                      conversionTargets, offlineTargets, selections);
  if (spans.sets.empty()) {
    run_.writeLog(LogLevel::Error, kLogTag, "No trace files selected");
    run_.setLastError(ConversionChecks::kErrorNothingSelected, "");
    run_.showStatusText(clientText(ConversionResult::kTextNoData));
    run_.sendRemoteControlText(ConversionResult::kRemoteCancelledError);
    return 0;
  }
  for (const TraceFileSelection& selection : selections) {
    if (selection.fromZip && run_.askQuestion(0) == nullptr) {
      run_.writeLog(LogLevel::Error, kLogTag, "Conversion aborted");
      run_.showStatusText(clientText(ConversionResult::kTextAborted));
      run_.sendRemoteControlText(ConversionResult::kRemoteCancelledByUser);
      run_.setConversionCancelled();
      return -1;
    }
  }

  run_.announceTotalSize(total);
  host_.beginSpanProgress(sizes);
  const Host::RunSettings saved = host_.runSettings();
  Host::RunSettings forRun;
  forRun.traceCutterStorage = true;
  host_.setRunSettings(forRun);

  bool critical = false;
  int32_t exitResult = 1;
  bool exited = false;
  try {
    for (size_t i = 0; i < spans.sets.size(); ++i) {
      ConversionSet& spanSet = *spans.sets[i];
      const TraceFileSelection& selection = selections[i];
      const std::string& conversionTarget = conversionTargets[i];
      const std::string& offlineTarget = offlineTargets[i];
      host_.nextSpanProgress();
      std::string folder = conversionTarget;
      const bool zipMode = CommonFunc::endsWith(folder, ".zip", false);
      std::vector<DirectoryEntry> startContent;
      if (zipMode) {
        if (CommonFunc::pathExists(conversionTarget)) {
          const int32_t answer = host_.askFileExists(conversionTarget);
          if (answer != 1 && answer != 2) {
            if (answer == 0) run_.setConversionCancelled();
            exitResult = -1;
            exited = true;
            break;
          }
          removeOutput(conversionTarget);
        }
        folder.resize(folder.size() - 4);
        startContent = listing(folder);
      }
      if (!run_.writeEventsFile(spanSet, folder)) {
        exitResult = -1;
        exited = true;
        break;
      }
      if (!ConversionTraceCore(run_).convertTraceData(spanSet, selection, folder, critical, nullptr)) {
        run_.sendRemoteControlText(ConversionResult::kRemoteCancelledError);
        exitResult = 0;
        exited = true;
        break;
      }
      if (!run_.isConversionCancelled()) run_.convertCameraAndAudioData(spanSet, selection, folder, critical);
      if (zipMode) zipWrittenFiles(folder + "/", conversionTarget, startContent);
      if (raw && !run_.isConversionCancelled()) {
        run_.showStatusText(kOfflineSetText);
        if (CommonFunc::pathExists(offlineTarget)) {
          const int32_t answer = host_.askFileExists(offlineTarget);
          if (answer != 1 && answer != 2) {
            exitResult = -1;
            exited = true;
            break;
          }
          removeOutput(offlineTarget);
        }
        host_.storeRawSpan(spanSet.getDataSelectionSpans().front(), offlineTarget);
      }
    }
  } catch (...) {
    host_.endSpanProgress();
    host_.setRunSettings(saved);
    throw;
  }
  const int32_t result = exited ? exitResult : ConversionResult::conversionErrorHandling(run_, critical, base);
  host_.endSpanProgress();
  host_.setRunSettings(saved);
  return result;
}
