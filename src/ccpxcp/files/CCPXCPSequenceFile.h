#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "ccpxcp/CCPSequence.h"
#include "ccpxcp/XCPSequence.h"
#include "ccpxcp/files/CCPXCPReaderBase.h"
#include "ccpxcp/files/ExactTextParser.h"

// Reader of the CCP/XCP sequence file "CCPXCPSequence.xml" that CCPXCPSequenceFileGenerator
// writes: the CCP and XCP command sequences by sequence number.
//
// Constructed means read: the constructor parses and validates the file at once; afterwards the
// object holds the sequences of a valid file or, after an invalid one, none (isValid tells
// which). Within a sequence the first command of a number stays (a later one of the same number
// is dropped and reported); of two sequences with the same number the later one replaces the
// earlier (reported as well).
class CCPXCPSequenceFile : public CCPXCPReaderBase {
 public:
  class SequenceExecutionModeParser;

  static constexpr const char* kRootElement = "CCPXCPSequence";
  static constexpr const char* kFileName = "CCPXCPSequence.xml";
  static constexpr const char* kSchemaName = "CCPXCPSequence.xsd";

  explicit CCPXCPSequenceFile(const LoggerConfigPaths* paths);
  CCPXCPSequenceFile(const LoggerConfigPaths* paths, std::string_view text, const std::string& systemId);
  ~CCPXCPSequenceFile() override;

  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  void printConfiguration(std::ostream& os) const;
  void dump(std::ostream& os) const override { printConfiguration(os); }
  void setDefaults() override;

  // Pointers into the results; null when there is no such sequence.
  const ccp_xcp::CCPSequence* getCCPSequence(uint16_t sequenceId) const;
  const ccp_xcp::CCPSequence* getCCPSequenceAt(uint16_t index) const;
  const ccp_xcp::XCPSequence* getXCPSequence(uint16_t sequenceId) const;
  const ccp_xcp::XCPSequence* getXCPSequenceAt(uint16_t index) const;
  const std::map<uint16_t, ccp_xcp::CCPSequence>& getCCPSequences() const { return ccpSequences; }
  const std::map<uint16_t, ccp_xcp::XCPSequence>& getXCPSequences() const { return xcpSequences; }

 private:
  void endTag(const std::string& element) override;
  void registerElements();

  ccp_xcp::CRO croValues;
  ccp_xcp::CTO ctoValues;
  ccp_xcp::SequenceBase sequenceValues;
  ccp_xcp::CCPSequence ccpSequenceValues;
  ccp_xcp::XCPSequence xcpSequenceValues;
  std::map<uint16_t, ccp_xcp::CCPSequence> ccpSequences;
  std::map<uint16_t, ccp_xcp::XCPSequence> xcpSequences;
};

// "oneTime" 0, "periodic" 1; any other text stores 2 (unknown).
class CCPXCPSequenceFile::SequenceExecutionModeParser : public EnumTextParser<ccp_xcp::SequenceExecution::mode_t> {
 public:
  explicit SequenceExecutionModeParser(ccp_xcp::SequenceExecution::mode_t* target,
                                       const CCPXCPReaderBase* reader = nullptr);
};
