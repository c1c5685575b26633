#include "ccpxcp/files/CCPXCPSequenceFileGenerator.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/LoggerConfigPaths.h"
#include "platform/Utf8.h"

namespace {

using namespace ccp_xcp;

constexpr const char* kWriteFile = "CCPXCPSequenceFileGenerator::writeXmlFile";
constexpr const char* kWriteSequence = "CCPXCPSequenceFileGenerator::writeXmlSequence";

void logLine(LogLevel level, const char* method, const std::string& text) {
  ClientLogHandler::log(level, method, text);
}

// Lower-case hexadecimal, at least two digits.
std::string hexCode(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(code));
  return text;
}

// The name as element text that reads back as the same bytes, or false when XML cannot carry
// it: the markup characters and a carriage return (which a reader would turn into a line feed)
// become character references.
bool nameText(const std::string& name, std::string& text) {
  if (!platform::isUtf8(name)) return false;
  text.clear();
  for (const char c : name) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '\r': text += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return false;
        text += c;
    }
  }
  return true;
}

// Writes the bytes under a temporary name in the folder, then renames it to the file's name.
bool replaceFile(const std::string& folder, const std::string& name, const std::string& bytes, std::string& reason) {
  std::string target = folder;
  appendPathSeparator(target);
  target += name;
  std::string temporary = target + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  bool ok = writeFully(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (!ok) reason = std::strerror(errno);
  ok = ::fchmod(fd, 0644) == 0 && ok;
  if (::fsync(fd) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    reason = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

bool CCPXCPSequenceFileGenerator::writeXmlFile(const CCPSequenceMap& ccpSequences, const XCPSequenceMap& xcpSequences) {
  bool isFolder = false;
  if (filePath.empty() || !CommonFunc::pathExists(filePath, &isFolder) || !isFolder) {
    logLine(LogLevel::Error, kWriteFile, "File path doesn't exist.");
    return false;
  }
  std::string path = filePath;
  removeTrailingSeparator(path);
  path += "/" + fileName;
  const bool existed = CommonFunc::pathExists(path);

  std::ostringstream text;
  writeXmlHeader(text);
  for (const auto& [number, sequence] : ccpSequences) {
    if (!writeXmlSequence(text, sequence)) {
      logLine(LogLevel::Error, kWriteFile, "Can't write CCP sequences.");
      return false;
    }
  }
  for (const auto& [number, sequence] : xcpSequences) {
    if (!writeXmlSequence(text, sequence)) {
      logLine(LogLevel::Error, kWriteFile, "Can't write XCP sequences.");
      return false;
    }
  }
  writeXmlFooter(text);

  if (existed) logLine(LogLevel::Warning, kWriteFile, "File already exists -> override file.");
  std::string reason;
  if (!replaceFile(filePath, fileName, text.str(), reason)) {
    logLine(LogLevel::Error, kWriteFile, "Can't create new file or can't override existing file. (" + reason + ")");
    return false;
  }
  if (CommonFunc::getFileSize(path) == 0) {
    logLine(LogLevel::Error, kWriteFile, "File size == '0'.");
    return false;
  }
  logLine(LogLevel::Info, kWriteFile, "File created.");
  return true;
}

void CCPXCPSequenceFileGenerator::writeXmlHeader(std::ostream& os) const {
  const std::string ns = kConfigurationNamespaceUri;
  os << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n\n";
  os << "<qdng:CCPXCPSequence\n";
  os << "    xmlns:qdng=\"" << ns << "\"\n";
  os << "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n";
  os << "    xsi:schemaLocation=\"" << ns << " CCPXCPSequence.xsd\"\n";
  os << "    qdng:backupArchive=\"\">\n\n";
}

bool CCPXCPSequenceFileGenerator::writeXmlSequenceBase(std::ostream& os, const SequenceBase& sequence) const {
  std::string name;
  if (!nameText(sequence.name, name)) {
    logLine(LogLevel::Error, kWriteSequence,
            "Sequence name of sequence " + std::to_string(sequence.sequenceId) + " cannot be written to the file.");
    return false;
  }
  os << "        <name>" << name << "</name>\n";
  os << "        <sequenceID>" << sequence.sequenceId << "</sequenceID>\n";
  os << "        <deviceID>" << unsigned{sequence.deviceId} << "</deviceID>\n";
  os << "        <startCondition>\n";
  os << "            <condition>" << conditionEventName(sequence.startCondition.event) << "</condition>\n";
  os << "            <complexTriggerID>" << sequence.startCondition.complexTriggerId << "</complexTriggerID>\n";
  os << "        </startCondition>\n";
  os << "        <sequenceExecution>\n";
  os << "            <mode>" << sequenceExecutionModeName(sequence.executionMode.mode) << "</mode>\n";
  os << "            <timePeriod>" << sequence.executionMode.periodTime << "</timePeriod>\n";
  os << "        </sequenceExecution>\n";
  return true;
}

bool CCPXCPSequenceFileGenerator::writeXmlSequence(std::ostream& os, const CCPSequence& sequence) const {
  os << "    <CCPSequence>\n";
  if (!writeXmlSequenceBase(os, sequence)) return false;
  if (sequence.cros.size() > kMaxCommands) {
    logLine(LogLevel::Error, kWriteSequence, "Too many CROs (UINT16_MAX).");
    return false;
  }
  for (const auto& [number, cro] : sequence.cros) writeXmlCRO(os, cro);
  os << "    </CCPSequence>\n";
  return true;
}

bool CCPXCPSequenceFileGenerator::writeXmlSequence(std::ostream& os, const XCPSequence& sequence) const {
  os << "    <XCPSequence>\n";
  if (!writeXmlSequenceBase(os, sequence)) return false;
  if (sequence.ctos.size() > kMaxCommands) {
    logLine(LogLevel::Error, kWriteSequence, "Too many CTOs (UINT16_MAX).");
    return false;
  }
  for (const auto& [number, cto] : sequence.ctos) writeXmlCTO(os, cto);
  os << "    </XCPSequence>\n";
  return true;
}

void CCPXCPSequenceFileGenerator::writeXmlCRO(std::ostream& os, const CRO& cro) const {
  os << "        <cro>\n";
  os << "            <croNo>" << cro.number << "</croNo>\n";
  os << "            <cmd>" << hexCode(cro.command) << "</cmd>\n";
  os << "            <croData>";
  writeHexBytes(os, cro.data);
  os << "</croData>\n";
  os << "        </cro>\n";
}

void CCPXCPSequenceFileGenerator::writeXmlCTO(std::ostream& os, const CTO& cto) const {
  os << "        <cto>\n";
  os << "            <ctoNo>" << cto.number << "</ctoNo>\n";
  os << "            <header>";
  writeHexBytes(os, cto.header);
  os << "</header>\n";
  os << "            <pid>" << hexCode(static_cast<int32_t>(cto.pid)) << "</pid>\n";
  os << "            <ctoData>";
  writeHexBytes(os, cto.data);
  os << "</ctoData>\n";
  os << "            <tail>";
  writeHexBytes(os, cto.tail);
  os << "</tail>\n";
  os << "        </cto>\n";
}

void CCPXCPSequenceFileGenerator::writeHexBytes(std::ostream& os, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  os << text;
}

void CCPXCPSequenceFileGenerator::writeXmlFooter(std::ostream& os) const { os << "\n</qdng:CCPXCPSequence>\n"; }
