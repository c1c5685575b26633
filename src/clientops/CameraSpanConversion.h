#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "clientops/CameraStaging.h"
#include "common/ClientLogHandler.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"

class FFMPEGConversionProcess;

// The camera files of one requested span turned into what each camera channel asks for:
//  - "MPEG4_JOINED": the camera's video blocks joined by the outside video converter (stream
//    copy) into MP4 parts; a part ends where the converter's command would grow too long,
//    where the recorded time zone changes, and with midnight splitting at the first block that
//    reaches into the next local day. The first part is cut to the span's start, the last to
//    its end. The camera's JPEG blocks are copied beside the parts.
//  - "MPEG4_BLOCKS": every block of the camera copied, one file per block, into a folder that
//    takes its final name (camera, first start, last end) only when its blocks are complete.
//  - any other format: the camera's JPEG blocks copied, one file per block.
//
// Camera key: the camera's global number, decimal with at least two digits. A block's number
// is its camera column plus the channel offset of the cluster member that recorded it minus 1;
// a channel's is its mapped index when its mapping is active, else index plus offset minus 1.
// File names show the key plus 1 after "Cam".
//
// Block rows and channel names come from a logger or an offline data set: they are outside
// input. A channel name becomes one plain file-name piece (separators and control characters
// turn into "_"); a block whose file name has no short plain extension, or whose folder and
// name would leave the data set, is refused (error 59 with the reason) and skipped, so that
// every file written lies below the target folder.
//
// Runs on the converting thread; the host is called on that thread only.

// One camera channel of the conversion set.
struct CameraChannelRequest {
  uint8_t index = 0;
  int32_t offset = 1;
  bool mappingActive = false;
  uint8_t mappedIndex = 0;
  std::string formatId;
};

struct CameraSpanOptions {
  bool separatedTimeFormat = false;      // bracketed time texts in names
  bool convertedFilesInSubDirs = false;  // per-block copies go into day folders
  bool midnightSplitting = false;        // joined parts end at local midnight
};

// What the client lends the camera conversion.
class CameraSpanConversionHost {
 public:
  // The three ways of fetching a camera's blocks into the temporary folder (CameraStaging).
  enum class Fetch { Download, Extract, Copy };

  virtual bool isInitialisedOnline() = 0;
  // True when every logger is connected; otherwise the client's error 2 is set.
  virtual bool checkConnection() = 0;
  virtual bool isImageZip() = 0;
  // The channel offset of the cluster member with this mainboard number; false without one.
  virtual bool memberChannelOffset(int64_t mainboardNumber, int32_t& offset) = 0;
  // The device image's name of the camera channel with that index on that logger.
  virtual std::string cameraChannelName(uint8_t index, int32_t memberIndex) = 0;
  // False (with the client's error 26) when the longest output path is too long.
  virtual bool checkOutputPathLength(const std::string& targetFolder, bool blocksMode) = 0;
  // CameraStaging's result: 1 done, -1 cancelled, other values failed.
  virtual int32_t fetchToTemp(Fetch way, std::vector<RdbTraceBlock>& blocks, std::vector<std::string>& tempFiles,
                              CameraStagingProgress& progress, uint64_t totalBytes, uint64_t blockWeight,
                              const std::string& tempFolder) = 0;
  // The target with the day folder of the time when day folders are on; created; ends in "/".
  virtual std::string outputDirectory(const std::string& targetFolder, uint64_t timeUs, const std::string& zone) = 0;
  virtual std::string videoPrefix() = 0;
  // The marker part of a name and then the ending: all markers of the list, or those within
  // the block's time span.
  virtual void appendMarkerNumbers(std::ostringstream& name, const std::string& ending,
                                   const std::vector<RdbEvent>& markers) = 0;
  virtual void appendBlockMarkerNumbers(std::ostringstream& name, const std::string& ending,
                                        const RdbTraceBlock& block, const std::vector<RdbEvent>& markers) = 0;
  virtual std::unique_ptr<FFMPEGConversionProcess> createVideoProcess() = 0;
  // The block's file from the logger that recorded it: 0, or the client error code.
  virtual int32_t downloadBlock(const RdbTraceBlock& block, const std::string& localPath) = 0;
  // Whether a failed download stops the conversion.
  virtual bool breakOnDownloadError(int32_t code, const std::string& remotePath, const std::string& localPath,
                                    const std::string& fileName) = 0;
  // Unpacks an archive into the folder: 1 done, 0 failed, -1 interrupted by the user.
  virtual int32_t extractArchive(const std::string& archive, const std::string& folder) = 0;
  // The conversion's progress in bytes, with the free-space check of the target (may set the
  // cancel flag).
  virtual void reportProgress(uint64_t doneBytes, uint64_t totalBytes, uint64_t& diskCheckCounter,
                              const std::string& targetFolder) = 0;
  virtual bool isCancelled() = 0;
  virtual void setCancelled() = 0;
  virtual void addConversionError(int32_t code, const std::string& detail) = 0;
  virtual void showStatusText(const std::string& text) = 0;
  // The client's status text of that number in its language.
  virtual std::string clientText(int32_t number) = 0;
  virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

 protected:
  ~CameraSpanConversionHost() = default;
};

class CameraSpanConversion {
 public:
  static constexpr const char* kJoined = "MPEG4_JOINED";
  static constexpr const char* kBlocks = "MPEG4_BLOCKS";
  static constexpr uint64_t kDayUs = 86400000000ULL;
  static constexpr int32_t kErrCreateFolder = 20;
  static constexpr int32_t kErrExtract = 22;
  static constexpr int32_t kErrRefusedRow = 59;
  // Attempts at a free name for a finished block folder before the failure is reported.
  static constexpr int32_t kMaxFolderRenameAttempts = 100;
  // Status text shown for each finished part ("Close converted video file").
  static constexpr int32_t kTextCloseVideo = 40;

  CameraSpanConversion(CameraSpanConversionHost& host, CameraSpanOptions options)
      : host_(host), options_(options) {}

  // The span's camera blocks (in their order) into the target; see the class comment. False:
  // online but not connected, output path refused, fetching a joined camera failed, or an MP4
  // part could not be made. True otherwise, also when stopped by the cancel flag.
  bool convert(const std::vector<RdbTraceBlock>& blocks, const std::vector<CameraChannelRequest>& channels,
               const std::vector<RdbEvent>& markers, uint64_t spanStart, uint64_t spanEnd,
               const std::string& targetFolder, uint64_t doneBefore, uint64_t totalBytes, bool& criticalError);

  // ---- names and keys, without side effects

  // Decimal with at least two digits.
  static std::string keyText(int64_t number);
  static std::string channelKey(const CameraChannelRequest& channel);
  // The block's camera column as a number; false when it is none.
  static bool blockCameraNumber(const RdbTraceBlock& block, int64_t& number);
  // The mainboard number after "|" in the block's module name; -1 without one.
  static int64_t blockMainboardNumber(const RdbTraceBlock& block);
  // File name ends in "jpeg" or "jpeg.zip", any letter case.
  static bool isJpegBlock(const RdbTraceBlock& block);
  // Local midnight (µs UTC) of the day of the time in the zone (UTC when it cannot be read).
  static uint64_t startOfLocalDay(uint64_t timeUs, const std::string& zone);
  // The block's camera key with the offset of the cluster member that recorded it; empty when
  // the block names no camera.
  std::string blockKey(const RdbTraceBlock& block);

 private:
  std::string timeText(uint64_t timeUs, const std::string& zone) const;
  // The joined MP4 parts of one camera's video blocks.
  void joinVideoParts(const std::vector<RdbTraceBlock>& blocks, int64_t keyNumber, const std::string& channelName);
  // The per-block copies of one camera for one format.
  void copyBlocks(const std::vector<RdbTraceBlock>& blocks, bool blocksMode, bool fetched, int64_t cameraNumber,
                  const std::string& channelName);
  // Gets one block's file to the name; false when the block loop must end.
  bool fetchBlockFile(const RdbTraceBlock& block, bool fetched, const std::string& name);
  bool renameBlockFolder(const std::string& folder, const std::string& finalName);
  void countStep();
  void removeTempFiles(const std::string& insideFolder);
  void logInfo(std::string_view method, const std::string& text) { host_.writeLog(LogLevel::Info, method, text); }
  void logError(std::string_view method, const std::string& text) { host_.writeLog(LogLevel::Error, method, text); }

  CameraSpanConversionHost& host_;
  CameraSpanOptions options_;

  // Per call.
  std::vector<RdbEvent> markers_;
  uint64_t spanStart_ = 0;
  uint64_t spanEnd_ = 0;
  std::string target_;
  uint64_t doneBefore_ = 0;
  uint64_t totalBytes_ = 0;
  uint64_t blockWeight_ = 0;
  uint64_t stepCounter_ = 0;
  uint64_t diskCheckCounter_ = 0;
  std::vector<std::string> tempFiles_;
  bool partFailure_ = false;
  // The time zone of the last block joined; kept across the cameras of one call.
  std::string currentZone_;
};
