/*
 * Walks the spans in order and brings each span's camera files, then its audio files, into the
 * target, asking for room before each of the two. The running byte count is passed from step to
 * step, so progress rises across the whole conversion. All outside effects go through the host,
 * whose cancel flag is read after each part. The map of audio output paths lives for one pass and
 * keeps blocks of different cluster members from writing to the same path.
 */
#include "clientops/CameraAudioConversion.h"

#include <set>

#include "clientops/LocalTimeFileNames.h"
#include "tracefiles/TraceBlockNaming.h"

namespace CameraAudioConversionHelpers {

constexpr const char* kMethod = "KRNXClient::convertCameraAndAudioData";
constexpr const char* kAudioMethod = "KRNXClient::convertAudioData";

}  // namespace CameraAudioConversionHelpers

bool CameraAudioConversion::convert(const std::vector<CameraChannelRequest>& channels,
                                    const std::vector<RdbTraceBlockTbl>& cameraTables,
                                    const std::vector<RdbTraceBlockTbl>& audioTables,
                                    const std::vector<RdbEvent>& events, uint64_t traceSize, uint64_t totalSize,
                                    const std::string& folder, bool& critical) {
  // Emptied here and not in convertAudio, because a name taken in one span must still count as
  // taken in the next.
  audioOwners_.clear();
  std::set<std::string> joinedKeys;
  for (const CameraChannelRequest& channel : channels)
    if (channel.formatId == CameraSpanConversion::kJoined) joinedKeys.insert(CameraSpanConversion::channelKey(channel));
  const bool fetchedCopies = host_.isInitialisedOnline() || host_.isImageZip();

  uint64_t done = traceSize;
  // The two lists may differ in length, so the longer one sets the count and each access below
  // checks its own list's end.
  const size_t spans = std::max(cameraTables.size(), audioTables.size());
  for (size_t i = 0; i < spans; ++i) {
    if (i < cameraTables.size() && !cameraTables[i].empty()) {
      uint64_t cameraBytes = 0;
      uint64_t needed = 0;
      bool joined = false;
      for (const RdbTraceBlock& block : cameraTables[i]) {
        cameraBytes += block.DataFileSize;
        needed += block.DataFileSize;
        // The temporary copies need room next to the result. With 300 bytes for a joined camera
        // and 200 for another, needed becomes 800 while cameraBytes stays 500.
        if (fetchedCopies && joinedKeys.count(host_.cameraBlockKey(block)) != 0) {
          needed += block.DataFileSize;
          joined = true;
        }
      }
      bool room = false;
      if (joined) {
        const std::string text = host_.clientText(kTextJoinedVideoSpace);
        for (int32_t asked = 0; asked < kMaxSpaceQuestions; ++asked) {
          bool enough = false;
          // A refusal ends the questions with room still false. An agreement without enough space
          // asks again, since the listener may have freed some meanwhile.
          if (!host_.checkFreeSpace(folder, needed, text, enough)) break;
          if (enough) {
            room = true;
            break;
          }
        }
      } else {
        bool enough = false;
        // Here the answer alone decides: a listener who agrees to go on is taken at his word, and
        // enough is not looked at.
        room = host_.checkFreeSpace(folder, needed, "", enough);
      }
      if (!room) {
        host_.setCancelled();
        host_.setDiskSpaceShort();
        return true;
      }
      if (!host_.convertCameraSpan(cameraTables[i], i, folder, done, totalSize, critical)) return false;
      if (host_.isCancelled()) return true;
      // Progress grows by the plain block bytes, not by needed, so room for temporary copies does
      // not push it past the total.
      done += cameraBytes;
    }
    if (i < audioTables.size() && !audioTables[i].empty()) {
      uint64_t audioBytes = 0;
      for (const RdbTraceBlock& block : audioTables[i]) audioBytes += block.DataFileSize;
      bool enough = false;
      if (!host_.checkFreeSpace(folder, audioBytes, "", enough)) {
        host_.setCancelled();
        host_.setDiskSpaceShort();
        return true;
      }
      if (!convertAudio(audioTables[i], events, folder, done, totalSize)) return false;
      if (host_.isCancelled()) return true;
      done += audioBytes;
    }
  }
  return true;
}

std::string CameraAudioConversion::audioOutputName(const RdbTraceBlock& block, const std::string& sourceName,
                                                   const std::vector<RdbEvent>& events) {
  const size_t dot = sourceName.rfind('.');
  // A name without an extension comes back unchanged, so it carries no marker numbers either.
  if (dot == std::string::npos) return sourceName;
  std::ostringstream name;
  name << sourceName.substr(0, dot);
  host_.appendBlockMarkerNumbers(name, sourceName.substr(dot), block, events);
  std::string output = name.str();
  if (std::string(block.getFilePath()).find("rctAudio") != std::string::npos) {
    const size_t audio = output.find("audio");
    // The search starts behind the five letters of "audio": "x_audio12_0830.wav" loses "12" and
    // becomes "x_audio_0830.wav".
    const size_t underscore = audio == std::string::npos ? std::string::npos : output.find('_', audio + 5);
    // Without "audio" and a "_" after it there is nothing to leave out.
    if (underscore != std::string::npos) output.erase(audio + 5, underscore - (audio + 5));
  }
  return output;
}

bool CameraAudioConversion::convertAudio(const RdbTraceBlockTbl& blocks, const std::vector<RdbEvent>& events,
                                         const std::string& folder, uint64_t doneBefore, uint64_t totalSize) {
  using namespace CameraAudioConversionHelpers;
  std::string target = folder;
  if (!target.empty() && target.back() != '/' && target.back() != '\\') target += '/';
  const bool online = host_.isInitialisedOnline();
  if (online && !host_.checkConnection()) return false;
  uint64_t done = doneBefore;
  uint64_t diskCheckCounter = 0;
  for (const RdbTraceBlock& block : blocks) {
    const std::string source = online ? LocalTimeFileNames::blockFileName(block) : block.FileName;
    std::string reason;
    if (!TraceBlockNaming::isPlainFileName(source)) reason = "file name is no plain name";
    else if (!TraceBlockNaming::isSafeBlockFile(block, reason) && reason.empty()) reason = "unsafe path";
    if (!reason.empty()) {
      host_.addConversionError(kErrRefusedRow, block.FileName + ": " + reason);
      host_.writeLog(LogLevel::Error, kAudioMethod, "Audio block refused: " + block.FileName + ": " + reason);
    } else {
      const std::string destination =
          outputOfMember(block, host_.audioFolder(target, block) + audioOutputName(block, source, events));
      host_.fetchAudioFile(block, destination);
    }
    // Refused rows count too, because their bytes are part of the total the progress runs towards.
    done += block.DataFileSize;
    host_.reportProgress(done, totalSize, diskCheckCounter, target);
    if (host_.isCancelled()) return true;
  }
  return true;
}

std::string CameraAudioConversion::outputOfMember(const RdbTraceBlock& block, std::string destination) {
  const std::string member = TraceBlockNaming::memberFolder(block);
  // emplace leaves an existing entry alone, so owner names the member that took the path first.
  // The same member, or a block without a member folder, keeps the plain path.
  const auto [owner, fresh] = audioOwners_.emplace(destination, member);
  if (fresh || owner->second == member || member.empty()) return destination;
  const size_t slash = destination.find_last_of('/');
  const size_t dot = destination.rfind('.');
  // A dot counts as the start of an extension just when it lies behind the last "/", so a dot in a
  // folder name is passed over. With member folder "1202/", "out/a.wav" becomes "out/a_1202.wav";
  // the folder's last character is dropped.
  const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : destination.size();
  destination.insert(at, "_" + member.substr(0, member.size() - 1));
  audioOwners_.emplace(destination, member);
  return destination;
}
