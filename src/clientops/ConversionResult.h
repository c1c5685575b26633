#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ConversionHost;
class ConversionSet;

// The frame of every conversion: the set written into the log before the work, and one
// judgement of what the run collected at its end.
//
// conversionErrorHandling:
//   1. refused messages (the host's counts) become one warning: the channels in text order,
//      per channel its formats in id order with their counts and descriptions, then where the
//      conversion log file keeps those messages (nothing of a log that could not be stored);
//      logged, shown (kind 2), on the displays;
//   2. a failed free-space check becomes the entry (57, target folder);
//   3. cancelled: -1, last error 49 saying whether the disk check or a listener's answer
//      stopped the run;
//   4. otherwise "finished" unless the list holds entries and the run met a critical error;
//      the last error becomes the first 101 entry's, else 32 when the list holds anything (34
//      when every entry is one of 34: requested outputs that got no data), with the entries'
//      texts (errorSummary) as its text;
//   5. 1 when the last error code is 0 then, else 0. An error left over from before the run
//      (one the caller never read) makes a clean run 0 too.
class ConversionResult {
 public:
  static constexpr const char* kErrorHandlingTag = "KRNXClient::conversionErrorHandling";
  static constexpr const char* kSetToLogTag = "KRNXClient::conversionSetToLog";

  // Remote-control texts: two lines of 20 characters.
  static constexpr const char* kRemoteStarted = "Converting data...";
  static constexpr const char* kRemoteWarnings = "Converting data     warnings occured";
  static constexpr const char* kRemoteCancelledByUser = "Converting data     canceled by user";
  static constexpr const char* kRemoteFinished = "Converting data     finished";
  static constexpr const char* kRemoteCancelledError = "Converting data     canceled (error)";

  // Client text numbers.
  static constexpr int32_t kTextStarted = 12;
  static constexpr int32_t kTextFinished = 13;
  static constexpr int32_t kTextAborted = 14;
  static constexpr int32_t kTextAbortedError = 15;
  static constexpr int32_t kTextNoData = 16;
  static constexpr int32_t kTextWarningHead = 24;
  static constexpr int32_t kTextWarningLogFile = 25;
  static constexpr int32_t kTextMessages = 26;
  static constexpr int32_t kTextDatabaseLeftOut = 224;
  static constexpr int32_t kTextConversion = 46;
  static constexpr int32_t kTextPasswordRequired = 106;

  static int32_t conversionErrorHandling(ConversionHost& host, bool critical, const std::string& target);
  static void conversionSetToLog(ConversionHost& host, const ConversionSet& set);

  // The warning text of step 1: the refused messages, then what the bus databases left out;
  // empty without either.
  static std::string warningText(ConversionHost& host);
  // The texts of the first kSummaryEntries entries that have one, a line each, and how many
  // further entries the list holds.
  static constexpr size_t kSummaryEntries = 10;
  static std::string errorSummary(const std::vector<std::pair<int32_t, std::string>>& errors);
};
