#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clientops/ConversionSupport.h"
#include "clientops/TestReportPage.h"

class ConversionSet;

// What the test-report run needs of the client. Called on the run's thread while the client
// lock is held, except convertFailure, which takes the lock itself.
class TestReportHost {
 public:
  // The client's three conversion switches, saved while the report runs.
  using Switches = ConversionSupport::RunSwitches;

  virtual bool isInitialised() = 0;
  virtual const LogInstance& log() = 0;
  // The events of the device's reference database, a copy in stored order.
  virtual RdbEventTbl events() = 0;
  // The bytes a conversion of the set would read.
  virtual uint64_t selectionSize(const ConversionSet& set) = 0;
  // Runs the standard conversion of a registered set into the folder, releasing the client lock
  // meanwhile. 1 on success; otherwise 0 and the conversion's last error (code and detail),
  // which the host takes out of the client.
  virtual int32_t convertFailure(ConversionSet& set, const std::string& folder, int32_t& errorCode,
                                 std::string& errorDetail) = 0;
  virtual void statusText(const std::string& text) = 0;
  virtual void setLastError(int32_t code, const std::string& detail) = 0;
  virtual void clearConversionErrors() = 0;
  virtual void logConversionSet(const ConversionSet& set) = 0;
  // Saves and switches off the three switches and marks the report active; restore gives them
  // back, ends the parted progress and clears the mark.
  virtual Switches disableReportSettings() = 0;
  virtual void restoreReportSettings(const Switches& saved) = 0;
  virtual void startPartedProgress(const std::vector<uint64_t>& sizes) = 0;
  virtual void nextProgressPart() = 0;
  virtual std::unique_ptr<FFMPEGConversionProcess> makeVideoConverter(const LogInstance& log) = 0;

 protected:
  ~TestReportHost() = default;
};

// The test-drive reports of a conversion set: under the target folder one folder per test
// drive, "Test_drive_#<n>_(<name>)/", holding "report.html", a copy of the asset folder and per
// failure "failure_#<n>/data/" with what the standard conversion wrote for the failure's span.
//
// The names come from the recording: a test name is made a file-name part (separators, the
// characters Windows refuses and control characters become "_"), and it only ever forms the
// inner part of one folder name, so no name leads out of the target.
//
// Result 1 only when every failure's conversion succeeded or found no data (34); a failed
// conversion gives 0 with its error kept as the last error, and the later test drives are
// still written. The page and the assets are written under temporary names and take their
// own only when complete; a file that cannot be written (a full disk) ends the run with 0 and
// error 23 naming it.
class TestReportRun {
 public:
  static constexpr const char* kLogMethod = "KRNXClient::createTestReport";
  static constexpr size_t kMaxTargetLength = 150;
  static constexpr int32_t kErrorCreateFolder = 20;
  static constexpr int32_t kErrorWriteFile = 23;
  static constexpr int32_t kErrorPathTooLong = 26;
  static constexpr int32_t kErrorNotInitialised = 29;
  static constexpr int32_t kErrorSetNotFound = 33;
  static constexpr int32_t kErrorNoData = 34;
  static constexpr int32_t kErrorNoTestDrives = 92;

  // assetFolder: where the page's assets lie (ending in a separator); empty for "testdrive/"
  // in the process's current folder.
  TestReportRun(TestReportHost& host, std::string assetFolder = {});

  // The caller's set must be registered (ConversionSetRegistry); it is read, never changed.
  int32_t run(const IConversionSet* set, const std::string& targetFolder);

  // A test name as the inner part of a folder name ("NO_NAME" when empty).
  static std::string folderNamePart(const std::string& testName);

 private:
  // One test drive's folder; false when a folder or file could not be made (the run ends).
  bool writeTestDrive(const TestDrive& drive, const std::string& baseTarget, int32_t& result);
  bool copyAssets(const std::string& testDriveTarget);
  // Logs and reports the file; false.
  bool writeFailed(const std::string& path);

  TestReportHost& host_;
  std::string assetFolder_;
};
