#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clientops/TestReportDrives.h"

class FFMPEGConversionProcess;

// The page "report.html" of one test drive: an overview (start and end, vehicle, test name,
// versions, mileage, number of failures) and one table row per failure linking the pictures,
// videos and audio files of its data folder "failure_#N/data/". The page refers to its assets
// under "html/" and to every file relative to the test drive's folder.
//
// Every text taken from the recording (information values, positions, file names) is
// HTML-escaped, and file names in links are percent-encoded, so that a name from a logger can
// neither change the page's markup nor point a link outside the data folder.
namespace TestReportPage {

// "hh:mm:ss" and "dd-mm-yyyy" of a time stamp (µs since 1970 UTC) in a POSIX zone rule, UTC
// when the rule is empty. False with "[Corrupted time]" and "[Corrupted date]" when the time
// cannot be broken down.
bool formatTimeStampText(uint64_t timeStamp, const std::string& timeZone, std::string& time, std::string& date);

// The text with "&", "<", ">", the double and the single quote as character references, and
// control characters other than tab and line ends replaced by U+FFFD (HTML carries none).
std::string escapeHtml(std::string_view text);
// The link of a file of a failure's data folder, relative to the test drive's folder: every
// byte of the name but letters, digits, "-._~" and the "/" between sub-folders percent-encoded.
std::string mediaLink(uint16_t failureNumber, const std::string& file);

// Makes the converter of one camera file; the default logs under the test drive's identity
// and runs "ffmpeg" from PATH.
using VideoConverterFactory = std::function<std::unique_ptr<FFMPEGConversionProcess>(const LogInstance& log)>;

struct FailureMedia {
  std::vector<std::string> audio;
  std::vector<std::string> videos;
  std::vector<std::string> pictures;
};

// The data folder of a failure: testDriveTarget (ending in a separator), "failure_#", the
// number and "/data/".
std::string failureDataFolder(const std::string& testDriveTarget, uint16_t failureNumber);

// The media of the failure's data folder, listed recursively, by ending (any case): ".wav"
// audio, ".mp4" video, ".mpeg4" video once converted to ".mp4" (the source then removed),
// ".jpeg" picture; anything else is left out.
FailureMedia collectFailureMedia(const TestDrive& drive, const std::string& testDriveTarget,
                                 const TestDriveFailure& failure, const VideoConverterFactory& factory);

// Remuxes dataFolder + file (a ".mpeg4") into the same name ending in ".mp4" and removes the
// source; the new name, or empty when the conversion failed (the source stays).
std::string convertFailureVideo(const TestDrive& drive, const std::string& dataFolder, const std::string& file,
                                const VideoConverterFactory& factory);

// The page's text; the only files it changes are the camera files it converts.
std::string toHtml(const TestDrive& drive, const std::string& testDriveTarget, const VideoConverterFactory& factory);

}  // namespace TestReportPage
