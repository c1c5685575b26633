// The client object's life: names and numbers, its working folder, initialisation online and
// offline, taking over another client, the readings of the loggers' version texts, its settings,
// its last error and the questions it puts to its listeners.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "client/ClientPropertiesRegistry.h"
#include "client/base/ClientLanguage.h"
#include "common/DiskSpaceCheck.h"
#include "common/DirectoryLockSet.h"
#include "common/LibraryVersion.h"
#include "config/ConfigTestSupport.h"
#include "device/QLXMemberList.h"
#include "protocol/XCPDeviceInfo.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

namespace ClientLifecycleTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;
using clienttest::Host;
using clienttest::lastError;
using testsupport::LogCapture;

class ClientLifecycle : public clienttest::ClientTest {
 protected:
  std::string workingFolderOf(const ClientHandle& client) { return client->session().workingFolder(); }
  std::string expectedFolder(int32_t number) {
    // Instance 5 of process 812 gets lib/KRNXINST#5_812/. The process ID keeps apart processes
    // whose instance numbers are equal, and the closing separator lets callers append a file name
    // directly.
    return dir.str() + "/lib/KRNXINST#" + std::to_string(number) + "_" + std::to_string(::getpid()) + "/";
  }
};

// ---- identity and working folder ---------------------------------------------------------

TEST_F(ClientLifecycle, GeneratedNamesFollowTheInstanceNumbersWhichAreNeverReused) {
  ClientHandle first;
  ClientHandle second;
  // The number is read, not assumed to be 1, because the counter belongs to the process and
  // earlier tests may have advanced it.
  const int32_t n = first.client().getInstanceId();
  EXPECT_EQ(second.client().getInstanceId(), n + 1);
  EXPECT_STREQ(first.client().getInstanceName(), ("KRNX_LIB_INSTANCE_" + std::to_string(n)).c_str());
  EXPECT_STREQ(second.client().getInstanceName(), ("KRNX_LIB_INSTANCE_" + std::to_string(n + 1)).c_str());
  // Both clients are gone before the third is created, so a counter that handed out free numbers
  // again would show up as n or n + 1.
  first.release();
  second.release();
  ClientHandle third;
  EXPECT_EQ(third.client().getInstanceId(), n + 2);
  EXPECT_STREQ(third.client().getInstanceName(), ("KRNX_LIB_INSTANCE_" + std::to_string(n + 2)).c_str());
}

TEST_F(ClientLifecycle, NamedClientHasItsLockedWorkingFolderUntilReleasedAndLogsItsCreation) {
  // The capture starts before the client exists, since the creation line is written by the
  // constructor.
  LogCapture log;
  ClientHandle client("Bench");
  const int32_t n = client.client().getInstanceId();
  EXPECT_STREQ(client.client().getInstanceName(), "Bench");
  const std::string folder = workingFolderOf(client);
  EXPECT_EQ(folder, expectedFolder(n));
  EXPECT_TRUE(fs::is_directory(folder));
  // The folder is locked: another holder may not take it away.
  DirectoryLockSet other;
  // Both holders live in this process, so the lock has to tell one DirectoryLockSet object from
  // another and not merely one process from another.
  EXPECT_TRUE(other.isLockedByOther(folder));
  EXPECT_FALSE(other.removeDirectory(folder));
  EXPECT_TRUE(log.contains("[KRNXClient::KRNXClient] Created new KRNXClient instance (Bench), version " +
                           std::string(libraryVersion()) + " ("));
  client.release();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(log.contains("[KRNXClient::release] Release KRNXClient object Bench"));
}

// A process that was killed leaves its clients' working folders behind: the next client clears
// them. Folders of processes that still run, and of this one, stay.
TEST_F(ClientLifecycle, WorkingFoldersOfEndedProcessesAreClearedByTheNextClient) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit at once, so it runs none of the test program's exit handlers
  // and flushes none of its copied output buffers.
  if (child == 0) ::_exit(0);
  // Waiting also reaps the child. Until then it would remain in the process table as a zombie, and
  // its ID would still look like that of an existing process.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string lib = dir.str() + "/lib/";
  const std::string ended = lib + "KRNXINST#3_" + std::to_string(child) + "/";
  // The parent of the test process serves as a foreign process that is known to be running.
  const std::string running = lib + "KRNXINST#4_" + std::to_string(::getppid()) + "/";
  const std::string ours = lib + "KRNXINST#999_" + std::to_string(::getpid()) + "/";
  for (const std::string& folder : {ended, running, ours}) {
    fs::create_directories(folder + "image");
    testsupport::writeFile(folder + "image/rdb.sqlite", "left");
    // Each folder also gets a lock file that nobody holds. The ended process's folder is cleared
    // in spite of it, so the mere presence of such a file protects nothing.
    testsupport::writeFile(folder + "lock_dir_1", "locked");
  }
  ClientHandle client;
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running + "image/rdb.sqlite"));
  EXPECT_TRUE(fs::exists(ours + "image/rdb.sqlite"));
}

TEST_F(ClientLifecycle, LogIdentityOfTheHostFillsTheLogLinesAndTheNameIsGenerated) {
  LogCapture log;
  ClientHandle client("", "OnlineStreaming", "");
  const std::string name = client.client().getInstanceName();
  EXPECT_EQ(name.rfind("KRNX_LIB_INSTANCE_", 0), 0u);
  bool found = false;
  for (const std::string& line : log.lines())
    if (line.find("[INFO][OnlineStreaming][][") != std::string::npos &&
        line.find("Created new KRNXClient instance (" + name + ")") != std::string::npos)
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(ClientLifecycle, MovedWorkingFolderLeavesTheOldOneBehindUnlessAnotherHolderLocksIt) {
  for (const bool otherHolder : {false, true}) {
    SCOPED_TRACE(otherHolder ? "another holder" : "alone");
    ClientHandle client;
    const std::string old = workingFolderOf(client);
    // A file in the old folder makes sure that it is removed with its content, as removing an
    // empty directory would not be enough.
    testsupport::writeFile(old + "scratch.txt", "x");
    DirectoryLockSet other;
    if (otherHolder) {
      // The lock is taken on the old folder while the client still uses it, so the client does not
      // hold it exclusively. The move itself must succeed all the same.
      ASSERT_TRUE(other.lockDirectory(old));
    }
    const std::string base = dir.str() + "/moved";  // no trailing separator
    client->setInstanceTempDir(base);
    const std::string moved = workingFolderOf(client);
    EXPECT_EQ(moved, base + "/KRNXINST#" + std::to_string(client.client().getInstanceId()) + "_" +
                         std::to_string(::getpid()) + "/");
    EXPECT_TRUE(fs::is_directory(moved));
    // Alone, the client deletes its old folder during the move. With the second holder's lock the
    // folder stays, and only that differs between the two rounds.
    EXPECT_EQ(fs::exists(old), otherHolder);
    client.release();
    EXPECT_FALSE(fs::exists(moved));
    other.releaseAll();
  }
}

// ---- initialisation ----------------------------------------------------------------------

TEST_F(ClientLifecycle, InitialisationNeedsTenMegabytesFreeInTheWorkingFolder) {
  ClientHandle client;
  // The replacement reports 5 MB for any path, half of what initialisation asks for, so the result
  // does not depend on the machine's real disk.
  setFreeDiskSpaceFunction([](const std::string&) { return int64_t{5 * 1024 * 1024}; });
  const int32_t result = client.client().initialize();
  // The replacement is process-wide, so it ends directly after the one call that needs it and
  // before any check.
  setFreeDiskSpaceFunction({});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lastError(client.client()), "57 Not enough disk space available.\nPartition /");
  EXPECT_EQ(client->session().initState(), 0);
}

// Without a temporary folder of the library (its TMPDIR cannot be made) a client has no working
// folder: it initialises nothing (no logger's files land in the current folder) and says which
// folder is missing and why.
TEST_F(ClientLifecycle, InitialisationWithoutATemporaryFolderFailsNamingIt) {
  // A regular file stands where a parent folder would be needed, so creating anything below it
  // fails with "Not a directory". Unlike missing permissions, this also stops a test run as root.
  testsupport::writeFile(dir.path() / "plain", "x");
  const testsupport::ScopedEnv tmp("TMPDIR", dir.str() + "/plain/tmp");
  LibraryTempFolder::set("");
  ClientHandle client;
  EXPECT_EQ(workingFolderOf(client), "");
  // An offline set is named so that initialisation cannot fail for want of a logger or data set,
  // which is error 29. What remains as the reason is the missing folder, error 20.
  ASSERT_EQ(client.client().setOfflineData(dir.file("set").c_str()), 1);
  EXPECT_EQ(client.client().initialize(), 0);
  const std::string error = lastError(client.client());
  EXPECT_EQ(error.rfind("20 Failed to create local file or directory\n", 0), 0u) << error;
  EXPECT_NE(error.find(dir.str() + "/plain/tmp"), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_EQ(client->session().initState(), 0);
}

TEST_F(ClientLifecycle, InitialisationWithoutLoggerOrDataSetFailsWithAClearError) {
  ClientHandle client;
  EXPECT_EQ(client.client().initialize(), 0);
  // Two different entry points fail in a row, and the error read below is that of the second, as a
  // later error replaces an earlier one.
  EXPECT_EQ(client.functions().initOnlineForConfig(), 0);
  const ErrorInfo error = client.client().getLastError();
  EXPECT_EQ(error.code, 29);
  EXPECT_NE(std::string(error.text).find("No logger given"), std::string::npos) << error.text;
}

// A logger with everything an online initialisation downloads; its versions carry the
// mainboard readings.
class ClientOnline : public ClientLifecycle {
 protected:
  // Only the version text differs between the tests that call this. The files the logger offers
  // for download are created below dir as the script is built, so it has to be called before the
  // simulated logger starts.
  std::string script(const std::string& versions) {
    return membertest::loggerScript("26", versions) +
           membertest::initialisationRules(dir, "", membertest::makeRdb(dir.file("logger/rdb.sqlite"), 1,
                                                                        {{2, "b2.qdt"}}, 3)) +
           "request 0x08 ok\n";
  }
  // The initialiser uses dir, which belongs to a base class and is therefore already constructed.
  const membertest::HiddenSettingsFile hidden{dir, "recoverCorruptFiles=false\n"};
};

TEST_F(ClientOnline, InitialisesOnlineAndReadsTheMainboardFromTheVersions) {
  simlogger::SimLoggerWithFtp sim(script("mb SN=26;mb HWVariant=3;System SW=4.2.0.901;mb Description=qVLito"));
  ClientHandle client;
  const clienttest::LoggerRecord logger = clienttest::recordOf(sim, "127.0.0.1", "bench", "26");
  client.client().setDevice(&logger.plain);
  ASSERT_EQ(client.client().connectLogger(), 1) << lastError(client.client());
  EXPECT_EQ(client.client().isConnected(), 1);
  ASSERT_EQ(client.client().initialize(), 1) << lastError(client.client());
  EXPECT_EQ(client->session().initState(), 1);
  // The downloaded image lies inside the client's working folder.
  const std::string image = client->session().deviceImagePath();
  EXPECT_EQ(image.rfind(workingFolderOf(client), 0), 0u) << image;
  EXPECT_TRUE(fs::exists(image + "rdb/rdb.sqlite"));
  EXPECT_EQ(client.functions().readMainboardNr(), 26u);
  EXPECT_EQ(client->getMbHWVariant(), 3u);
  // The text is the code, a blank and the message, so "0 " means that neither the initialisation
  // nor the readings above left an error.
  EXPECT_EQ(lastError(client.client()), "0 ");
  // The logger saw the downloads of the initialisation.
  EXPECT_FALSE(loggertest::requestsFor(sim.logger(), 0x09).empty());
}

TEST_F(ClientOnline, MissingVersionItemReadsAsZero) {
  // The version text lacks both the SN and the HWVariant item. The readings then give 0 and not a
  // failure, so a caller cannot tell a missing item from a real zero.
  simlogger::SimLoggerWithFtp sim(script("System SW=4.2.0.901;mb Description=qVLito"));
  ClientHandle client;
  const clienttest::LoggerRecord logger = clienttest::recordOf(sim, "127.0.0.1", "bench", "26");
  client.client().setDevice(&logger.plain);
  ASSERT_EQ(client.client().connectLogger(), 1) << lastError(client.client());
  EXPECT_EQ(client.functions().readMainboardNr(), 0u);
  EXPECT_EQ(client->getMbHWVariant(), 0u);
}

TEST_F(ClientOnline, DeviceAnalysisAsksTheFirstLoggerAndKeepsItsEventChannels) {
  const std::string config = "000420021001020030004005010305" "16" + membertest::text16("report") +
                             membertest::text16("warn");
  simlogger::SimLoggerWithFtp sim(membertest::loggerScript("26", "mb SN=26;System SW=4.2.0.901") +
                                  "request 0x50 status 1 01000a0205060a ; ok " + config + "\n");
  ClientHandle client;
  XCPDeviceInfo device;
  device.canChannel = 2;
  EXPECT_EQ(client.functions().makeXcpOnCanDeviceAnalysis(&device), 0);  // no logger yet
  EXPECT_EQ(client.client().getLastError().code, 29);
  const clienttest::LoggerRecord logger = clienttest::recordOf(sim, "127.0.0.1", "bench", "26");
  client.client().setDevice(&logger.plain);
  ASSERT_EQ(client.functions().connectLoggerKA(0), 1) << lastError(client.client());
  // The client is connected by now, so the missing device is the only reason left to refuse, and
  // the code changes from 29 to 47.
  EXPECT_EQ(client.functions().makeXcpOnCanDeviceAnalysis(nullptr), 0);
  EXPECT_EQ(client.client().getLastError().code, 47);
  ASSERT_EQ(client.functions().makeXcpOnCanDeviceAnalysis(&device), 1) << lastError(client.client());
  // Exactly one request arrived, although the analysis was called twice on the connected client:
  // the call without a device was refused before anything was sent.
  EXPECT_EQ(loggertest::requestsFor(sim.logger(), 0x50).size(), 1u);
  EXPECT_EQ(client->session().xcpEventChannels().size(), 1u);
}

// An offline data set of one logger (folder), as the downloads write it.
std::string makeOfflineSet(const std::string& folder) {
  // The qualified name is essential. Without it this function would call itself without end. The
  // folder must end with a separator, as the file name is simply appended.
  clienttest::makeOfflineSet(folder);
  testsupport::writeFile(folder + "abstract.txt", "abstract");
  return folder;
}

TEST_F(ClientLifecycle, InitialisesOfflineAndASecondClientTakesItOverSharingTheFolder) {
  const std::string set = makeOfflineSet(dir.str() + "/set/");
  // The first client is held by pointer so that it can be destroyed in the middle of the test,
  // while the second is still in use.
  auto first = std::make_unique<ClientHandle>();
  EXPECT_EQ((*first)->setOfflineData(set.c_str()), 1);
  ASSERT_EQ((*first)->initialize(), 1) << lastError(first->client());
  // State 2 stands for an offline initialisation; an online one gives 1, and a client that is not
  // initialised has 0.
  EXPECT_EQ((*first)->session().initState(), 2);
  const std::string shared = workingFolderOf(*first);

  ClientHandle second;
  // The path is noted before the take-over, because afterwards the second client reports the
  // shared folder and its own has been deleted.
  const std::string own = workingFolderOf(second);
  EXPECT_EQ(second.functions().initFromInstance(&first->client()), 1);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(workingFolderOf(second), shared);
  EXPECT_EQ(second->session().initState(), 2);
  ASSERT_NE(second->session().members(), nullptr);
  EXPECT_EQ(second->session().members()->size(), 1u);
  EXPECT_EQ(second->session().deviceImagePath(), (*first)->session().deviceImagePath());

  // The folder stays while the second client holds it.
  first.reset();
  EXPECT_TRUE(fs::is_directory(shared));
  second.release();
  // The folder goes with its last holder, whichever client created it: here the second one removes
  // a folder that was made for the first.
  EXPECT_FALSE(fs::exists(shared));
}

TEST_F(ClientLifecycle, TakeOverOfNothingIsRefused) {
  ClientHandle client;
  EXPECT_EQ(client.functions().initFromInstance(nullptr), 0);
  EXPECT_EQ(client.client().getLastError().code, 47);
  // Taking over itself counts as success, even for a client that has not been initialised.
  EXPECT_EQ(client.functions().initFromInstance(&client.client()), 1);
}

// ---- settings ----------------------------------------------------------------------------

TEST_F(ClientLifecycle, SettingsCopiesAreTheHostsUntilGivenBackAndReachTheClientOnlyWhenSet) {
  ClientHandle client;
  IClientProperties* a = client.client().getClientProperties();
  IClientProperties* b = client.client().getClientProperties();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  a->setMaxOutputSize(77);
  EXPECT_EQ(client->session().settings().getMaxOutputSize(), ClientPropertiesWrapper::kDefaultMaxOutputSize);
  // Setting transfers the values but not the object: a is still the host's afterwards and has to
  // be given back below.
  client.client().setClientProperties(a);
  EXPECT_EQ(client->session().settings().getMaxOutputSize(), 77);
  ClientPropertiesRegistry::free(a);
  ClientPropertiesRegistry::free(a);  // twice: ignored
  // After the release a is only an address to look up and must not be dereferenced any more.
  EXPECT_FALSE(ClientPropertiesRegistry::holds(a));
  // The other copy is still the host's and whole.
  EXPECT_TRUE(ClientPropertiesRegistry::holds(b));
  EXPECT_EQ(b->getMaxOutputSize(), ClientPropertiesWrapper::kDefaultMaxOutputSize);
  // This object lives on the stack, so deleting it would corrupt memory. The registry therefore
  // releases only what it handed out itself.
  ClientPropertiesWrapper own;
  ClientPropertiesRegistry::free(&own);  // not the registry's: ignored
  ClientPropertiesRegistry::free(b);
}

TEST_F(ClientLifecycle, SavedSettingsGoIntoANewFolderAndAnExistingFileOnlyWithTheListenersConsent) {
  ClientHandle client;
  Host host(*client);
  client->session().settings().setMaxOutputSize(42);
  const std::string path = dir.str() + "/new/folder/client.ini";
  client.client().saveProperties(path.c_str());
  ASSERT_TRUE(fs::exists(path));
  // There was no file at that path yet, so there was nothing to ask.
  EXPECT_TRUE(host.heard("onFileExists").empty());
  ClientHandle reader;
  reader.client().loadProperties(path.c_str());
  EXPECT_EQ(reader->session().settings().getMaxOutputSize(), 42);

  // The listeners are asked, and may use the client meanwhile; 0 keeps the file.
  const std::string before = testsupport::readFile(path);
  client->session().settings().setMaxOutputSize(43);
  // The question comes before the client lock is taken: the listener may use the client.
  IClientProperties* copyInside = nullptr;
  host.listener.during = [&](const std::string& operation) {
    if (operation == "onFileExists") copyInside = client.client().getClientProperties();
  };
  host.answer("onFileExists", "0");
  client.client().saveProperties(path.c_str());
  EXPECT_EQ(host.heard("onFileExists", false), (std::vector<std::string>{"onFileExists " + path}));
  EXPECT_EQ(testsupport::readFile(path), before);
  ASSERT_NE(copyInside, nullptr);
  // The copy shows 43 while the file still holds 42: the setting is the client's already, and only
  // the saving was declined.
  EXPECT_EQ(copyInside->getMaxOutputSize(), 43);
  ClientPropertiesRegistry::free(copyInside);
  // Answering 0 does more than keep the file: it also marks the client's operation as aborted.
  EXPECT_TRUE(client->isConversionAborted());

  host.answer("onFileExists", "1");
  // The hook is removed before the next question. Otherwise it would fetch another copy into
  // copyInside, and nobody would give that one back.
  host.listener.during = nullptr;
  client.client().saveProperties(path.c_str());
  reader.client().loadProperties(path.c_str());
  EXPECT_EQ(reader->session().settings().getMaxOutputSize(), 43);
}

// ---- last error --------------------------------------------------------------------------

TEST_F(ClientLifecycle, LastErrorIsTheLatestOneComposedOnceThenGone) {
  ClientHandle client;
  client->setLastError(21, "first");
  // There is one place for the error and no queue, so this replaces the 21, which is not reported
  // later either.
  client->setLastError(57, "Partition /");
  const ErrorInfo error = client.client().getLastError();
  EXPECT_EQ(error.code, 57);
  EXPECT_STREQ(error.text, "Not enough disk space available.\nPartition /");
  const ErrorInfo again = client.client().getLastError();
  EXPECT_EQ(again.code, 0);
  // With no error pending the text is an empty string and not a null pointer, so a host can print
  // it without checking.
  ASSERT_NE(again.text, nullptr);
  EXPECT_STREQ(again.text, "");
}

TEST_F(ClientLifecycle, LastErrorMessagesInBothLanguages) {
  // The detail is placed in different ways: code 64 has it inside the sentence, others append it
  // after a line break, and an empty one adds no line. For code 29 it is appended even where it
  // repeats the message word for word.
  const struct {
    int32_t language;
    int32_t code;
    const char* detail;
    const char* message;
  } cases[] = {
      {ClientLanguage::kEnglish, 64, "127.0.0.2", "Device 127.0.0.2:Login failed: invalid password"},
      {ClientLanguage::kEnglish, 2, "", "Logger not connected"},
      {ClientLanguage::kEnglish, 29, "Invalid function call (wrong instance initialization)",
       "Invalid function call (wrong instance initialization)\nInvalid function call (wrong instance initialization)"},
      {ClientLanguage::kGerman, 2, "", "Keine Verbindung zum Datenlogger"},
  };
  ClientHandle client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ClientLanguage::setLanguageID(c.language);
    client->setLastError(c.code, c.detail);
    const ErrorInfo error = client.client().getLastError();
    // English returns before the checks. The text handed out is already composed and keeps the
    // language it was read in.
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.text, c.message);
  }
}

TEST_F(ClientLifecycle, MessageStaysValidAndUnchangedUntilTheNextReading) {
  ClientHandle client;
  client->setLastError(21, std::string(200, 'a'));
  const ErrorInfo error = client.client().getLastError();
  const std::string copy = error.text;
  // Other failures do not touch the message handed out.
  client->setLastError(22, std::string(400, 'b'));
  // The failed check records error 2, which replaces the 22 and is what the reading below returns.
  EXPECT_FALSE(client->checkConnection());
  EXPECT_EQ(std::string(error.text), copy);
  EXPECT_EQ(lastError(client.client()), "2 Logger not connected");
}

TEST_F(ClientLifecycle, ListenerThatCallsBackDuringABusyOperationIsAnsweredAtOnce) {
  ClientHandle client;
  Host host(*client);
  std::vector<int32_t> inside;
  host.listener.during = [&](const std::string& operation) {
    if (operation != "onStatusText") return;
    // Called while another thread holds the client lock: no wait, a clear error instead.
    inside.push_back(client.client().isConnected());
    inside.push_back(client.client().getLastError().code);
    // Ending the client under the running operation is refused: it stays usable.
    client.client().release();
  };
  std::mutex go;
  std::condition_variable changed;
  bool holding = false;
  bool done = false;
  std::thread holder([&] {
    // The client lock is declared before the lock on go and stays with this thread until it ends.
    // Waiting on the condition gives up only go, so the main thread can go on while the client
    // remains busy.
    const ClientSession::Lock lock(client->session());
    std::unique_lock<std::mutex> wait(go);
    holding = true;
    changed.notify_all();
    changed.wait(wait, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> wait(go);
    // Without this wait the callback could come before the holder has the client lock, and
    // isConnected would then be answered normally.
    changed.wait(wait, [&] { return holding; });
  }
  // The call raises onStatusText, and the hook calls the client from there. If one of those calls
  // waited for the client lock, the test would hang, because done is set only after this call has
  // returned.
  client->onFileTransferConnectionBroken("10.9.9.9:21");
  {
    // done changes under the mutex that the holder's wait uses, so the change cannot slip in
    // between its test of the condition and its falling asleep.
    const std::lock_guard<std::mutex> wait(go);
    done = true;
  }
  changed.notify_all();
  // Once the holder has ended the client lock is free, so the calls below are answered in the
  // normal way.
  holder.join();
  // One pair means one status text: isConnected was refused with 0, and the reason, 29, could be
  // read even while the lock was held elsewhere.
  EXPECT_EQ(inside, (std::vector<int32_t>{0, 29}));
  // The refused release left its reason.
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_EQ(client.client().isConnected(), 0);
}

// ---- questions to the listeners ----------------------------------------------------------

TEST_F(ClientLifecycle, BugReportProgressIsForwardedWithTheListenersAnswer) {
  ClientHandle client;
  Host host(*client);
  // The host's listener answers 1 unless told otherwise, and its answer is returned as it is, so a
  // 0 reaches the caller as a cancel. The third argument does not appear in what the listener
  // hears.
  EXPECT_EQ(client->forwardBugReportProgress(40, "packing", 7), 1);
  host.answer("onBugReportProgress", "0");
  EXPECT_EQ(client->forwardBugReportProgress(50, "more", 7), 0);
  EXPECT_EQ(host.heard("onBugReportProgress", false),
            (std::vector<std::string>{"onBugReportProgress 40 packing", "onBugReportProgress 50 more"}));
}

}  // namespace
}  // namespace ClientLifecycleTest
