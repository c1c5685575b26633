/*
 * Turns channels, marker numbers and the clock into pieces of output file names. The channel and
 * marker parts depend on their arguments alone, while the temporary stem keeps process-wide state
 * behind a mutex.
 */
#include "conversion/output/OutputFileNames.h"

#include <chrono>
#include <mutex>

#include "client/base/ClientLanguage.h"
#include "common/FileNameComponent.h"
#include "common/TextEncoding.h"
#include "messages/core/BusTypeNames.h"
#include "platform/Clock.h"

namespace outputfilenames {

std::mutex& temporaryStemMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace outputfilenames

std::string outputChannelPart(const std::vector<Channel>& channels) {
  if (channels.empty()) return {};
  if (channels.size() == 1) return fileNameComponent(ansiToUtf8(channels.front().getNameText()));
  const busid_t type = channels.front().getChannelType();
  // A single differing type decides the result, so the type texts below are reached only when all
  // channels share one.
  for (const Channel& channel : channels)
    if (channel.getChannelType() != type) return "MULTI";
  if (type == BUSID_GPIO) return "DigitalIn";
  if (type == BUSID_MII) return "Ethernet-Spy";
  return getBusTypeName(type);
}

std::string outputMarkerPart(size_t lengthBefore, const std::vector<uint32_t>& markerNumbers, size_t endingLength,
                             int32_t languageId) {
  if (markerNumbers.empty()) return {};
  std::string full = "_Marker";
  for (uint32_t number : markerNumbers) full += "_" + std::to_string(number);
  // With 226 bytes before, markers 1 to 9 (25 bytes) and a 4-byte ending, the sum is exactly 255,
  // so the short form is taken.
  if (lengthBefore + full.size() + endingLength < kMaxOutputPathLength) return full;
  return "_Marker_" + std::to_string(markerNumbers.front()) +
         (languageId == ClientLanguage::kEnglish ? "_to_" : "_bis_") + std::to_string(markerNumbers.back());
}

std::string nextTemporaryOutputStem() {
  static int64_t lastMilliseconds = -1;
  static uint64_t sequence = 0;
  // Read outside the lock, so a thread can arrive with an older time than the last one used; the
  // comparison below covers that too.
  const auto now = platform::clock().now().time_since_epoch();
  int64_t milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  const std::lock_guard<std::mutex> lock(outputfilenames::temporaryStemMutex());
  // Never a pair handed out before, even when a clock stands still or is set back.
  if (milliseconds <= lastMilliseconds) {
    // After 1000, calls at 1000 and 990 give 1000_1 and 1000_2; a call at 1001 gives plain 1001.
    milliseconds = lastMilliseconds;
    ++sequence;
  } else {
    lastMilliseconds = milliseconds;
    sequence = 0;
  }
  std::string stem = "tmp_krnx_trace_" + std::to_string(milliseconds);
  if (sequence != 0) stem += "_" + std::to_string(sequence);
  return stem;
}
