/*
 * Caps the lines a build logs and sums up the rest.
 */
#include "busdb/BuildReport.h"

#include <string>

void BuildReport::report(LogLevel level, std::string_view method, std::string_view text) {
  // Counts past the cap too: 130 reports log 100 lines and leave 30 for logUnreported.
  if (++reported_ <= kMaxReportedLines) writer_.writeLog(level, method, text);
}

void BuildReport::logUnreported(std::string_view method) {
  if (reported_ > kMaxReportedLines) {
    writer_.logWarning(method,
                       std::to_string(reported_ - kMaxReportedLines) + " further lines of this kind were not logged");
  }
  reported_ = 0;
}
