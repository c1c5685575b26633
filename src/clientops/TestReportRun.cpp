/*
 * Carries out a whole report run: run checks the request, splits the caller's set into test drives
 * and calls writeTestDrive for each, which converts the failures through the host, then writes the
 * page and copies the assets. Two kinds of failure travel apart: a false return means a folder or
 * file could not be made and ends the run, while a failed conversion only sets result to 0 and
 * lets the next drive go on. The conversions must come before the page, because the page lists
 * what they left in the failure folders.
 */
#include "clientops/TestReportRun.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

#include "client/base/ClientErrorTexts.h"
#include "common/CommonFunc.h"
#include "common/FileNameComponent.h"
#include "common/FileSystem.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"

namespace TestReportRunParts {

// Text 101 with its three fields ("%d", "%d", "%s" in that order) filled in; the table's text
// is never used as a format string.
std::string defectText(uint16_t failure, int32_t drive, const std::string& name) {
  // Replaces each "%" and the character after it by the next value, whatever that character is.
  // With a text "F %d, D %d: %s", failure 3, drive 1 and name "A" give "F 3, D 1: A".
  std::string text = ClientErrorTexts::getLocalizedClientText(101);
  const std::string values[] = {std::to_string(failure), std::to_string(drive), name};
  size_t from = 0;
  for (const std::string& value : values) {
    const size_t at = text.find('%', from);
    // A text with fewer fields simply leaves the remaining values out, and a "%" as the last
    // character ends the search.
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, value);
    // Goes on behind the inserted value, so that a "%" inside a value is not taken for a field.
    from = at + value.size();
  }
  return text;
}

// Gives the switches back on every way out of the run.
class ReportMode {
 public:
  explicit ReportMode(TestReportHost& host) : host_(host), saved_(host.disableReportSettings()) {}
  ~ReportMode() { host_.restoreReportSettings(saved_); }
  // Not copyable, since a second object would restore the switches and end the report mode twice.
  ReportMode(const ReportMode&) = delete;
  ReportMode& operator=(const ReportMode&) = delete;

 private:
  TestReportHost& host_;
  TestReportHost::Switches saved_;
};

// A failure's own registered set, freed whatever the conversion did.
class FailureSet {
 public:
  // The registry may hand back null, so get() has to be checked before use.
  FailureSet() : set_(ConversionSetRegistry::create()) {}
  ~FailureSet() { ConversionSetRegistry::free(set_); }
  // A copy would free the same registered set a second time.
  FailureSet(const FailureSet&) = delete;
  FailureSet& operator=(const FailureSet&) = delete;
  ConversionSet* get() const { return set_; }

 private:
  ConversionSet* set_;
};

// Writes a file of the report under a temporary name beside its own, which it takes only when
// complete: a full disk leaves no cut page or style sheet under the name the page links.
bool placeFile(const std::string& target, const std::function<bool(const std::string& temporary)>& write) {
  // The process number keeps two processes that write the same report from sharing a temporary
  // file. The file lies in the target's own folder, so rename stays within one file system and
  // replaces the target in a single step.
  const std::string temporary = target + ".tmp" + std::to_string(::getpid());
  // If writing or renaming fails, a file already standing under the target name is left as it was
  // and the temporary one is removed.
  if (write(temporary) && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace TestReportRunParts

TestReportRun::TestReportRun(TestReportHost& host, std::string assetFolder)
    : host_(host), assetFolder_(std::move(assetFolder)) {
  if (assetFolder_.empty()) assetFolder_ = CommonFunc::getCurrentDirectory() + "testdrive/";
  // copyAssets joins this folder and the entry names by plain concatenation, so the separator must
  // be there.
  appendPathSeparator(assetFolder_);
}

std::string TestReportRun::folderNamePart(const std::string& testName) {
  // The loop below puts one "_" for each refused character and so keeps the length: "A:B?" becomes
  // "A_B_".
  std::string name = testName.empty() ? std::string("NO_NAME") : fileNameComponent(testName);
  // The report is opened on other systems too: none of the characters their names refuse.
  for (char& c : name)
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  return name;
}

int32_t TestReportRun::run(const IConversionSet* set, const std::string& targetFolder) {
  std::string baseTarget = CommonFunc::normalizePath(targetFolder);
  removeTrailingSeparator(baseTarget);
  // Measured after normalising and without the trailing separator, before anything is created: 150
  // bytes pass, 151 end the run with error 26.
  if (baseTarget.size() > kMaxTargetLength) {
    host_.setLastError(kErrorPathTooLong, baseTarget);
    return 0;
  }
  host_.clearConversionErrors();
  const LogInstance& log = host_.log();
  log.logInfo(kLogMethod, "Create test report(s) on target directory: " + baseTarget);
  // Null is accepted here because the set is only logged. An unknown set is refused further down,
  // so a client that is not initialised reports 29 even when the set is unknown too.
  const ConversionSet* callerSet = ConversionSetRegistry::find(set);
  if (callerSet != nullptr) host_.logConversionSet(*callerSet);
  if (!host_.isInitialised()) {
    log.logError(kLogMethod, "KRNXClient instance not initialised");
    host_.setLastError(kErrorNotInitialised, "");
    return 0;
  }
  host_.statusText(ClientErrorTexts::getLocalizedClientText(99));
  if (!CommonFunc::createDirectories(baseTarget)) {
    log.logError(kLogMethod, "Failed to create target directory: " + baseTarget);
    host_.setLastError(kErrorCreateFolder, baseTarget);
    return 0;
  }
  // Looked up again: the registry is the only proof that the host's pointer is a live set.
  callerSet = ConversionSetRegistry::find(set);
  if (callerSet == nullptr) {
    host_.setLastError(kErrorSetNotFound, "");
    return 0;
  }
  appendPathSeparator(baseTarget);
  // From here on the run works on its own copy, because convertFailure releases the client lock
  // and the registered set could be changed or freed meanwhile.
  const ConversionSet caller(*callerSet);
  int32_t result = 1;
  // Created after the checks, so a refused run does not touch the switches. Its destructor covers
  // the returns below as well as an exception out of writeTestDrive.
  const TestReportRunParts::ReportMode mode(host_);

  const std::vector<TestDrive> drives = TestReportDrives::collect(
      host_.events(), caller, log, [this](const ConversionSet& s) { return host_.selectionSize(s); });
  if (drives.empty()) {
    log.logError(kLogMethod, "No test drives spans found");
    host_.setLastError(kErrorNoTestDrives, "");
    host_.statusText(ClientErrorTexts::getLocalizedClientText(98));
    return 0;
  }
  // One part per failure, in the order the failures are converted, so that each conversion
  // moves the progress on by its own share.
  std::vector<uint64_t> sizes;
  // Must walk drives and failures exactly as writeTestDrive does, or a conversion would move the
  // progress by another one's share. Drives with two failures and one failure give three parts.
  for (const TestDrive& drive : drives)
    for (const auto& [sessionId, failure] : drive.getSortedFailures()) sizes.push_back(failure.dataSize());
  host_.startPartedProgress(sizes);

  for (const TestDrive& drive : drives)
    if (!writeTestDrive(drive, baseTarget, result)) return 0;
  return result;
}

bool TestReportRun::writeTestDrive(const TestDrive& drive, const std::string& baseTarget, int32_t& result) {
  const LogInstance& log = host_.log();
  std::string testName;
  drive.getInfo(TESTNAME, testName);
  const std::string name = folderNamePart(testName);
  // Drive 2 with the name "City" gets "Test_drive_#2_(City)/" below the target.
  const std::string testDriveTarget =
      baseTarget + "Test_drive_#" + std::to_string(drive.number()) + "_(" + name + ")/";
  host_.statusText(ClientErrorTexts::getLocalizedClientText(100) + std::to_string(drive.number()) + " (" + name + ")");
  if (!CommonFunc::createDirectories(testDriveTarget)) {
    log.logError(kLogMethod, "Failed to create target directory: " + testDriveTarget);
    host_.setLastError(kErrorCreateFolder, testDriveTarget);
    return false;
  }
  for (const auto& [sessionId, failure] : drive.getSortedFailures()) {
    const std::string failureTarget = TestReportPage::failureDataFolder(testDriveTarget, failure.number());
    host_.statusText(TestReportRunParts::defectText(failure.number(), drive.number(), name));
    if (!CommonFunc::createDirectories(failureTarget)) {
      log.logError(kLogMethod, "Failed to create target directory: " + failureTarget);
      host_.setLastError(kErrorCreateFolder, failureTarget);
      return false;
    }
    // Made anew for each failure and freed at the end of the loop's pass, also when the loop is
    // left early.
    const TestReportRunParts::FailureSet failureSet;
    if (failureSet.get() == nullptr) throw std::bad_alloc();
    *failureSet.get() = drive.conversionSet();
    // Goes into this failure's copy of the drive's conversion set; the drive's own set does not
    // gain the span.
    failureSet.get()->addTimeSpan(failure.span().start, failure.span().end, 0);
    int32_t code = 0;
    std::string text;
    const int32_t converted = host_.convertFailure(*failureSet.get(), failureTarget, code, text);
    // Called before the result is judged, so a conversion that failed or found no data uses up its
    // share of the progress too.
    host_.nextProgressPart();
    // No data (34) is no failure: the loop goes on and the failure still gets its row in the page.
    if (converted != 1 && code != kErrorNoData) {
      // Kept as the last error of the run: the caller reads why after a result of 0.
      log.logError(kLogMethod, "Conversion of failure #" + std::to_string(failure.number()) + " failed with error " +
                                   std::to_string(code));
      host_.setLastError(code, text);
      result = 0;
      // Leaves only this drive's loop: its remaining failures are not converted, but its page and
      // assets are still written below.
      break;
    }
  }
  const std::string page = TestReportPage::toHtml(drive, testDriveTarget, [this](const LogInstance& l) {
    return host_.makeVideoConverter(l);
  });
  const std::string pageTarget = testDriveTarget + "report.html";
  if (!TestReportRunParts::placeFile(pageTarget, [&page](const std::string& temporary) {
        return CommonFunc::writeTextFile(page, temporary, false);
      }))
    return writeFailed(pageTarget);
  return copyAssets(testDriveTarget);
}

bool TestReportRun::copyAssets(const std::string& testDriveTarget) {
  const LogInstance& log = host_.log();
  for (const char* folder : {"html/lightbox/css", "html/lightbox/img", "html/lightbox/js"}) {
    if (!CommonFunc::createDirectories(testDriveTarget + folder)) {
      log.logError(kLogMethod, "Failed to create target directory: " + testDriveTarget + folder);
      host_.setLastError(kErrorCreateFolder, testDriveTarget + folder);
      return false;
    }
  }
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(assetFolder_, false, true)) {
    const std::string target = testDriveTarget + entry.name;
    std::string parent;
    // The result is not checked here: a parent that could not be made lets placeFile fail, which
    // reports error 23 with the file's name.
    if (CommonFunc::getParentDirectory(target, parent)) CommonFunc::createDirectories(parent);
    const std::string source = assetFolder_ + entry.name;
    if (!TestReportRunParts::placeFile(
            target, [&source](const std::string& temporary) { return CommonFunc::copyFile(source, temporary); }))
      return writeFailed(target);
  }
  return true;
}

bool TestReportRun::writeFailed(const std::string& path) {
  host_.log().logError(kLogMethod, "Failed to write file: " + path);
  host_.setLastError(kErrorWriteFile, path);
  return false;
}
