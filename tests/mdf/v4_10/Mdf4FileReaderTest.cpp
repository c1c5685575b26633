// Whole MDF 4.10 files composed from the blocks, as a writer composes them (positions and links
// first, then the blocks in file order with their padding), read by our independent Python
// reader written from the published layouts.

#include "Mdf4BlockBytes.h"

#include "support/TempDir.h"

#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/EscapeXml.h"
#include "mdf/v4_10/FHBLOCK.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/MDFChannel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mdf4test {

using mdf_v4_10::CCBLOCK;
using mdf_v4_10::CGBLOCK;
using mdf_v4_10::CNBLOCK;
using mdf_v4_10::DGBLOCK;
using mdf_v4_10::FHBLOCK;
using mdf_v4_10::HDBLOCK;
using mdf_v4_10::IDBLOCK;
using mdf_v4_10::MDBLOCK;
using mdf_v4_10::MDFChannel;
using mdf_v4_10::MDFChannelConversion;
using mdf_v4_10::MDFChannelSource;
using mdf_v4_10::TXBLOCK;

std::unique_ptr<MDFChannel> readerChannel(const std::string& name, const std::string& unit, const std::string& comment,
                                          uint8_t channelType, uint8_t syncType, uint8_t dataType, uint32_t byteOffset,
                                          uint32_t bitCount, bool composition = false) {
  auto channel = std::make_unique<MDFChannel>(composition);
  auto cn = std::make_unique<CNBLOCK>(channelType, syncType, dataType, 0, 0, 0);
  cn->setByteOffset(byteOffset);
  cn->setBitCount(bitCount);
  channel->setCNBlock(std::move(cn));
  channel->setNameBlock(std::make_unique<TXBLOCK>(name.data(), name.size()));
  const std::string xml = "<CNcomment><TX>" + mdf_v4_10::escapeXmlText(comment) + "</TX></CNcomment>";
  channel->setCommentBlock(std::make_unique<MDBLOCK>(xml.data(), xml.size()));
  if (!unit.empty()) {
    channel->setUnitBlock(std::make_unique<TXBLOCK>(unit.data(), unit.size()));
  }
  return channel;
}

// The reader's line of a channel whose fields other than these are as constructed.
std::string readerChannelLine(const std::string& indent, const std::string& name, int type, int sync, int dataType,
                              int byteOffset, int bitCount, const std::string& unit, const std::string& comment) {
  return indent + "cn name=" + name + " | type=" + std::to_string(type) + " | sync=" + std::to_string(sync) +
         " | data_type=" + std::to_string(dataType) + " | bit_offset=0 | byte_offset=" + std::to_string(byteOffset) +
         " | bit_count=" + std::to_string(bitCount) +
         " | flags=0 | invalidation_bit=0 | precision=255 | range=0.0..0.0 | limits=0.0..0.0 | ext_limits=0.0..0.0"
         " | unit=" + unit + " | comment=" + comment + " | data=-";
}

std::vector<std::string> readWithMdf4Read(const testsupport::TempDir& dir, const std::string& file) {
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + file + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  if (status != 0) {
    lines.push_back("status " + std::to_string(status));
  }
  return lines;
}

TEST(Mdf4FileReader, AComposedFileReadsWithItsNamesUnitsConversionsAndSources) {
  // The blocks of the file, in file order.
  IDBLOCK id("KRNXTEST");
  HDBLOCK hd(0, 0, 1700000000000000000ull, 60, 10);
  const std::string hdXml = "<HDcomment><TX>" + mdf_v4_10::escapeXmlText("Test & file") + "</TX></HDcomment>";
  MDBLOCK hdComment(hdXml.data(), hdXml.size());
  FHBLOCK fh(0, 1700000000000000000ull, 60, 0);
  fh.setDstOffset(true);
  const std::string fhXml = "<FHcomment><TX>created</TX><tool_id>KRNX</tool_id><tool_vendor>KRNX</tool_vendor>"
                            "<tool_version>1</tool_version></FHcomment>";
  MDBLOCK fhComment(fhXml.data(), fhXml.size());
  DGBLOCK dg(0, 0, 0, 0);
  CGBLOCK cg(0, 0, 0, 0, 0, 0, 0, 0, '.', 10, 0);
  TXBLOCK acquisitionName("CAN1 frames", 11);
  MDFChannelSource acquisitionSource;
  acquisitionSource.setUp(2, 2, "CAN1", "");

  std::vector<std::unique_ptr<MDFChannel>> channels;
  channels.push_back(readerChannel("t", "s", "time", 2, 1, 4, 0, 64));
  auto time = std::make_unique<MDFChannelConversion>(CCBLOCK::kLinear, "s");
  time->getCCBlock().setLinear(0, 1e-9);
  channels.back()->setConversion(std::move(time));
  channels.push_back(readerChannel("Gear", "", "Gear box <ECU> & \"x\" \xE4", 0, 0, 0, 8, 8));
  auto gear = std::make_unique<MDFChannelConversion>(CCBLOCK::kValueToText, "");
  gear->addValueText(2, "second");
  gear->addValueText(1, "first");
  channels.back()->setConversion(std::move(gear));
  auto gearSource = std::make_unique<MDFChannelSource>();
  gearSource->setUp(2, 2, "CAN1/Gear", "Bus <1>");
  channels.back()->setSource(std::move(gearSource));
  channels.push_back(readerChannel("Frame", "", "frame", 0, 0, 0, 9, 8, /*composition*/ true));
  channels.push_back(readerChannel("Frame.ID", "", "id", 0, 0, 0, 9, 4));
  channels.push_back(readerChannel("Frame.DLC", "", "dlc", 0, 0, 0, 9, 4));
  channels.back()->getCNBlock()->setBitOffset(0);

  // Positions and links.
  int64_t position = static_cast<int64_t>(mdf_v4_10::placeBlock(hd, mdf_v4_10::placeBlock(id, 0)));
  hd.setCommentLink(position);
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(hdComment, static_cast<uint64_t>(position)));
  hd.setFirstFileHistoryLink(position);
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(fh, static_cast<uint64_t>(position)));
  fh.setCommentLink(position);
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(fhComment, static_cast<uint64_t>(position)));
  hd.setFirstDataGroupLink(position);
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(dg, static_cast<uint64_t>(position)));
  dg.setFirstChannelGroupLink(position);
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(cg, static_cast<uint64_t>(position)));
  cg.setNameLink(position);
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(acquisitionName, static_cast<uint64_t>(position)));
  cg.setSourceLink(position);
  acquisitionSource.calcPositions(position);
  cg.setFirstChannelLink(position);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i]->setLastChannel(i + 1 == channels.size());
    channels[i]->calcPositions(position, 0);
  }

  testsupport::TempDir dir;
  const std::string path = dir.file("composed.mf4");
  {
    std::ofstream out(path, std::ios::binary);
    out << id << hd;
    mdf_v4_10::writeBlockPadded(out, hdComment);
    mdf_v4_10::writeBlockPadded(out, fh);
    mdf_v4_10::writeBlockPadded(out, fhComment);
    mdf_v4_10::writeBlockPadded(out, dg);
    mdf_v4_10::writeBlockPadded(out, cg);
    mdf_v4_10::writeBlockPadded(out, acquisitionName);
    out << acquisitionSource;
    for (const auto& channel : channels) {
      out << *channel;
    }
    ASSERT_TRUE(out.good());
    EXPECT_EQ(static_cast<int64_t>(out.tellp()), position);
  }

  const std::vector<std::string> expected = {
      "id file='MDF     ' | format='4.10    ' | program='KRNXTEST' | version=410 | finalized=1",
      "hd start_ns=1700000000000000000 | tz_min=60 | dst_min=0 | time_flags=2 | time_class=10 | flags=0"
      " | comment='Test & file'",
      "fh time_ns=1700000000000000000 | tz_min=60 | dst_min=60 | time_flags=2 | comment='created'",
      "dg record_id_size=0 | data=- | comment='-'",
      "  cg record_id=0 | cycles=0 | flags=0 | separator=46 | data_bytes=10 | invalidation_bytes=0"
      " | name='CAN1 frames' | source=(si type=2 | bus=2 | flags=0 | name='-' | path='CAN1' | comment='-')"
      " | comment='-'",
      readerChannelLine("    ", "'t'", 2, 1, 4, 0, 64, "'s'", "'time'"),
      "      cc type=1 | precision=255 | flags=0 | range=0.0..0.0 | values=[0.0, 1e-09] | refs=[] | unit='s'"
      " | name='-'",
      readerChannelLine("    ", "'Gear'", 0, 0, 0, 8, 8, "'-'", "'Gear box <ECU> & \"x\" \xC3\xA4'"),
      "      cc type=7 | precision=255 | flags=0 | range=0.0..0.0 | values=[1.0, 2.0]"
      " | refs=['first', 'second', 'n/a'] | unit='' | name='-'",
      "      si type=2 | bus=2 | flags=0 | name='-' | path='CAN1/Gear' | comment='Bus <1>'",
      readerChannelLine("    ", "'Frame'", 0, 0, 0, 9, 8, "'-'", "'frame'"),
      readerChannelLine("      ", "'Frame.ID'", 0, 0, 0, 9, 4, "'-'", "'id'"),
      readerChannelLine("      ", "'Frame.DLC'", 0, 0, 0, 9, 4, "'-'", "'dlc'"),
  };
  EXPECT_EQ(readWithMdf4Read(dir, path), expected);
}

TEST(Mdf4FileReader, TheReaderRefusesWhatBreaksTheLayout) {
  // The reader is only worth its checks if it fails on files that break the layout.
  IDBLOCK id("KRNXTEST");
  HDBLOCK hd(0, 168, 0, 0, 10);
  DGBLOCK dg(0, 168, 0, 0);
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::string unterminatedText = bytesOf(id) + bytesOf(hd) + bytesOf(DGBLOCK(0, 0, 0, 0));
  unterminatedText.replace(168 + 48, 8, leBytes(232, 8));
  unterminatedText += header("##TX", 27, 0) + "abc" + std::string(5, '\0');
  const Case cases[] = {
      {"data group linking itself", bytesOf(id) + bytesOf(HDBLOCK(0, 168, 0, 0, 10)) + bytesOf(DGBLOCK(168, 0, 0, 0))},
      {"link past the end", bytesOf(id) + bytesOf(HDBLOCK(0, 4096, 0, 0, 10))},
      {"channel group link to a data group", bytesOf(id) + bytesOf(hd) + bytesOf(dg)},
      {"text without its zero", unterminatedText},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("broken.mf4");
    testsupport::writeFile(path, c.bytes);
    const std::vector<std::string> lines = readWithMdf4Read(dir, path);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back(), "status 1") << c.name;
    EXPECT_EQ(lines[lines.size() - 2].rfind("error ", 0), 0u) << c.name;
  }
}

} // namespace mdf4test
