#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ccpxcp/CANDAQTransport.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/MeasureSignalList.h"
#include "ccpxcp/CcpEventChannel.h"
#include "ccpxcp/FormCompuMethod.h"
#include "ccpxcp/IdenticalCompuMethod.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XcpDaqList.h"
#include "ccpxcp/XcpEventChannel.h"
#include "ccpxcp/files/CCPXCPReaderBase.h"
#include "ccpxcp/files/ExactTextParser.h"

// Reader of the CCP/XCP measurement file "CCPXCPMeasurement.xml": for every device measured
// over CCP or XCP its DAQ lists, DAQ transports, event channels, measure signals, computation
// methods and tables, start and stop conditions and, for XCP, its DAQ processor. How a device
// is reached comes from the configuration file; combineToNewCCPDevice and
// combineToNewXCPDevice join a device of each file into one complete device.
//
// Constructed means read: the constructor parses and validates the file at once. Afterwards the
// object is either filled from a valid file or, after an invalid one, empty (isValid tells
// which). It owns its devices; lookups hand out pointers that live as long as the reader.
//
// Values are element texts matched by local name in one flat table. The values of a DAQ list,
// DAQ transport, event channel, signal, condition or computation object collect in working
// members; the object's end tag stores it in the device being read and resets what it used.
// A value belongs to the innermost object it is given in: a signal's name, short name and
// event channels never pass to its DAQ list or to the next signal, and nothing of one DAQ list,
// event channel, condition or table row carries into the next. The one exception kept from the
// stored files' history: once a "daq" element (the old name of "ccpDaq") has been read, every
// later "canDAQTransport" is a CCP DAQ transport.
class CCPXCPMeasurement : public CCPXCPReaderBase {
 public:
  class AddressExtensionTypeParser;
  class ConditionEventParser;
  class DaqConfigTypeParser;
  class DirectionTypeParser;
  class EventChannelConsistencyParser;
  class ExecutionModeParser;
  class IdentificationFieldTypeParser;
  class MeasureSignalDataTypeParser;
  class OdtEntrySizeGranularityParser;
  class OptimisationTypeParser;
  class OverloadIndicationTypeParser;
  class TimeUnitParser;
  class TimestampFieldTypeParser;

  static constexpr const char* kRootElement = "CCPXCPMeasurement";
  static constexpr const char* kFileName = "CCPXCPMeasurement.xml";
  static constexpr const char* kSchemaName = "CCPXCPMeasurement.xsd";

  using SignalMap = ccp_xcp::DeviceConfigBase::SignalMap;
  using DaqListMap = ccp_xcp::DeviceConfigBase::DaqListMap;

  // Reads the file the path record names (not owned; it must outlive the construction).
  explicit CCPXCPMeasurement(const LoggerConfigPaths* paths);
  // Reads the document text; systemId names it in the error lines.
  CCPXCPMeasurement(const LoggerConfigPaths* paths, std::string_view text, const std::string& systemId);
  ~CCPXCPMeasurement() override;

  void startDocument() override;
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  void printConfiguration(std::ostream& os) const;
  void dump(std::ostream& os) const override { printConfiguration(os); }
  void setDefaults() override;

  const ccp_xcp::DeviceConfigBase* getMeasureDevice(uint8_t deviceId) const;
  // In ascending device id; null for an index not below the number of devices.
  const ccp_xcp::DeviceConfigBase* getDeviceByIndex(uint64_t index) const;
  uint64_t getNumberOfDevices() const { return devices.size(); }
  const SignalMap* getSignals(uint8_t deviceId) const;
  const DaqListMap* getDaqLists(uint8_t deviceId) const;
  const ccp_xcp::CCPXCPCondition* getStartCondition(uint8_t deviceId) const;
  const ccp_xcp::CCPXCPCondition* getStopCondition(uint8_t deviceId) const;

  // A new device owned by the caller: the configuration device's settings with the measurement
  // device's conditions, signals, DAQ lists, event channels, DAQ transports and computation
  // objects (the measurement file's winning on equal keys) and, for XCP, its DAQ-processor
  // properties. Null, with an error line, when either device is missing or not of that kind.
  static std::unique_ptr<ccp_xcp::CCPDeviceConfig> combineToNewCCPDevice(const ccp_xcp::DeviceConfigBase* measureDevice,
                                                                         const ccp_xcp::DeviceConfigBase* configDevice);
  static std::unique_ptr<ccp_xcp::XCPDeviceConfig> combineToNewXCPDevice(const ccp_xcp::DeviceConfigBase* measureDevice,
                                                                         const ccp_xcp::DeviceConfigBase* configDevice);

 private:
  // The elements whose start or end tag does more than hand their text to a parser.
  enum class Tag : uint8_t {
    None,
    CCPDevice,
    XCPDevice,
    Signal,
    Shift,
    StopCondition,
    StartCondition,
    CcpDaq,
    Daq,
    XcpDaq,
    CcpDaqTransport,
    CanDaqTransport,
    Conversion,
    CcpEventChannel,
    XcpEventChannel,
    CompuMethodIdentical,
    CompuMethodLinear,
    CompuMethodRatFunc,
    CompuMethodForm,
    CompuMethodTab,
    CompuTabRow,
    CompuTabVerbal,
    CompuTabVerbalRange,
    CompuTabNum,
    AvailEventChNo,
  };
  static Tag tagOf(std::string_view name);

  void endTag(const std::string& name) override;
  void endTag(const XMLCh* localname) override;
  void endTag(Tag tag);
  void registerElements();
  template <class Device>
  void completeDevice(Device& kindValues);
  void completeSignal();
  void completeCcpDaqList();
  void completeXcpDaqList();
  void completeDaqTransport(bool asCan);
  void completeCompuMethod(ccp_xcp::CompuMethodBase& kindValues);
  void completeCompuTab(ccp_xcp::CompuTabBase& kindValues);
  void completeCompuTabRow();
  void resetConversionValues();
  // Points the signal's own elements at the working signal (inSignal) or at the shared members.
  void routeSignalElements(bool inSignal);

  bool legacyDaqSeen = false;
  bool inSignal = false;
  std::string name;
  std::string shortName;
  ccp_xcp::CCPXCPCondition condition;
  uint16_t timeFactor = 0;
  uint16_t scaleUnit = 0;
  uint16_t daqNo = 0;
  uint16_t transportId = 0;
  uint16_t eventChNo = 0;
  uint16_t defEventChNo = ccp_xcp::XcpDaqList::kNoEventChannel;
  uint16_t availEventChNo = 0;
  std::vector<uint16_t> availEventChNos;
  xcp::daqDirection_t direction = xcp::daqDirection_t::DAQ;
  uint8_t priority = 0;
  // The XCP event channel's time unit, kept as its enumeration while it is read.
  xcp::timestampUnit_t eventTimeUnit = xcp::timestampUnit_t::UNIT_1NS;
  ccp_xcp::MeasureSignal signalValues;
  ccp_xcp::CcpEventChannel ccpEventChannelValues;
  ccp_xcp::XcpEventChannel xcpEventChannelValues;
  ccp_xcp::DaqListBase daqListValues;
  ccp_xcp::CcpDaqList ccpDaqListValues;
  ccp_xcp::XcpDaqList xcpDaqListValues;
  ccp_xcp::CCPDAQTransport daqTransportValues;
  ccp_xcp::CANDAQTransport canDaqTransportValues;
  ccp_xcp::DeviceConfigBase deviceValues;
  // The signals of the device being read, in the file's order until the device is complete.
  ccp_xcp::MeasureSignalList::Loader signalLoader;
  ccp_xcp::CCPDeviceConfig ccpDeviceValues;
  ccp_xcp::XCPDeviceConfig xcpDeviceValues;
  std::string conversionId;
  ccp_xcp::CompuMethodBase compuMethodValues;
  ccp_xcp::FormCompuMethod formCompuMethodValues;
  ccp_xcp::IdenticalCompuMethod identicalCompuMethodValues;
  ccp_xcp::LinearCompuMethod linearCompuMethodValues;
  ccp_xcp::RatFuncCompuMethod ratFuncCompuMethodValues;
  ccp_xcp::TabCompuMethod tabCompuMethodValues;
  ccp_xcp::CompuTabBase compuTabValues;
  ccp_xcp::CompuTabBase::type_t compuTabKind = ccp_xcp::CompuTabBase::UNKNOWN;
  double inValue = 0.0;
  std::string outValueText;
  double outValueNumber = 0.0;
  ccp_xcp::VerbalRangeCompuTab::tabRow_t rangeRow;
  ccp_xcp::VerbalCompuTab verbalCompuTabValues;
  ccp_xcp::VerbalRangeCompuTab verbalRangeCompuTabValues;
  ccp_xcp::NumCompuTab numCompuTabValues;
  std::map<uint8_t, std::unique_ptr<ccp_xcp::DeviceConfigBase>> devices;
  // The tags of the elements open now, innermost last: an end tag takes its tag from here.
  std::vector<Tag> openTags_;

  // The parsers that elements take only inside a particular element, made once, and the table
  // entries they go into (entries of the table stay where they are).
  struct SwitchedParsers {
    parseptr_t signalName, sharedName, signalShortName, sharedShortName, signalDefEventChNo, sharedDefEventChNo;
    parseptr_t outValueText, outValueNumber, transportCanId, conversionId, ccpPrescaler, xcpPrescaler;
    parseptr_t *name = nullptr, *shortName = nullptr, *defEventChNo = nullptr, *outValue = nullptr, *id = nullptr,
               *prescaler = nullptr;
  } switched_;
};

// The keyword parsers of the measurement file. Each stores the value of the first equal text
// (exact comparison); any other text stores the parser's fallback, writes its error line with
// the position and makes the file invalid. The sequence file's reader uses the condition parser
// too.
class CCPXCPMeasurement::AddressExtensionTypeParser : public EnumTextParser<xcp::addressExtension_t> {
 public:
  explicit AddressExtensionTypeParser(xcp::addressExtension_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::ConditionEventParser : public EnumTextParser<ccp_xcp::CCPXCPCondition::event_t> {
 public:
  explicit ConditionEventParser(ccp_xcp::CCPXCPCondition::event_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::DaqConfigTypeParser : public EnumTextParser<xcp::daqConfigType_t> {
 public:
  explicit DaqConfigTypeParser(xcp::daqConfigType_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::DirectionTypeParser : public EnumTextParser<xcp::daqDirection_t> {
 public:
  explicit DirectionTypeParser(xcp::daqDirection_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::EventChannelConsistencyParser : public EnumTextParser<xcp::eventConsistency_t> {
 public:
  explicit EventChannelConsistencyParser(xcp::eventConsistency_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::ExecutionModeParser : public EnumTextParser<ccp_xcp::Execution::mode_t> {
 public:
  explicit ExecutionModeParser(ccp_xcp::Execution::mode_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::IdentificationFieldTypeParser : public EnumTextParser<xcp::identificationType_t> {
 public:
  explicit IdentificationFieldTypeParser(xcp::identificationType_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::MeasureSignalDataTypeParser : public EnumTextParser<ccp_xcp::MeasureSignalDataType> {
 public:
  explicit MeasureSignalDataTypeParser(ccp_xcp::MeasureSignalDataType* target,
                                       const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::OdtEntrySizeGranularityParser : public EnumTextParser<xcp::odtEntrySizeGranularity_t> {
 public:
  explicit OdtEntrySizeGranularityParser(xcp::odtEntrySizeGranularity_t* target,
                                         const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::OptimisationTypeParser : public EnumTextParser<xcp::optimisationType_t> {
 public:
  explicit OptimisationTypeParser(xcp::optimisationType_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::OverloadIndicationTypeParser : public EnumTextParser<xcp::overloadIndication_t> {
 public:
  explicit OverloadIndicationTypeParser(xcp::overloadIndication_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::TimeUnitParser : public EnumTextParser<xcp::timestampUnit_t> {
 public:
  explicit TimeUnitParser(xcp::timestampUnit_t* target, const CCPXCPReaderBase* reader = nullptr);
};
class CCPXCPMeasurement::TimestampFieldTypeParser : public EnumTextParser<xcp::timestampSize_t> {
 public:
  explicit TimestampFieldTypeParser(xcp::timestampSize_t* target, const CCPXCPReaderBase* reader = nullptr);
};
