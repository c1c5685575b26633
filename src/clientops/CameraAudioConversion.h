#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "clientops/CameraSpanConversion.h"
#include "common/ClientLogHandler.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceBlockTbl.h"

// The camera and audio files of a conversion, after its trace data: span by span, a free-space
// check for the span's camera bytes (counted twice for a camera joined from fetched copies,
// with the listeners asked again after each "go on" while the room stays short), the span's
// camera conversion, then a free-space check for its audio bytes and the audio files brought
// into the target (downloaded, taken out of a zipped set or copied). Progress goes on from the
// trace part's bytes. Lack of room stops the pass quietly: the cancel and disk-space flags are
// set, which the run's judgement turns into a cancel.
//
// An audio row's file name is outside input: a row whose name is not one plain name, or whose
// folder would leave the set, is refused (error 59) and skipped.
class CameraAudioConversion {
 public:
  static constexpr int32_t kErrRefusedRow = 59;
  // Status text 47: the room joined video needs for a while.
  static constexpr int32_t kTextJoinedVideoSpace = 47;
  // Questions about room for joined video before a missing answer counts as a refusal.
  static constexpr int32_t kMaxSpaceQuestions = 100;

  class Host {
   public:
    virtual bool isInitialisedOnline() = 0;
    virtual bool checkConnection() = 0;
    virtual bool isImageZip() = 0;
    virtual std::string clientText(int32_t number) = 0;
    // One free-space check for the bytes at the folder (listeners may be asked with the text):
    // false when refused; enough tells whether the room was there.
    virtual bool checkFreeSpace(const std::string& folder, uint64_t bytes, const std::string& text,
                                bool& enough) = 0;
    virtual bool isCancelled() = 0;
    virtual void setCancelled() = 0;
    virtual void setDiskSpaceShort() = 0;
    virtual std::string cameraBlockKey(const RdbTraceBlock& block) = 0;
    // The span's camera files (CameraSpanConversion).
    virtual bool convertCameraSpan(const RdbTraceBlockTbl& blocks, size_t spanIndex, const std::string& folder,
                                   uint64_t doneBytes, uint64_t totalBytes, bool& critical) = 0;
    // Target plus the block's day folder (when day folders are on), created, ending in "/".
    virtual std::string audioFolder(const std::string& target, const RdbTraceBlock& block) = 0;
    virtual void appendBlockMarkerNumbers(std::ostringstream& name, const std::string& ending,
                                          const RdbTraceBlock& block, const std::vector<RdbEvent>& events) = 0;
    // The block's file to the destination; the outcome is not checked.
    virtual void fetchAudioFile(const RdbTraceBlock& block, const std::string& destination) = 0;
    virtual void reportProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter,
                                const std::string& folder) = 0;
    virtual void addConversionError(int32_t code, const std::string& text) = 0;
    virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

   protected:
    ~Host() = default;
  };

  explicit CameraAudioConversion(Host& host) : host_(host) {}

  // The pass over the spans (the tables hold one entry per span; a span past a list's end has
  // none). False when a span's camera conversion or audio part failed; true otherwise, also
  // when it stopped for a cancel or for lack of room.
  bool convert(const std::vector<CameraChannelRequest>& channels, const std::vector<RdbTraceBlockTbl>& cameraTables,
               const std::vector<RdbTraceBlockTbl>& audioTables, const std::vector<RdbEvent>& events,
               uint64_t traceSize, uint64_t totalSize, const std::string& folder, bool& critical);

  // One span's audio files. False when online but not connected.
  bool convertAudio(const RdbTraceBlockTbl& blocks, const std::vector<RdbEvent>& events, const std::string& folder,
                    uint64_t doneBefore, uint64_t totalSize);

  // The output name of an audio block from its source name: markers before the extension, and
  // for a block of the "rctAudio" folder the characters between "audio" and the next "_" left
  // out (the name stays as it is when it has neither).
  std::string audioOutputName(const RdbTraceBlock& block, const std::string& sourceName,
                              const std::vector<RdbEvent>& events);

 private:
  // The members of a cluster number their audio blocks each on its own: a name that another
  // member's block took in this pass gets the member's mainboard number before its extension.
  std::string outputOfMember(const RdbTraceBlock& block, std::string destination);

  Host& host_;
  // Output path -> member folder (TraceBlockNaming::memberFolder) of the block written there.
  std::map<std::string, std::string> audioOwners_;
};
