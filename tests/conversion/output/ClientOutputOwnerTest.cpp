// The client as the owner of output wrappers: its listeners answer the wrappers' questions, its
// close and rename reports the names or takes the failure as its last error, and its marker
// numbers follow its settings and language.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/ListenerTestHost.h"
#include "client/base/ClientLanguage.h"
#include "client/base/LibraryTempFolder.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SimpleMessage.h"
#include "rdb/RdbTraceBlock.h"
#include "support/TempDir.h"

namespace ClientOutputOwnerTest {

using testsupport::TempDir;
namespace fs = std::filesystem;
using TimeJump = SimpleMessage<MSGID_TIMEJUMP>;

constexpr uint64_t kFirst = 1379429893250000;  // 2013-09-17 14:58:13 UTC
// Both constants count microseconds since 1970. The names show whole seconds with the fraction
// cut, not rounded: 15.9 s appears as 145815.
constexpr uint64_t kLast = 1379429895900000;   // 14:58:15

// The id given here reaches the wrapper through the format info, and with it the naming rule:
// ESO_TRACE gets a different final name than LINES. The first and last time stamps kept by write
// supply the times in that name.
class LineWriter : public TraceFileBase {
 public:
  explicit LineWriter(const std::string& id) {
    formatInfo_.setId(id);
    formatInfo_.setExtension(".txt");
    acceptedMessageIds_ = {MSGID_TIMEJUMP};
  }
  void write(const MessageBase& message) override {
    // This must run before hasWrittenData_ is set, or the first time stamp would never be taken.
    if (!hasWrittenData_) firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
    stream() << message.getTimeStamp() << '\n';
    lastTimeStamp_ = message.getTimeStamp();
  }
};

// A listener that gives the folder of the test as the shorter target folder.
class FolderListener : public listenertest::RecordingListener {
 public:
  FolderListener(listenertest::EventLog& log, std::string folder)
      : RecordingListener("A", log), folder_(std::move(folder)) {}
  int onPathTooLong(char* buffer, int capacity) override {
    const int answer = RecordingListener::onPathTooLong(buffer, capacity);
    // The folder is handed over for answer 1 alone. At most capacity bytes are copied, so a longer
    // folder is cut instead of running past the buffer.
    if (answer == 1) folder_.copy(buffer, std::min(folder_.size(), static_cast<size_t>(capacity)));
    return answer;
  }

 private:
  std::string folder_;
};

class ClientAsOutputOwner : public ::testing::Test {
 protected:
  ClientAsOutputOwner() {
    static std::once_flag once;
    // The fixture is built anew for every test, but the library is started once per process.
    std::call_once(once, [] { libraryStartup(); });
    LibraryTempFolder::set(dir.str() + "/lib/");
    client = KRNXClient::create("");
    // Without day folders the final names lie directly in the target folder, as the expected paths
    // assume.
    client->session().settings().setConvertedFilesInSubDirsActive(0);
    client->addListener(&listener);
  }
  ~ClientAsOutputOwner() override {
    // The listener is a member of the fixture and the client is not, so it is taken off the client
    // before the fixture's members are destroyed.
    client->removeListener(&listener);
    client->release();
    LibraryTempFolder::set("");
  }

  std::unique_ptr<ConversionFileWrapper> wrapper(const std::string& formatId, const std::string& folder) {
    auto writer = std::make_unique<LineWriter>(formatId);
    // The reference points into the writer object. Moving the unique_ptr in the next step changes
    // the owner but not the object's address, so the reference stays valid.
    const IFormatInfo& info = writer->getFormatInfo();
    auto made = std::make_unique<ConversionFileWrapper>(std::move(writer), info);
    made->setFolder(folder);
    made->setClientProperties(&client->session().settings());
    made->setClient(client);
    made->setFileNumber(1);
    return made;
  }

  // Picks the log lines of listener A by prefix and drops the "A ": "A onFileExists /x" comes back
  // as "onFileExists /x".
  std::vector<std::string> heard(const std::string& operation) {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
      if (line.rfind("A " + operation, 0) == 0) lines.push_back(line.substr(2));
    return lines;
  }

  TempDir dir;
  TempDir target;
  listenertest::EventLog log;
  // Members are initialized in the order of declaration, so log and target must stand above the
  // listener that is built from them.
  FolderListener listener{log, target.str() + "/short"};
  KRNXClient* client = nullptr;
};

TEST_F(ClientAsOutputOwner, CloseAndRenameReportsTheNamesOrTakesTheFailure) {
  const std::string finalName = target.str() + "/Trace_20130917_145813_20130917_145815_#01-1_.txt";
  struct Case {
    const char* what;
    const char* formatId;
    bool blocked;  // a folder holds the final name
    bool withData;
    // True for the plain rename alone: an Eso trace is renamed without a status text, and the
    // other two cases give no name to report.
    bool statusText;
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"renamed", "LINES", false, true, true, 0},
      {"renamed, Eso trace", "ESO_TRACE", false, true, false, 0},
      {"no data", "LINES", false, false, false, 0},
      {"rename fails", "LINES", true, true, false, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one final name, so a file left by the case before would raise the question
    // about an existing file.
    fs::remove_all(target.path());
    fs::create_directories(target.path());
    // A folder under the final name makes the rename itself fail. Answer 1 below allows replacing,
    // so the case gets past the question and reaches that failure.
    if (c.blocked) fs::create_directories(finalName);
    listener.answers["onFileExists"] = "1";
    log.take();
    auto output = wrapper(c.formatId, target.str());
    ASSERT_TRUE(output->openTemporaryFile());
    const std::string temporary = output->getFileName();
    if (c.withData) {
      output->write(TimeJump(kFirst));
      output->write(TimeJump(kLast));
    }
    // The result is true even when the rename fails; the failure shows in the client's last error,
    // as code 23 with the final name.
    EXPECT_TRUE(client->closeAndRenameTraceFile(output.get()));
    const std::string expectedName = std::string(c.formatId) == "ESO_TRACE"
                                         ? target.str() + "/Trace_20130917_145813_20130917_145815.txt"
                                         : finalName;
    EXPECT_EQ(heard("onStatusText"),
              c.statusText ? std::vector<std::string>{"onStatusText Close and rename converted file:\nOld name: " +
                                                      temporary + "\nNew name: " + expectedName}
                           : std::vector<std::string>{});
    const ErrorInfo error = client->getLastError();
    EXPECT_EQ(error.code, c.error);
    if (c.error != 0) {
      EXPECT_EQ(std::string(error.text), "Failed to write file\n" + finalName);
    }
  }
  EXPECT_FALSE(client->closeAndRenameTraceFile(nullptr));
}

TEST_F(ClientAsOutputOwner, ListenersAnswerTheWrappersQuestions) {
  // An existing file kept by answer 0 also cancels the conversion.
  const std::string existing = target.str() + "/Trace_20130917_145813_20130917_145815_#01-1_.txt";
  testsupport::writeFile(existing, "kept");
  listener.answers["onFileExists"] = "0";
  auto output = wrapper("LINES", target.str());
  ASSERT_TRUE(output->openTemporaryFile());
  output->write(TimeJump(kFirst));
  output->write(TimeJump(kLast));
  std::string name;
  // Keeping the existing file is no failure, so the result is true although the new output is
  // dropped.
  EXPECT_TRUE(output->renameToFinalName(name));
  EXPECT_EQ(heard("onFileExists"), std::vector<std::string>{"onFileExists " + existing});
  EXPECT_EQ(testsupport::readFile(existing), "kept");
  // The cancelled state does not stop the wrappers below from opening, writing and renaming.
  EXPECT_TRUE(client->isConversionAborted());

  // A name of 255 bytes or more: the listener's folder, or error 26 without one.
  const std::string relative = "Trace_20130917_145813_20130917_145815_#01-1_.txt";
  // Fills the path up to exactly 255 bytes, counting two slashes and the 48 bytes of the relative
  // name. With a test folder of 20 bytes that makes 185 times "d".
  const std::string deep = dir.str() + "/" + std::string(255 - dir.str().size() - 2 - relative.size(), 'd') + "/";
  fs::create_directories(deep);
  for (const char* answer : {"1", "0"}) {
    SCOPED_TRACE(answer);
    listener.answers["onPathTooLong"] = answer;
    log.take();
    auto longOne = wrapper("LINES", deep);
    ASSERT_TRUE(longOne->openTemporaryFile());
    longOne->write(TimeJump(kFirst));
    longOne->write(TimeJump(kLast));
    std::string shorterName;
    const bool renamed = longOne->renameToFinalName(shorterName);
    // The listener is told how much room the name leaves for the folder: 255 - 48 = 207.
    EXPECT_EQ(heard("onPathTooLong"), std::vector<std::string>{"onPathTooLong " + std::to_string(255 - relative.size())});
    if (std::string(answer) == "1") {
      EXPECT_TRUE(renamed);
      // Nothing in the test creates "short", so the wrapper has to make the folder it is given.
      EXPECT_EQ(shorterName, target.str() + "/short/" + relative);
    } else {
      EXPECT_FALSE(renamed);
      EXPECT_EQ(longOne->getLastError().first, 26);
    }
  }
}

TEST_F(ClientAsOutputOwner, MarkerNumbersFollowTheSettingAndTheLanguage) {
  std::vector<RdbEvent> markers(3);
  const uint16_t numbers[] = {3, 4, 7};
  for (size_t i = 0; i < markers.size(); ++i) {
    markers[i].TypeIndex = numbers[i];
    // The events lie at 100, 200 and 300. The block from 200 to 300 includes both its ends, which
    // leaves markers 4 and 7.
    markers[i].EventTimeUTC = 100 * (i + 1);
  }
  RdbTraceBlock block;
  block.DataStartTimeUTC = 200;
  block.DataEndTimeUTC = 300;
  const int32_t language = ClientLanguage::getLanguageID();
  struct Case {
    int32_t setting;
    int32_t language;
    // Stands for the name built so far. With 250 bytes the full list would pass the limit (250 +
    // 17 = 267), so just the first and last number are written, joined by the German "bis".
    size_t prefixLength;
    const char* all;
    const char* inBlock;
  };
  const std::vector<Case> cases = {
      {0, ClientLanguage::kEnglish, 10, ".txt", ".txt"},
      {1, ClientLanguage::kEnglish, 10, "_Marker_3_4_7.txt", "_Marker_4_7.txt"},
      {1, ClientLanguage::kGerman, 250, "_Marker_3_bis_7.txt", "_Marker_4_bis_7.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all);
    client->session().settings().setMarkerNumbersInFileNames(c.setting);
    ClientLanguage::setLanguageID(c.language);
    const std::string prefix(c.prefixLength, 'p');
    std::ostringstream all;
    all << prefix;
    // The call appends the extension as well: with setting 0 the stream gains nothing but ".txt".
    client->appendMarkerNumbers(all, ".txt", markers);
    std::ostringstream inBlock;
    inBlock << prefix;
    client->appendMarkerNumbersInSpan(inBlock, ".txt", block, markers);
    EXPECT_EQ(all.str(), prefix + c.all);
    EXPECT_EQ(inBlock.str(), prefix + c.inBlock);
  }
  // The language is shared by the whole process, so the value saved above is put back for later
  // tests. The checks in the loop are EXPECTs, which do not leave the test early.
  ClientLanguage::setLanguageID(language);
}

}  // namespace ClientOutputOwnerTest
