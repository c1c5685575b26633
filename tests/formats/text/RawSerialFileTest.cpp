// The raw serial and QXDM writers: the received bytes of serial lines and terminals joined
// exactly as recorded, checked against a hand-made file; markers, empty chunks and what each
// writer takes.
#include "formats/text/RawSerialFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SerialWriterTestSupport.h"
#include "formats/text/QXDMLogFile.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/TempDir.h"

namespace RawSerialFileTest {

namespace {

using namespace serialwritertest;
using testsupport::TempDir;

// Both writers must behave alike, so each test runs over a table of these; make gives a fresh
// writer through the common base class, and name shows in the trace.
struct Writer {
  const char* name;
  std::function<std::unique_ptr<TraceFileBase>()> make;
};

const Writer kWriters[] = {
    {"RAW_SERIAL", [] { return std::make_unique<RawSerialFile>(); }},
    {"QXDM_RAW_SERIAL", [] { return std::make_unique<QXDMLogFile>(); }},
};

// The file is the chunks' bytes and nothing else: no header, times or line ends of its own. A CR
// ending one chunk and an LF starting the next simply meet as CR LF.
TEST(RawSerialFile, BytesAsRecorded) {
  struct Case {
    const char* name;
    Drive drive;
    std::string expected;
  };
  // Strings holding a NUL are given with their length, since a plain literal would end at the NUL
  // and drop the rest. The table is built once and both writers get the same messages.
  Case cases[] = {
      {"two serial chunks", driveOf(serial(at(0), 0, "a\r"), serial(at(1), 0, "\nb")), "a\r\nb"},
      {"the hand-made file: serial, terminal, any protocol, a marker between",
       driveOf(serial(at(0), 0, "\x61\x0d"), MarkerMessage(1, at(1)), tty(at(2), 0, std::string("\0\nb", 3)),
               serial(at(3), 0, std::string("{\0\xff", 3), SERIAL_PROTO_TRACECLIENT)),
       testsupport::readFile(KRNX_GOLDEN_DIR "/raw_serial_chunks.bin")},
      {"other messages are dropped", driveOf(SystemMessage(SYSMSG_INFO, "x", at(0)), serial(at(1), 0, "y")), "y"},
  };
  for (const Writer& w : kWriters) {
    for (Case& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ": " + c.name);
      TempDir dir;
      auto writer = w.make();
      ASSERT_TRUE(writer->open(dir.file("r.bin")));
      for (const auto& message : c.drive) writer->write(*message);
      // Checked before close: the size has to be complete as soon as the last chunk is written.
      EXPECT_EQ(writer->getFileSize(), c.expected.size());
      ASSERT_TRUE(writer->close()) << writer->getLastError();
      EXPECT_EQ(testsupport::readFile(dir.file("r.bin")), c.expected);
    }
  }
}

TEST(RawSerialFile, StartMarkersAndTimeStamps) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    auto writer = w.make();
    Events events;
    writer->addListener(&events);
    ASSERT_TRUE(writer->open(dir.file("r.bin")));
    writer->write(MarkerMessage(1, at(0)));  // before the start: neither written nor reported
    writer->write(tty(at(1), 0, ""));        // an empty chunk starts the file and adds nothing
    // Started but still without data: the empty chunk sets the first time stamp and lets the
    // marker after it be reported, though no byte has been written.
    EXPECT_FALSE(writer->hasData());
    EXPECT_EQ(writer->getFirstTimeStamp(), at(1));
    writer->write(MarkerMessage(2, at(2)));
    writer->write(tty(at(3), 0, "z"));
    EXPECT_EQ(writer->getLastTimeStamp(), at(3));
    ASSERT_TRUE(writer->close());
    EXPECT_EQ(testsupport::readFile(dir.file("r.bin")), "z");
    EXPECT_EQ(events.seen, std::vector<std::string>{"marker 2"});
  }
}

}  // namespace

}  // namespace RawSerialFileTest
