// What the pcapng and pcap writers share: frames longer than the snap length the file announced
// are stored whole and announced, and a full disk is reported with no file left under the final
// name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "PcapTestSupport.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "device/base/Channel.h"
#include "formats/pcap/PCAPNGFile.h"
#include "formats/pcap/TCPDumpFile.h"
#include "messages/core/BusTypeNames.h"
#include "support/FullDiskWrapper.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace PacketWritersTest {

namespace {

using namespace pcaptest;
using testsupport::TempDir;
namespace fs = std::filesystem;

struct Format {
  const char* name;
  std::function<std::unique_ptr<TraceFileBase>()> make;
  const FormatInfo& description;
  size_t snapLengthOffset;  // of the first interface, or of the global header
  std::string interfaceId;  // as tshark names the frames' interface
};

const std::vector<Format>& formats() {
  static const std::vector<Format> all = {
      {"pcapng",
       [] {
         auto writer = std::make_unique<PCAPNGFile>();
         writer->addChannel(Channel(BUSID_ETHERNET, 0, 0, "Spy"));
         return std::unique_ptr<TraceFileBase>(std::move(writer));
       },
       PCAPNGFile::formatDescription(), 28 + 12, "0"},
      {"pcap", [] { return std::make_unique<TCPDumpFile>(); }, TCPDumpFile::formatDescription(), 16, ""},
  };
  return all;
}

uint32_t le32At(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes.at(offset + i))} << (8 * i);
  return value;
}

TEST(PacketWriters, FramesLongerThanTheSnapLengthAreStoredWholeAndAnnounced) {
  // 70000 and 80000 bytes: beyond the 65535 announced at first, not beyond what tshark takes.
  const Bytes longer = ethernetFrame(70000, 0x51);
  const Bytes usual = ethernetFrame(100, 0x52);
  const Bytes longest = ethernetFrame(80000, 0x53);
  for (const Format& format : formats()) {
    SCOPED_TRACE(format.name);
    TempDir dir;
    auto writer = format.make();
    Events events;
    writer->addListener(&events);
    const std::string path = dir.file(std::string("long") + format.description.getExtension());
    ASSERT_TRUE(writer->open(path));
    writer->write(*ethernet(kStamp, 0, usual));
    writer->write(*ethernet(kStamp + 1, 0, longer));
    writer->write(*ethernet(kStamp + 2, 0, usual));
    writer->write(*ethernet(kStamp + 3, 0, longest));
    writer->write(*ethernet(kStamp + 4, 0, longer));
    ASSERT_TRUE(writer->close()) << writer->getLastError();
    EXPECT_TRUE(events.seen.empty());
    const std::string name = format.interfaceId.empty() ? "" : "Spy";
    EXPECT_EQ(readWithTshark(dir, path),
              (std::vector<std::string>{frameText(kStamp, format.interfaceId, name, usual),
                                        frameText(kStamp + 1, format.interfaceId, name, longer),
                                        frameText(kStamp + 2, format.interfaceId, name, usual),
                                        frameText(kStamp + 3, format.interfaceId, name, longest),
                                        frameText(kStamp + 4, format.interfaceId, name, longer)}));
    EXPECT_EQ(le32At(testsupport::readFile(path), format.snapLengthOffset), 80000u);
  }
}

// The writer on a disk that fills up, behind the conversion's wrapper: the close fails with the
// write error and neither the final nor the temporary file stays. Runs in a child, which
// reports by its result.
bool fullDiskLeavesNoFile(const Format& format, const std::string& folder) {
  return testsupport::wrappedWriterLeavesNoFileOnFullDisk(
      format.make(), format.description, folder, [](ConversionFileWrapper& wrapper) {
        const Bytes frame = ethernetFrame(1400, 0x61);
        for (uint64_t i = 0; i < 400; ++i) wrapper.write(*ethernet(kStamp + i * 1000, 0, frame));
      });
}

TEST(PacketWriters, FullDiskIsReportedAndLeavesNoFile) {
  for (const Format& format : formats()) {
    SCOPED_TRACE(format.name);
    testsupport::expectOnSmallDisks(
        256 * 1024, [&format](const std::string& folder) { return fullDiskLeavesNoFile(format, folder); });
  }
}

}  // namespace

}  // namespace PacketWritersTest
