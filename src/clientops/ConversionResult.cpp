/*
 * Turns what a finished run left in the host into its outcome: log lines, a shown warning, status
 * and remote-control texts, the last error and the return code. The functions are static and keep
 * nothing between calls; the host holds all the state. conversionErrorHandling starts with
 * warningText, then judges a copy of the error list and takes the last error's text from
 * errorSummary. conversionSetToLog stands apart from that path and only writes the request's spans
 * and channels into the log.
 */
#include "clientops/ConversionResult.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "clientops/ConversionChecks.h"
#include "clientops/ConversionHost.h"
#include "clientops/ConversionSupport.h"
#include "common/TimeStampTexts.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/sets/ConversionSet.h"

// Only reads the host and builds the text; logging and showing it is the caller's part. The two
// sections are independent, so either can be there without the other.
std::string ConversionResult::warningText(ConversionHost& host) {
  using ClientErrorTexts::clientText;
  std::string text;
  const ConversionHost::UnwrittenCounts counts = host.unwrittenMessageCounts();
  if (!counts.empty()) {
    // Any client language other than German gets the English format descriptions.
    const std::string language = ClientLanguage::getLanguageID() == ClientLanguage::kGerman ? "de" : "en";
    text = clientText(kTextWarningHead) + "\n\n";
    // Both maps are ordered: channels by text, formats by id.
    for (const auto& [channel, formats] : counts)
      for (const auto& [formatId, count] : formats)
        text += channel + ": " + std::to_string(count) + " " + clientText(kTextMessages) + " - " +
                getFormatDescription(formatId, language) + "\n";
    // A conversion log that could not be stored is named in the error list, not here.
    const std::string logFile = host.conversionLogFileName();
    // Reached only when messages were refused, so a log file name alone never makes a warning.
    if (!logFile.empty()) text += "\n" + clientText(kTextWarningLogFile) + "\n\n" + logFile;
  }
  // Each span of a run loads its databases again and reports what they leave out: a line once.
  // A large description can leave out many lines, so the ones seen are looked up, not searched.
  const std::vector<std::string> reported = host.conversionWarnings();
  // leftOut keeps the order of the first reports, which the set alone would lose.
  std::vector<std::string> leftOut;
  // The views point into reported, which is const and outlives the set. Views into leftOut could
  // dangle when that vector grows, because a short string may keep its characters inside the
  // object that is moved.
  std::unordered_set<std::string_view> seen;
  for (const std::string& line : reported)
    if (seen.insert(line).second) leftOut.push_back(line);
  if (!leftOut.empty()) {
    // The blank line separates this section from the refused messages; without those the text
    // starts with the heading.
    if (!text.empty()) text += "\n\n";
    text += clientText(kTextDatabaseLeftOut) + "\n";
    size_t shown = 0;
    for (const std::string& line : leftOut) {
      // Tested before a line is added, so exactly 10 distinct lines end without a remainder. With
      // 13, ten are listed, the eleventh pass finds shown at 10 and writes "(3 more in the client
      // log)".
      if (shown == kSummaryEntries) {
        text += "\n(" + std::to_string(leftOut.size() - shown) + " more in the client log)";
        break;
      }
      text += "\n" + line;
      ++shown;
    }
  }
  return text;
}

// The warning goes out first and whatever the outcome, so a cancelled or failed run still reports
// its refused messages. The target only serves as text in the error entries and the last error.
int32_t ConversionResult::conversionErrorHandling(ConversionHost& host, bool critical, const std::string& target) {
  using ClientErrorTexts::clientText;
  const std::string warning = warningText(host);
  if (!warning.empty()) {
    host.writeLog(LogLevel::Warning, kErrorHandlingTag, warning);
    host.showMessage(2, warning);
    host.sendRemoteControlText(kRemoteWarnings);
  }
  // Has to come before the list is copied below; added later, the entry would be missing from the
  // judgement and from the summary.
  if (host.isDiskSpaceShort()) host.addConversionError(ConversionChecks::kErrorDiskSpace, target);

  const std::vector<ConversionHost::ErrorEntry> errors = host.conversionErrors();
  // The first entry with this code wins, and it later outranks everything else in the list as the
  // last error.
  std::optional<std::string> structured;
  for (const auto& [code, text] : errors)
    if (code == ConversionChecks::kErrorStructuredException) {
      structured = text;
      break;
    }

  // A cancel returns before the list is judged, so its last error is not replaced by one made from
  // the entries, and the critical flag plays no part.
  if (host.isConversionCancelled()) {
    host.writeLog(LogLevel::Info, kErrorHandlingTag, "Conversion cancelled by user");
    host.showStatusText(clientText(kTextAborted));
    host.sendRemoteControlText(kRemoteCancelledByUser);
    // The host learns why it got -1: its own answer to a progress step or to the disk check.
    host.setLastError(ConversionChecks::kErrorAborted,
                      host.isDiskSpaceShort() ? "Conversion cancelled: less than " +
                                                    std::to_string(ConversionSupport::kRequiredFreeBytes) +
                                                    " bytes free at " + target
                                              : std::string("Conversion cancelled by a listener's answer"));
    return -1;
  }
  // "Finished" here does not mean success. With one entry in the list and critical false, the
  // displays say finished and progress goes to 100, yet the last error is set below and the result
  // is 0.
  if (errors.empty() || !critical) {
    host.writeLog(LogLevel::Info, kErrorHandlingTag, "Conversion finished");
    host.showProgress(100, "");
    host.showStatusText(clientText(kTextFinished));
    host.sendRemoteControlText(kRemoteFinished);
  } else {
    host.writeLog(LogLevel::Error, kErrorHandlingTag, "Conversion cancelled with critical error");
    host.showStatusText(clientText(kTextAbortedError));
    host.sendRemoteControlText(kRemoteCancelledError);
  }
  if (structured) {
    host.setLastError(ConversionChecks::kErrorStructuredException, *structured);
  } else if (!errors.empty()) {
    // What the list holds, so that the caller sees what failed without reading the list; a
    // list of nothing but outputs without data keeps that code.
    bool onlyNoData = true;
    // One entry of another kind is enough to turn the flag: codes 34, 34 give 34, while 34, 57
    // give 32.
    for (const auto& entry : errors) onlyNoData = onlyNoData && entry.first == ConversionChecks::kErrorNothingSelected;
    host.setLastError(onlyNoData ? ConversionChecks::kErrorNothingSelected : ConversionChecks::kErrorConversionErrors,
                      errorSummary(errors));
  }
  return host.lastErrorCode() == 0 ? 1 : 0;
}

// Entries without a text are passed over and do not use up one of the places. The result is empty
// when no entry has a text.
std::string ConversionResult::errorSummary(const std::vector<std::pair<int32_t, std::string>>& errors) {
  std::string text;
  size_t shown = 0;
  for (const auto& [code, detail] : errors) {
    if (detail.empty()) continue;
    // Stands after the test for an empty text, so the closing line appears only when an eleventh
    // text exists. With 12 entries that all have texts, ten lines are followed by "(2 more in the
    // conversion error list)".
    if (shown == kSummaryEntries) {
      text += "\n(" + std::to_string(errors.size() - shown) + " more in the conversion error list)";
      break;
    }
    // The line break goes before each text but the first, so the summary has no trailing one.
    text += (text.empty() ? "" : "\n") + detail;
    ++shown;
  }
  return text;
}

void ConversionResult::conversionSetToLog(ConversionHost& host, const ConversionSet& set) {
  const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
  for (size_t i = 0; i < spans.size(); ++i) {
    const ConversionSpan& span = spans[i];
    // Every span that is not of type ID is logged as TIME, its bounds read as timestamps.
    const bool byId = span.type == ConversionSpan::ID;
    // Ids are printed as plain numbers. Times are formatted for UTC, not for a local zone, so the
    // suffix added here matches the value.
    const auto bound = [byId](uint64_t value) {
      return byId ? std::to_string(value) : timestampToFileNameString(value, false, "UTC0") + " UTC";
    };
    host.writeLog(LogLevel::Info, kSetToLogTag,
                  "Data selection span #" + std::to_string(i + 1) + ": Type=" + (byId ? "ID" : "TIME") +
                      ", Start=" + bound(span.start) + ", End=" + bound(span.end));
  }
  // A channel without a format is still logged, with a placeholder, so that the log shows the
  // whole set.
  const auto formatText = [](const std::string& id) { return id.empty() ? std::string("UNDEFINED") : id; };
  // Channels are addressed by an 8-bit index.
  for (const ConversionSet::ChannelConvInfo& info : set.getChannels())
    host.writeLog(LogLevel::Info, kSetToLogTag,
                  "Channel " + info.channel.getDisplayName() + " -> " + formatText(info.formatId) +
                      ", FileID: " + std::to_string(info.fileId));
  for (const ConversionSet::ChannelConvInfo& info : set.getCameraChannels())
    host.writeLog(LogLevel::Info, kSetToLogTag,
                  "Channel " + info.channel.getDisplayName() + " -> " + formatText(info.formatId));
}
