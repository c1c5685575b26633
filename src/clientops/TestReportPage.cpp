/*
 * Builds the report page of one test drive as a single string, which the caller writes to disk.
 * toHtml writes the head and the summary, then walks the drive's sorted failures. For each one it
 * calls collectFailureMedia, which sorts the files of the failure's data folder by kind and passes
 * camera files to convertFailureVideo, and then it appends a table row. The data folders must
 * therefore be filled before toHtml runs, and building the page can take as long as the video
 * conversions do. Recorded texts pass through escapeHtml and file names through mediaLink on their
 * way into the string; nothing is kept between calls.
 */
#include "clientops/TestReportPage.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>

#include "clientops/FFMPEGConversionProcess.h"
#include "common/CommonFunc.h"
#include "common/LibraryVersion.h"
#include "common/TimeZoneConversion.h"

namespace TestReportPage {

namespace page {

// The maker's page behind the logo, and where a current browser can be had.
constexpr const char* kMakerAddress = "https://www.ostrelin.example/";
constexpr const char* kBrowserAddress = "https://www.mozilla.org/firefox/new/";
constexpr const char* kFooterLine = "<p class=\"small_text center\">Harvold Ostrelin GmbH</p>\n";

// Pads to at least two digits and never cuts: 7 gives "07" and 123 stays "123". The buffer holds
// any 32-bit int with its sign and terminator.
std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// One media cell: "None", a single entry, or a nested table of the entries.
void appendCell(std::string& out, const std::vector<std::string>& files,
                const std::function<std::string(const std::string& link, size_t k)>& entry) {
  // Both ways out write one complete cell, so a row keeps its number of columns whatever the
  // folder held.
  if (files.empty()) {
    out += "<td>None</td>\n";
    return;
  }
  out += "<td>\n";
  const bool nested = files.size() >= 2;
  if (nested) out += "<table>\n";
  for (size_t i = 0; i < files.size(); ++i) {
    if (nested) out += "<tr>\n<td>\n";
    // Entries are numbered from 1; the picture titles show this number, so the first picture of
    // failure 3 is "Failure #3-1".
    out += entry(files[i], i + 1);
    if (nested) out += "</td>\n</tr>\n";
  }
  if (nested) out += "</table>\n";
  out += "</td>\n";
}

// The leading line break puts each value on a line of its own, level with its label. The result of
// formatTimeStampText can be ignored here because it fills both strings on failure too, and the
// page then shows the marker texts.
void appendTimeValue(std::string& out, uint64_t timeStamp, const std::string& zone) {
  std::string time;
  std::string date;
  formatTimeStampText(timeStamp, zone, time, date);
  out += "<br>\n<nobr>" + date + "</nobr> " + time + "\n";
}

std::string info(const TestDrive& drive, testDriveInfoKey_t key) {
  std::string value;
  drive.getInfo(key, value);
  return escapeHtml(value);
}

}  // namespace page

bool formatTimeStampText(uint64_t timeStamp, const std::string& timeZone, std::string& time, std::string& date) {
  time.clear();
  date.clear();
  // Whole seconds, with the fraction dropped and not rounded: 1700000000999999 µs becomes
  // 1700000000 s.
  const int64_t seconds = static_cast<int64_t>(timeStamp / 1000000);
  std::tm broken{};
  bool ok = true;
  if (!timeZone.empty()) {
    try {
      broken = utcToLocalTime(seconds, timeZone);
      // Year and month both at -1 are taken as the mark of a failed conversion. One of them alone
      // is not enough, since a tm_year of -1 is simply the year 1899.
      ok = broken.tm_year != -1 || broken.tm_mon != -1;
    } catch (const std::exception&) {
      // A zone rule that makes the conversion throw spoils this one time and not the whole page.
      ok = false;
    }
  } else {
    const std::time_t t = static_cast<std::time_t>(seconds);
    // gmtime_r returns null when the year does not fit into the tm structure, which a corrupt time
    // stamp could cause.
    ok = gmtime_r(&t, &broken) != nullptr;
  }
  if (!ok) {
    time = "[Corrupted time]";
    date = "[Corrupted date]";
    return false;
  }
  time = page::twoDigits(broken.tm_hour) + ":" + page::twoDigits(broken.tm_min) + ":" + page::twoDigits(broken.tm_sec);
  char year[16];
  std::snprintf(year, sizeof year, "%04d", broken.tm_year + 1900);
  // tm_mon counts from 0 and tm_year from 1900, so tm_mday 5, tm_mon 2 and tm_year 124 give
  // "05-03-2024".
  date = page::twoDigits(broken.tm_mday) + "-" + page::twoDigits(broken.tm_mon + 1) + "-" + year;
  return true;
}

// Works byte by byte in a single pass, so an "&" written as part of a reference is not escaped
// again. Text that is already escaped would be: "&lt;" becomes "&amp;lt;", so each text must pass
// through here exactly once.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n':
      case '\r': out += c; break;
      default:
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, count as below 0x20 and be replaced. With it, multi-byte characters pass through
        // unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

// The folder's "#" is written as "%23", because a bare "#" would start the fragment and end the
// path at "failure_". Failure 3 with "cam 1.jpeg" gives "failure_%233/data/cam%201.jpeg". The
// prefix must stay in step with failureDataFolder, which names the same folder on disk.
std::string mediaLink(uint16_t failureNumber, const std::string& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link = "failure_%23" + std::to_string(failureNumber) + "/data/";
  for (const char c : file) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~' || b == '/') {
      link += c;
    } else {
      link += '%';
      // High half first, then the low half: 0x20 gives "20". Because b is unsigned, both indexes
      // stay within 0 to 15 for bytes above 0x7F as well.
      link += kHex[b >> 4];
      link += kHex[b & 15];
    }
  }
  return link;
}

std::string failureDataFolder(const std::string& testDriveTarget, uint16_t failureNumber) {
  return testDriveTarget + "failure_#" + std::to_string(failureNumber) + "/data/";
}

std::string convertFailureVideo(const TestDrive& drive, const std::string& dataFolder, const std::string& file,
                                const VideoConverterFactory& factory) {
  // An empty factory selects the default converter. A factory may also return null, which counts
  // as a failed conversion and leaves the source file alone.
  std::unique_ptr<FFMPEGConversionProcess> converter =
      factory ? factory(drive) : std::make_unique<FFMPEGConversionProcess>(&drive);
  if (!converter || file.size() < 6) return {};
  // ".mpeg4" has six characters, so "cam1.mpeg4" becomes "cam1.mp4". The length check above keeps
  // the subtraction from wrapping around for a shorter name.
  const std::string mp4 = file.substr(0, file.size() - 6) + ".mp4";
  converter->addInputFile(dataFolder + file);
  converter->setOutputFile(dataFolder + mp4);
  if (!converter->convertVideoToMP4()) return {};
  std::error_code ignored;
  // Runs only after a successful conversion. A source that cannot be removed is no failure, since
  // the page links the new file.
  std::filesystem::remove(dataFolder + file, ignored);
  return mp4;
}

FailureMedia collectFailureMedia(const TestDrive& drive, const std::string& testDriveTarget,
                                 const TestDriveFailure& failure, const VideoConverterFactory& factory) {
  FailureMedia media;
  const std::string dataFolder = failureDataFolder(testDriveTarget, failure.number());
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(dataFolder, false, true)) {
    const std::string& name = entry.name;
    if (CommonFunc::endsWith(name, ".wav", false)) {
      media.audio.push_back(name);
    } else if (CommonFunc::endsWith(name, ".mpeg4", false)) {
      std::string converted = convertFailureVideo(drive, dataFolder, name, factory);
      // A video that could not be converted is left out of the page; if it was the failure's only
      // one, the cell reads "None".
      if (!converted.empty()) media.videos.push_back(std::move(converted));
    } else if (CommonFunc::endsWith(name, ".mp4", false)) {
      media.videos.push_back(name);
    } else if (CommonFunc::endsWith(name, ".jpeg", false)) {
      media.pictures.push_back(name);
    }
  }
  return media;
}

std::string toHtml(const TestDrive& drive, const std::string& testDriveTarget, const VideoConverterFactory& factory) {
  std::string out;
  const std::string number = std::to_string(drive.number());
  out += "<!doctype html>\n<html>\n<head>\n";
  out += std::string("<meta name=\"generator\" contenct=\"Tavrelo v") + libraryVersion() + "\">\n";
  out += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
  out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"html/qdvo_style.css\">\n";
  out += "<link rel=\"stylesheet\" type=\"text/css\" href=\"html/lightbox/css/lightbox.css\">\n";
  out += "<script type=\"text/javascript\" src=\"html/log4javascript.js\"></script>\n";
  out += "<script src=\"html/lightbox/js/jquery-1.11.0.min.js\" charset=\"utf-8\" type=\"text/javascript\"></script>\n";
  out += "<script src=\"html/lightbox/js/lightbox.min.js\" charset=\"utf-8\" type=\"text/javascript\"></script>\n";
  out += "<title>Test drive #" + number + " result</title>\n</head>\n";

  out += "<body onload=\"detectbrowser(); \">\n<div id=\"console\"></div>\n<div id=\"header\" style=\"width:100%\">\n";
  out += "<div id=\"header_logo\">\n";
  out += std::string("<a href=\"") + page::kMakerAddress +
         "\"> <img src=\"html/lightbox/img/qdvo_icon.png\" alt=\"missing logo\"> </a>\n";
  out += "</div>\n<div id=\"header_text\">\n<h1>Tavrelo test report: Test report overview</h1>\n</div>\n</div>\n";
  out += "<div id=\"helper\"></div>\n";

  // The labels stand in this block and their values in "dyn_info" below, matched by nothing but
  // their order and line breaks. A line added or moved in one block needs the same change in the
  // other.
  out += "<div id=\"stat_info\">\n<b>Informations:</b>\n<br>Start time :\n<br>End time :\n<br>VIN :\n";
  out += "<br>Test name :\n<br>SW version :\n<br>Map version :\n<br>Mileage\n<br>Failures :\n<br>\n</div>\n";

  // Start and end both in the start event's zone: the drive reads in one local time.
  const std::string& zone = drive.startEvent().EventTimeZone;
  out += "<div id=\"dyn_info\">\n";
  page::appendTimeValue(out, drive.startEvent().EventTimeUTC, zone);
  page::appendTimeValue(out, drive.stopEvent().EventTimeUTC, zone);
  out += "<div id=\"vin\">" + page::info(drive, VIN) + "</div>\n";
  out += "<div id=\"test_name\">" + page::info(drive, TESTNAME) + "</div>\n";
  out += "<div id=\"sw\">" + page::info(drive, TD_VERSION) + "</div>\n";
  out += "<div id=\"map\">" + page::info(drive, MAP_VERSION) + "</div>\n";
  out += page::info(drive, KILOMETERS) + "\n";
  out += "<br>" + std::to_string(drive.failures().size()) + "\n</div>";

  out += "<div id=\"dyn_newtickets\">\n<p id = \"test\"></p>\n<table id = \"table_newtickets\">\n<thead>\n";
  out += "<tr id = \"newtickets_header\">\n<th>Number</th>\n<th>Picture</th>\n<th>Video</th>\n<th>Audio</th>\n";
  out += "<th>Timestamp</th>\n<th>Description</th>\n<th>Position</th>\n<th>Occurance</th>\n</tr>\n</thead>\n";
  out += "<tbody id = \"tablebody_newtickets\">\n";

  for (const auto& [sessionId, failure] : drive.getSortedFailures()) {
    const uint16_t n = failure.number();
    const std::string nText = std::to_string(n);
    // Has to come before the cells are written, as the conversion decides which video names there
    // are to link.
    const FailureMedia media = collectFailureMedia(drive, testDriveTarget, failure, factory);
    out += "<tr>\n<td> #" + nText + "</td>\n";
    page::appendCell(out, media.pictures, [&](const std::string& file, size_t k) {
      const std::string link = mediaLink(n, file);
      // The shared data-lightbox value makes Lightbox treat the pictures of all failures as one
      // gallery to step through; the title tells which failure a picture belongs to.
      return "<a href=\"" + link + "\" data-lightbox=\"image2\" data-title=\"Failure #" + nText + "-" +
             std::to_string(k) + "\"><img src=\"" + link + "\" alt=\"missing image\" height=\"240\"></a>\n";
    });
    page::appendCell(out, media.videos, [&](const std::string& file, size_t) {
      const std::string link = mediaLink(n, file);
      // The inner link is shown only by browsers that do not know the video element; the audio
      // cell below works the same way.
      return "<video height=\"200\" controls>\n<source src=\"" + link + "\" type=\"video/mp4\">\n<a href=\"" + link +
             "\">KLICK</a>\n</video>\n";
    });
    page::appendCell(out, media.audio, [&](const std::string& file, size_t) {
      const std::string link = mediaLink(n, file);
      return "<audio controls>\n<source src=\"" + link + "\" type=\"audio/wav\">\n<a href=\"" + link +
             "\">KLICK</a>\n</audio>\n";
    });
    std::string time;
    std::string date;
    // Each failure is shown in its own event's zone, whereas the start and end above both use the
    // zone of the start event.
    formatTimeStampText(failure.event().EventTimeUTC, failure.event().EventTimeZone, time, date);
    out += "<td><nobr>" + date + "</nobr> " + time + "</td>\n";
    std::string text;
    failure.getInfo(FAILURE_TEXT, text, "");
    out += "<td>" + escapeHtml(text) + "</td>\n";
    const std::string& position = failure.event().GPSPos;
    out += position.empty() ? std::string("<td>n/a</td>\n") : "<td>" + escapeHtml(position) + "</td>\n";
    failure.getInfo(FAILURE_REPRODUCABILITY, text, "Once");
    out += "<td>" + escapeHtml(text) + "</td>\n</tr>\n";
  }

  out += "</tbody>\n</table>\n</div>\n<div id=\"footer\">\n";
  out += page::kFooterLine;
  out += std::string("<p class=\"small_text center\">Best viewed<br> <a href=\"") + page::kBrowserAddress +
         "\" target=\"_blank\">without</a> Internet Explorer, <br>in 1280 x 960 resolution<br> or higher.</p>\n";
  out += "</div>\n</body>\n</html>\n";
  return out;
}

}  // namespace TestReportPage
