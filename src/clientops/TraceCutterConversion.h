#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientops/ConversionSupport.h"
#include "common/DirectoryEntry.h"
#include "conversion/sets/ConversionSpan.h"
#include "rdb/RdbEvent.h"

class ConversionRunHost;
class IConversionSet;

// The trace cutter: every requested span of a conversion set converted on its own (a registered
// set per span, ConversionSupport::splitConversionSetBySpans), by the ordinary trace core and
// camera and audio pass, into a folder named by the client's converted-traces pattern, which is
// then packed into a zip archive when the pattern ends in ".zip"; with raw-traces storage each
// span is also stored as an offline data set (second pattern). One progress bar over all spans, weighed by their sizes (doubled with raw traces,
// whose download fills the second half of each span's share). Midnight splitting and day
// folders are off for the run, and the three settings it changes are restored at its end.
//
// Only the files a span's conversion wrote (new, or changed since the span began) go into its
// archive. The archive is written under a temporary name and takes its final name when
// complete; the files are deleted only after that, so a failed archive loses nothing: the
// span's files then stay in its folder and the failure is in the error list (20).
//
// Names from the patterns: the logger's name and the span's time text become one file-name
// piece each (separators turn into "_"), so every output lies in the base target folder.
//
// Results: 0 conditions failed, nothing selected or the core failed on a span; -1 declined
// question, existing output not released, or cancelled at a span's events file; otherwise the
// run's judgement (1 or -1, 0 on errors).
class TraceCutterConversion {
 public:
  static constexpr const char* kLogTag = "KRNXClient::convertDataTraceCutter";
  static constexpr const char* kZippingText = "Dateien werden gezippt...";
  static constexpr const char* kOfflineSetText = "Offlinedatensatz wird erstellt...";
  static constexpr int32_t kErrArchive = 20;
  static constexpr int32_t kEventMarker = 3;

  // What the trace cutter needs of the client beyond a conversion run.
  class Host {
   public:
    using RunSettings = ConversionSupport::RunSwitches;
    virtual std::string loggerName() = 0;
    virtual bool isRawTracesStorageActive() = 0;
    virtual std::string rawTracesNamePattern() = 0;
    virtual bool isMarkerDateNameActive() = 0;
    // The marker event (type 3) of the reference database with that index; false without one.
    virtual bool findMarker(uint64_t index, RdbEvent& marker) = 0;
    virtual RunSettings runSettings() = 0;
    virtual void setRunSettings(const RunSettings& settings) = 0;
    virtual void beginSpanProgress(const std::vector<uint64_t>& sizes) = 0;
    virtual void nextSpanProgress() = 0;
    virtual void endSpanProgress() = 0;
    // The listeners' answer to an existing output (1 or 2: replace; 0 also cancels).
    virtual int32_t askFileExists(const std::string& path) = 0;
    // The raw data of the span stored as an offline data set at the target by a second client;
    // its result is not used. Called only while raw-traces storage is on.
    virtual void storeRawSpan(const ConversionSpan& span, const std::string& target) = 0;

   protected:
    ~Host() = default;
  };

  TraceCutterConversion(ConversionRunHost& run, Host& host) : run_(run), host_(host) {}

  int32_t convertDataTraceCutter(const IConversionSet* set, const std::string& targetFolder);

  // ---- names and lists, without side effects

  // The pattern with "%N"/"%n" replaced by the logger name, "%T"/"%t" by the time text, any
  // other "%" and its next character dropped, a "%" at the end dropped.
  static std::string expandPattern(const std::string& pattern, const std::string& loggerName,
                                   const std::string& timeText);
  // The span's time text: start and end joined by "_"; with its marker the long marker form,
  // or with markerDateName the marker's date form. Times in the zone (host when empty).
  static std::string spanTimeText(const ConversionSpan& span, const RdbEvent* marker, bool markerDateName,
                                  const std::string& zone);
  // Entries of the end listing that are no folder and have no equal entry in the start listing,
  // in the end listing's order (ConversionSupport::findNewDirectoryEntries).
  static std::vector<DirectoryEntry> collectWrittenFiles(const std::vector<DirectoryEntry>& start,
                                                         const std::vector<DirectoryEntry>& end);

 private:
  std::string spanOutputName(const std::string& pattern, const ConversionSpan& span, const std::string& zone);
  // Packs the written files of the folder into the archive; false (error 20) when it could not
  // be completed, and then no file is deleted.
  bool zipWrittenFiles(const std::string& folder, const std::string& archive,
                       const std::vector<DirectoryEntry>& startContent);

  ConversionRunHost& run_;
  Host& host_;
};
