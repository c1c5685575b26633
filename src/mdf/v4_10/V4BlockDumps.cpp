#include "mdf/v4_10/V4BlockDumps.h"

#include "mdf/v4_10/ATBLOCK.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/CHBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"
#include "mdf/v4_10/EVBLOCK.h"
#include "mdf/v4_10/FHBLOCK.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HLBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/RDBLOCK.h"
#include "mdf/v4_10/SDBLOCK.h"
#include "mdf/v4_10/SIBLOCK.h"
#include "mdf/v4_10/SRBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <initializer_list>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace mdf_v4_10 {

namespace v4dumps {

// Integers as decimal text, whatever the output stream's flags; 8-bit fields as numbers, not
// characters.
template <typename T>
std::string num(T value) {
  static_assert(std::is_integral_v<T>);
  if constexpr (std::is_signed_v<T>) {
    return std::to_string(static_cast<long long>(value));
  } else {
    return std::to_string(static_cast<unsigned long long>(value));
  }
}

// A double in the default floating-point form (six significant digits), with a full stop
// whatever locale the host runs in.
std::string num(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

std::string flag(bool on) { return on ? "1" : "0"; }

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    if (byte >= 16) {
      text.push_back(digits[byte >> 4]);
    }
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

// Frames one dump: the begin line on construction, labelled lines, and the end line.
class Dump {
public:
  Dump(std::ostream& out, std::string_view name) : out_(out), name_(name) {
    out_ << "[DEBUG] ==================== " << name_ << " ===================" << std::endl;
  }
  void line(std::string_view label, const std::string& value) { out_ << label << value << std::endl; }
  // Text that runs straight into whatever follows, without a line break.
  void raw(std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }
  void end() { out_ << "[DEBUG] ==================== End of " << name_ << " ===================" << std::endl; }

private:
  std::ostream& out_;
  std::string_view name_;
};

void dataDump(Dump& dump, const std::vector<uint8_t>& bytes) {
  dump.raw("data hex dump: ");
  dump.raw(hexBytes(bytes));
  dump.end();
}

template <typename Block>
void printDataBlock(const Block& block, std::string_view name, std::ostream& out) {
  Dump dump(out, name);
  dump.line("block size = ", num(block.calcLength()));
  dump.line("data size = ", num(block.getDataSize()));
  dataDump(dump, block.getData());
}

// The stored text without its terminating zero.
std::string_view storedText(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.empty() ? 0 : bytes.size() - 1);
}

// "name(0), other(1)" for a line of several flags.
std::string flagList(std::initializer_list<std::pair<const char*, bool>> flags) {
  std::string text;
  for (const auto& [name, on] : flags) {
    if (!text.empty()) {
      text += ", ";
    }
    text += std::string(name) + "(" + flag(on) + ")";
  }
  return text;
}

} // namespace v4dumps

void print(const HeaderSection& header, std::ostream& out) {
  v4dumps::Dump dump(out, "HeaderSection");
  const uint32_t id = header.getId();
  const std::string letters{static_cast<char>(id & 0xFF), static_cast<char>((id >> 8) & 0xFF),
                            static_cast<char>((id >> 16) & 0xFF), static_cast<char>((id >> 24) & 0xFF)};
  dump.line("mdfID = ", letters);
  dump.line("length = ", v4dumps::num(header.getLength()));
  dump.line("link_count = ", v4dumps::num(header.getLinkCount()));
  dump.end();
}

void print(const IDBLOCK& block, std::ostream& out) {
  v4dumps::Dump dump(out, "IDBLOCK");
  dump.line("file identifier = ", block.getFileIdentifier());
  dump.line("format identifier = ", block.getFormatIdentifier());
  dump.line("programm identfier = ", block.getProgramIdentifier());
  dump.line("version number = ", v4dumps::num(block.getVersionNumber()));
  dump.end();
}

void print(const HDBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "HDBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("first data group block (pointer) = ", num(block.getFirstDataGroupLink()));
  dump.line("first file history block (pointer) = ", num(block.getFirstFileHistoryLink()));
  dump.line("first channel hierarchy block (pointer) = ", num(block.getFirstChannelHierarchyLink()));
  dump.line("first attachement block (pointer) = ", num(block.getFirstAttachmentLink()));
  dump.line("first event block (pointer) = ", num(block.getFirstEventLink()));
  dump.line("file comment (pointer) = ", num(block.getCommentLink()));
  dump.line("start time = ", num(block.getStartTime()));
  dump.line("UTC time offset = ", num(block.getTimeZoneOffset()));
  dump.line("DST time offset = ", num(block.getDstOffset()));
  dump.line("time flags = ", num(block.getTimeFlags()));
  dump.line("time quality class = ", num(block.getTimeClass()));
  dump.line("flags = ", num(block.getFlags()));
  dump.line("start angle = ", num(block.getStartAngle()));
  dump.line("start distance = ", num(block.getStartDistance()));
  dump.end();
}

void print(const FHBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "FHBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next file history block (pointer) = ", num(block.getNextLink()));
  dump.line("file comment (pointer) = ", num(block.getCommentLink()));
  dump.line("time = ", num(block.getTimeNs()));
  dump.line("UTC time offset = ", num(block.getTimeZoneOffset()));
  dump.line("DST time offset = ", num(block.getDstOffset()));
  dump.line("time flags = ", num(block.getTimeFlags()));
  dump.end();
}

void print(const TXBLOCK& block, std::ostream& out) {
  v4dumps::Dump dump(out, "TXBLOCK");
  dump.line("block size = ", v4dumps::num(block.calcLength()));
  dump.line("text data = ", "");
  const std::string_view text = v4dumps::storedText(block.getTextBytes());
  dump.raw(text);
  // The end line starts a line of its own; a text that ends its last line needs no other break.
  if (text.empty() || text.back() != '\n') {
    out << std::endl;
  }
  dump.end();
}

void print(const MDBLOCK& block, std::ostream& out) {
  v4dumps::Dump dump(out, "MDBLOCK");
  dump.line("block size = ", v4dumps::num(block.calcLength()));
  dump.line("text data = ", "");
  dump.raw(v4dumps::storedText(block.getTextBytes()));
  dump.end();
}

void print(const DTBLOCK& block, std::ostream& out) { v4dumps::printDataBlock(block, "DTBLOCK", out); }
void print(const SDBLOCK& block, std::ostream& out) { v4dumps::printDataBlock(block, "SDBLOCK", out); }
void print(const RDBLOCK& block, std::ostream& out) { v4dumps::printDataBlock(block, "RDBLOCK", out); }

void print(const DLBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "DLBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next DL block = ", num(block.getNextLink()));
  dump.line("equal length flag = ", v4dumps::flag(block.getEqualLengthFlag()));
  dump.line("equal length value = ", num(block.getEqualLength()));
  dump.line("data + offset pairs:", "");
  for (const DLBLOCK::DataEntry& entry : block.getEntries()) {
    dump.line("data ptr = ", num(entry.link) + ", offset = " + num(entry.offset));
  }
  dump.end();
}

void print(const HLBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "HLBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("first dl block = ", num(block.getFirstDataListLink()));
  dump.line("equal length = ", v4dumps::flag(block.getEqualLengthFlag()));
  dump.line("zip type = ", num(block.getZipType()));
  dump.end();
}

void print(const DZBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "DZBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("orig block type = ", num(block.getUnzippedBlockTypeCode()));
  dump.line("zip type = ", num(block.getZipType()));
  dump.line("zip parameter = ", num(block.getZipParameter()));
  dump.line("original size = ", num(block.getUnzippedLength()));
  dump.line("zipped data size = ", num(block.getZippedLength()));
  v4dumps::dataDump(dump, block.getData());
}

void print(const ATBLOCK& block, std::ostream& out) {
  using v4dumps::flag;
  using v4dumps::num;
  v4dumps::Dump dump(out, "ATBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next attached block (pointer) = ", num(block.getNextLink()));
  dump.line("filename text (pointer) = ", num(block.getFileNameLink()));
  dump.line("mimetype text (pointer) = ", num(block.getMimeTypeLink()));
  dump.line("comment md (pointer) = ", num(block.getCommentLink()));
  dump.line("flags = ", "embedded(" + flag(block.getEmbedded()) + "), compressed(" + flag(block.getCompressed()) +
                            "), md5(" + flag(block.getMd5Valid()) + ")");
  dump.line("creator index = ", num(block.getCreatorIndex()));
  if (block.getMd5Valid()) {
    dump.line("md5 checksum = ", block.getMd5());
  }
  dump.line("original size = ", num(block.getOriginalSize()));
  dump.line("embedded size = ", num(block.getEmbeddedSize()));
  dump.line("embedded text data = ", "");
  const std::vector<uint8_t>& data = block.getData();
  dump.raw(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  dump.end();
}

void print(const EVBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "EVBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next event block (pointer) = ", num(block.getNextLink()));
  dump.line("parent event (pointer) = ", num(block.getParentLink()));
  dump.line("event range (pointer) = ", num(block.getRangeLink()));
  dump.line("event name tx (pointer) = ", num(block.getNameLink()));
  dump.line("comment md (pointer) = ", num(block.getCommentLink()));
  dump.line("flags = ", "postProcessed(" + v4dumps::flag(block.getPostProcessed()) + ")");
  // Codes are enumerations: shown as numbers.
  dump.line("type = ", num(static_cast<int>(block.getType())));
  dump.line("syncType = ", num(static_cast<int>(block.getSyncType())));
  dump.line("rangeType = ", num(static_cast<int>(block.getRangeType())));
  dump.line("cause = ", num(static_cast<int>(block.getCause())));
  dump.line("creator index = ", num(block.getCreatorIndex()));
  dump.line("syncbaseValue = ", num(block.getSyncBaseValue()));
  dump.line("syncbaseFactor = ", num(block.getSyncFactor()));
  dump.line("scope cnt = ", num(block.getScopeCount()));
  for (std::size_t i = 0; i < block.getScopeCount(); ++i) {
    dump.line("scope pointer = ", num(block.getScope(i)));
  }
  dump.line("attachement cnt = ", num(block.getAttachmentCount()));
  for (std::size_t i = 0; i < block.getAttachmentCount(); ++i) {
    dump.line("attachement pointer = ", num(block.getAttachment(i)));
  }
  dump.end();
}

void print(const CHBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "CHBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next file ch history block (pointer) = ", num(block.getNextLink()));
  dump.line("first (sibling) file ch history block (pointer) = ", num(block.getFirstChildLink()));
  dump.line("name text (pointer) = ", num(block.getNameLink()));
  dump.line("file comment (pointer) = ", num(block.getCommentLink()));
  dump.line("element count = ", num(block.getElementCount()));
  for (std::size_t i = 0; i < block.getElementCount(); ++i) {
    CHBLOCK_CHANNEL_t element;
    block.getElement(i, element);
    dump.line("element DG (pointer) = ", num(element.dataGroup));
    dump.line("element CG (pointer) = ", num(element.channelGroup));
    dump.line("element CN (pointer) = ", num(element.channel));
  }
  dump.line("type = ", num(static_cast<int>(block.getType())));
  dump.end();
}

void print(const DGBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "DGBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next data group block = ", num(block.getNextLink()));
  dump.line("first channel group block = ", num(block.getFirstChannelGroupLink()));
  dump.line("data block = ", num(block.getDataLink()));
  dump.line("comment block = ", num(block.getCommentLink()));
  dump.line("record ID size = ", num(block.getRecordIdSize()));
  dump.end();
}

void print(const CGBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "CGBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next channel group block = ", num(block.getNextLink()));
  dump.line("first channel block = ", num(block.getFirstChannelLink()));
  dump.line("acq name tx block = ", num(block.getNameLink()));
  dump.line("acq source si block = ", num(block.getSourceLink()));
  dump.line("first sr block = ", num(block.getFirstSampleReductionLink()));
  dump.line("comment block = ", num(block.getCommentLink()));
  dump.line("record id = ", num(block.getRecordId()));
  dump.line("cycle cnt = ", num(block.getCycleCount()));
  dump.line("flags : ", v4dumps::flagList({{"vlsd", block.getVlsdFlag()},
                                           {"busEvent", block.getBusEventFlag()},
                                           {"plainBusEventChannel", block.getPlainBusEventFlag()}}));
  dump.line("path separator = ", num(block.getPathSeparator()));
  dump.line("size of data records = ", num(block.getDataBytes()));
  dump.line("size of invalid bytes = ", num(block.getInvalidationBytes()));
  dump.end();
}

void print(const CNBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "CNBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next channel block = ", num(block.getNextLink()));
  dump.line("composition block = ", num(block.getCompositionLink()));
  dump.line("name tx block = ", num(block.getNameLink()));
  dump.line("source si block = ", num(block.getSourceLink()));
  dump.line("channel conversion block = ", num(block.getConversionLink()));
  dump.line("data block = ", num(block.getDataLink()));
  dump.line("unit block = ", num(block.getUnitLink()));
  dump.line("comment block = ", num(block.getCommentLink()));
  dump.line("channel type = ", num(static_cast<int>(block.getChannelType())));
  dump.line("sync type = ", num(static_cast<int>(block.getSyncType())));
  dump.line("data type = ", num(static_cast<int>(block.getDataType())));
  dump.line("bit offset = ", num(block.getBitOffset()));
  dump.line("byte offset = ", num(block.getByteOffset()));
  dump.line("bit count = ", num(block.getBitCount()));
  dump.line("flags: ", v4dumps::flagList({{"invalid", block.getFlag(CNBLOCK::kInvalid)},
                                          {"invalidationBit", block.getFlag(CNBLOCK::kInvalidationBit)},
                                          {"precisionValid", block.getFlag(CNBLOCK::kPrecisionValid)},
                                          {"valueRangeValid", block.getFlag(CNBLOCK::kValueRangeValid)},
                                          {"limitRangeValid", block.getFlag(CNBLOCK::kLimitRangeValid)}}));
  dump.line("flags 2: ", v4dumps::flagList({{"extendedLimitRangeValid", block.getFlag(CNBLOCK::kExtendedLimitRangeValid)},
                                            {"discreteValue", block.getFlag(CNBLOCK::kDiscreteValue)},
                                            {"calibration", block.getFlag(CNBLOCK::kCalibration)},
                                            {"calculated", block.getFlag(CNBLOCK::kCalculated)},
                                            {"virtual", block.getFlag(CNBLOCK::kVirtual)}}));
  dump.line("flags 3: ", v4dumps::flagList({{"busEvent", block.getFlag(CNBLOCK::kBusEvent)},
                                            {"monotonous", block.getFlag(CNBLOCK::kMonotonous)},
                                            {"defaultXAxis", block.getFlag(CNBLOCK::kDefaultXAxis)}}));
  dump.line("invalid bit pos = ", num(block.getInvalidationBitPosition()));
  dump.line("precision = ", num(block.getPrecision()));
  dump.line("value range min = ", num(block.getValueRangeMin()) + " max = " + num(block.getValueRangeMax()));
  dump.line("limit min = ", num(block.getLimitMin()) + " max = " + num(block.getLimitMax()));
  dump.line("limit extended range min = ",
            num(block.getExtendedLimitMin()) + " max = " + num(block.getExtendedLimitMax()));
  dump.line("attachements : ", num(block.getAttachmentCount()));
  for (std::size_t i = 0; i < block.getAttachmentCount(); ++i) {
    dump.line("attachement:", num(block.getAttachment(i)));
  }
  if (block.hasDefaultXAxis()) {
    dump.line("defaultXAxis DG : ", num(block.getDefaultXDataGroupLink()));
    dump.line("defaultXAxis CG : ", num(block.getDefaultXChannelGroupLink()));
    dump.line("defaultXAxis CN : ", num(block.getDefaultXChannelLink()));
  }
  dump.end();
}

void print(const CCBLOCK& block, std::ostream& out) {
  using v4dumps::flag;
  using v4dumps::num;
  v4dumps::Dump dump(out, "CCBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("name tx block = ", num(block.getNameLink()));
  dump.line("unit tx block = ", num(block.getUnitLink()));
  dump.line("comment block = ", num(block.getCommentLink()));
  dump.line("inverse cc block = ", num(block.getInverseLink()));
  dump.line("conversion type = ", num(static_cast<int>(block.getType())));
  dump.line("precision valid = ", flag(block.getPrecisionValid()));
  dump.line("precision = ", num(block.getPrecision()));
  dump.line("status string = ", flag(block.getStatusString()));
  dump.line("physical value range valid = ", flag(block.getPhysicalRangeValid()));
  dump.line("minimum physical signal value = ", num(block.getPhysicalRangeMin()));
  dump.line("maximum physical signal value = ", num(block.getPhysicalRangeMax()));
  dump.line("ref count = ", num(block.getReferenceCount()));
  for (int64_t reference : block.getReferences()) {
    dump.line("Ref = ", num(reference));
  }
  dump.line("val count = ", num(block.getValueCount()));
  for (double value : block.getValues()) {
    dump.line("Value = ", num(value));
  }
  dump.end();
}

void print(const SIBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "SIBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("tx name block = ", num(block.getNameLink()));
  dump.line("tx path block = ", num(block.getPathLink()));
  dump.line("comment block = ", num(block.getCommentLink()));
  dump.line("source type = ", num(static_cast<int>(block.getSourceType())));
  dump.line("bus type = ", num(static_cast<int>(block.getBusType())));
  dump.line("simulated = ", v4dumps::flag(block.getSimulated()));
  dump.end();
}

void print(const SRBLOCK& block, std::ostream& out) {
  using v4dumps::num;
  v4dumps::Dump dump(out, "SRBLOCK");
  dump.line("block size = ", num(block.calcLength()));
  dump.line("next sr block = ", num(block.getNextLink()));
  dump.line("data block = ", num(block.getDataLink()));
  dump.line("cycle count = ", num(block.getCycleCount()));
  dump.line("interval = ", num(block.getInterval()));
  dump.line("sync type = ", num(static_cast<int>(block.getSyncType())));
  dump.line("invalidationByteFlag = ", v4dumps::flag(block.getInvalidationByteFlag()));
  dump.end();
}

} // namespace mdf_v4_10
