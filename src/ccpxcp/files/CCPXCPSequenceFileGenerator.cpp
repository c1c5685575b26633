#include "ccpxcp/files/CCPXCPSequenceFileGenerator.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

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
void hexCode(std::string& out, int32_t code) {
  const auto value = static_cast<unsigned>(code);
  char text[16];
  char* end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  if (value < 0x10) out += '0';
  out.append(text, end);
}

// open, the value in decimal, close.
void number(std::string& out, std::string_view open, unsigned value, std::string_view close) {
  char text[16];
  out += open;
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  out += close;
}

void element(std::string& out, std::string_view open, std::string_view text, std::string_view close) {
  out += open;
  out += text;
  out += close;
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

  std::string text;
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
  if (!replaceFile(filePath, fileName, text, reason)) {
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

void CCPXCPSequenceFileGenerator::writeXmlHeader(std::string& out) const {
  const std::string_view ns = kConfigurationNamespaceUri;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n\n";
  out += "<qdng:CCPXCPSequence\n";
  out += "    xmlns:qdng=\"";
  out += ns;
  out += "\"\n";
  out += "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n";
  out += "    xsi:schemaLocation=\"";
  out += ns;
  out += " CCPXCPSequence.xsd\"\n";
  out += "    qdng:backupArchive=\"\">\n\n";
}

bool CCPXCPSequenceFileGenerator::writeXmlSequenceBase(std::string& out, const SequenceBase& sequence) const {
  std::string name;
  if (!nameText(sequence.name, name)) {
    logLine(LogLevel::Error, kWriteSequence,
            "Sequence name of sequence " + std::to_string(sequence.sequenceId) + " cannot be written to the file.");
    return false;
  }
  element(out, "        <name>", name, "</name>\n");
  number(out, "        <sequenceID>", sequence.sequenceId, "</sequenceID>\n");
  number(out, "        <deviceID>", sequence.deviceId, "</deviceID>\n");
  out += "        <startCondition>\n";
  element(out, "            <condition>", conditionEventName(sequence.startCondition.event), "</condition>\n");
  number(out, "            <complexTriggerID>", sequence.startCondition.complexTriggerId, "</complexTriggerID>\n");
  out += "        </startCondition>\n";
  out += "        <sequenceExecution>\n";
  element(out, "            <mode>", sequenceExecutionModeName(sequence.executionMode.mode), "</mode>\n");
  number(out, "            <timePeriod>", sequence.executionMode.periodTime, "</timePeriod>\n");
  out += "        </sequenceExecution>\n";
  return true;
}

bool CCPXCPSequenceFileGenerator::writeXmlSequence(std::string& out, const CCPSequence& sequence) const {
  out += "    <CCPSequence>\n";
  if (!writeXmlSequenceBase(out, sequence)) return false;
  if (sequence.cros.size() > kMaxCommands) {
    logLine(LogLevel::Error, kWriteSequence, "Too many CROs (UINT16_MAX).");
    return false;
  }
  for (const auto& [number, cro] : sequence.cros) writeXmlCRO(out, cro);
  out += "    </CCPSequence>\n";
  return true;
}

bool CCPXCPSequenceFileGenerator::writeXmlSequence(std::string& out, const XCPSequence& sequence) const {
  out += "    <XCPSequence>\n";
  if (!writeXmlSequenceBase(out, sequence)) return false;
  if (sequence.ctos.size() > kMaxCommands) {
    logLine(LogLevel::Error, kWriteSequence, "Too many CTOs (UINT16_MAX).");
    return false;
  }
  for (const auto& [number, cto] : sequence.ctos) writeXmlCTO(out, cto);
  out += "    </XCPSequence>\n";
  return true;
}

void CCPXCPSequenceFileGenerator::writeXmlCRO(std::string& out, const CRO& cro) const {
  out += "        <cro>\n";
  number(out, "            <croNo>", cro.number, "</croNo>\n");
  out += "            <cmd>";
  hexCode(out, static_cast<int32_t>(cro.command));
  out += "</cmd>\n";
  out += "            <croData>";
  writeHexBytes(out, cro.data);
  out += "</croData>\n";
  out += "        </cro>\n";
}

void CCPXCPSequenceFileGenerator::writeXmlCTO(std::string& out, const CTO& cto) const {
  out += "        <cto>\n";
  number(out, "            <ctoNo>", cto.number, "</ctoNo>\n");
  out += "            <header>";
  writeHexBytes(out, cto.header);
  out += "</header>\n";
  out += "            <pid>";
  hexCode(out, static_cast<int32_t>(cto.pid));
  out += "</pid>\n";
  out += "            <ctoData>";
  writeHexBytes(out, cto.data);
  out += "</ctoData>\n";
  out += "            <tail>";
  writeHexBytes(out, cto.tail);
  out += "</tail>\n";
  out += "        </cto>\n";
}

void CCPXCPSequenceFileGenerator::writeHexBytes(std::string& out, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (bytes.empty()) return;
  const size_t at = out.size();
  out.resize(at + 3 * bytes.size() - 1);
  char* p = out.data() + at;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) *p++ = ' ';
    *p++ = kDigits[bytes[i] >> 4];
    *p++ = kDigits[bytes[i] & 0x0F];
  }
}

void CCPXCPSequenceFileGenerator::writeXmlFooter(std::string& out) const { out += "\n</qdng:CCPXCPSequence>\n"; }
