/*
 * Builds a trace block from a logger's file record, looks up its per-bus texts by column name, and
 * derives the names under which its file is known. The constructor copies the record's values and
 * splits the file path. Data root path, LSS flag and alternative file name do not come from the
 * record; they are set afterwards and change what getEffectiveFileName, isLssBlock and
 * getLssFileId return.
 */
#include "rdb/RdbTraceBlock.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "messages/system/SystemFileMessage.h"

RdbTraceBlock::RdbTraceBlock() = default;

// TraceEntryId stays 0 here, since the record has no local row key. FilePath and FileName are
// filled in the body, as both come from one string.
RdbTraceBlock::RdbTraceBlock(const SystemFileMessage& record, uint64_t dataBaseEntryId)
    : DataBaseEntryId(dataBaseEntryId),
      LoggerModuleName(record.getModuleName()),
      DataFileSize(record.getDataFileSize()),
      DataSize(record.getDataSize()),
      DataStartTimeUTC(record.getStartTime()),
      DataEndTimeUTC(record.getEndTime()),
      DataStartGPS(record.getStartGPS()),
      DataEndGPS(record.getEndGPS()),
      BlockNumber(record.getBlock()),
      TimeZone(record.getTimeZone()),
      CfgBackupFile(record.getCfgBackupFile()),
      CAN_CANextData(record.getFileText(SystemFileMessage::CAN_CANEXT_CH)),
      MOST25Data(record.getFileText(SystemFileMessage::MOST25_CH)),
      SerialData(record.getFileText(SystemFileMessage::SERIAL_CH)),
      EthernetData(record.getFileText(SystemFileMessage::ETHERNET_CH)),
      FlexRayData(record.getFileText(SystemFileMessage::FLEXRAY_CH)),
      LINData(record.getFileText(SystemFileMessage::LIN_CH)),
      ApixData(record.getFileText(SystemFileMessage::APIX_CH)),
      MOST150Data(record.getFileText(SystemFileMessage::MOST150_CH)),
      CameraData(record.getFileText(SystemFileMessage::CAMERA_CH)),
      AnalogData(record.getFileText(SystemFileMessage::ANALOG_CH)),
      GpioData(record.getFileText(SystemFileMessage::GPIO_CH)),
      AudioData(record.getFileText(SystemFileMessage::AUDIO_CH)),
      CCPXCPData(record.getFileText(SystemFileMessage::CCPXCP_CH)),
      DiagData(record.getFileText(SystemFileMessage::DIAG_CH)),
      GPSData(record.getFileText(SystemFileMessage::GPS_CH)),
      ECLData(record.getFileText(SystemFileMessage::ECL_CH)),
      CLASSData(record.getFileText(SystemFileMessage::CLASS_CH)),
      ComplexFilterData(record.getFileText(SystemFileMessage::COMPLEX_FILTER)),
      TTYData(record.getFileText(SystemFileMessage::TTY_CH)),
      MIIData(record.getFileText(SystemFileMessage::MII_CH)),
      Comment(record.getComment()) {
  const std::string& dataFile = record.getDataFile();
  // Either separator counts, whichever comes last. "a/b/c.dat" has its cut at 3 and gives "a/b/"
  // and "c.dat"; a path ending in a separator gives an empty file name.
  const size_t cut = dataFile.find_last_of("/\\");
  if (cut == std::string::npos) {
    // Needed because a default RdbText holds "n/a", which getLssFileId would otherwise put in
    // front of the file name.
    FilePath = RdbText("");
    FileName = dataFile;
  } else {
    FilePath = dataFile.substr(0, cut + 1);
    FileName = dataFile.substr(cut + 1);
  }
}

RdbTraceBlock::~RdbTraceBlock() = default;

const std::string& RdbTraceBlock::getDataRootPath() const { return dataRootPath_.str(); }

// Makes a new text node for each call with an ordinary path; shareDataRootPath copies just a
// pointer and suits many blocks with one path.
void RdbTraceBlock::setDataRootPath(const std::string& path) { dataRootPath_ = RdbText(path); }

const char* RdbTraceBlock::getDataByBusName(const char* name) const {
  // The same answer serves a null name, an unknown name and a bus without a value, so callers
  // cannot tell these apart.
  if (name == nullptr) return "n/a";
  // Pairs each of the 20 bus columns with its member. A new bus field needs a row here too, or its
  // lookup returns "n/a".
  const struct {
    const char* column;
    const RdbText RdbTraceBlock::*field;
  } kColumns[] = {
      {"CAN_CANextData", &RdbTraceBlock::CAN_CANextData}, {"MOST25Data", &RdbTraceBlock::MOST25Data},
      {"SerialData", &RdbTraceBlock::SerialData},         {"EthernetData", &RdbTraceBlock::EthernetData},
      {"FlexRayData", &RdbTraceBlock::FlexRayData},       {"LINData", &RdbTraceBlock::LINData},
      {"ApixData", &RdbTraceBlock::ApixData},             {"MOST150Data", &RdbTraceBlock::MOST150Data},
      {"CameraData", &RdbTraceBlock::CameraData},         {"AnalogData", &RdbTraceBlock::AnalogData},
      {"GpioData", &RdbTraceBlock::GpioData},             {"AudioData", &RdbTraceBlock::AudioData},
      {"CCPXCPData", &RdbTraceBlock::CCPXCPData},         {"DiagData", &RdbTraceBlock::DiagData},
      {"GPSData", &RdbTraceBlock::GPSData},               {"ECLData", &RdbTraceBlock::ECLData},
      {"CLASSData", &RdbTraceBlock::CLASSData},           {"ComplexFilterData", &RdbTraceBlock::ComplexFilterData},
      {"TTYData", &RdbTraceBlock::TTYData},               {"MIIData", &RdbTraceBlock::MIIData},
  };
  for (const auto& c : kColumns) {
    // The match is exact and case-sensitive. The returned pointer belongs to the block's text and
    // must not be kept beyond a change of that field.
    if (std::strcmp(c.column, name) == 0) return (this->*c.field).c_str();
  }
  return "n/a";
}

std::string RdbTraceBlock::getEffectiveFileName() const {
  // Setting an empty alternative name therefore brings FileName back.
  return alternativeFileName_.empty() ? FileName : alternativeFileName_.str();
}

bool RdbTraceBlock::isLssBlock() const {
  // All three conditions must hold. The flag is false after construction, so a block counts as LSS
  // only after setLssFlag(true); a longer path such as "data/lss/" does not match.
  return lssFlag_ && FilePath == "lss/" && Comment.find("lss0x") != std::string::npos;
}

std::string RdbTraceBlock::getLssFileId() const {
  // The parts are joined without adding a separator, so the root path has to end with one:
  // "/data/" + "a/b/" + "c.dat". FileName is used even when an alternative name is set.
  if (!isLssBlock()) return getDataRootPath() + FilePath.str() + FileName;
  const std::string& comment = Comment.str();
  // The + 3 steps over "lss" to the "0x". For the comment "lss0x1F, ok" the digits are "0x1F", the
  // value is 31 and the result is "31".
  const size_t start = comment.find("lss") + 3;
  // The set contains "x" so that the prefix does not end the number. With no other character
  // following, end is npos and the rest of the comment is taken.
  const size_t end = comment.find_first_not_of("0123456789abcdefABCDEFx", start);
  const std::string digits = comment.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // std::stoul reads the optional "0x" and stops at the first non-digit, as the id needs.
  const unsigned long long value = std::stoull(digits, nullptr, 16);
  // Catches values that fit 64 bits but not 32: 0xFFFFFFFF passes as "4294967295", 0x100000000
  // throws. Still larger numbers already make std::stoull throw the same exception type.
  if (value > std::numeric_limits<uint32_t>::max()) throw std::out_of_range("lss file id beyond 32 bits");
  return std::to_string(value);
}

std::ostream& operator<<(std::ostream& os, const RdbTraceBlock& b) {
  // Some labels differ from the column names, such as BlockNr, CfgBUFile, and DataEndTimeGPS for
  // DataEndGPS, so a search through logs must use these. The five in-memory fields are not
  // printed.
  os << "TraceEntryId=" << b.TraceEntryId << ", DataBaseEntryId=" << b.DataBaseEntryId
     << ", LoggerModuleName=" << b.LoggerModuleName << "\n, FilePath=" << b.FilePath << "\n, FileName=" << b.FileName
     << "\n, DataFileSize=" << b.DataFileSize << ", DataSize=" << b.DataSize
     << "\n, DataStartTimeUTC=" << b.DataStartTimeUTC << ", DataEndTimeUTC=" << b.DataEndTimeUTC
     << "\n, DataStartGPS=" << b.DataStartGPS << ", DataEndTimeGPS=" << b.DataEndGPS << "\n, BlockNr=" << b.BlockNumber
     << ", TimeZone=" << b.TimeZone << ", CfgBUFile=" << b.CfgBackupFile << "\n, CAN_CANextData=" << b.CAN_CANextData
     << ", MOST25Data=" << b.MOST25Data << ", SerialData=" << b.SerialData << "\n, EthernetData=" << b.EthernetData
     << ", FlexRayData=" << b.FlexRayData << ", LINData=" << b.LINData << "\n, ApixData=" << b.ApixData
     << ", MOST150Data=" << b.MOST150Data << ", CameraData=" << b.CameraData << "\n, AnalogData=" << b.AnalogData
     << ", GpioData=" << b.GpioData << ", AudioData=" << b.AudioData << "\n, CCPXCP=" << b.CCPXCPData
     << ", Diag=" << b.DiagData << ", GPS=" << b.GPSData << "\n, ECL=" << b.ECLData << ", CLASS=" << b.CLASSData
     << ", ComplexFilter=" << b.ComplexFilterData << "\n, TTY=" << b.TTYData << ", MIIData=" << b.MIIData
     << ", Comment=" << b.Comment;
  return os;
}
