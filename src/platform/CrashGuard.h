#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Crash guard: when the process is about to die of a memory fault, an arithmetic fault, an
// illegal instruction or an abort, a short text report (signal, fault address, back trace) is
// written to a file, and the process then dies of the same signal as it would have.
//
// The report is written from the signal handler with async-signal-safe calls only, on an
// alternate signal stack so that a stack overflow can be reported too. The file is created
// new (never through an existing file or link) with mode 0600; when the name is taken, "_1",
// "_2", ... is inserted before the suffix.

// Where reports go: folder + prefix + [UTC time as YYYYMMDD_HHMMSS] + suffix. A "/" is put
// between folder and prefix when the folder does not end with one. The folder is not created.
struct CrashReportName {
  std::string folder;
  std::string prefix;
  std::string suffix;
  bool withUtcTime = true;
};

// Sets the report name; may be called before or after installing, from any thread. Returns
// false (and keeps the former name) when the resulting path would be too long.
bool setCrashReportName(const CrashReportName& name);

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and prepares the
// calling thread's alternate stack. Installing twice changes nothing. Returns false when a
// handler could not be installed (then none is).
bool installCrashGuard();

// Puts back the handlers that were in force before installCrashGuard.
void uninstallCrashGuard();

bool isCrashGuardInstalled();

// Gives the calling thread an alternate signal stack unless it has one already (the host's or
// a runtime's stays). A thread that never calls this is still guarded, but a stack overflow on
// it cannot be reported. The stack is released when the thread ends.
void prepareCrashGuardThread();

// Writes a report now, outside any signal, with the given reason and the calling thread's
// back trace. Returns the report's path, or the empty text when it could not be written
// (no name set, missing folder, ...).
std::string writeCrashReport(const char* reason);

namespace detail {
// The UTC time of a report name, "%d%02d%02d_%02d%02d%02d", without the C library (it runs
// inside the signal handler). out must hold 32 bytes; returns the text's length.
size_t formatUtcForFileName(int64_t secondsSinceEpoch, char* out);
}  // namespace detail

}  // namespace platform
