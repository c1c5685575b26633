/*
 * Converts the camera blocks of one time span. The rows are checked and sorted into lists per
 * camera under a short text key, which channel requests form in the same way so that both sides
 * meet. Cameras to be joined have their blocks brought into a temporary folder first; then each
 * camera's blocks are joined to MP4 files or copied one by one, as its requests ask. The step
 * counter, the list of temporary files and the part-failure flag are shared by these stages, and
 * convert resets them before anything else runs.
 */
#include "clientops/CameraSpanConversion.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

#include "clientops/FFMPEGConversionProcess.h"
#include "common/CommonFunc.h"
#include "common/FileNameComponent.h"
#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "tracefiles/TraceBlockNaming.h"

namespace CameraSpanConversionHelpers {

constexpr const char* kMethod = "KRNXClient::convertCameraDataOfTimeSpan";
constexpr const char* kJoinMethod = "KRNXClient::convertJoinedVideoParts";

std::string withSeparator(std::string folder) {
  // An empty folder stays empty, so that names built on it do not turn into paths from the root.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
  return CommonFunc::endsWith(text, suffix, false);
}

// The block's file as it lies in its source: data root, folder and name.
std::string sourcePath(const RdbTraceBlock& block) {
  return block.getDataRootPath() + std::string(block.getFilePath()) + block.FileName;
}

}  // namespace CameraSpanConversionHelpers

// Pads to two digits, so 7 gives "07" and 12 stays "12". Negative numbers are left unpadded. Both
// key builders use this, which keeps their texts comparable.
std::string CameraSpanConversion::keyText(int64_t number) {
  std::string text = std::to_string(number);
  if (number >= 0 && text.size() < 2) text.insert(0, 1, '0');
  return text;
}

std::string CameraSpanConversion::channelKey(const CameraChannelRequest& channel) {
  if (channel.mappingActive) return keyText(channel.mappedIndex);
  // Offsets count from 1: index 3 on a member with offset 5 gives 3 + 5 - 1 = 7, key "07". A
  // mapped index is taken as it stands, without the offset.
  return keyText(static_cast<int64_t>(channel.index) + channel.offset - 1);
}

bool CameraSpanConversion::blockCameraNumber(const RdbTraceBlock& block, int64_t& number) {
  const std::string text = block.CameraData.str();
  // Digits alone are accepted, so no sign or space gets through, and at most nine of them, which
  // keeps stoll from throwing on an overflow.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
      }))
    return false;
  number = std::stoll(text);
  return true;
}

int64_t CameraSpanConversion::blockMainboardNumber(const RdbTraceBlock& block) {
  int64_t number = -1;
  if (!CameraStaging::mainboardNumberOf(block.LoggerModuleName.str(), number)) return -1;
  return number;
}

bool CameraSpanConversion::isJpegBlock(const RdbTraceBlock& block) {
  return CameraSpanConversionHelpers::endsWithNoCase(block.FileName, "jpeg") ||
         CameraSpanConversionHelpers::endsWithNoCase(block.FileName, "jpeg.zip");
}

// Takes the time to whole seconds, sets the local clock to midnight and converts back. An empty
// zone counts as UTC. When the zone fails or local midnight falls before 1970, the UTC day is
// used: second 100000 gives 86400, returned in microseconds.
uint64_t CameraSpanConversion::startOfLocalDay(uint64_t timeUs, const std::string& zone) {
  const int64_t seconds = static_cast<int64_t>(timeUs / 1000000);
  try {
    std::tm local = utcToLocalTime(seconds, zone.empty() ? std::string("UTC0") : zone);
    if (local.tm_year >= 0 || local.tm_mday > 0) {
      local.tm_hour = 0;
      local.tm_min = 0;
      local.tm_sec = 0;
      // Lets the conversion work out daylight saving for midnight itself, which can differ from
      // that of the given time on the day of a change.
      local.tm_isdst = -1;
      const int64_t midnight = localTimeToUtc(local, zone.empty() ? std::string("UTC0") : zone);
      if (midnight >= 0) return static_cast<uint64_t>(midnight) * 1000000;
    }
  } catch (const std::exception&) {
    // A zone that cannot be read: the UTC day.
  }
  return static_cast<uint64_t>(seconds - seconds % 86400) * 1000000;
}

std::string CameraSpanConversion::timeText(uint64_t timeUs, const std::string& zone) const {
  return timestampToFileNameString(timeUs, options_.separatedTimeFormat, zone);
}

std::string CameraSpanConversion::blockKey(const RdbTraceBlock& block) {
  int64_t number = 0;
  if (!blockCameraNumber(block, number)) return {};
  const int64_t mainboard = blockMainboardNumber(block);
  int32_t offset = 1;
  // The same sum as in channelKey, with the offset of the member that recorded the block. If the
  // host does not know the member, the camera number stands alone. An empty key tells the caller
  // that the row names no camera.
  if (mainboard >= 0 && host_.memberChannelOffset(mainboard, offset)) number += offset - 1;
  return keyText(number);
}

void CameraSpanConversion::countStep() {
  ++stepCounter_;
  host_.reportProgress(stepCounter_ * blockWeight_ + doneBefore_, totalBytes_, diskCheckCounter_, target_);
}

// An empty folder argument removes all recorded files, otherwise those whose path begins with it.
// A file leaves the list even if deleting it fails, so it is not tried again.
void CameraSpanConversion::removeTempFiles(const std::string& insideFolder) {
  std::vector<std::string> kept;
  for (const std::string& file : tempFiles_) {
    if (insideFolder.empty() || file.rfind(insideFolder, 0) == 0) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
    } else {
      kept.push_back(file);
    }
  }
  tempFiles_.swap(kept);
}

bool CameraSpanConversion::convert(const std::vector<RdbTraceBlock>& blocks,
                                   const std::vector<CameraChannelRequest>& channels,
                                   const std::vector<RdbEvent>& markers, uint64_t spanStart, uint64_t spanEnd,
                                   const std::string& targetFolder, uint64_t doneBefore, uint64_t totalBytes,
                                   bool& criticalError) {
  using namespace CameraSpanConversionHelpers;
  target_ = withSeparator(targetFolder);
  markers_ = markers;
  spanStart_ = spanStart;
  spanEnd_ = spanEnd;
  doneBefore_ = doneBefore;
  totalBytes_ = totalBytes;
  stepCounter_ = 0;
  diskCheckCounter_ = 0;
  tempFiles_.clear();
  partFailure_ = false;

  const bool online = host_.isInitialisedOnline();
  if (online && !host_.checkConnection()) return false;

  // Video blocks per camera: every block at first; refused rows are left out here.
  std::map<std::string, std::vector<RdbTraceBlock>> video;
  uint64_t cameraBytes = 0;
  for (const RdbTraceBlock& block : blocks) {
    std::string reason;
    std::string extension;
    if (!CameraStaging::rowExtension(block.FileName, extension)) reason = "no plain extension";
    else if (!TraceBlockNaming::isSafeBlockFile(block, reason)) reason = reason.empty() ? "unsafe path" : reason;
    const std::string key = blockKey(block);
    if (reason.empty() && key.empty()) reason = "no camera number";
    if (!reason.empty()) {
      host_.addConversionError(kErrRefusedRow, block.FileName + ": " + reason);
      logError(kMethod, "Camera block refused: " + block.FileName + ": " + reason);
      continue;
    }
    video[key].push_back(block);
    // Refused rows have left the loop by now, so the weight of a step is worked out from accepted
    // blocks alone.
    cameraBytes += block.DataFileSize;
  }

  const bool imageZip = !online && host_.isImageZip();
  uint64_t steps = 0;
  std::set<std::string> fetchedKeys;
  bool blocksMode = false;
  for (const CameraChannelRequest& channel : channels) {
    const std::string key = channelKey(channel);
    const auto found = video.find(key);
    const uint64_t count = found != video.end() ? found->second.size() : 0;
    // Counted per request, so a camera asked for in two formats has its blocks counted twice, once
    // for each pass over them.
    steps += count;
    if (channel.formatId == kJoined) {
      if (online || imageZip) fetchedKeys.insert(key);
    } else if (channel.formatId == kBlocks) {
      blocksMode = true;
    }
  }
  // Fetching and joining count as separate steps.
  for (const std::string& key : fetchedKeys) {
    const auto found = video.find(key);
    if (found != video.end()) steps += found->second.size();
  }
  // Progress is counted in equal steps, not in real block sizes. One joined camera with two
  // downloaded blocks of 600 bytes together has 2 + 2 steps of 150 bytes. The division rounds
  // down, and without steps the weight is 0.
  blockWeight_ = (!blocks.empty() && steps != 0) ? cameraBytes / steps : 0;

  if (!host_.checkOutputPathLength(target_, blocksMode)) return false;

  // Joined cameras first fetch their blocks into the temporary folder.
  const std::string tempFolder = target_ + "tmpcamfiles/";
  std::set<std::string> joinedKeys;
  for (const CameraChannelRequest& channel : channels) {
    if (channel.formatId != kJoined) continue;
    const std::string key = channelKey(channel);
    // A camera requested as joined more than once is fetched a single time.
    if (!joinedKeys.insert(key).second) continue;
    const auto found = video.find(key);
    if (found == video.end()) continue;
    CameraStagingProgress progress;
    progress.doneBytes = doneBefore_ + stepCounter_ * blockWeight_;
    progress.totalBytes = totalBytes_;
    progress.failed = &criticalError;
    CommonFunc::createDirectories(tempFolder);
    const CameraSpanConversionHost::Fetch way = online     ? CameraSpanConversionHost::Fetch::Download
                                                : imageZip ? CameraSpanConversionHost::Fetch::Extract
                                                           : CameraSpanConversionHost::Fetch::Copy;
    const size_t fetchSteps = found->second.size();
    const int32_t result =
        host_.fetchToTemp(way, found->second, tempFiles_, progress, totalBytes_, blockWeight_, tempFolder);
    // The fetch reported its own progress; the joining goes on from there. A copy out of an
    // offline folder is not counted as a step of its own.
    if (fetchedKeys.count(key) != 0) stepCounter_ += fetchSteps;
    // 1 is success and -1 a cancel; other values are failures. Online, both of the latter raise
    // the critical flag. The temporary files have to go here, because the clean-up at the end of
    // the method is not reached.
    if (result != 1) {
      if (online) {
        criticalError = true;
        if (result != -1) logError(kMethod, "Failed to download camera data for conversion");
      }
      if (result == -1) host_.setCancelled();
      removeTempFiles({});
      std::error_code ec;
      // remove deletes a folder only when it is empty, so the files had to go first; a folder that
      // still holds something stays, and the error is ignored.
      std::filesystem::remove(tempFolder, ec);
      return false;
    }
  }

  // Copied after the fetch, so it holds the rows as the fetch left them, and before the JPEG
  // blocks are taken out, because the blocks format needs all of a camera's blocks in their
  // original order.
  const std::map<std::string, std::vector<RdbTraceBlock>> all = video;
  std::map<std::string, std::vector<RdbTraceBlock>> jpegs;
  for (auto& [key, list] : video) {
    std::vector<RdbTraceBlock> kept;
    // JPEG blocks cannot become part of a joined video, so they move to a list of their own. An
    // entry in jpegs arises just for cameras that have such blocks, which the lookup further down
    // relies on.
    for (RdbTraceBlock& block : list) (isJpegBlock(block) ? jpegs[key] : kept).push_back(std::move(block));
    list.swap(kept);
  }

  for (const auto& [key, list] : video) {
    if (list.empty()) continue;
    const RdbTraceBlock& first = list.front();
    int32_t memberOffset = 1;
    const int64_t mainboard = blockMainboardNumber(first);
    if (mainboard >= 0 && !host_.memberChannelOffset(mainboard, memberOffset)) memberOffset = 1;
    int64_t cameraNumber = 0;
    blockCameraNumber(first, cameraNumber);
    const std::string channelName =
        fileNameComponent(host_.cameraChannelName(static_cast<uint8_t>(cameraNumber), first.getMemberIndex()));
    const int64_t keyNumber = std::stoll(key);

    std::vector<std::string> formats;
    // One camera may be asked for in several formats, and each is carried out in request order.
    // The match uses the first block's own camera number and its member's offset, not the key.
    for (const CameraChannelRequest& channel : channels)
      if (channel.index == cameraNumber && channel.offset == memberOffset) formats.push_back(channel.formatId);

    for (const std::string& format : formats) {
      const bool joined = format == kJoined;
      const bool fetched = joined && (online || imageZip);
      if (joined) joinVideoParts(list, keyNumber, channelName);
      const bool blocksFormat = format == kBlocks;
      const auto jpegFound = jpegs.find(key);
      const std::vector<RdbTraceBlock> none;
      // The blocks format copies everything the camera has. Any other format copies its JPEG
      // blocks alone; for a joined camera these are the ones the video leaves out.
      const std::vector<RdbTraceBlock>& chosen =
          blocksFormat ? all.at(key) : (jpegFound != jpegs.end() ? jpegFound->second : none);
      // The copies of a joined camera come from its fetched blocks, which the video list holds.
      if (!chosen.empty()) copyBlocks(chosen, blocksFormat, fetched || joinedKeys.count(key) != 0, keyNumber, channelName);
      if (host_.isCancelled() || partFailure_) break;
    }
    if (host_.isCancelled() || partFailure_) break;
  }

  removeTempFiles({});
  std::error_code ec;
  std::filesystem::remove(tempFolder, ec);
  // A cancel during joining or copying is no failure here: the result stays true and the host's
  // cancel flag tells the caller.
  return !partFailure_;
}

// Each round of the outer loop builds one MP4 from the blocks beginning at partStartIndex. A round
// that stops early sets split and moves that index behind its last block, and the next round goes
// on from there with a new process. A round that reaches the last block ends the loop.
void CameraSpanConversion::joinVideoParts(const std::vector<RdbTraceBlock>& blocks, int64_t keyNumber,
                                          const std::string& channelName) {
  using namespace CameraSpanConversionHelpers;
  size_t partStartIndex = 0;
  uint64_t dayStart = 0;
  bool split = true;
  while (split && !host_.isCancelled() && !partFailure_) {
    split = false;
    // Every part starts from the full marker list. Within a part a marker is erased once matched,
    // so one lying exactly where two blocks meet is not named twice.
    std::vector<RdbEvent> markersLeft = markers_;
    std::vector<RdbEvent> partMarkers;
    std::unique_ptr<FFMPEGConversionProcess> process = host_.createVideoProcess();
    uint64_t partStart = 0;
    uint64_t partEnd = 0;
    for (size_t i = partStartIndex; i < blocks.size(); ++i) {
      const RdbTraceBlock& block = blocks[i];
      ++stepCounter_;
      process->addInputFile(sourcePath(block));
      const std::string zone = block.TimeZone.str();
      if (zone != currentZone_) currentZone_ = zone;
      // The block's end is tested, so a block running over midnight is kept whole and closes its
      // part: with one from 23:50 to 00:10 the file ends at 00:10. At the very first block
      // dayStart is still 0 and the test is false.
      const bool nextDay = dayStart != 0 && block.DataEndTimeUTC >= dayStart + kDayUs;
      // Looks one block ahead, so that a part closes before the zone changes and both times in its
      // name are given in one zone.
      const bool zoneAhead = i + 1 < blocks.size() && blocks[i + 1].TimeZone.str() != currentZone_;
      if (i == partStartIndex) {
        dayStart = startOfLocalDay(block.DataStartTimeUTC, currentZone_);
        partStart = block.DataStartTimeUTC;
        if (block.DataStartTimeUTC < spanStart_) {
          // The offset is in whole seconds, rounded down, while the name keeps the exact start. A
          // block from 10,000,000 and a span from 12,700,000 microseconds give offset 2 and
          // partStart 12,700,000.
          process->setStartOffset((spanStart_ - block.DataStartTimeUTC) / 1000000);
          partStart = spanStart_;
        }
      }
      if (i + 1 == blocks.size()) {
        partEnd = block.DataEndTimeUTC;
        if (spanEnd_ < block.DataEndTimeUTC) {
          // Measured from partStart, which may already be the span's start: 12,700,000 to
          // 72,700,000 gives 60 seconds. The comparison keeps the unsigned subtraction from
          // wrapping when the span ends before the part begins.
          process->setDuration(spanEnd_ > partStart ? (spanEnd_ - partStart) / 1000000 : 0);
          partEnd = spanEnd_;
        }
      } else {
        // Splits are considered just while a block follows, so the next round has at least one
        // input file. A full command line or a zone change splits regardless of the options; the
        // day change needs midnightSplitting.
        const bool tooLong = process->isCommandLineFull();
        if (tooLong || zoneAhead || (nextDay && options_.midnightSplitting)) {
          dayStart = startOfLocalDay(block.DataEndTimeUTC, currentZone_);
          split = true;
          partStartIndex = i + 1;
          partEnd = block.DataEndTimeUTC;
          logInfo(kJoinMethod, "Split output file: commandLength=" + std::to_string(tooLong ? 1 : 0) +
                                   " or next day reached=" + std::to_string(nextDay ? 1 : 0));
        }
      }
      // Both ends of the block count as inside. This runs before the split leaves the loop, so the
      // markers of the closing block still reach this part's name.
      for (auto it = markersLeft.begin(); it != markersLeft.end();) {
        if (it->EventTimeUTC >= block.DataStartTimeUTC && it->EventTimeUTC <= block.DataEndTimeUTC) {
          partMarkers.push_back(*it);
          it = markersLeft.erase(it);
        } else {
          ++it;
        }
      }
      if (split) break;
    }

    std::ostringstream name;
    // Keys count from 0 and file names from 1, so key "07" appears as "Cam8".
    name << host_.outputDirectory(target_, partStart, currentZone_) << host_.videoPrefix() << "Cam" << keyNumber + 1
         << "_" << timeText(partStart, currentZone_) << "_" << timeText(partEnd, currentZone_) << "_" << channelName;
    host_.appendMarkerNumbers(name, ".mp4", partMarkers);
    const std::string output = name.str();
    process->setOutputFile(output);
    if (!process->concatVideoToMP4()) {
      logError(kJoinMethod, "Failed to start process for video conversion! " + process->getLastError());
      // The flag ends the loops here and in convert, and makes convert return false after its
      // clean-up.
      partFailure_ = true;
      return;
    }
    logInfo(kJoinMethod, "Started FFMPEG!");
    host_.showStatusText(host_.clientText(kTextCloseVideo) + ": " + output);
    host_.reportProgress(stepCounter_ * blockWeight_ + doneBefore_, totalBytes_, diskCheckCounter_, target_);
  }
}

// Brings one block to the given path and returns false just when a download error leads to a
// cancel. Results of copying and unpacking are not passed on. Blocks already fetched are handled
// first, because their path leads to the local copy even when the client is online.
bool CameraSpanConversion::fetchBlockFile(const RdbTraceBlock& block, bool fetched, const std::string& name) {
  using namespace CameraSpanConversionHelpers;
  if (fetched) {
    CommonFunc::copyFile(sourcePath(block), name);
    return true;
  }
  if (host_.isInitialisedOnline()) {
    const std::string remote = sourcePath(block);
    logInfo(kMethod, "Download file " + remote + " to " + name);
    const int32_t code = host_.downloadBlock(block, name);
    // A non-zero code alone does not stop the run: the host decides, and if it chooses to go on,
    // the caller continues with the next block.
    if (code != 0 && host_.breakOnDownloadError(code, remote, name, block.FileName)) {
      host_.setCancelled();
      return false;
    }
    return true;
  }
  if (host_.isImageZip()) {
    // The data root of a zipped set is the archive's path, then the folder inside it.
    const std::string base = block.getDataRootPath();
    std::string lower = base;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The search runs on a lower-case copy, but the position is used on the original.
    // "d:/Sets/A.ZIP/data/" splits into the archive "d:/Sets/A.ZIP" and the inner folder "data/",
    // with the separator between them skipped.
    const size_t zipAt = lower.rfind(".zip");
    if (zipAt == std::string::npos) return true;
    const std::string archive = base.substr(0, zipAt + 4);
    std::string inner = base.size() > zipAt + 5 ? base.substr(zipAt + 5) : std::string();
    const std::string member = inner + std::string(block.getFilePath()) + block.FileName;
    logInfo(kMethod, "Extract video file " + member + " to " + name);
    CommonFunc::unzipFile(archive, member, name, -1);
    return true;
  }
  logInfo(kMethod, "Copy video file " + sourcePath(block) + " to " + name);
  CommonFunc::copyFile(sourcePath(block), name);
  return true;
}

bool CameraSpanConversion::renameBlockFolder(const std::string& folder, const std::string& finalName) {
  std::error_code ec;
  if (!std::filesystem::exists(finalName, ec)) {
    std::filesystem::rename(folder, finalName, ec);
    if (!ec) return true;
  }
  // Reached when the name is taken or the first rename failed. The suffixes begin with "_(2)", and
  // names that exist are passed over, so an earlier conversion's folder is not replaced. If no
  // candidate works, the files stay in the folder under its working name.
  for (int32_t counter = 2; counter < kMaxFolderRenameAttempts + 2; ++counter) {
    const std::string candidate = finalName + "_(" + std::to_string(counter) + ")";
    if (std::filesystem::exists(candidate, ec)) continue;
    std::filesystem::rename(folder, candidate, ec);
    if (!ec) return true;
  }
  host_.addConversionError(kErrCreateFolder, finalName);
  logError(CameraSpanConversionHelpers::kMethod, "Failed to rename camera folder " + folder + " to " + finalName);
  return false;
}

void CameraSpanConversion::copyBlocks(const std::vector<RdbTraceBlock>& blocks, bool blocksMode, bool fetched,
                                      int64_t keyNumber, const std::string& channelName) {
  uint64_t dayStart = 0;
  bool begun = false;
  std::string folder;
  uint64_t firstStart = 0;
  uint64_t lastEnd = 0;
  std::string firstZone;
  const std::string prefix = host_.videoPrefix();
  const std::string cam = "Cam" + std::to_string(keyNumber + 1);
  // Built when a folder is finished, because its name holds the end time of the last block. The
  // values are captured by reference and are read as they stand at that moment.
  auto finalFolderName = [&]() {
    return host_.outputDirectory(target_, firstStart, firstZone) + prefix + cam + "_" +
           timeText(firstStart, firstZone) + "_" + timeText(lastEnd, firstZone);
  };
  auto finishFolder = [&]() {
    // Has to come before the rename: the recorded paths contain the working name and would lead
    // nowhere afterwards.
    removeTempFiles(folder + "/");
    renameBlockFolder(folder, finalFolderName());
  };

  for (const RdbTraceBlock& block : blocks) {
    const std::string zone = block.TimeZone.str();
    const bool newDay = options_.convertedFilesInSubDirs && dayStart + kDayUs < block.DataStartTimeUTC;
    if (!begun || newDay) {
      // The finished folder must be renamed before firstStart and firstZone are overwritten, since
      // its final name is made from them.
      if (blocksMode && begun) finishFolder();
      begun = true;
      firstStart = block.DataStartTimeUTC;
      firstZone = zone;
      folder = host_.outputDirectory(target_, firstStart, zone);
      if (blocksMode) {
        folder += prefix + cam + "_tmp_video_dir";
        CommonFunc::createDirectories(folder);
      } else if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        // The file name below brings its own "/", so the separator is dropped here to avoid a
        // double one.
        folder.pop_back();
      }
      dayStart = startOfLocalDay(block.DataStartTimeUTC, zone);
    }
    const std::string& fileName = block.FileName;
    const size_t dot = fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    std::ostringstream name;
    name << folder << (blocksMode ? "/Video_" : "/" + prefix) << cam << "_" << timeText(block.DataStartTimeUTC, zone)
         << "_" << timeText(block.DataEndTimeUTC, zone) << "_" << channelName;
    host_.appendBlockMarkerNumbers(name, extension, block, markers_);
    const std::string path = name.str();
    // Set before the fetch, so the folder's name also covers a block whose fetch ended in a
    // cancel.
    lastEnd = block.DataEndTimeUTC;
    if (!fetchBlockFile(block, fetched, path)) break;
    if (path.find(".zip") != std::string::npos) {
      const int32_t result = host_.extractArchive(path, folder);
      if (result == 1) {
        // An unpacked archive is no longer needed and is noted for deletion, in blocks mode when
        // its folder is finished, otherwise at the end of convert. One that failed to unpack is
        // not noted and stays beside the other files.
        tempFiles_.push_back(path);
      } else {
        host_.addConversionError(kErrExtract, path);
        if (result == -1) {
          host_.setCancelled();
          break;
        }
      }
    }
    countStep();
    if (host_.isCancelled()) break;
  }
  // Also runs after a break, so blocks copied before a cancel end up in a folder with a final
  // name.
  if (blocksMode && begun) finishFolder();
}
