// A logger member below the client raises its events on the listener container: a login
// against the simulated logger's password file and the member's progress reports reach a host
// that holds a class listener and a function table at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/KRNXClientListenerContainer.h"
#include "client/ListenerAdapterRegistry.h"
#include "client/ListenerTestHost.h"
#include "communication/logger/LoggerTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/QLXMember.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace ListenerMemberTest {
namespace {

using listenertest::EventLog;
using listenertest::FunctionHost;
using listenertest::RecordingListener;
using Lines = std::vector<std::string>;

const LogInstance kClientLog("client", "listeners");

TEST(ListenerMember, MemberEventsReachClassAndFunctionListeners) {
  membertest::registerFactories();
  const membertest::DiscoveryTable discovery;
  const testsupport::TempDir dir;
  const std::string passwords =
      membertest::pwXml(true, "adm1n", membertest::userXml("alice", "wonder land", "00ff10", {"rm_data"}));
  const std::string passwordFile = dir.file("pw.xml");
  testsupport::writeFile(passwordFile, passwords);
  const uint32_t number = 7401;
  const std::string mb = std::to_string(number);
  simlogger::SimLoggerWithFtp sim(membertest::loggerScript(mb, "mb SN=" + mb) +
                                  membertest::passwordFileAt(passwordFile, static_cast<uint32_t>(passwords.size())));

  KRNXClientListenerContainer container;
  KRNXClientListenerContainer::ClientContext context;
  context.temporaryFolder = dir.path().string() + "/";
  container.setClientContext(context);
  EventLog log;
  FunctionHost<4>::attach(&log);
  const KRNXClientListenerFunctionPointers table = FunctionHost<4>::table();
  // Registered before the class listener, which is why the F4 line comes first in each expected
  // pair. Adding and removing pass the same table address, so the table has to stay in place until
  // the removal at the end.
  ListenerAdapterRegistry::instance().addListener(&container, &table);
  RecordingListener a("A", log);
  container.addListener(&a);
  // The same object takes both roles, while the table is registered for the public calls only.
  // That is why the analysis and reconnect events below expect an A line and no F4 line.
  container.addPrivateListener(&a);
  // The table has no login to give; the class listener mistypes once, then gets it right.
  int asked = 0;
  // The hook runs after the call was logged but before its answer is looked up, so what it stores
  // here answers the very call that triggered it.
  a.during = [&](const std::string& operation) {
    if (operation == "onCredentialsRequest") {
      a.answers[operation] = ++asked == 1 ? "alice/wonder" : "alice/wonder land";
    }
  };

  testsupport::LogCapture captured;
  {
    QLXMember member(&kClientLog, loggertest::loggerAt(sim.logger().port(), sim.ftp().port()));
    member.setClientListener(&container);
    EXPECT_EQ(member.getTempDirectory(), context.temporaryFolder);
    const loggertest::TestFtpAccount account;
    ASSERT_TRUE(member.connectToLogger(false));
    // Drops whatever connecting raised, so that the next comparison sees only the events of the
    // login.
    log.take();

    ASSERT_TRUE(member.checkUserRight(PWD_RM_DATA));
    EXPECT_EQ(log.take(), (Lines{"F4 onCredentialsRequest " + mb, "A onCredentialsRequest " + mb, "F4 onLoginFailed",
                                 "A onLoginFailed", "F4 onCredentialsRequest " + mb, "A onCredentialsRequest " + mb}));

    // Two members share the progress, so 40 percent of one of them is expected as 40 / 2 = 20. The
    // analysis progress of 30 is expected unscaled.
    container.initMemberProgress({static_cast<int>(number), 9});
    member.onDeleteDataProgress(40);
    member.onXcpDeviceAnalysisProgress(30, "analysing");
    member.onFirmwareUpdateReconnected();
    EXPECT_EQ(log.take(), (Lines{"F4 onDeleteProgress 20", "A onDeleteProgress 20",
                                 "A onXcpDeviceAnalysisProgress 30 analysing", "A onFirmwareUpdateReconnected 1"}));
    member.disconnect();
  }
  // Both passwords given begin with "wonder", so one search finds the mistyped and the correct
  // one.
  for (const std::string& line : captured.lines()) {
    EXPECT_EQ(line.find("wonder"), std::string::npos) << "a login in the log: " << line;
  }
  ListenerAdapterRegistry::instance().removeListener(&container, &table);
  // The pointer is static and outlives this test, while the log is a local: without the reset, a
  // later call through an F4 table would write to a destroyed log.
  FunctionHost<4>::attach(nullptr);
}

}  // namespace
}  // namespace ListenerMemberTest
