// The serial writers behind the conversion's wrapper, as a conversion drives them: a temporary
// file, the final name with the format's extension, markers collected for the name, and a file
// opened only by markers removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SerialWriterTestSupport.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "formats/text/QXDMLogFile.h"
#include "formats/text/RawSerialFile.h"
#include "formats/text/SerialDebugFile.h"
#include "formats/text/StaFile.h"
#include "formats/text/TraceClientFile.h"
#include "formats/text/TraceClientTSFile.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace SerialWritersWrappedTest {

namespace {

using namespace serialwritertest;
using testsupport::TempDir;
namespace fs = std::filesystem;

// One row of the table: a writer, its description, the messages it gets and the bytes its final
// file must hold. The content is a std::string so that NUL bytes can be compared too.
struct Format {
  const char* id;
  // A factory and not a finished writer, because each format needs two: the wrapper takes over the
  // first one for the full drive, and a second, unused one gets nothing but a marker.
  std::function<std::unique_ptr<TraceFileBase>()> make;
  const FormatInfo& description;
  // A drive that ends with bytes the writer still holds (text formats) and a marker.
  Drive drive;
  std::string content;
};

// Builds a frame of 30 bytes: 12 of header and 18 of body, the name padded with NULs to 10 bytes
// and then the 8 bytes of text. The length byte holds 18 + 7 = 25, which is what follows the first
// five bytes. The 1 and the 9 in the header come back as 001 and 00000009 in the expected lines.
std::string tcFrame() {
  std::string body = "UNIT";
  body.resize(10, '\0');
  body += "started\n";
  const size_t length = body.size() + 7;
  // The braces build the string from single characters, so the zeros stay in it; a C string would
  // end at the first one.
  return std::string{'{', 0, static_cast<char>(length), 0, 0, 1, 0, 0, 0, 9, 0, 0} + body;
}

TEST(SerialWritersWrapped, FinalFileOfEachFormat) {
  // A plain array, since a Drive holds unique_ptrs and a vector could not copy the rows out of its
  // initializer list. The expected texts also show how the writers differ at a marker:
  // SERIAL_DEBUG keeps its line open, so "boot ok" follows the marker, while STA writes "boot"
  // first and starts a new line for " ok".
  const Format formats[] = {
      {"SERIAL_DEBUG", [] { return std::make_unique<SerialDebugFile>(); }, SerialDebugFile::formatDescription(),
       driveOf(serial(at(0), 0, "boot"), MarkerMessage(3, at(1), at(1)), serial(at(2), 0, " ok")),
       "05.03.2021 14:07:10.0421  MARKER      | #3  05-03-2021 14:07:10.042199\r\n"
       "05.03.2021 14:07:09.0421  SERIAL #1   | boot ok\r\n"},
      {"STA", [] { return std::make_unique<StaFile>(); }, StaFile::formatDescription(),
       driveOf(serial(at(0), 0, "boot"), MarkerMessage(3, at(1)), serial(at(2), 0, " ok")),
       "0000000 05.03.2021 14:07:09.0  | boot\r\n0000001 05.03.2021 14:07:10.0  ========== Marker 3 ==========\r\n"
       "0000002 05.03.2021 14:07:11.0  |  ok\r\n"},
      {"TCLOG", [] { return std::make_unique<TraceClientFile>(); }, TraceClientFile::formatDescription(),
       driveOf(tc(0, tcFrame()), MarkerMessage(3, at(1))), "001\t00000009 \tUNIT\tstarted\r\n"},
      {"TCLOG_TS", [] { return std::make_unique<TraceClientTSFile>(); }, TraceClientTSFile::formatDescription(),
       driveOf(tc(0, tcFrame()), MarkerMessage(3, at(1))), "05.03.2021 14:07:09.042  001\t00000009 \tUNIT\tstarted\r\n"},
      {"RAW_SERIAL", [] { return std::make_unique<RawSerialFile>(); }, RawSerialFile::formatDescription(),
       driveOf(serial(at(0), 0, "boot\n"), MarkerMessage(3, at(1))), "boot\n"},
      {"QXDM_RAW_SERIAL", [] { return std::make_unique<QXDMLogFile>(); }, QXDMLogFile::formatDescription(),
       driveOf(tty(at(0), 0, std::string("\x7e\0\n", 3)), MarkerMessage(3, at(1))), std::string("\x7e\0\n", 3)},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(format.id);
    TempDir dir;
    ConversionFileWrapper wrapper(format.make(), format.description);
    wrapper.setFolder(dir.str());
    ASSERT_TRUE(wrapper.openTemporaryFile());
    for (const auto& message : format.drive) wrapper.write(*message);
    std::string finalName;
    // The content check below needs this step first: bytes without a line end, such as " ok", must
    // be in the file once it has its final name.
    ASSERT_TRUE(wrapper.renameToFinalName(finalName)) << wrapper.getLastError().second;
    // The wrapper has to collect the number for all six formats, also for those whose expected
    // content shows no marker.
    EXPECT_EQ(wrapper.getMarkerNumbers(), std::vector<uint32_t>{3});
    const std::string extension = format.description.getExtension();
    EXPECT_EQ(finalName.substr(finalName.size() - extension.size()), extension);
    EXPECT_EQ(testsupport::readFile(finalName), format.content);
    for (const std::string& name : testsupport::treeOf(dir.str()))
      EXPECT_EQ(name.find("tmp_krnx_trace_"), std::string::npos) << name;  // no temporary file left

    // Only markers: nothing to keep.
    TempDir empty;
    // A new writer and a folder of its own, as the first folder already holds a final file and
    // could not be empty.
    ConversionFileWrapper markersOnly(format.make(), format.description);
    markersOnly.setFolder(empty.str());
    ASSERT_TRUE(markersOnly.openTemporaryFile());
    markersOnly.write(MarkerMessage(1, at(0)));
    std::string none;
    // The result is left unchecked on purpose of the test's question, which is only whether the
    // folder ends up empty.
    markersOnly.renameToFinalName(none);
    EXPECT_TRUE(fs::is_empty(empty.str()));
  }
}

}  // namespace

}  // namespace SerialWritersWrappedTest
