// The client library's functions on recorded data, driven as a host drives them: the program
// links the shared library only and reaches a client through the exported functions and the
// client's interface. The logger is the simulated one with a recording, made and run by the
// rig program (LoggerRig.cpp); this program runs in a network namespace of its own, so
// whatever the library sends stays on its loopback.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/IKRNXClient.h"
#include "conversion/sets/IConversionSet.h"
#include "public/LoggedLines.h"
#include "support/TempDir.h"

extern char** environ;

namespace DataOperationsTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int32_t kCan = 2;  // the public channel-type code of CAN
constexpr int32_t kEthernet = 5;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The standard output of a program of the test's own, run with an argument vector.
std::string outputOf(std::vector<std::string> arguments, int* status = nullptr) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (rc == 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int waited = -1;
  if (rc == 0) waitpid(pid, &waited, 0);
  if (status) *status = waited;
  return text;
}

// The simulated logger of the rig program: started for the test suite, ended when its standard
// input closes.
class Rig {
 public:
  struct Block {
    uint64_t id = 0;
    std::string path, name, local;
    uint64_t start = 0, end = 0;
  };

  Rig() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = KRNX_LOGGER_RIG;
    char* argv[] = {program.data(), nullptr};
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    FILE* lines = fdopen(out[0], "r");
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, lines) > 0) {
      std::istringstream fields(line);
      std::string kind;
      fields >> kind;
      if (kind == "READY") {
        ready_ = true;
        break;
      }
      if (kind == "LOGGER") {
        for (std::string pair; fields >> pair;) logger_[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      } else if (kind == "BLOCK") {
        Block b;
        std::string module;
        fields >> b.id >> module >> b.path >> b.name >> b.start >> b.end >> b.local;
        blocks_.push_back(b);
      } else if (kind == "FRAME") {
        uint64_t time = 0;
        std::string channel, id, data;
        fields >> time >> channel >> id >> data;
        frames_.push_back({time, id, data});
      }
    }
    free(line);
    fclose(lines);
  }
  ~Rig() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  // The logger's record as a host names it; its texts point into the rig.
  OnlineLoggerInfo record() const {
    OnlineLoggerInfo info = createEmptyOnlineLoggerInfo();
    info.ipAddress = at("ip");
    info.name = at("name");
    info.mainboardNumber = at("mbnr");
    info.firmwareVersion = at("fw");
    info.eth0Address = at("eth0");
    info.eth1Address = at("eth1");
    info.tcpPort = static_cast<uint16_t>(std::stoi(at("tcp")));
    info.ftpPort = static_cast<uint16_t>(std::stoi(at("ftp")));
    info.udpPort = static_cast<uint16_t>(std::stoi(at("udp")));
    info.sfpPort = static_cast<uint16_t>(std::stoi(at("sfp")));
    info.qlxMemberId = static_cast<uint8_t>(std::stoi(at("memberId")));
    info.deviceType = static_cast<uint8_t>(std::stoi(at("deviceType")));
    return info;
  }
  const std::vector<Block>& blocks() const { return blocks_; }
  struct Frame {
    uint64_t time;
    std::string id, data;
  };
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  const char* at(const std::string& key) const {
    const auto found = logger_.find(key);
    return found == logger_.end() ? "" : found->second.c_str();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  bool ready_ = false;
  std::map<std::string, std::string> logger_;
  std::vector<Block> blocks_;
  std::vector<Frame> frames_;
};

using publictest::keepLine;
using publictest::takeLogged;

// A client as a host holds it: made with both views, released when it goes.
class HostClient {
 public:
  explicit HostClient(const char* logName) : views_(getKRNXClient3(logName, "")) {}
  ~HostClient() {
    if (views_.client != nullptr) release(views_.client);
  }
  HostClient(const HostClient&) = delete;
  HostClient& operator=(const HostClient&) = delete;
  IKRNXClient* client() const { return views_.client; }
  IKRNXFunctions* functions() const { return views_.functions; }

 private:
  KRNXClientInterfaces views_;
};

class DataOperations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rig_ = new Rig(); }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(rig_->ready()) << "the logger rig did not start";
    setTempDir(dir.file("lib").c_str());
  }
  void TearDown() override { setTempDir(""); }

  // A client connected to the rig's logger and initialised online, through the client's
  // interface where the library has no function of its own yet.
  std::unique_ptr<HostClient> onlineClient() {
    auto host = std::make_unique<HostClient>("online");
    record_ = rig_->record();
    host->client()->setDevice(&record_);
    EXPECT_EQ(host->client()->connectLogger(), 1);
    EXPECT_EQ(initialize(host->client()), 1) << lastError(host->client());
    return host;
  }
  // Every block of the logger by time, into a zip set.
  std::string downloadedZip(IKRNXClient* client) {
    const std::string zip = dir.file("recording.zip");
    const DataSpan all{KRNX_DATA_SPAN_TIME, 0, ~uint64_t{0}, 0};
    EXPECT_EQ(downloadDataSpans(client, 1, &all, zip.c_str(), 0), 1) << lastError(client);
    return zip;
  }
  // A client initialised from the set.
  std::unique_ptr<HostClient> offlineClient(const std::string& set) {
    auto host = std::make_unique<HostClient>("offline");
    EXPECT_EQ(setOfflineData(host->client(), set.c_str()), 1);
    EXPECT_EQ(initialize(host->client()), 1) << lastError(host->client());
    return host;
  }
  static std::string lastError(IKRNXClient* client) {
    const ErrorInfo e = getLastError(client);
    return std::to_string(e.code) + " " + (e.text ? e.text : "(null)");
  }
  std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == extension) found.push_back(entry.path().string());
    return found;
  }

  static Rig* rig_;
  TempDir dir;
  OnlineLoggerInfo record_{};
};
Rig* DataOperations::rig_ = nullptr;

// The spans of the logger go into a zip set holding every block with the logger's bytes under
// its local-time name; the download's error list stays empty and indexes outside it give code
// 0 and no text. The set, converted into BLF, reads back in python-can with every recorded
// frame.
TEST_F(DataOperations, SpansDownloadIntoAZipSetThatConvertsIntoBlf) {
  std::unique_ptr<HostClient> online = onlineClient();
  // No target, or spans counted but not given: refused before anything is fetched.
  const DataSpan all{KRNX_DATA_SPAN_TIME, 0, ~uint64_t{0}, 0};
  EXPECT_EQ(downloadDataSpans(online->client(), 1, &all, nullptr, 0), 0);
  EXPECT_EQ(getLastError(online->client()).code, 47);
  EXPECT_EQ(downloadDataSpans(online->client(), 1, nullptr, dir.file("none.zip").c_str(), 0), 0);
  EXPECT_EQ(getLastError(online->client()).code, 47);
  const std::string zip = downloadedZip(online->client());
  EXPECT_STREQ(getLastDownloadedOfflinePath(online->functions()), zip.c_str());
  EXPECT_EQ(getNumDownloadErrors(online->client()), 0);
  for (const int index : {-1, 0, 1}) {
    const ErrorInfo e = getDownloadError(online->client(), index);
    EXPECT_EQ(e.code, 0) << index;
    EXPECT_EQ(e.text, nullptr) << index;
  }
  online.reset();

  // The whole archive by unzip: it would take the brackets of the names for a pattern.
  int status = 0;
  const std::string unpacked = dir.file("unpacked");
  outputOf({"unzip", "-q", "-o", zip, "-d", unpacked}, &status);
  ASSERT_EQ(status, 0) << zip;
  for (const Rig::Block& block : rig_->blocks()) {
    // The zone is UTC: local times as the logger's, offsets 0.
    const std::string stored = "data/" + block.path + block.name.substr(0, block.name.size() - 4) + "_[+000+000].qdt";
    ASSERT_TRUE(fs::exists(unpacked + "/" + stored)) << stored;
    EXPECT_EQ(testsupport::readFile(unpacked + "/" + stored), testsupport::readFile(block.local)) << stored;
  }

  const std::unique_ptr<HostClient> offline = offlineClient(zip);
  EXPECT_EQ(isSplittedOfflineZip(offline->functions()), 0);
  IConversionSet* set = createNewConversionSet();
  // A single logger's channels carry no mainboard number.
  set->addChannel(kCan, 0, "BLF", 1, 1, 0, false, 0);
  set->addRdbIdRange(rig_->blocks().front().id, rig_->blocks().back().id);
  const std::string target = dir.file("converted");
  ASSERT_EQ(convertData(offline->client(), set, target.c_str()), 1) << lastError(offline->client());
  const std::vector<std::string> blf = filesWithExtension(target, ".blf");
  ASSERT_EQ(blf.size(), 1u);
  std::vector<std::string> read;
  for (const std::string& line : linesOf(outputOf({"/usr/bin/python3", KRNX_BLFCANREAD_SCRIPT, blf[0]}))) {
    std::istringstream fields(line);
    std::string kind, time, channel, id, extended, fd, brs, esi, error, remote, rx, dlc, data;
    fields >> kind >> time >> channel >> id >> extended >> fd >> brs >> esi >> error >> remote >> rx >> dlc >> data;
    if (kind == "frame") read.push_back(time + " " + id + " " + data);
  }
  std::vector<std::string> expected;
  for (const Rig::Frame& f : rig_->frames()) {
    std::string id = f.id;
    while (id.size() > 1 && id.front() == '0') id.erase(0, 1);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expected.push_back(std::to_string(f.time / 10 * 10) + " " + id + " " + f.data);
  }
  EXPECT_EQ(read, expected);
  freeConversionSetMemory(set);
}

// A database file assigned to the CAN channel reaches the signal writer of the next
// conversion: the MDF file carries the signal the database names, with the value of every
// frame (read by the MDF layout reader). Once the assignments are cleared, it does not.
TEST_F(DataOperations, AssignedDatabaseReachesTheSignalWriter) {
  std::unique_ptr<HostClient> online = onlineClient();
  const std::string zip = downloadedZip(online->client());
  online.reset();
  const std::unique_ptr<HostClient> offline = offlineClient(zip);
  const std::string dbc = dir.file("motor.dbc");
  testsupport::writeFile(dbc,
                         "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU1 ECU2\n\n"
                         "BO_ 291 Motor: 4 ECU1\n SG_ Count : 0|8@1+ (1,0) [0|0] \"\" ECU2\n\n");
  assignDatabaseFile(offline->client(), kEthernet, 0, dbc.c_str());
  EXPECT_EQ(getLastError(offline->client()).code, 81);
  assignDatabaseFile(offline->client(), kCan, 0, dbc.c_str());

  IConversionSet* set = createNewConversionSet();
  set->addChannel(kCan, 0, "MDF_CAN_SIG", 1, 1, 0, false, 0);
  set->addTimeSpan(rig_->blocks().front().start, rig_->blocks().back().end, 0);
  const auto signalValues = [&](const std::string& target) {
    std::vector<std::string> values;
    if (!fs::exists(target)) return values;
    for (const std::string& file : filesWithExtension(target, ".mdf")) {
      std::string channel;
      for (const std::string& line : linesOf(outputOf({"/usr/bin/python3", KRNX_MDF3READ_SCRIPT, file}))) {
        if (line.rfind("cn ", 0) == 0 && line.find(" name=Count ") != std::string::npos)
          channel = line.substr(3, line.find(' ', 3) - 3);
        if (!channel.empty() && line.rfind("values " + channel + " ", 0) == 0) {
          std::istringstream fields(line.substr(8 + channel.size()));
          for (std::string v; fields >> v;) values.push_back(v);
        }
      }
    }
    return values;
  };
  const std::string withDatabase = dir.file("with");
  ASSERT_EQ(convertData(offline->client(), set, withDatabase.c_str()), 1) << lastError(offline->client());
  std::vector<std::string> expected;
  for (size_t i = 0; i < rig_->frames().size(); ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(signalValues(withDatabase), expected);

  clearDatabaseFileAssignments(offline->client());
  const std::string without = dir.file("without");
  convertData(offline->client(), set, without.c_str());
  EXPECT_TRUE(signalValues(without).empty());
  freeConversionSetMemory(set);
}

// Every export refuses a handle that is null, released or never handed out, with its failure
// result and an ERROR line naming it; a conversion set that was freed is refused the same way.
TEST_F(DataOperations, DeadHandlesAreRefusedWithALogLine) {
  const KRNXClientInterfaces released = getKRNXClient3("released", "");
  release(released.client);
  int foreign = 0;
  IConversionSet* freedSet = createNewConversionSet();
  freeConversionSetMemory(freedSet);
  const DataSpan span{KRNX_DATA_SPAN_TIME, 0, 1, 0};
  const uint8_t record[4] = {0, 1, 2, 3};
  const LoggerConfigurationPair pair{createEmptyOnlineLoggerInfo(), "config.zip"};
  const std::string folder = dir.file("target");
  struct Export {
    const char* name;
    std::function<std::string(IKRNXClient*, IKRNXFunctions*)> call;
    std::string refused;
  };
  const auto text = [](const char* t) { return t == nullptr ? std::string("(null)") : "[" + std::string(t) + "]"; };
  const auto error = [&](ErrorInfo e) { return std::to_string(e.code) + " " + text(e.text); };
  const std::vector<Export> exports = {
      {"downloadDataSpans", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(downloadDataSpans(c, 1, &span, folder.c_str(), 0)); }, "0"},
      {"startLiveDownload", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(startLiveDownload(c, 0, folder.c_str())); }, "0"},
      {"resumeDownload", [&](IKRNXClient*, IKRNXFunctions* f) { return std::to_string(resumeDownload(f, folder.c_str())); }, "0"},
      {"getLiveDownloadMaxBlockId", [&](IKRNXClient*, IKRNXFunctions* f) { return std::to_string(getLiveDownloadMaxBlockId(f)); }, "0"},
      {"getLiveDownloadMaxBlockEndTime", [&](IKRNXClient*, IKRNXFunctions* f) { return std::to_string(getLiveDownloadMaxBlockEndTime(f)); }, "0"},
      {"getLastDownloadedOfflinePath", [&](IKRNXClient*, IKRNXFunctions* f) { return text(getLastDownloadedOfflinePath(f)); }, "[]"},
      {"extractArchive", [&](IKRNXClient*, IKRNXFunctions* f) { return std::to_string(extractArchive(f, "a.zip", folder.c_str())); }, "0"},
      {"isSplittedOfflineZip", [&](IKRNXClient*, IKRNXFunctions* f) { return std::to_string(isSplittedOfflineZip(f)); }, "0"},
      {"getConsideredZipPaths", [&](IKRNXClient*, IKRNXFunctions* f) { return text(getConsideredZipPaths(f)); }, "[]"},
      {"getNumDownloadErrors", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(getNumDownloadErrors(c)); }, "0"},
      {"getDownloadError", [&](IKRNXClient* c, IKRNXFunctions*) { return error(getDownloadError(c, 0)); }, "47 (null)"},
      {"convertData", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(convertData(c, freedSet, folder.c_str())); }, "0"},
      {"resumeConversion", [&](IKRNXClient*, IKRNXFunctions* f) { return std::to_string(resumeConversion(f, freedSet, folder.c_str(), record, 4)); }, "0"},
      {"assignDatabaseFile", [&](IKRNXClient* c, IKRNXFunctions*) { assignDatabaseFile(c, kCan, 0, "x.dbc"); return std::string("-"); }, "-"},
      {"clearDatabaseFileAssignments", [&](IKRNXClient* c, IKRNXFunctions*) { clearDatabaseFileAssignments(c); return std::string("-"); }, "-"},
      {"createTestReport", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(createTestReport(c, freedSet, folder.c_str())); }, "0"},
      {"getConfig", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(getConfig(c, folder.c_str())); }, "0"},
      {"reconfigLogger", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(reconfigLogger(c, 1, &pair, nullptr)); }, "0"},
      {"setDefaultConfig", [&](IKRNXClient* c, IKRNXFunctions*) { return std::to_string(setDefaultConfig(c)); }, "0"},
  };
  struct Handles {
    const char* name;
    IKRNXClient* client;
    IKRNXFunctions* functions;
  };
  const Handles kinds[] = {
      {"null", nullptr, nullptr},
      {"released", released.client, released.functions},
      {"foreign", reinterpret_cast<IKRNXClient*>(&foreign), reinterpret_cast<IKRNXFunctions*>(&foreign)},
  };
  addLogListener(&keepLine);
  for (const Handles& h : kinds) {
    for (const Export& e : exports) {
      SCOPED_TRACE(std::string(h.name) + " " + e.name);
      takeLogged();
      EXPECT_EQ(e.call(h.client, h.functions), e.refused);
      const std::vector<std::string> lines = takeLogged();
      ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(std::string("[") + e.name + "] Not a live client handle"), std::string::npos) << lines[0];
    }
  }

  // A live client with a set the library no longer holds.
  const HostClient live("live");
  for (const auto& call : {std::function<int()>([&] { return convertData(live.client(), freedSet, folder.c_str()); }),
                           std::function<int()>([&] { return resumeConversion(live.functions(), freedSet, folder.c_str(), record, 4); }),
                           std::function<int()>([&] { return createTestReport(live.client(), freedSet, folder.c_str()); })}) {
    takeLogged();
    EXPECT_EQ(call(), 0);
    const std::vector<std::string> lines = takeLogged();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("Not a live conversion set handle"), std::string::npos) << lines[0];
  }
  removeLogListener(&keepLine);
}

// One address is a cluster as it is: the check answers 0 without asking the network.
TEST_F(DataOperations, OneAddressIsAlwaysACluster) {
  EXPECT_EQ(checkConnectionString("10.0.0.5"), 0);
  EXPECT_EQ(checkConnectionString(nullptr), 0);
}

// A C host compiled strictly against the public headers, in a process of its own: an offline
// client downloads no spans until the host announces the Java client mode, and does afterwards
// (the mode holds for the rest of the process). Its dead-handle calls answer as the header says.
TEST_F(DataOperations, CHostSwitchesTheProcessToTheJavaClientMode) {
  std::unique_ptr<HostClient> online = onlineClient();
  const std::string zip = downloadedZip(online->client());
  online.reset();
  int status = 0;
  const std::string out = outputOf({KRNX_DATA_C_HOST, zip, dir.file("again.zip"), dir.file("c-host-lib")}, &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
  EXPECT_EQ(linesOf(out), linesOf(testsupport::readFile(std::string(KRNX_SOURCE_TREE) +
                                                        "/tests/public/data_host_check.expected")));
}

}  // namespace
}  // namespace DataOperationsTest
