#include "client/CrashReportSetup.h"

#include <signal.h>

#include "client/ClientSession.h"
#include "client/base/LibraryTempFolder.h"
#include "common/ClientLogHandler.h"
#include "common/LibraryVersion.h"
#include "platform/CrashGuard.h"

namespace CrashReportSetupHelpers {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

bool hostHandlesFaults() {
  for (int sig : kFaultSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) return true;
    const bool withInfo = (current.sa_flags & SA_SIGINFO) != 0;
    if (withInfo || current.sa_handler != SIG_DFL) return true;
  }
  return false;
}

}  // namespace CrashReportSetupHelpers

namespace CrashReportSetup {

std::string crashReportPrefix() { return std::string("VL_") + libraryVersion() + "_"; }

bool nameCrashReports() {
  const std::string folder = LibraryTempFolder::get();
  if (folder.empty() || !platform::setCrashReportName({folder, crashReportPrefix(), ".dmp", true})) {
    ClientLogHandler::log(LogLevel::Error, "CrashReportSetup::nameCrashReports",
                          "No folder for crash records: faults are not recorded");
    return false;
  }
  return true;
}

bool installFaultHandlersIfFree() {
  if (platform::isCrashGuardInstalled()) return true;
  if (CrashReportSetupHelpers::hostHandlesFaults()) {
    ClientLogHandler::log(LogLevel::Info, "CrashReportSetup::installFaultHandlersIfFree",
                          "The host handles fault signals itself: no crash records of faults");
    return false;
  }
  return platform::installCrashGuard();
}

}  // namespace CrashReportSetup
