#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ccpxcp/CCPSequence.h"
#include "ccpxcp/XCPSequence.h"

// Writer of the CCP/XCP sequence file "CCPXCPSequence.xml": every CCP sequence, then every XCP
// sequence, in ascending number, one element per line, indented by four blanks a level, lines
// ending with a line feed. Hexadecimal values are lower case without "0x"; byte lists are two
// digits a byte, separated by one blank.
//
// The file is written under a temporary name in the target folder and takes its name only when
// it is complete: a failed call leaves an earlier file as it was. A sequence with more than
// 65,535 commands, or a name the file cannot carry back unchanged (a control character other
// than tab, line feed and carriage return, or bytes that are no UTF-8), fails the call; the
// markup characters of a name are written as character references.
class CCPXCPSequenceFileGenerator {
 public:
  using CCPSequenceMap = std::map<uint16_t, ccp_xcp::CCPSequence>;
  using XCPSequenceMap = std::map<uint16_t, ccp_xcp::XCPSequence>;

  static constexpr size_t kMaxCommands = 65535;

  CCPXCPSequenceFileGenerator() = default;

  // The folder the file goes into.
  void setFilePath(const std::string& path) { filePath = path; }
  const std::string& getFileName() const { return fileName; }

  // Writes the whole file; true when it is complete under its name.
  bool writeXmlFile(const CCPSequenceMap& ccpSequences, const XCPSequenceMap& xcpSequences);

  // The writing steps, each appended to the file's text (a file of many thousand commands is
  // built in one string, without a stream or a format parsed per line).
  void writeXmlHeader(std::string& out) const;
  bool writeXmlSequence(std::string& out, const ccp_xcp::CCPSequence& sequence) const;
  bool writeXmlSequence(std::string& out, const ccp_xcp::XCPSequence& sequence) const;
  bool writeXmlSequenceBase(std::string& out, const ccp_xcp::SequenceBase& sequence) const;
  void writeXmlCRO(std::string& out, const ccp_xcp::CRO& cro) const;
  void writeXmlCTO(std::string& out, const ccp_xcp::CTO& cto) const;
  static void writeHexBytes(std::string& out, const std::vector<uint8_t>& bytes);
  void writeXmlFooter(std::string& out) const;

 private:
  std::string fileName = "CCPXCPSequence.xml";
  std::string filePath;
};
