#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DownloadErrorList;
class QLXMember;

// Bug reports of every logger of a client, fetched side by side into one target. A single
// logger writes its report to the target itself. In a cluster every logger gets a place of its
// own below the target, named by its mainboard number: for a zip target ("reports/logs.zip") the
// folder "reports/logs" is made and logger 1201 writes "reports/logs/1201.zip"; for a folder
// target ("reports/logs") it gets "reports/logs/1201/".
//
// One logger's failure never stops the others: every report runs to its end, and the failures
// are collected into the client's download error list (in the members' order, a cluster's texts
// led by the logger's name). The caller holds the client lock for the whole run.
class BugReportDownload {
 public:
  static constexpr int32_t kErrorStorage = 44;
  static constexpr int32_t kErrorFolder = 20;
  static constexpr int32_t kErrorException = 51;
  static constexpr int32_t kErrorInvalidParameter = 59;

  // What the client's last error becomes after a run, when anything.
  struct Error {
    int32_t code = 0;
    std::string text;
  };
  struct Outcome {
    // 1 every logger delivered, 0 one or more failed, -1 a logger's report was cancelled.
    int32_t result = 1;
    std::optional<Error> lastError;
  };

  // True when the target names a zip archive (".zip" in any letter case).
  static bool isZipTarget(const std::string& target);
  // The target of one logger (see the class comment); cluster: two or more loggers.
  static std::string memberTarget(const std::string& target, uint32_t mainboardNumber, bool cluster);

  // Clears the list, runs the report of `kind` (with its two values) on every member at once
  // and collects the failures. With exactly one failure the list ends empty and the failure is
  // the outcome's error; with more the error is 44 and the entries stay for the host to read.
  static Outcome run(const std::vector<QLXMember*>& members, const std::string& target, int32_t kind,
                     uint64_t value1, uint64_t value2, DownloadErrorList& errors);
};
