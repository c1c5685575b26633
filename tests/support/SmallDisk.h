#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace testsupport {

// Runs a check against a disk that fills up, in a forked child so that the limit touches
// nothing else. Two ways, since neither is there on every machine:
//   Tmpfs:      a small tmpfs mounted in a private user and mount namespace;
//   FileLimit:  RLIMIT_FSIZE, which fails writes past the limit with EFBIG (SIGXFSZ ignored).
// `check` gets a folder on that disk and returns whether what it saw was right; it runs in the
// child, so it reports through its result only (gtest assertions there are not seen).
enum class SmallDiskKind { Tmpfs, FileLimit };
enum class SmallDiskResult { Passed, Failed, Unavailable };

struct SmallDiskOutcome {
  SmallDiskResult result;
  std::string detail;  // why it was unavailable or failed
};

SmallDiskOutcome runOnSmallDisk(SmallDiskKind kind, size_t limitBytes, const std::string& folder,
                                const std::function<bool(const std::string& folder)>& check);

// The check on each kind of small disk this machine offers (of those given), each in a new
// temporary folder; a gtest failure for each kind where it did not pass. The test is marked
// skipped when none is available.
void expectOnSmallDisks(size_t limitBytes, const std::function<bool(const std::string& folder)>& check,
                        std::initializer_list<SmallDiskKind> kinds = {SmallDiskKind::Tmpfs, SmallDiskKind::FileLimit});

}  // namespace testsupport
