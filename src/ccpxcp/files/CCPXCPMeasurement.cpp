#include "ccpxcp/files/CCPXCPMeasurement.h"

#include <iterator>
#include <string_view>
#include <utility>

#include <xercesc/sax2/Attributes.hpp>

#include "ccpxcp/OwnedMaps.h"
#include "common/ClientLogHandler.h"
#include "common/XmlSafety.h"

namespace {

using Base = ConfigFileBase;
using namespace ccp_xcp;

constexpr const char* kMeasurementEndElement = "CCPXCPMeasurement::endElement";

template <class Device>
std::unique_ptr<Device> combine(const DeviceConfigBase* measureDevice, const DeviceConfigBase* configDevice,
                                const char* method) {
  const auto* measure = dynamic_cast<const Device*>(measureDevice);
  if (measure == nullptr) {
    ClientLogHandler::log(
        LogLevel::Error, method,
        measureDevice ? "Measure device cast error, deviceId=" + std::to_string(unsigned{measureDevice->deviceId}) + "."
                      : std::string("Measure device cast error, no device."));
    return nullptr;
  }
  const auto* config = dynamic_cast<const Device*>(configDevice);
  if (config == nullptr) {
    ClientLogHandler::log(
        LogLevel::Error, method,
        configDevice ? "Config device cast error, deviceId=" + std::to_string(unsigned{configDevice->deviceId}) + "."
                     : std::string("Config device cast error, no device."));
    return nullptr;
  }
  auto result = std::make_unique<Device>(*config);
  result->startCondition = measure->startCondition;
  result->stopCondition = measure->stopCondition;
  result->signals = measure->signals;
  mergeClones(result->daqLists, measure->daqLists);
  mergeClones(result->eventChannels, measure->eventChannels);
  mergeClones(result->daqTransports, measure->daqTransports);
  mergeClones(result->compuMethods, measure->compuMethods);
  mergeClones(result->mCompuTabs, measure->mCompuTabs);
  if constexpr (std::is_same_v<Device, XCPDeviceConfig>) result->copyDaqProcessorFields(*measure);
  return result;
}

void measurementWarning(const std::string& text) {
  ClientLogHandler::log(LogLevel::Warning, kMeasurementEndElement, text);
}
void measurementError(const std::string& text) { ClientLogHandler::log(LogLevel::Error, kMeasurementEndElement, text); }

}  // namespace

CCPXCPMeasurement::CCPXCPMeasurement(const LoggerConfigPaths* paths) : CCPXCPReaderBase(4, kRootElement, paths) {
  setDefaults();
  registerElements();
  readConfigFile();
}

CCPXCPMeasurement::CCPXCPMeasurement(const LoggerConfigPaths* paths, std::string_view text, const std::string& systemId)
    : CCPXCPReaderBase(4, kRootElement, paths) {
  setDefaults();
  registerElements();
  readConfigText(text, systemId);
}

CCPXCPMeasurement::~CCPXCPMeasurement() = default;

void CCPXCPMeasurement::registerElements() {
  auto string = [](std::string* target) { return std::make_shared<Base::StringParser>(target); };
  auto boolean = [](bool* target) { return std::make_shared<Base::BoolParser>(target); };
  auto real = [](double* target) { return std::make_shared<Base::DoubleParser>(target); };
  auto u8 = [](uint8_t* target) { return std::make_shared<Base::IntParser<uint8_t>>(target); };
  auto u16 = [](uint16_t* target) { return std::make_shared<Base::IntParser<uint16_t>>(target); };
  XCPDeviceConfig& x = xcpDeviceValues;
  MeasureSignal& s = signalValues;
  const std::pair<const char*, parseptr_t> table[] = {
      {kRootElement, nullptr},
      {"deviceID", u8(&deviceValues.deviceId)},
      {"daqConfigType", std::make_shared<DaqConfigTypeParser>(&x.daqConfigType, this)},
      {"maxDaq", u16(&x.maxDaq)},
      {"maxEventChannel", u16(&x.maxEventChannels)},
      {"minDaq", u8(&x.minDaq)},
      {"odtOptimisationType", std::make_shared<OptimisationTypeParser>(&x.odtOptimisationType, this)},
      {"daqAddressExtensionType", std::make_shared<AddressExtensionTypeParser>(&x.daqAddressExtension, this)},
      {"identificationFieldType", std::make_shared<IdentificationFieldTypeParser>(&x.identFieldType, this)},
      {"odtEntrySizeGranularity", std::make_shared<OdtEntrySizeGranularityParser>(&x.odtEntrySizeGranularity, this)},
      {"maxOdtEntrySizeDaq", u8(&x.maxOdtEntrySizeDaq)},
      {"overloadIndication", std::make_shared<OverloadIndicationTypeParser>(&x.overloadIndicationType, this)},
      {"daqAlternatingSupported", boolean(&x.daqAlternatingSupported)},
      {"prescalerSupported", boolean(&x.prescalerSupported)},
      {"resumeSupported", boolean(&x.resumeSupported)},
      {"storeDaqSupported", boolean(&x.storeDaqSupported)},
      {"timestampSupported", boolean(&x.timestampSupported)},
      {"timestampTicks", u16(&x.timestampTicks)},
      {"timestampFieldType", std::make_shared<TimestampFieldTypeParser>(&x.timestampType, this)},
      {"timestampUnit", std::make_shared<TimeUnitParser>(&x.timestampUnit, this)},
      {"timestampFixed", boolean(&x.timestampFixed)},
      {"pidOffSupported", boolean(&x.pidOffSupported)},
      {"daq", nullptr},
      {"ccpDaq", nullptr},
      {"xcpDaq", nullptr},
      {"daqNo", u16(&daqNo)},
      {"name", nullptr},
      {"transportID", u16(&transportId)},
      {"daqLength", u8(&daqListValues.daqLength)},
      {"eventChNo", u16(&eventChNo)},
      {"firstPID", std::make_shared<Base::HexParser<uint8_t>>(&daqListValues.firstPid)},
      {"eventMutable", boolean(&ccpDaqListValues.eventMutable)},
      {"prescaler", nullptr},
      {"direction", std::make_shared<DirectionTypeParser>(&direction, this)},
      {"maxOdt", u8(&xcpDaqListValues.maxOdt)},
      {"maxOdtEntry", u8(&xcpDaqListValues.maxOdtEntry)},
      {"eventFixed", boolean(&xcpDaqListValues.eventFixed)},
      {"defEventChNo", nullptr},
      {"availEventChNo", u16(&availEventChNo)},
      {"predefined", boolean(&xcpDaqListValues.predefined)},
      {"priority", u8(&priority)},
      {"enableTimestamp", boolean(&xcpDaqListValues.enableTimestamp)},
      {"switchPidOff", boolean(&xcpDaqListValues.switchPidOff)},
      {"enableAlternatingMode", boolean(&xcpDaqListValues.enableAlternatingMode)},
      {"startSynchronously", boolean(&xcpDaqListValues.startSynchronously)},
      {"ccpDAQTransport", nullptr},
      {"id", nullptr},
      {"idType", std::make_shared<Base::CantypeParser>(&daqTransportValues.canIdType)},
      {"canDAQTransport", nullptr},
      {"idFixed", boolean(&canDaqTransportValues.canIdfixed)},
      {"eventChannel", nullptr},
      {"ccpEventChannel", nullptr},
      {"timeFactor", u16(&timeFactor)},
      {"scaleUnit", u16(&scaleUnit)},
      {"xcpEventChannel", nullptr},
      {"shortName", nullptr},
      {"timeCycle", u8(&xcpEventChannelValues.timeCycle)},
      {"timeUnit", std::make_shared<TimeUnitParser>(&eventTimeUnit, this)},
      {"maxDaqNo", u8(&xcpEventChannelValues.maxDaqNo)},
      {"consistency", std::make_shared<EventChannelConsistencyParser>(&xcpEventChannelValues.consistency, this)},
      {"startCondition", nullptr},
      {"stopCondition", nullptr},
      {"condition", std::make_shared<ConditionEventParser>(&condition.event, this)},
      {"complexTriggerID", u16(&condition.complexTriggerId)},
      {"measurement", nullptr},
      {"signal", nullptr},
      {"signalNo", u16(&s.signalNo)},
      {"dataType", std::make_shared<MeasureSignalDataTypeParser>(&s.dataType, this)},
      {"execution", nullptr},
      {"mode", std::make_shared<ExecutionModeParser>(&s.executionMode.mode, this)},
      {"interval", u16(&s.executionMode.interval)},
      {"address", nullptr},
      {"addressU32", std::make_shared<Base::HexParser<uint32_t>>(&s.address.address)},
      {"extension", std::make_shared<Base::HexParser<uint8_t>>(&s.address.addressExt)},
      {"minValue", real(&s.minValue)},
      {"maxValue", real(&s.maxValue)},
      {"physUnit", string(&s.physUnit)},
      {"comment", string(&s.comment)},
      {"odtNo", u8(&s.mOdtNo)},
      {"odtElementNo", u16(&s.mOdtElementNo)},
      {"bitMask", nullptr},
      {"mask", std::make_shared<Base::HexParser<uint64_t>>(&s.mBitMask.mask)},
      {"signExtend", boolean(&s.mBitMask.signExtend)},
      {"shift", std::make_shared<Base::IntParser<int8_t>>(&s.mBitMask.shiftNo)},
      {"compuMethodRef", string(&s.mCompuMethodRef)},
      {"bitOffset", u8(&s.bitOffset)},
      {"conversion", nullptr},
      {"compuMethods", nullptr},
      {"compuMethodIdentical", nullptr},
      {"format", string(&compuMethodValues.format)},
      {"unit", string(&compuMethodValues.unit)},
      {"compuMethodLinear", nullptr},
      {"factor", real(&linearCompuMethodValues.factor)},
      {"offset", real(&linearCompuMethodValues.offset)},
      {"compuMethodRatFunc", nullptr},
      {"coeffA", real(&ratFuncCompuMethodValues.coeffA)},
      {"coeffB", real(&ratFuncCompuMethodValues.coeffB)},
      {"coeffC", real(&ratFuncCompuMethodValues.coeffC)},
      {"coeffD", real(&ratFuncCompuMethodValues.coeffD)},
      {"coeffE", real(&ratFuncCompuMethodValues.coeffE)},
      {"coeffF", real(&ratFuncCompuMethodValues.coeffF)},
      {"compuMethodForm", nullptr},
      {"formula", string(&formCompuMethodValues.formula)},
      {"compuMethodTab", nullptr},
      {"compuTabRef", string(&tabCompuMethodValues.compuTabRef)},
      {"compuTabs", nullptr},
      {"compuTabVerbal", nullptr},
      {"compuTabVerbalRange", nullptr},
      {"defaultValue", string(&compuTabValues.defValue)},
      {"compuTabRow", nullptr},
      {"inValue", real(&inValue)},
      {"outValue", nullptr},
      {"inValueMin", real(&rangeRow.inValueMin)},
      {"inValueMax", real(&rangeRow.inValueMax)},
      {"compuTabNum", nullptr},
      {"interpolation", boolean(&numCompuTabValues.interpolation)},
      {"defaultValueNumeric", real(&numCompuTabValues.defValueNum)},
      {"CCPDevice", nullptr},
      {"XCPDevice", nullptr},
  };
  for (const auto& [element, parser] : table) parsers.emplace(element, parser);

  switched_.signalName = string(&signalValues.name);
  switched_.sharedName = string(&name);
  switched_.signalShortName = string(&signalValues.shortName);
  switched_.sharedShortName = string(&shortName);
  switched_.signalDefEventChNo = u16(&signalValues.defEventChNo);
  switched_.sharedDefEventChNo = u16(&defEventChNo);
  switched_.outValueText = string(&outValueText);
  switched_.outValueNumber = real(&outValueNumber);
  switched_.transportCanId = std::make_shared<Base::IntParser<uint32_t>>(&daqTransportValues.canId);
  switched_.conversionId = string(&conversionId);
  switched_.ccpPrescaler = u16(&ccpDaqListValues.prescaler);
  switched_.xcpPrescaler = u8(&xcpDaqListValues.prescaler);
  switched_.name = &parsers.find("name")->second;
  switched_.shortName = &parsers.find("shortName")->second;
  switched_.defEventChNo = &parsers.find("defEventChNo")->second;
  switched_.outValue = &parsers.find("outValue")->second;
  switched_.id = &parsers.find("id")->second;
  switched_.prescaler = &parsers.find("prescaler")->second;
  routeSignalElements(false);
}

void CCPXCPMeasurement::routeSignalElements(bool signal) {
  *switched_.name = signal ? switched_.signalName : switched_.sharedName;
  *switched_.shortName = signal ? switched_.signalShortName : switched_.sharedShortName;
  *switched_.defEventChNo = signal ? switched_.signalDefEventChNo : switched_.sharedDefEventChNo;
}

CCPXCPMeasurement::Tag CCPXCPMeasurement::tagOf(std::string_view name) {
  // Asked for every element: a scan of a short table, where a length decides most entries,
  // costs less than hashing the name.
  static constexpr std::pair<std::string_view, Tag> kTags[] = {
      {"CCPDevice", Tag::CCPDevice},
      {"XCPDevice", Tag::XCPDevice},
      {"signal", Tag::Signal},
      {"shift", Tag::Shift},
      {"stopCondition", Tag::StopCondition},
      {"startCondition", Tag::StartCondition},
      {"ccpDaq", Tag::CcpDaq},
      {"daq", Tag::Daq},
      {"xcpDaq", Tag::XcpDaq},
      {"ccpDAQTransport", Tag::CcpDaqTransport},
      {"canDAQTransport", Tag::CanDaqTransport},
      {"conversion", Tag::Conversion},
      {"ccpEventChannel", Tag::CcpEventChannel},
      {"eventChannel", Tag::CcpEventChannel},
      {"xcpEventChannel", Tag::XcpEventChannel},
      {"compuMethodIdentical", Tag::CompuMethodIdentical},
      {"compuMethodLinear", Tag::CompuMethodLinear},
      {"compuMethodRatFunc", Tag::CompuMethodRatFunc},
      {"compuMethodForm", Tag::CompuMethodForm},
      {"compuMethodTab", Tag::CompuMethodTab},
      {"compuTabRow", Tag::CompuTabRow},
      {"compuTabVerbal", Tag::CompuTabVerbal},
      {"compuTabVerbalRange", Tag::CompuTabVerbalRange},
      {"compuTabNum", Tag::CompuTabNum},
      {"availEventChNo", Tag::AvailEventChNo},
  };
  for (const auto& [text, tag] : kTags) {
    if (text.size() == name.size() && text == name) return tag;
  }
  return Tag::None;
}

void CCPXCPMeasurement::startDocument() {
  ConfigFileBase::startDocument();
  openTags_.clear();
}

void CCPXCPMeasurement::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                     const xercesc::Attributes& attributes) {
  ConfigFileBase::startElement(uri, localname, qname, attributes);
  // An element the table does not know leaves currentElement empty: no tag, at its end too.
  const Tag tag = tagOf(currentElement);
  openTags_.push_back(tag);
  switch (tag) {
    case Tag::Signal:
      inSignal = true;
      routeSignalElements(true);
      break;
    case Tag::Shift: {
      static const auto kDirection = XmlSafety::fromUtf8("direction");
      const XMLCh* value = attributes.getValue(kDirection.c_str());
      const std::string text = value ? XmlSafety::toUtf8(value) : std::string();
      if (text == "left")
        signalValues.mBitMask.shiftRight = false;
      else if (text == "right")
        signalValues.mBitMask.shiftRight = true;
      else
        throwParseError("missing required attribute 'direction'");
      break;
    }
    case Tag::CompuTabVerbal:
      compuTabKind = CompuTabBase::VERBAL;
      *switched_.outValue = switched_.outValueText;
      break;
    case Tag::CompuTabVerbalRange:
      compuTabKind = CompuTabBase::VERBAL_RANGE;
      *switched_.outValue = switched_.outValueText;
      break;
    case Tag::CompuTabNum:
      compuTabKind = CompuTabBase::NUMERICAL;
      *switched_.outValue = switched_.outValueNumber;
      break;
    case Tag::CcpDaqTransport:
    case Tag::CanDaqTransport: *switched_.id = switched_.transportCanId; break;
    case Tag::Conversion: *switched_.id = switched_.conversionId; break;
    case Tag::Daq:
      *switched_.prescaler = switched_.ccpPrescaler;
      legacyDaqSeen = true;
      break;
    case Tag::CcpDaq: *switched_.prescaler = switched_.ccpPrescaler; break;
    case Tag::XcpDaq: *switched_.prescaler = switched_.xcpPrescaler; break;
    default: break;
  }
}

void CCPXCPMeasurement::endTag(const std::string& element) { endTag(tagOf(element)); }

void CCPXCPMeasurement::endTag(const XMLCh* localname) {
  if (openTags_.empty()) return CCPXCPReaderBase::endTag(localname);
  const Tag tag = openTags_.back();
  openTags_.pop_back();
  endTag(tag);
}

void CCPXCPMeasurement::endTag(Tag tag) {
  switch (tag) {
    case Tag::CCPDevice: completeDevice(ccpDeviceValues); break;
    case Tag::XCPDevice: completeDevice(xcpDeviceValues); break;
    case Tag::Signal: completeSignal(); break;
    case Tag::StopCondition:
      deviceValues.stopCondition = condition;
      condition.init();
      break;
    case Tag::StartCondition:
      (inSignal ? signalValues.startCondition : deviceValues.startCondition) = condition;
      condition.init();
      break;
    case Tag::CcpDaq:
    case Tag::Daq: completeCcpDaqList(); break;
    case Tag::XcpDaq: completeXcpDaqList(); break;
    case Tag::CcpDaqTransport: completeDaqTransport(false); break;
    case Tag::CanDaqTransport: completeDaqTransport(!legacyDaqSeen); break;
    case Tag::Conversion: *switched_.id = nullptr; break;
    case Tag::CcpEventChannel:
      ccpEventChannelValues.name = name;
      ccpEventChannelValues.timeFactor = timeFactor;
      ccpEventChannelValues.scaleUnit = scaleUnit;
      ccpEventChannelValues.channelNo = eventChNo;
      storeReplacing(deviceValues.eventChannels, eventChNo, ccpEventChannelValues.clone(), "event channel",
                     kMeasurementEndElement);
      ccpEventChannelValues.init();
      if (eventChNo > 255) measurementError("CCP: eventChNo > 255 is not allowed!" + positionText());
      eventChNo = timeFactor = scaleUnit = 0;
      name.clear();
      break;
    case Tag::XcpEventChannel:
      xcpEventChannelValues.name = name;
      xcpEventChannelValues.shortName = shortName;
      xcpEventChannelValues.channelNo = eventChNo;
      xcpEventChannelValues.direction = direction;
      xcpEventChannelValues.priority = priority;
      xcpEventChannelValues.timeUnit = static_cast<uint32_t>(eventTimeUnit);
      storeReplacing(deviceValues.eventChannels, eventChNo, xcpEventChannelValues.clone(), "event channel",
                     kMeasurementEndElement);
      if (eventChNo > 0xFFFE) measurementError("XCP: eventChNo > 0xfffe is not allowed!" + positionText());
      xcpEventChannelValues.init();
      eventChNo = 0;
      priority = 0;
      name.clear();
      shortName.clear();
      eventTimeUnit = xcp::timestampUnit_t::UNIT_1NS;
      direction = xcp::daqDirection_t::DAQ;
      break;
    case Tag::CompuMethodIdentical: completeCompuMethod(identicalCompuMethodValues); break;
    case Tag::CompuMethodLinear: completeCompuMethod(linearCompuMethodValues); break;
    case Tag::CompuMethodRatFunc: completeCompuMethod(ratFuncCompuMethodValues); break;
    case Tag::CompuMethodForm: completeCompuMethod(formCompuMethodValues); break;
    case Tag::CompuMethodTab: completeCompuMethod(tabCompuMethodValues); break;
    case Tag::CompuTabRow: completeCompuTabRow(); break;
    case Tag::CompuTabVerbal: completeCompuTab(verbalCompuTabValues); break;
    case Tag::CompuTabVerbalRange: completeCompuTab(verbalRangeCompuTabValues); break;
    case Tag::CompuTabNum: completeCompuTab(numCompuTabValues); break;
    case Tag::AvailEventChNo:
      (inSignal ? signalValues.availEventChNo : availEventChNos).push_back(availEventChNo);
      availEventChNo = 0;
      break;
    default: break;
  }
}

template <class Device>
void CCPXCPMeasurement::completeDevice(Device& kindValues) {
  // The signals (thousands on a large device) are collected apart and move into the stored
  // device instead of being copied twice.
  kindValues.copyBaseConfig(deviceValues);
  const uint8_t id = kindValues.deviceId;
  auto device = std::make_unique<Device>(kindValues);
  device->signals = signalLoader.take();
  storeReplacing(devices, id, std::move(device), "device", kMeasurementEndElement);
  if constexpr (std::is_same_v<Device, XCPDeviceConfig>) {
    if (kindValues.timestampFixed) measurementWarning("XCP: Fixed timestamp is currently not supported!");
    if (kindValues.timestampType != xcp::timestampSize_t::NO)
      measurementWarning("XCP: timestamp is currently not supported!");
    if (kindValues.overloadIndicationType != xcp::overloadIndication_t::NO)
      measurementWarning("XCP: Overload indication is currently not supported!");
    if (kindValues.odtEntrySizeGranularity != xcp::odtEntrySizeGranularity_t::BYTE)
      measurementWarning("XCP: ODT_ENTRY_SIZE_GRANULARITY != BYTE was never tested and will cause major problems!");
    if (kindValues.odtOptimisationType != xcp::optimisationType_t::DEFAULT)
      measurementWarning("XCP: ODT optimisation is currently not supported!");
  }
  // Values of one device kind never reach a device of the other.
  deviceValues.init();
  ccpDeviceValues.init();
  xcpDeviceValues.init();
}

void CCPXCPMeasurement::completeSignal() {
  inSignal = false;
  routeSignalElements(false);
  signalValues.mDaqNo = daqNo;
  const bool withBitOffset = signalValues.bitOffset != MeasureSignal::kNoBitOffset;
  const uint16_t number = signalValues.signalNo;
  storeReplacing(signalLoader, number, std::move(signalValues), "signal", kMeasurementEndElement);
  if (withBitOffset) measurementWarning("XCP: bit offset is currently not supported!");
  signalValues.init();
}

void CCPXCPMeasurement::completeCcpDaqList() {
  daqListValues.daqNo = daqNo;
  daqListValues.name = name;
  daqListValues.transportId = transportId;
  daqListValues.eventChNo = eventChNo;
  ccpDaqListValues.assignDaqListBase(daqListValues);
  ccpDaqListValues.timeFactor = timeFactor;
  ccpDaqListValues.scaleUnit = scaleUnit;
  storeReplacing(deviceValues.daqLists, daqNo, ccpDaqListValues.clone(), "DAQ list", kMeasurementEndElement);
  if (daqNo > 255) measurementError("CCP: daqNo > 255 is not allowed!" + positionText());
  if (eventChNo > 255) measurementError("CCP: eventChNo > 255 is not allowed!" + positionText());
  daqListValues.init();
  ccpDaqListValues.init();
  daqNo = transportId = eventChNo = timeFactor = scaleUnit = 0;
  name.clear();
  *switched_.prescaler = nullptr;
}

void CCPXCPMeasurement::completeXcpDaqList() {
  daqListValues.daqNo = daqNo;
  daqListValues.name = name;
  daqListValues.transportId = transportId;
  daqListValues.eventChNo = eventChNo;
  xcpDaqListValues.assignDaqListBase(daqListValues);
  xcpDaqListValues.supDirection = direction;
  xcpDaqListValues.priority = priority;
  xcpDaqListValues.defEventChNo = defEventChNo;
  xcpDaqListValues.availEventChNo = availEventChNos;
  storeReplacing(deviceValues.daqLists, daqNo, xcpDaqListValues.clone(), "DAQ list", kMeasurementEndElement);
  if (xcpDaqListValues.enableTimestamp) measurementWarning("XCP: Enabled timestamp is currently not supported!");
  if (xcpDaqListValues.switchPidOff) measurementWarning("XCP: Switch PID off is currently not supported!");
  if (xcpDaqListValues.enableAlternatingMode)
    measurementWarning("XCP: Enabled alternating mode is currently not supported!");
  if (xcpDaqListValues.startSynchronously) measurementWarning("XCP: Start synchronously is currently not supported!");
  daqListValues.init();
  xcpDaqListValues.init();
  daqNo = transportId = eventChNo = 0;
  priority = 0;
  name.clear();
  defEventChNo = XcpDaqList::kNoEventChannel;
  availEventChNos.clear();
  direction = xcp::daqDirection_t::DAQ;
  *switched_.prescaler = nullptr;
}

void CCPXCPMeasurement::completeDaqTransport(bool asCan) {
  daqTransportValues.id = transportId;
  if (asCan) {
    canDaqTransportValues.assignCCPDAQTransport(daqTransportValues);
    if (!canDaqTransportValues.canIdfixed)
      measurementWarning("XCP: Variable DAQ CAN ID is not supported at the moment!" + positionText());
    storeReplacing(deviceValues.daqTransports, transportId, canDaqTransportValues.clone(), "DAQ transport",
                   kMeasurementEndElement);
  } else {
    storeReplacing(deviceValues.daqTransports, transportId, daqTransportValues.clone(), "DAQ transport",
                   kMeasurementEndElement);
  }
  transportId = 0;
  *switched_.id = nullptr;
  daqTransportValues.init();
  canDaqTransportValues.init();
}

void CCPXCPMeasurement::completeCompuMethod(CompuMethodBase& kindValues) {
  compuMethodValues.id = conversionId;
  kindValues.id = compuMethodValues.id;
  kindValues.format = compuMethodValues.format;
  kindValues.unit = compuMethodValues.unit;
  storeReplacing(deviceValues.compuMethods, kindValues.id, kindValues.clone(), "computation method",
                 kMeasurementEndElement);
  resetConversionValues();
}

void CCPXCPMeasurement::completeCompuTabRow() {
  switch (compuTabKind) {
    case CompuTabBase::VERBAL: verbalCompuTabValues.rows.push_back({inValue, outValueText}); break;
    case CompuTabBase::VERBAL_RANGE:
      rangeRow.outValue = outValueText;
      verbalRangeCompuTabValues.rows.push_back(rangeRow);
      break;
    case CompuTabBase::NUMERICAL: numCompuTabValues.rows.push_back({inValue, outValueNumber}); break;
    default: break;
  }
  // A row without an in-value of its own never takes the previous row's.
  inValue = 0.0;
  outValueText.clear();
  outValueNumber = 0.0;
  rangeRow = {};
}

void CCPXCPMeasurement::completeCompuTab(CompuTabBase& kindValues) {
  compuTabValues.id = conversionId;
  kindValues.id = compuTabValues.id;
  kindValues.defValue = compuTabValues.defValue;
  storeReplacing(deviceValues.mCompuTabs, kindValues.id, kindValues.clone(), "computation table",
                 kMeasurementEndElement);
  *switched_.outValue = nullptr;
  resetConversionValues();
}

void CCPXCPMeasurement::resetConversionValues() {
  conversionId.clear();
  compuMethodValues.init();
  formCompuMethodValues.init();
  identicalCompuMethodValues.init();
  linearCompuMethodValues.init();
  ratFuncCompuMethodValues.init();
  tabCompuMethodValues.init();
  compuTabKind = CompuTabBase::UNKNOWN;
  inValue = 0.0;
  outValueText.clear();
  outValueNumber = 0.0;
  rangeRow = {};
  compuTabValues.init();
  verbalCompuTabValues.init();
  verbalRangeCompuTabValues.init();
  numCompuTabValues.init();
}

void CCPXCPMeasurement::setDefaults() {
  inSignal = false;
  if (switched_.name != nullptr) routeSignalElements(false);
  name.clear();
  shortName.clear();
  condition.init();
  daqNo = transportId = 0;
  daqTransportValues.init();
  canDaqTransportValues.init();
  signalValues.init();
  daqListValues.init();
  ccpDaqListValues.init();
  xcpDaqListValues.init();
  deviceValues.init();
  signalLoader.clear();
  ccpDeviceValues.init();
  xcpDeviceValues.init();
  ccpEventChannelValues.init();
  xcpEventChannelValues.init();
  eventChNo = 0;
  defEventChNo = XcpDaqList::kNoEventChannel;
  availEventChNos.clear();
  timeFactor = scaleUnit = 0;
  direction = xcp::daqDirection_t::DAQ;
  priority = 0;
  eventTimeUnit = xcp::timestampUnit_t::UNIT_1NS;
  resetConversionValues();
  devices.clear();
  legacyDaqSeen = false;
}

const DeviceConfigBase* CCPXCPMeasurement::getMeasureDevice(uint8_t deviceId) const {
  return findOwned(devices, deviceId);
}

const DeviceConfigBase* CCPXCPMeasurement::getDeviceByIndex(uint64_t index) const {
  if (index >= devices.size()) return nullptr;
  return std::next(devices.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

const CCPXCPMeasurement::SignalMap* CCPXCPMeasurement::getSignals(uint8_t deviceId) const {
  const DeviceConfigBase* d = getMeasureDevice(deviceId);
  return d ? &d->signals : nullptr;
}

const CCPXCPMeasurement::DaqListMap* CCPXCPMeasurement::getDaqLists(uint8_t deviceId) const {
  const DeviceConfigBase* d = getMeasureDevice(deviceId);
  return d ? &d->daqLists : nullptr;
}

const CCPXCPCondition* CCPXCPMeasurement::getStartCondition(uint8_t deviceId) const {
  const DeviceConfigBase* d = getMeasureDevice(deviceId);
  return d ? &d->startCondition : nullptr;
}

const CCPXCPCondition* CCPXCPMeasurement::getStopCondition(uint8_t deviceId) const {
  const DeviceConfigBase* d = getMeasureDevice(deviceId);
  return d ? &d->stopCondition : nullptr;
}

std::unique_ptr<CCPDeviceConfig> CCPXCPMeasurement::combineToNewCCPDevice(const DeviceConfigBase* measureDevice,
                                                                          const DeviceConfigBase* configDevice) {
  return combine<CCPDeviceConfig>(measureDevice, configDevice, "CCPXCPMeasurement::combineToNewCCPDevice");
}

std::unique_ptr<XCPDeviceConfig> CCPXCPMeasurement::combineToNewXCPDevice(const DeviceConfigBase* measureDevice,
                                                                          const DeviceConfigBase* configDevice) {
  return combine<XCPDeviceConfig>(measureDevice, configDevice, "CCPXCPMeasurement::combineToNewXCPDevice");
}

void CCPXCPMeasurement::printConfiguration(std::ostream& os) const {
  os << "[INFO] ==================== CCP XCP measurement ===================" << std::endl;
  os << "[INFO] backup archive: " << getBackupArchive() << std::endl;
  os << "[INFO] Device Items[" << devices.size() << "]:" << std::endl;
  for (const auto& [id, device] : devices) {
    const bool printed = (device->getDeviceType() == DeviceConfigBase::CCP && printAs<CCPDeviceConfig>(os, *device)) ||
                         (device->getDeviceType() == DeviceConfigBase::XCP && printAs<XCPDeviceConfig>(os, *device));
    if (!printed) os << "[ERROR] Unknown device type";
    os << std::endl << "[INFO] *********************" << std::endl << std::endl;
  }
  os << "[INFO] ==================== End of CCP XCP measurement ====================" << std::endl;
}
