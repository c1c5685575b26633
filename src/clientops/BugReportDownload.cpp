// Bug reports of every logger of a client, side by side.
#include "clientops/BugReportDownload.h"

#include "clientops/DownloadErrorList.h"
#include "common/CommonFunc.h"
#include "device/MemberTaskRunner.h"
#include "device/QLXMember.h"

namespace BugReportDownloadSteps {

constexpr const char* kZipSuffix = ".zip";

// The target without its ".zip" ending (the cluster's folder of reports).
std::string withoutZipSuffix(const std::string& target) { return target.substr(0, target.size() - 4); }

}  // namespace BugReportDownloadSteps

bool BugReportDownload::isZipTarget(const std::string& target) {
  return CommonFunc::endsWith(target, BugReportDownloadSteps::kZipSuffix, false);
}

std::string BugReportDownload::memberTarget(const std::string& target, uint32_t mainboardNumber, bool cluster) {
  if (!cluster) return target;
  const bool zip = isZipTarget(target);
  const std::string folder = zip ? BugReportDownloadSteps::withoutZipSuffix(target) : target;
  return folder + "/" + std::to_string(mainboardNumber) + (zip ? BugReportDownloadSteps::kZipSuffix : "/");
}

BugReportDownload::Outcome BugReportDownload::run(const std::vector<QLXMember*>& members, const std::string& target,
                                                  int32_t kind, uint64_t value1, uint64_t value2,
                                                  DownloadErrorList& errors) {
  errors.clear();
  const bool cluster = members.size() >= 2;
  Outcome outcome;
  if (cluster && isZipTarget(target)) {
    const std::string folder = BugReportDownloadSteps::withoutZipSuffix(target);
    if (!CommonFunc::createDirectories(folder)) {
      outcome.result = 0;
      outcome.lastError = Error{kErrorFolder, folder};
      return outcome;
    }
  }
  // Everything a task needs is fixed before the tasks start: each task touches only its own
  // member and its own slots.
  std::vector<std::string> targets;
  std::vector<std::string> names;
  for (QLXMember* member : members) {
    targets.push_back(memberTarget(target, member->getMainboardNumber(), cluster));
    names.push_back(member->getLoggerName());
  }
  std::vector<int32_t> results(members.size(), 0);
  const std::vector<MemberTaskRunner::Outcome> ran = MemberTaskRunner::run(members, [&](size_t i) {
    results[i] = members[i]->downloadBugReport(targets[i], kind, static_cast<int64_t>(value1),
                                               static_cast<int64_t>(value2), cluster);
    return results[i] != 0;
  });

  bool cancelled = false;
  for (size_t i = 0; i < members.size(); ++i) {
    int32_t code = 0;
    std::string text;
    if (ran[i].threw) {
      code = kErrorException;
      text = MemberTaskRunner::exceptionText(ran[i].exceptionText);
    } else if (results[i] == -1) {
      cancelled = true;
      continue;
    } else if (results[i] == 0) {
      code = members[i]->takeLastError(text);
      // Some failures leave their reason in the logger's link only, and a kind the member does
      // not know leaves none: a failure is never reported with code 0.
      if (code == 0) code = members[i]->getLoggerCommunication().getLastError(text);
      if (code == 0) {
        code = kErrorInvalidParameter;
        text = "Bug report of kind " + std::to_string(kind) + " not made";
      }
    } else {
      continue;
    }
    errors.add(code, cluster ? names[i] + ": " + text : text);
  }
  if (cancelled) {
    outcome.result = -1;
    return outcome;
  }
  if (errors.empty()) return outcome;
  outcome.result = 0;
  if (errors.size() == 1) {
    outcome.lastError = Error{errors.entries().front().first, errors.entries().front().second};
    errors.clear();
  } else {
    outcome.lastError = Error{kErrorStorage, ""};
  }
  return outcome;
}
