#pragma once

#include <string>

// Where the library's crash records go, and when its fault handlers are put in place.
namespace CrashReportSetup {

// The record name: the library temporary folder as it is at this call, "VL_", the library
// version, "_", the UTC time as YYYYMMDD_HHMMSS and ".dmp". Later changes of the temporary
// folder do not move it. Returns false (and logs) when no folder could be had.
bool nameCrashReports();

// Puts the fault handlers in place unless the host has handlers of its own for any of the fault
// signals: a host such as a Java virtual machine turns some faults into its own exceptions and
// must keep them. Returns whether ours are installed.
bool installFaultHandlersIfFree();

// The name's parts, for tests: folder, prefix and suffix as they are set.
std::string crashReportPrefix();

}  // namespace CrashReportSetup
