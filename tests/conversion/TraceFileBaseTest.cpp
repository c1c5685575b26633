#include "conversion/base/TraceFileBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "messages/system/MarkerMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SimpleMessage.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace TraceFileBaseTest {

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// A writer of the smallest kind, a text format (CR LF line ends in the file): each accepted
// message as its time stamp in text, one line each; markers before data are left out and
// markers after data reported, as the contract says.
class LineWriter : public TraceFileBase {
 public:
  LineWriter() {
    formatInfo_.setId("LINES");
    formatInfo_.setBinary(false);
    acceptedMessageIds_ = {MSGID_MARKER, MSGID_TIMEJUMP};
  }
  void write(const MessageBase& message) override {
    if (!isAcceptedMessage(message)) return;
    if (message.getMessageId() == MSGID_MARKER && !hasWrittenData_) return;
    if (!hasWrittenData_) {
      firstTimeStamp_ = message.getTimeStamp();
      hasWrittenData_ = true;
    }
    stream() << message.getTimeStamp() << '\n';
    lastTimeStamp_ = message.getTimeStamp();
    if (const auto* marker = dynamic_cast<const MarkerMessage*>(&message)) notifyMarker(marker->getMarkerNumber());
  }
  void writeRaw(const std::string& bytes) { writeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
  // The bytes put into room asked for size bytes; false when no room was given.
  bool place(const std::string& bytes, size_t size) {
    uint8_t* at = room(size);
    if (at == nullptr) return false;
    std::copy(bytes.begin(), bytes.end(), at);
    commitRoom(bytes.size());
    return true;
  }
  bool patch(uint64_t offset, const std::string& bytes) {
    return overwriteBytes(offset, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  void failFor(const std::string& reason) { failOutput(reason); }
};

// A writer whose size is its own say.
class SizedWriter : public LineWriter {
 public:
  uint64_t getFileSize() const override { return size; }
  uint64_t size = 0;
};

struct RecordingListener : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    events.push_back("invalid " + formatId + " " + std::to_string(message.getMessageId()));
  }
  void onMarker(uint16_t number) override { events.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { events.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> events;
};

using TimeJump = SimpleMessage<MSGID_TIMEJUMP>;

std::set<std::string> namesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  return names;
}

// The check every message goes through follows each change of the accepted set, at the ends
// of the ID range too, and the set reads back in order.
TEST(TraceFileBase, AcceptedIdsFollowTheSet) {
  struct IdWriter : LineWriter {
    MessageIdSet& ids() { return acceptedMessageIds_; }
  } writer;
  // A message of any ID.
  struct AnyId : MessageBase {
    explicit AnyId(uint16_t id) : MessageBase(id, 1) {}
    std::unique_ptr<MessageBase> clone() const override { return std::make_unique<AnyId>(*this); }
    bool equals(const MessageBase& other) const override { return other.getMessageId() == getMessageId(); }
    std::ostream& print(std::ostream& os) const override { return os << getMessageId(); }
  };
  const AnyId id0(0);
  const AnyId id63(63);
  const AnyId id64(64);
  const AnyId idLast(0xFFFF);
  auto accepted = [&writer](const MessageBase& m) { return writer.isAcceptedMessage(m); };
  writer.ids() = {63, 0xFFFF};
  EXPECT_FALSE(accepted(id0));
  EXPECT_TRUE(accepted(id63));
  EXPECT_FALSE(accepted(id64));
  EXPECT_TRUE(accepted(idLast));
  EXPECT_TRUE(writer.ids().insert(64).second);
  EXPECT_FALSE(writer.ids().insert(64).second);
  EXPECT_EQ(writer.ids().erase(63), 1u);
  EXPECT_EQ(writer.ids().erase(63), 0u);
  writer.ids().insert({0});
  EXPECT_TRUE(accepted(id0));
  EXPECT_FALSE(accepted(id63));
  EXPECT_TRUE(accepted(id64));
  EXPECT_EQ(std::vector<uint16_t>(writer.ids().begin(), writer.ids().end()), (std::vector<uint16_t>{0, 64, 0xFFFF}));
  EXPECT_EQ(writer.ids().count(0xFFFF), 1u);
  EXPECT_TRUE(writer.ids().find(63) == writer.ids().end());
  writer.ids().clear();
  EXPECT_TRUE(writer.ids().empty());
  EXPECT_FALSE(accepted(id0) || accepted(id64) || accepted(idLast));
}

TEST(TraceFileBase, FileAppearsUnderItsNameOnlyWhenClosed) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  testsupport::writeFile(path, "old content");
  LineWriter writer;
  ASSERT_TRUE(writer.open(path));
  EXPECT_FALSE(writer.hasData());
  writer.write(TimeJump(1));
  writer.write(TimeJump(2));
  EXPECT_TRUE(writer.hasData());
  EXPECT_EQ(writer.getFileSize(), 6u);  // the file's bytes: CR LF line ends
  EXPECT_EQ(testsupport::readFile(path), "old content");  // replaced only when complete
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_TRUE(writer.close());  // nothing left to finish
  EXPECT_EQ(testsupport::readFile(path), "1\r\n2\r\n");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.txt"});  // no temporary file left
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(writer.hasData());  // closed: size 0
}

// A writer whose file cannot be complete for a reason of its own (a scratch file that failed):
// close fails with that reason and leaves the old file as it was, and no temporary one; what
// came after the failure is dropped, and a second reason does not replace the first.
TEST(TraceFileBase, OutputFailedByTheWriterIsNotKept) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  testsupport::writeFile(path, "old content");
  LineWriter writer;
  ASSERT_TRUE(writer.open(path));
  writer.write(TimeJump(1));
  writer.failFor("the path could not be kept");
  writer.failFor("a later reason");
  writer.write(TimeJump(2));
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(writer.getLastError(), "the path could not be kept");
  EXPECT_EQ(testsupport::readFile(path), "old content");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"out.txt"});
  // The next file starts afresh.
  ASSERT_TRUE(writer.open(path));
  writer.write(TimeJump(3));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(testsupport::readFile(path), "3\r\n");
}

TEST(TraceFileBase, OpenedAndClosedWithoutDataLeavesAnEmptyFile) {
  TempDir dir;
  LineWriter writer;
  ASSERT_TRUE(writer.open(dir.file("empty.txt")));
  ASSERT_TRUE(writer.close());
  EXPECT_TRUE(fs::exists(dir.file("empty.txt")));
  EXPECT_EQ(fs::file_size(dir.file("empty.txt")), 0u);
}

TEST(TraceFileBase, DestroyedWhileOpenLeavesNothing) {
  TempDir dir;
  {
    LineWriter writer;
    ASSERT_TRUE(writer.open(dir.file("gone.txt")));
    writer.write(TimeJump(5));
  }
  EXPECT_TRUE(namesIn(dir).empty());
}

TEST(TraceFileBase, UnopenablePathFailsOpenAndClose) {
  TempDir dir;
  LineWriter writer;
  EXPECT_FALSE(writer.open(dir.file("missing/folder/out.txt")));
  writer.write(TimeJump(5));
  EXPECT_EQ(writer.getFileSize(), 0u);
  EXPECT_FALSE(writer.hasData());
  EXPECT_FALSE(writer.close());
  EXPECT_NE(writer.getLastError().find("missing/folder/out.txt"), std::string::npos) << writer.getLastError();
  // The writer is usable again afterwards.
  ASSERT_TRUE(writer.open(dir.file("out.txt")));
  writer.write(TimeJump(6));
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("out.txt")), "6\r\n");
}

TEST(TraceFileBase, SecondOpenWhileOpenIsRefusedAndKeepsTheFile) {
  TempDir dir;
  LineWriter writer;
  ASSERT_TRUE(writer.open(dir.file("a.txt")));
  writer.write(TimeJump(1));
  EXPECT_FALSE(writer.open(dir.file("b.txt")));
  writer.write(TimeJump(2));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("a.txt")), "1\r\n2\r\n");
  EXPECT_FALSE(fs::exists(dir.file("b.txt")));
}

TEST(TraceFileBase, NonAsciiPathKeepsItsCharacters) {
  TempDir dir;
  const std::string name = "M\xC3\xA4rz \xE2\x82\xAC.txt";  // "März €" in UTF-8
  LineWriter writer;
  ASSERT_TRUE(writer.open(dir.file(name)));
  writer.write(TimeJump(3));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(namesIn(dir), std::set<std::string>{name});
}

TEST(TraceFileBase, HasDataFollowsAnOverriddenSize) {
  TempDir dir;
  SizedWriter writer;
  ASSERT_TRUE(writer.open(dir.file("x.txt")));
  writer.write(TimeJump(1));
  EXPECT_FALSE(writer.hasData());
  writer.size = 1;
  EXPECT_TRUE(writer.hasData());
  writer.close();
}

TEST(TraceFileBase, ListenersMarkersAndInvalidMessages) {
  TempDir dir;
  LineWriter writer;
  RecordingListener first;
  RecordingListener second;
  writer.notifyInvalidMessage(TimeJump(1));  // nobody listens: nothing happens
  writer.addListener(&first);
  writer.addListener(&second);
  writer.addListener(&first);
  writer.removeListener(&first);  // one of the two entries
  writer.removeListener(nullptr);  // absent: nothing

  ASSERT_TRUE(writer.open(dir.file("m.txt")));
  writer.write(MarkerMessage(7, 10));  // before data: neither written nor reported
  writer.write(TimeJump(20));
  writer.write(MarkerMessage(8, 30));
  writer.notifyInvalidMessage(TimeJump(40));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("m.txt")), "20\r\n30\r\n");
  EXPECT_EQ(first.events, (std::vector<std::string>{"marker 8", "invalid LINES 130"}));
  EXPECT_EQ(second.events, first.events);
}

TEST(TraceFileBase, ReopenKeepsListenersTimeSpanAndTimeStamps) {
  TempDir dir;
  LineWriter writer;
  RecordingListener listener;
  writer.addListener(&listener);
  writer.setTimeSpan(100, 200);
  writer.setTimeZone("Europe/Berlin");
  ASSERT_TRUE(writer.open(dir.file("1.txt")));
  writer.write(TimeJump(5));
  writer.write(TimeJump(6));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.txt")));
  EXPECT_EQ(writer.getFirstTimeStamp(), 5u);
  EXPECT_EQ(writer.getLastTimeStamp(), 6u);
  writer.write(MarkerMessage(1, 7));  // a fresh file: no data yet
  writer.write(TimeJump(9));
  writer.write(MarkerMessage(2, 10));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(writer.getFirstTimeStamp(), 9u);
  EXPECT_EQ(writer.getTimeSpanBegin(), 100u);
  EXPECT_EQ(writer.getTimeSpanEnd(), 200u);
  EXPECT_EQ(writer.getTimeZone(), "Europe/Berlin");
  EXPECT_EQ(listener.events, std::vector<std::string>{"marker 2"});
}

TEST(TraceFileBase, OverwriteReplacesEarlierBytesAndKeepsThePosition) {
  TempDir dir;
  LineWriter writer;
  ASSERT_TRUE(writer.open(dir.file("p.bin")));
  writer.writeRaw("0123456789");
  EXPECT_TRUE(writer.patch(2, "ab"));
  writer.writeRaw("XY");
  EXPECT_FALSE(writer.patch(11, "abc"));  // past the end: refused, and the file fails
  EXPECT_FALSE(writer.close());
  EXPECT_FALSE(fs::exists(dir.file("p.bin")));

  ASSERT_TRUE(writer.open(dir.file("q.bin")));
  writer.writeRaw(std::string(100000, 'z'));  // more than the buffer holds
  EXPECT_TRUE(writer.patch(0, "A"));
  EXPECT_TRUE(writer.patch(99999, "B"));
  ASSERT_TRUE(writer.close());
  const std::string content = testsupport::readFile(dir.file("q.bin"));
  ASSERT_EQ(content.size(), 100000u);
  EXPECT_EQ(content.front(), 'A');
  EXPECT_EQ(content.back(), 'B');
  EXPECT_EQ(content.find_first_not_of('z', 1), 99999u);
}

TEST(TraceFileBase, RoomTakesRecordsAssembledInPlace) {
  TempDir dir;
  LineWriter writer;
  EXPECT_FALSE(writer.place("x", 1));  // nothing open
  ASSERT_TRUE(writer.open(dir.file("r.txt")));
  writer.writeRaw("a\n");
  EXPECT_TRUE(writer.place("b\n", 100));  // as given: a text format's LF stays LF
  const std::string filler(60000, 'f');
  writer.writeRaw(filler);
  EXPECT_TRUE(writer.place("c", 10000));  // more than is left: the buffer goes to the file first
  EXPECT_FALSE(writer.place("d", 64 * 1024 + 1));  // more than the buffer holds
  EXPECT_EQ(writer.getFileSize(), 3u + 2u + filler.size() + 1u);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("r.txt")), "a\r\nb\n" + filler + "c");

  ASSERT_TRUE(writer.open(dir.file("s.txt")));
  EXPECT_FALSE(writer.patch(5, "x"));  // the file fails
  EXPECT_FALSE(writer.place("e", 1));
  EXPECT_FALSE(writer.close());
  EXPECT_FALSE(fs::exists(dir.file("s.txt")));
}

// A disk that fills up: close reports it and nothing stays under the name or as a temporary
// file. Checked in a child process, which reports by its result.
bool fullDiskLeavesNothing(const std::string& folder) {
  const std::string path = folder + "/full.txt";
  {
    LineWriter writer;
    if (!writer.open(path)) return false;
    for (uint64_t t = 0; t < 100000; ++t) writer.write(TimeJump(1000000 + t));
    if (writer.close()) return false;
    if (writer.getLastError().empty()) return false;
  }
  return fs::is_empty(folder);
}

TEST(TraceFileBase, FullDiskIsReportedAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(64 * 1024, fullDiskLeavesNothing);
}

}  // namespace

}  // namespace TraceFileBaseTest
