// The converted-events file: after a conversion the logger events of its spans go into one text
// file in the target folder, grouped by local calendar day, in the client's language.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>

#include "client/ClientConversionSide.h"
#include "client/KRNXClient.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "common/CommonFunc.h"
#include "conversion/sets/ConversionSet.h"
#include "common/FileSystem.h"
#include "common/FileNameComponent.h"
#include "common/OutputNamingSettings.h"
#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXMemberList.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"

namespace ClientEventsFile {

constexpr const char* kMethod = "KRNXClient::writeConvertedEventsFile";
// Numbers of the client texts the file is written with.
constexpr int32_t kTextConversionAborted = 14;
constexpr int32_t kTextSection = 51;
// Event types 1 .. 11 read as the texts from here on.
constexpr int32_t kFirstEventText = 52;
constexpr int32_t kLastNamedType = 11;
// An info event's comment ends its text here; the rest names the recording member.
constexpr std::string_view kMemberTag = "|MBNR|";
// Info events the logger made up itself: not listed.
constexpr std::string_view kFakeTag = "|FAKE";
// The first part of the display text fills 20 characters.
constexpr const char* kCancelledDisplayText = "Converting data     canceled by user";

const char* textOf(int32_t number) { return ClientErrorTexts::getLocalizedClientText(number); }

// Local time of a time stamp's whole seconds in the event's zone. An event without a zone reads
// in the host's zone (as the time-stamp texts do); a zone text that cannot be read in UTC, so
// that one odd event never stops the file.
std::tm localTime(uint64_t timeStamp, const std::string& zone) {
  const int64_t seconds = static_cast<int64_t>(timeStamp / 1000000);
  try {
    return utcToLocalTime(seconds, zone.empty() ? CommonFunc::getPosixTimeZone() : zone);
  } catch (const std::exception&) {
    return utcToLocalTime(seconds, "UTC0");
  }
}

// The table's text of an event type 1 .. 11 other than info events, which have none: the types
// after them sit one lower in the table.
const char* typeText(int32_t type) { return textOf(kFirstEventText + type - 1 - (type > EVENT_INFO ? 1 : 0)); }

std::string eventLine(const RdbEvent& event, const std::tm& local) {
  char milliseconds[8];
  std::snprintf(milliseconds, sizeof milliseconds, "%03u",
                static_cast<unsigned>((event.EventTimeUTC % 1000000) / 1000));
  const std::string line = "\t" + formatTime(local, "%H:%M:%S") + "." + milliseconds + "\t";
  switch (event.Type) {
    case EVENT_MARKER:
      return line + typeText(event.Type) + " #" + std::to_string(event.TypeIndex);
    case EVENT_INFO:
      return line + "Info " + event.Comment.substr(0, event.Comment.find(kMemberTag));
    case EVENT_SLAVE_OFFSET:
      return line + typeText(event.Type) + " " + event.Comment;
    default:
      return line + typeText(event.Type);
  }
}

}  // namespace ClientEventsFile

// ---- the selection and its text --------------------------------------------------------------

RdbEventTbl ConvertedEvents::select(const RdbEventTbl& events, const std::vector<ConversionSpan>& spans) {
  RdbEventTbl selection;
  for (const ConversionSpan& span : spans) {
    for (const RdbEvent& event : events) {
      const uint64_t value = span.type == ConversionSpan::ID ? event.DataBaseEntryId : event.EventTimeUTC;
      if (value >= span.start && value <= span.end) selection.push_back(event);
    }
  }
  selection.sortByDataBaseEntryId();
  const auto repeated = std::unique(selection.begin(), selection.end(), [](const RdbEvent& a, const RdbEvent& b) {
    return a.DataBaseEntryId == b.DataBaseEntryId;
  });
  selection.erase(repeated, selection.end());
  return selection;
}

std::string ConvertedEvents::text(const RdbEventTbl& selection) {
  using namespace ClientEventsFile;
  std::string out;
  if (selection.empty()) return out;
  // The day before any real one, so that the first event normally opens with a day header.
  const std::tm start = localTime(86400ull * 1000000, selection.front().EventTimeZone);
  int year = start.tm_year;
  int day = start.tm_yday;
  int section = 0;
  const DayNameLanguage language = ClientLanguage::dayNameLanguage();
  for (const RdbEvent& event : selection) {
    const std::tm local = localTime(event.EventTimeUTC, event.EventTimeZone);
    if (local.tm_year != year || local.tm_yday != day) {
      out += "\n----- " + OutputNamingSettings::weekdayName(local.tm_wday, language) + ", " +
             formatTime(local, "%d.%m.%Y") + "\n";
      year = local.tm_year;
      day = local.tm_yday;
    }
    if (event.Type == EVENT_STARTUP) {
      out += std::string(textOf(kTextSection)) + " " + std::to_string(++section) + "\n";
    }
    const bool listed = event.Type >= EVENT_STARTUP && event.Type <= kLastNamedType &&
                        !(event.Type == EVENT_INFO && event.Comment.find(kFakeTag) != std::string::npos);
    if (listed) out += eventLine(event, local) + "\n";
  }
  return out;
}

std::string ConvertedEvents::namePart(std::string text) { return fileNameComponent(text); }

// ---- the client operation ----------------------------------------------------------------------

bool KRNXClient::writeConvertedEventsFile(const ConversionSet& set, const std::string& targetFolder) {
  const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  using namespace ClientEventsFile;
  if (testReportActive_.load()) return true;
  DeviceInterface* device = session_.deviceInterface();
  RdbWrapper* rdb = device != nullptr ? device->getRdbWrapper() : nullptr;
  const RdbEventTbl selection = ConvertedEvents::select(rdb != nullptr ? rdb->getEventTbl() : RdbEventTbl(), spans);
  if (selection.empty()) return true;
  const std::string text = ConvertedEvents::text(selection);

  // The name: every piece from data or settings stays inside the one name.
  const ClientPropertiesWrapper& settings = session_.settings();
  std::string logger;
  if (settings.isAlternativeLoggerNameActive() != 0) {
    logger = settings.getAlternativeLoggerName();
  } else if (IImage* image = device->getDeviceImage()) {
    logger = image->getLoggerName();
  }
  const std::string tester = settings.getNameOfTester();
  const bool separated = settings.isSeparatedTimeFormat() != 0;
  std::string folder = targetFolder;
  appendPathSeparator(folder);
  const RdbEvent& first = selection.front();
  const RdbEvent& last = selection.back();
  const std::string path =
      folder + "Events_" + ConvertedEvents::namePart(logger.empty() ? "" : logger + "_") +
      ConvertedEvents::namePart(tester.empty() ? "" : tester + "_") +
      ConvertedEvents::namePart(timestampToFileNameString(first.EventTimeUTC, separated, first.EventTimeZone)) + "_" +
      ConvertedEvents::namePart(timestampToFileNameString(last.EventTimeUTC, separated, last.EventTimeZone)) + ".txt";

  bool write = true;
  bool replace = false;
  if (CommonFunc::pathExists(path)) {
    const int32_t answer = onFileExists(path);
    replace = answer == 1 || answer == 2;
    write = replace;
  }
  if (write) {
    // Written in full under a name of its own, then put in place: a failed write leaves the
    // earlier file as it was and no part of the new one.
    CommonFunc::createDirectories(folder);
    const std::string temporary = CommonFunc::getUniqueFileName(folder, "Events_", ".tmp");
    bool written = CommonFunc::writeTextFile(text, temporary, false);
    if (written) {
      // Only an overwrite answer replaces a file of that name, also one made meanwhile.
      written = replace ? std::rename(temporary.c_str(), path.c_str()) == 0
                        : CommonFunc::renameFileWithRetries(temporary, path, 1, 0);
    }
    if (!written) {
      std::remove(temporary.c_str());
      session_.logError(kMethod, "Failed to write the events file " + path);
    }
  }

  if (!conversionAborted_.load()) return true;
  session_.logInfo(kMethod, "Conversion cancelled by user");
  session_.listeners().onStatusText(textOf(kTextConversionAborted));
  if (QLXMemberList* members = session_.members()) members->sendRemoteControlText(kCancelledDisplayText);
  return false;
}
