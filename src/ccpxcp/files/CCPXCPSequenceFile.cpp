#include "ccpxcp/files/CCPXCPSequenceFile.h"

#include <iterator>
#include <utility>

#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "common/ClientLogHandler.h"

namespace {

using Base = ConfigFileBase;
using namespace ccp_xcp;

constexpr const char* kSequenceEndElement = "CCPXCPSequenceFile::endElement";

constexpr EnumTextParser<SequenceExecution::mode_t>::Word kSequenceModeWords[] = {
    {"oneTime", SequenceExecution::ONE_TIME}, {"periodic", SequenceExecution::PERIODIC}};

template <class Map>
auto atIndex(const Map& map, uint16_t index) -> decltype(&map.begin()->second) {
  if (index >= map.size()) return nullptr;
  return &std::next(map.begin(), index)->second;
}

template <class Map>
auto byKey(const Map& map, uint16_t key) -> decltype(&map.begin()->second) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

CCPXCPSequenceFile::SequenceExecutionModeParser::SequenceExecutionModeParser(SequenceExecution::mode_t* target,
                                                                             const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kSequenceModeWords, SequenceExecution::UNKNOWN,
                     "CCPXCPSequenceFile::SequenceExecutionModeParser::parse",
                     "Read unknown sequence execution mode: ", "", reader) {}

CCPXCPSequenceFile::CCPXCPSequenceFile(const LoggerConfigPaths* paths) : CCPXCPReaderBase(5, kRootElement, paths) {
  registerElements();
  readConfigFile();
}

CCPXCPSequenceFile::CCPXCPSequenceFile(const LoggerConfigPaths* paths, std::string_view text,
                                       const std::string& systemId)
    : CCPXCPReaderBase(5, kRootElement, paths) {
  registerElements();
  readConfigText(text, systemId);
}

CCPXCPSequenceFile::~CCPXCPSequenceFile() = default;

void CCPXCPSequenceFile::registerElements() {
  auto u16 = [](uint16_t* target) { return std::make_shared<Base::IntParser<uint16_t>>(target); };
  auto bytes = [](std::vector<uint8_t>* target) { return std::make_shared<Base::IntVectorHexParser<uint8_t>>(target); };
  const std::pair<const char*, parseptr_t> table[] = {
      {kRootElement, nullptr},
      {"CCPSequence", nullptr},
      {"XCPSequence", nullptr},
      {"name", std::make_shared<Base::StringParser>(&sequenceValues.name)},
      {"sequenceID", u16(&sequenceValues.sequenceId)},
      {"deviceID", std::make_shared<Base::IntParser<uint8_t>>(&sequenceValues.deviceId)},
      {"startCondition", nullptr},
      {"condition",
       std::make_shared<CCPXCPMeasurement::ConditionEventParser>(&sequenceValues.startCondition.event, this)},
      {"complexTriggerID", u16(&sequenceValues.startCondition.complexTriggerId)},
      {"sequenceExecution", nullptr},
      {"mode", std::make_shared<SequenceExecutionModeParser>(&sequenceValues.executionMode.mode, this)},
      {"timePeriod", u16(&sequenceValues.executionMode.periodTime)},
      {"cro", nullptr},
      {"croNo", u16(&croValues.number)},
      {"cmd", std::make_shared<Base::HexParser<CCP_CRO_Message::cmdCode_t>>(&croValues.command)},
      {"croData", bytes(&croValues.data)},
      {"cto", nullptr},
      {"ctoNo", u16(&ctoValues.number)},
      {"header", bytes(&ctoValues.header)},
      {"pid", std::make_shared<Base::HexParser<XCP_Message::cmdCode_t>>(&ctoValues.pid)},
      {"ctoData", bytes(&ctoValues.data)},
      {"tail", bytes(&ctoValues.tail)},
  };
  for (const auto& [element, parser] : table) parsers.emplace(element, parser);
}

void CCPXCPSequenceFile::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                      const xercesc::Attributes& attributes) {
  ConfigFileBase::startElement(uri, localname, qname, attributes);
  const std::string& element = currentElement;
  if (element == "cro") {
    croValues.init();
  } else if (element == "CCPSequence") {
    sequenceValues.init();
    ccpSequenceValues.init();
  } else if (element == "XCPSequence") {
    sequenceValues.init();
    xcpSequenceValues.init();
  } else if (element == "cto") {
    ctoValues.init();
  }
}

void CCPXCPSequenceFile::endTag(const std::string& element) {
  auto dropLater = [this](const char* what, uint16_t number) {
    ClientLogHandler::log(LogLevel::Warning, kSequenceEndElement,
                          std::string("A later ") + what + " with the number " + std::to_string(number) +
                              " is dropped: the first one stays" + positionText() + ".");
  };
  if (element == "cro") {
    if (!ccpSequenceValues.cros.emplace(croValues.number, croValues).second) dropLater("CRO", croValues.number);
  } else if (element == "CCPSequence") {
    static_cast<SequenceBase&>(ccpSequenceValues) = sequenceValues;
    storeReplacing(ccpSequences, ccpSequenceValues.sequenceId, ccpSequenceValues, "CCP sequence", kSequenceEndElement);
  } else if (element == "XCPSequence") {
    static_cast<SequenceBase&>(xcpSequenceValues) = sequenceValues;
    storeReplacing(xcpSequences, xcpSequenceValues.sequenceId, xcpSequenceValues, "XCP sequence", kSequenceEndElement);
  } else if (element == "cto") {
    if (!xcpSequenceValues.ctos.emplace(ctoValues.number, ctoValues).second) dropLater("CTO", ctoValues.number);
  }
}

void CCPXCPSequenceFile::setDefaults() {
  croValues.init();
  ctoValues.init();
  ccpSequenceValues.init();
  ccpSequences.clear();
  xcpSequenceValues.init();
  xcpSequences.clear();
}

const CCPSequence* CCPXCPSequenceFile::getCCPSequence(uint16_t sequenceId) const {
  return byKey(ccpSequences, sequenceId);
}
const CCPSequence* CCPXCPSequenceFile::getCCPSequenceAt(uint16_t index) const { return atIndex(ccpSequences, index); }
const XCPSequence* CCPXCPSequenceFile::getXCPSequence(uint16_t sequenceId) const {
  return byKey(xcpSequences, sequenceId);
}
const XCPSequence* CCPXCPSequenceFile::getXCPSequenceAt(uint16_t index) const { return atIndex(xcpSequences, index); }

void CCPXCPSequenceFile::printConfiguration(std::ostream& os) const {
  os << "[INFO] ==================== CCP XCP sequence ===================" << std::endl;
  os << "[INFO] backup archive: " << getBackupArchive() << std::endl;
  os << "[INFO] CCPSequence items:" << std::endl;
  for (const auto& [number, sequence] : ccpSequences)
    os << sequence << "[INFO] *********************" << std::endl << std::endl;
  os << "[INFO] XCPSequence items:" << std::endl;
  for (const auto& [number, sequence] : xcpSequences)
    os << sequence << "[INFO] *********************" << std::endl << std::endl;
  os << "[INFO] ==================== End of CCP XCP sequence ====================" << std::endl;
}
