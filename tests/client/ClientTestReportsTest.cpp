// The client's test-drive report over a client initialised from an offline data set: the
// events of its reference database become report folders; each failure's conversion runs with
// the client lock free and the report switches off; the switches come back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"

namespace ClientTestReportsTest {

namespace fs = std::filesystem;

// Builds one row of the event table. The comment text carries "|"-separated fields: the "Run" in
// event 11's "x|S|1|Run" comes back in the report's folder name and status texts.
RdbEvent event(uint64_t id, int32_t type, uint64_t time, const std::string& comment) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = static_cast<eventid_t>(type);
  e.EventTimeUTC = time;
  e.Comment = comment;
  return e;
}

class ClientReport : public clienttest::ClientTest {
 protected:
  // The checks here are EXPECT because gtest's ASSERT macros return from the function, which a
  // constructor does not allow; a failed set-up therefore still runs the test body.
  ClientReport() {
    const std::string set =
        clustertest::makeMemberFolderSet(dir.str() + "/set/", "77", "4.2.0.901", 1, {{2, "b2.qdt"}}, 3);
    EXPECT_EQ(client_.client().setOfflineData(set.c_str()), 1);
    EXPECT_EQ(client_.client().initialize(), 1) << clienttest::lastError(client_.client());
    client_->session().deviceInterface()->getRdbWrapper()->setTables(
        RdbTraceBlockTbl{},
        RdbEventTbl{event(10, EVENT_START_TESTDRIVE, 1000, "x|S"), event(11, EVENT_TESTDRIVE_INFO, 1001, "x|S|1|Run"),
                    event(12, EVENT_MARKER, 1100, "m"), event(13, EVENT_STOP_TESTDRIVE, 1200, "")});
    set_ = ConversionSetRegistry::create();
    // The span 1050 to 1150 surrounds the marker at 1100, carries its id 12 and lies inside the
    // drive from 1000 to 1200, so the report finds one drive with one failure.
    set_->addTimeSpan(1050, 1150, 12);
    // Two switches on and one off: a report that turned all three on afterwards, instead of
    // restoring them, would be noticed.
    settings().setConvertedFilesInSubDirsActive(1);
    settings().setMidnightSplittingActive(1);
    settings().setTraceCutterStorageActive(0);
  }
  // Runs before the members are destroyed, so the set is freed while the client still exists.
  ~ClientReport() override { ConversionSetRegistry::free(set_); }

  ClientPropertiesWrapper& settings() { return client_->session().settings(); }

  clienttest::ClientHandle client_;
  ConversionSet* set_ = nullptr;
};

TEST_F(ClientReport, FailuresConvertWithTheLockFreeAndTheReportSwitchesOff) {
  clienttest::Host host(*client_);
  std::vector<std::string> seen;
  // Holds `seen` by reference, so a report may run only while this test body is active.
  client_->setTestReportConversion([&](KRNXClient& client, ConversionSet& set, const std::string& folder) {
    // Try mode lets a lock that is still held show up as text in `seen` instead of blocking the
    // report.
    const ClientSession::Lock lock(client.session(), ClientSession::Lock::Mode::Try);
    ClientPropertiesWrapper& s = client.session().settings();
    seen.push_back(std::string(lock ? "lock free" : "lock held") + " switches " +
                   std::to_string(s.isConvertedFilesInSubDirsActive()) +
                   std::to_string(s.isMidnightSplittingActive()) + std::to_string(s.isTraceCutterStorageActive()) +
                   (ConversionSetRegistry::find(&set) == &set ? " registered" : " unregistered"));
    // `folder` has to end with a separator, as the file is expected at
    // failure_#1/data/converted.txt.
    testsupport::writeFile(folder + "converted.txt", "data");
    return 1;
  });
  const std::string target = dir.str() + "/out";
  ASSERT_EQ(client_->createTestReport(set_, target.c_str()), 1) << clienttest::lastError(client_.client());
  // A single entry also proves that the conversion ran once for the one failure.
  EXPECT_EQ(seen, std::vector<std::string>{"lock free switches 000 registered"});
  EXPECT_TRUE(fs::exists(target + "/Test_drive_#1_(Run)/report.html"));
  EXPECT_TRUE(fs::exists(target + "/Test_drive_#1_(Run)/failure_#1/data/converted.txt"));
  EXPECT_EQ(settings().isConvertedFilesInSubDirsActive(), 1);
  EXPECT_EQ(settings().isMidnightSplittingActive(), 1);
  EXPECT_EQ(settings().isTraceCutterStorageActive(), 0);
  // heard() also compares these texts with what the function table received.
  EXPECT_EQ(host.heard("onStatusText"),
            (std::vector<std::string>{"onStatusText Create testreports", "onStatusText Create testreport #1 (Run)",
                                      "onStatusText Create defect #1 for testreport #1 (Run)"}));
}

TEST_F(ClientReport, WithoutAConversionTheFailureFailsAndTheErrorStays) {
  const std::string target = dir.str() + "/out";
  EXPECT_EQ(client_->createTestReport(set_, target.c_str()), 0);
  const ErrorInfo error = client_.client().getLastError();
  // Read after createTestReport has returned, so code 51 must outlast the work done after the
  // failure.
  EXPECT_EQ(error.code, 51);
  EXPECT_TRUE(fs::exists(target + "/Test_drive_#1_(Run)/report.html")) << "the page is still written";
  // The switches are restored on the failing path too.
  EXPECT_EQ(settings().isConvertedFilesInSubDirsActive(), 1);
}

}  // namespace ClientTestReportsTest
