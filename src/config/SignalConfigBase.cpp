#include "config/SignalConfigBase.h"

#include <arpa/inet.h>

#include <iterator>
#include <memory>
#include <sstream>
#include <string_view>

#include <xercesc/sax2/Attributes.hpp>

#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "filter/records/GPSSignalTables.h"
#include "messages/ethernet/MacAddress.h"

namespace {

using signalConfigLevel = ConfigConsoleLog::Level;

constexpr uint32_t kSignalConfigBusCan = 1;
constexpr uint32_t kSignalConfigBusFlexRay = 4;
constexpr uint32_t kSignalConfigBusLin = 5;
constexpr uint32_t kSignalConfigBusAnalog = 10;
constexpr uint32_t kSignalConfigBusGpio = 12;
constexpr uint32_t kSignalConfigBusGps = 13;
constexpr uint32_t kSignalConfigBusLogger = 18;
constexpr uint32_t kSignalConfigBusMii = 19;

bool signalConfigIsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal integer in the signed 32-bit range, blanks around it allowed; a negative value
// gives its unsigned 32-bit pattern.
bool signalConfigParseId(std::string_view text, uint32_t& id) {
  while (!text.empty() && signalConfigIsXmlBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && signalConfigIsXmlBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > int64_t{1} << 31) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  id = static_cast<uint32_t>(static_cast<int32_t>(value));
  return true;
}

}  // namespace

SignalConfigBase::SignalConfigBase(uint8_t configClass, const char* rootElement, bool keepSignals,
                                   const LoggerConfigPaths* paths, std::string namePrefix, signalRegistry_t* registry)
    : ConfigFileBase(configClass, rootElement, paths),
      namePrefix(std::move(namePrefix)),
      keepSignals(keepSignals),
      registry_(registry) {
  registerVocabulary();
}

SignalConfigBase::~SignalConfigBase() {
  if (keepSignals || !createdBy_) return;
  // Only what this reader made, and only while its registry still holds it under that name:
  // a signal of the same name made by someone else is theirs.
  for (const auto& [instance, signal] : created_)
    if (createdBy_->findSignal(instance, registry_) == signal) createdBy_->destroySignal(signal);
}

void SignalConfigBase::registerVocabulary() {
  const auto none = parseptr_t{};
  const auto add = [this](const char* name, parseptr_t parser) { parsers.emplace(name, std::move(parser)); };
  for (const char* container :
       {"CANSignals", "LINSignals", "FlexRaySignals", "EthernetSignals", "AnalogInputs", "DigitalInputs",
        "LoggerSignals", "GPSSignals", "signal", "entry", "positions", "position", "FDposition", "PduPosition",
        "IPDUposition", "SPDUposition", "SOMEIPposition", "senderName", "valueDescriptionTable"})
    add(container, none);
  add("name", std::make_shared<StringParser>(&nameText));
  add("message", std::make_shared<StringParser>(&currentPosition.message));
  add("channel", std::make_shared<IntParser<unsigned char>>(&channel));
  add("valueType", std::make_shared<SignalValueTypeParser>(&valueType));
  add("bits", std::make_shared<IntParser<unsigned char>>(&bits));
  add("unit", std::make_shared<StringParser>(&unit));
  add("scale", std::make_shared<DoubleParser>(&scale));
  add("offset", std::make_shared<DoubleParser>(&offset));
  add("byteOrder", std::make_shared<SignalEndianParser>(&byteOrder));
  add("flexRayType", std::make_shared<FlexRayTypeParser>(&currentPosition.flexRayType));
  add("startBit", std::make_shared<IntParser<unsigned short>>(&currentPosition.startBit));
  add("canID", std::make_shared<IntParser<unsigned int>>(&currentPosition.frameId));
  add("linID", std::make_shared<IntParser<unsigned int>>(&currentPosition.frameId));
  add("cantype", std::make_shared<CANTypeParser>(&currentPosition.cantype));
  add("canFD", std::make_shared<BoolParser>(&currentPosition.canFD));
  add("multiplexer", std::make_shared<BoolParser>(&currentPosition.multiplexer));
  add("multiplexed", std::make_shared<BoolParser>(&currentPosition.multiplexed));
  add("mux", std::make_shared<IntParser<unsigned short>>(&currentPosition.mux));
  add("slot", std::make_shared<IntParser<unsigned short>>(&currentPosition.slot));
  add("baseCycle", std::make_shared<IntParser<unsigned char>>(&currentPosition.baseCycle));
  add("cycleRepetition", std::make_shared<IntParser<unsigned char>>(&currentPosition.cycleRepetition));
  add("updateBitAvailable", std::make_shared<BoolParser>(&updateBitAvailable));
  add("updateBit", std::make_shared<IntParser<unsigned short>>(&currentPosition.updateBit));
  add("sourceMac", std::make_shared<MACAddressParser>(&currentPosition.sourceMac));
  add("destinationMac", std::make_shared<MACAddressParser>(&currentPosition.destinationMac));
  add("sourceIp", std::make_shared<IPAddressParser>(&currentPosition.sourceIp));
  add("destinationIp", std::make_shared<IPAddressParser>(&currentPosition.destinationIp));
  add("sourcePort", std::make_shared<IntParser<unsigned short>>(&currentPosition.sourcePort));
  add("destinationPort", std::make_shared<IntParser<unsigned short>>(&currentPosition.destinationPort));
  add("ipProtocol", std::make_shared<IPProtocolParser>(&currentPosition.ipProtocol));
  add("hasVlanID", std::make_shared<BoolParser>(&currentPosition.hasVlanID));
  add("vlanID", std::make_shared<IntParser<unsigned short>>(&currentPosition.vlanID));
  add("pduID", std::make_shared<IntParser<unsigned int>>(&currentPosition.pduID));
  add("messageID", std::make_shared<IntParser<unsigned int>>(&currentPosition.messageID));
  add("serviceID", std::make_shared<IntParser<unsigned int>>(&currentPosition.serviceID));
  add("methodEventID", std::make_shared<IntParser<unsigned int>>(&currentPosition.methodEventID));
  add("value", std::make_shared<IntParser<unsigned long long>>(&entryValue));
  add("valueDescription", std::make_shared<StringParser>(&entryText));
  add("userDefinedName", std::make_shared<StringParser>(&userDefinedName));
  add("id", std::make_shared<IntParser<unsigned int>>(&currentId));
}

void SignalConfigBase::setDefaults() {
  canSignalDefs.clear();
  linSignalDefs.clear();
  flexRaySignalDefs.clear();
  ethernetSignalDefs.clear();
  digitalInputDefs.clear();
  analogInputDefs.clear();
  loggerSignalDefs.clear();
  gpsSignalDefs.clear();
}

void SignalConfigBase::resetSignal() {
  keyName.clear();
  nameCopy.clear();
  unit.clear();
  userDefinedName.clear();
  channel = 0;
  valueType = 0;
  bits = 0;
  scale = 1.0;
  offset = 0.0;
  byteOrder = 0;
  updateBitAvailable = false;
  positions.clear();
  valueDescriptions.clear();
}

void SignalConfigBase::startGroup(uint32_t bus, const char* keyWord, bool prefixed) {
  resetSignal();
  currentBus = bus;
  keyPrefix = prefixed ? namePrefix + keyWord : std::string();
  entryValue = 0;
  entryText.clear();
}

void SignalConfigBase::readId(const xercesc::Attributes& attributes) {
  static const auto idName = XmlSafety::fromUtf8("id");
  const XMLCh* value = attributes.getValue(idName.c_str());
  if (!value) throwParseError("missing required attribute 'id'");
  if (!signalConfigParseId(XmlSafety::toUtf8(value), currentId))
    throwParseError("invalid attribute value for attribute 'id'");
  keyName = keyPrefix + std::to_string(currentId);
}

namespace {

// Elements with a start or an end action, compared with exact letter case. A signal file has
// millions of elements, so the look-up compares no text it need not.
enum class SignalConfigAction {
  CanGroup, LinGroup, FlexRayGroup, EthernetGroup, AnalogGroup, DigitalGroup, LoggerGroup, GpsGroup,
  Signal, Entry, Position, FdPosition, PduPosition, IpduPosition, SpduPosition, SomeIpPosition
};

struct SignalConfigActionRow {
  std::u16string_view name;
  SignalConfigAction action;
};

constexpr SignalConfigActionRow kSignalConfigActionRows[] = {
    {u"CANSignals", SignalConfigAction::CanGroup},        {u"LINSignals", SignalConfigAction::LinGroup},
    {u"FlexRaySignals", SignalConfigAction::FlexRayGroup}, {u"EthernetSignals", SignalConfigAction::EthernetGroup},
    {u"AnalogInputs", SignalConfigAction::AnalogGroup},   {u"DigitalInputs", SignalConfigAction::DigitalGroup},
    {u"LoggerSignals", SignalConfigAction::LoggerGroup},  {u"GPSSignals", SignalConfigAction::GpsGroup},
    {u"signal", SignalConfigAction::Signal},              {u"entry", SignalConfigAction::Entry},
    {u"position", SignalConfigAction::Position},          {u"FDposition", SignalConfigAction::FdPosition},
    {u"PduPosition", SignalConfigAction::PduPosition},    {u"IPDUposition", SignalConfigAction::IpduPosition},
    {u"SPDUposition", SignalConfigAction::SpduPosition},  {u"SOMEIPposition", SignalConfigAction::SomeIpPosition}};

const SignalConfigAction* signalConfigActionOf(const XMLCh* localname) {
  const std::u16string_view name(localname);
  if (name.empty()) return nullptr;
  // Length and first letter rule out nearly every row before any text is compared.
  for (const auto& row : kSignalConfigActionRows)
    if (row.name.size() == name.size() && row.name[0] == name[0] && row.name == name) return &row.action;
  return nullptr;
}

}  // namespace

void SignalConfigBase::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                    const xercesc::Attributes& attributes) {
  ConfigFileBase::startElement(uri, localname, qname, attributes);
  // currentElement is the name as the document spells it, or empty for an unknown element;
  // the local name is the same text.
  if (currentElement.empty()) return;
  const SignalConfigAction* action = signalConfigActionOf(localname);
  if (!action) return;
  using A = SignalConfigAction;
  switch (*action) {
    case A::CanGroup: startGroup(kSignalConfigBusCan, "CAN.signal", true); break;
    case A::LinGroup: startGroup(kSignalConfigBusLin, "LIN.signal", true); break;
    case A::FlexRayGroup: startGroup(kSignalConfigBusFlexRay, "FLEXRAY.signal", true); break;
    case A::EthernetGroup: startGroup(kSignalConfigBusMii, "MII.signal", true); break;
    case A::AnalogGroup: startGroup(kSignalConfigBusAnalog, "AI.", true); break;
    case A::DigitalGroup: startGroup(kSignalConfigBusGpio, "DI.", true); break;
    case A::LoggerGroup: startGroup(kSignalConfigBusLogger, "", false); break;
    case A::GpsGroup: startGroup(kSignalConfigBusGps, "", false); break;
    case A::Signal:
      resetSignal();
      currentPosition = PositionFields{};
      readId(attributes);
      break;
    case A::Entry: break;
    case A::Position: currentPosition = PositionFields{}; break;
    case A::FdPosition:
    case A::PduPosition:
      currentPosition = PositionFields{};
      currentPosition.hasPduId = true;
      break;
    case A::IpduPosition:
    case A::SpduPosition:
    case A::SomeIpPosition:
      currentPosition = PositionFields{};
      currentPosition.kind = *action == A::IpduPosition ? 1 : *action == A::SpduPosition ? 2 : 3;
      break;
  }
}

void SignalConfigBase::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
  ConfigFileBase::endElement(uri, localname, qname);
  const SignalConfigAction* action = signalConfigActionOf(localname);
  if (!action) return;
  using A = SignalConfigAction;
  switch (*action) {
    case A::Signal: completeSignal(); break;
    case A::Entry: valueDescriptions.emplace(entryValue, entryText); break;
    case A::Position:
    case A::PduPosition:
    case A::IpduPosition:
    case A::SpduPosition:
    case A::SomeIpPosition: positions.push_back(currentPosition); break;
    default: break;  // group ends and FDposition change nothing
  }
}

std::string SignalConfigBase::createName() const {
  std::string name = keyPrefix;
  if (const size_t cut = name.find("signal"); cut != std::string::npos) name.erase(cut);
  if (currentBus != kSignalConfigBusGps && currentBus != kSignalConfigBusLogger)
    name += std::to_string(unsigned{channel}) + "__";
  if (!currentPosition.message.empty()) name += currentPosition.message + "__";
  name += nameCopy;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

template <typename Def>
void SignalConfigBase::fillCommon(Def& def) {
  def.instance = keyName;
  def.signal = nameCopy;
  def.busType = static_cast<int32_t>(currentBus);
  def.channel = channel;
  def.unit = unit;
  def.type = static_cast<int32_t>(valueType);
  def.bits = bits;
  def.scale = scale;
  def.offset = offset;
  def.endian = byteOrder != 0;
  // The next signal starts with an empty table; this one's is not needed any more.
  def.valueDescriptionTable = std::move(valueDescriptions);
  valueDescriptions.clear();
  def.udn = userDefinedName;
  def.qlxId = 0;
}

void SignalConfigBase::rangeError(const std::string& instance) const {
  ConfigConsoleLog::write(signalConfigLevel::Error, "endElement",
                          instance + ": bitsize or bytesize out of range (>64 bits or >8 Bytes)");
}

void SignalConfigBase::completeSignal() {
  nameCopy = nameText;
  switch (currentBus) {
    case kSignalConfigBusCan: {
      canSignalDef_t def;
      fillCommon(def);
      def.startbit = currentPosition.startBit;
      def.multiplexed = currentPosition.multiplexed;
      def.multiplexer = currentPosition.multiplexer;
      def.mux = currentPosition.mux;
      def.displayName = createName();
      def.msgId = currentPosition.frameId;
      def.extended = currentPosition.cantype == 1;
      def.canFD = currentPosition.canFD;
      def.message = currentPosition.message;
      def.hasPduId = currentPosition.hasPduId;
      def.pduId = currentPosition.pduID;
      // Only a CAN FD signal is placed here (its start bit counts over the whole payload). A
      // classic CAN, LIN or input definition is stored as written: whether it can be decoded
      // from its frame is for the signal made from it to decide.
      if (def.canFD && !def.computePosition()) {
        rangeError(def.instance);
        return;
      }
      canSignalDefs.emplace(currentId, std::move(def));
      return;
    }
    case kSignalConfigBusLin: {
      linSignalDef_t def;
      fillCommon(def);
      def.startbit = currentPosition.startBit;
      def.displayName = createName();
      def.msgId = currentPosition.frameId;
      linSignalDefs.emplace(currentId, std::move(def));
      return;
    }
    case kSignalConfigBusFlexRay: {
      flexRaySignalDef_t def;
      fillCommon(def);
      def.displayName = createName();
      if (positions.empty()) {
        ConfigConsoleLog::write(signalConfigLevel::Error, "endElement",
                                "No positions found in Flexray signal " + def.instance);
        return;
      }
      for (const auto& p : positions) {
        flexRayPosition_t fp;
        fp.startBit = p.startBit;
        fp.isStatic = p.flexRayType != 0;
        fp.slot = p.slot;
        fp.baseCycle = p.baseCycle;
        fp.repetition = p.cycleRepetition;
        fp.hasUpdateBit = updateBitAvailable;
        fp.updateBit = p.updateBit;
        fp.hasPduId = p.hasPduId;
        fp.pduId = p.pduID;
        fp.markCycles();
        def.positions.push_back(fp);
      }
      if (!def.computePositions()) {
        rangeError(def.instance);
        return;
      }
      flexRaySignalDefs.emplace(currentId, std::move(def));
      return;
    }
    case kSignalConfigBusMii: {
      ethernetSignalDef_t def;
      fillCommon(def);
      if (positions.empty()) {
        ConfigConsoleLog::write(signalConfigLevel::Error, "endElement",
                                "No positions found in Ethernet signal " + def.instance);
        return;
      }
      for (const auto& p : positions) {
        ethernetPosition_t ep;
        ep.ethSignalType = p.kind;
        ep.startBit = p.startBit;
        ep.sourceMac = p.sourceMac;
        ep.destinationMac = p.destinationMac;
        ep.sourceIp = p.sourceIp;
        ep.destinationIp = p.destinationIp;
        // 65535 in a file stands for any port.
        ep.sourcePort = p.sourcePort == 65535 ? 0 : p.sourcePort;
        ep.destinationPort = p.destinationPort == 65535 ? 0 : p.destinationPort;
        ep.ipProtocol = p.ipProtocol;
        ep.vlan = p.hasVlanID;
        ep.vlanId = p.vlanID;
        ep.pduId = p.pduID;
        ep.messageId = p.messageID;
        ep.serviceId = p.serviceID;
        ep.methodEventId = p.methodEventID;
        def.positions.push_back(ep);
      }
      if (!def.computePositions()) {
        rangeError(def.instance);
        return;
      }
      ethernetSignalDefs.emplace(currentId, std::move(def));
      return;
    }
    case kSignalConfigBusAnalog:
    case kSignalConfigBusGpio: {
      inputSignalDef_t def;
      fillCommon(def);
      def.signal = keyName;
      def.endian = false;  // an input's value is a whole number, never in Motorola order
      if (currentBus == kSignalConfigBusAnalog)
        def.bits = valueType == SVT_DOUBLE ? 64 : valueType == SVT_FLOAT ? 32 : bits;
      else
        def.bits = bits == 0 ? 1 : bits;
      def.displayName = createName();
      (currentBus == kSignalConfigBusAnalog ? analogInputDefs : digitalInputDefs).emplace(currentId, std::move(def));
      return;
    }
    case kSignalConfigBusLogger:
    case kSignalConfigBusGps: {
      inputSignalDef_t def;
      def.instance = nameText;
      def.signal = nameText;
      def.busType = static_cast<int32_t>(currentBus);
      def.udn = userDefinedName;
      def.displayName = createName();
      if (currentBus == kSignalConfigBusGps) {
        if (const auto u = gpsUnits().find(def.instance); u != gpsUnits().end()) def.unit = u->second;
        if (const auto t = gpsValueTypes().find(def.instance); t != gpsValueTypes().end()) {
          def.type = t->second;
          ConfigConsoleLog::write(signalConfigLevel::Info, "endElement",
                                  std::string("type=") + signalValueTypeName(t->second));
          ConfigConsoleLog::write(signalConfigLevel::Info, "endElement",
                                  std::string("isd.type=") + signalValueTypeName(def.type));
        }
        gpsSignalDefs.emplace(currentId, std::move(def));
      } else {
        loggerSignalDefs.emplace(currentId, std::move(def));
      }
      return;
    }
    default:
      return;  // a signal outside any group
  }
}

// -- signal creation --

std::map<std::string, BaseSignal*> SignalConfigBase::takeCreatedSignals(SignalFactory*& factory) {
  factory = createdBy_;
  std::map<std::string, BaseSignal*> signals;
  signals.swap(created_);
  return signals;
}

SignalFactory* SignalConfigBase::factoryFor(const char* operation) {
  SignalFactory* factory = SignalFactory::installed();
  if (!factory) {
    ConfigConsoleLog::write(signalConfigLevel::Error, operation, "no signal factory installed, no signal created");
    return nullptr;
  }
  if (createdBy_ && createdBy_ != factory) {
    // Signals are given back to the factory that made them; one reader uses one.
    ConfigConsoleLog::write(signalConfigLevel::Error, operation, "signal factory changed, no signal created");
    return nullptr;
  }
  createdBy_ = factory;
  return factory;
}

template <typename Def, typename Create>
void SignalConfigBase::createFrom(const std::map<uint32_t, Def>& table, const char* operation, Create create) {
  SignalFactory* factory = factoryFor(operation);
  if (!factory) return;
  for (const auto& [id, def] : table) {
    if (factory->findSignal(def.instance, registry_)) continue;
    if (BaseSignal* signal = create(*factory, def)) created_.emplace(def.instance, signal);
  }
}

void SignalConfigBase::createCANSignals(bool sharedMemory) {
  createFrom(canSignalDefs, "createCANSignals", [&](SignalFactory& f, const canSignalDef_t& def) {
    return f.createCANSignal(def, sharedMemory, registry_);
  });
}

void SignalConfigBase::createLINSignals(bool sharedMemory) {
  createFrom(linSignalDefs, "createLINSignals", [&](SignalFactory& f, const linSignalDef_t& def) {
    return f.createLINSignal(def, sharedMemory, registry_);
  });
}

void SignalConfigBase::createFlexRaySignals(bool sharedMemory) {
  createFrom(flexRaySignalDefs, "createFlexRaySignals", [&](SignalFactory& f, const flexRaySignalDef_t& def) {
    return f.createFlexRaySignal(def, sharedMemory, registry_);
  });
}

void SignalConfigBase::createEthernetSignals(bool sharedMemory) {
  createFrom(ethernetSignalDefs, "createEthernetSignals", [&](SignalFactory& f, const ethernetSignalDef_t& def) {
    return f.createEthernetSignal(def, sharedMemory, registry_);
  });
}

void SignalConfigBase::createInputSignals(bool sharedMemory) {
  createFrom(digitalInputDefs, "createInputSignals", [&](SignalFactory& f, const inputSignalDef_t& def) {
    return f.createDigitalSignal(def, sharedMemory, registry_);
  });
  createFrom(analogInputDefs, "createInputSignals", [&](SignalFactory& f, const inputSignalDef_t& def) {
    return f.createAnalogSignal(def, sharedMemory, registry_);
  });
}

void SignalConfigBase::createLoggerSignals(bool sharedMemory) {
  createFrom(loggerSignalDefs, "createLoggerSignals", [&](SignalFactory& f, const inputSignalDef_t& def) {
    return f.createLoggerStatusSignal(def, sharedMemory, registry_);
  });
}

void SignalConfigBase::createGPSSignals(bool sharedMemory) {
  createFrom(gpsSignalDefs, "createGPSSignals", [&](SignalFactory& f, const inputSignalDef_t& def) {
    return f.createGPSSignal(def, sharedMemory, registry_);
  });
}

// -- MII port filters --

bool SignalConfigBase::miiFilterPS_t::operator<(const miiFilterPS_t& other) const {
  if (channel != other.channel) return channel < other.channel;
  if (sourcePort != other.sourcePort) return sourcePort < other.sourcePort;
  return destinationPort < other.destinationPort;
}

std::ostream& operator<<(std::ostream& os, const SignalConfigBase::miiFilterPS_t& f) {
  os << '[' << f.signal << ',' << unsigned{f.channel} << ',';
  printMacAddress(os, MacAddress(f.sourceMac)) << ',';
  printMacAddress(os, MacAddress(f.destinationMac));
  return os << ',' << f.sourceIp << ',' << f.destinationIp << ',' << f.sourcePort << ',' << f.destinationPort << ','
            << (f.vlan ? 1 : 0) << ',' << f.vlanId << ']';
}

namespace {

std::string signalConfigFilterText(const SignalConfigBase::miiFilterPS_t& filter) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << filter;
  return out.str();
}

void signalConfigLogFilters(const char* operation, const std::set<SignalConfigBase::miiFilterPS_t>& filters) {
  for (const auto& filter : filters)
    ConfigConsoleLog::write(signalConfigLevel::Info, operation, signalConfigFilterText(filter));
}

}  // namespace

void SignalConfigBase::createMIIFilterPS() {
  static constexpr const char* op = "createMIIFilterPS";
  miiFilters.clear();
  uint64_t counted = 0;
  for (const auto& [id, def] : ethernetSignalDefs) {
    for (const auto& p : def.positions) {
      if (p.ipProtocol != 6 && p.ipProtocol != 17) continue;
      ++counted;
      miiFilterPS_t filter;
      filter.signal = def.signal;
      filter.channel = def.channel;
      filter.sourceMac = p.sourceMac;
      filter.destinationMac = p.destinationMac;
      filter.sourceIp = p.sourceIp;
      filter.destinationIp = p.destinationIp;
      filter.sourcePort = p.sourcePort;
      filter.destinationPort = p.destinationPort;
      filter.vlan = p.vlan;
      filter.vlanId = p.vlanId;
      const bool inserted = miiFilters.insert(filter).second;
      ConfigConsoleLog::write(signalConfigLevel::Info, op,
                              (inserted ? "inserted  : " : "duplicate : ") + signalConfigFilterText(filter));
    }
  }
  ConfigConsoleLog::write(signalConfigLevel::Info, op,
                          "total signals = " + std::to_string(counted) +
                              ", miiFilterPS = " + std::to_string(miiFilters.size()));
  signalConfigLogFilters(op, miiFilters);
  if (!miiFilters.empty()) optimizeMIIFilters(miiFilters);
}

void SignalConfigBase::optimizeMIIFilters(std::set<miiFilterPS_t>& filters) {
  static constexpr const char* op = "optimizeMIIFilters";
  ConfigConsoleLog::write(signalConfigLevel::Info, op, "removing masked filters");
  auto current = filters.begin();
  while (current != filters.end()) {
    const auto next = std::next(current);
    if (next == filters.end()) break;
    const bool masked = current->channel == next->channel &&
                        ((current->sourcePort == 0 && next->sourcePort != 0 &&
                          current->destinationPort == next->destinationPort) ||
                         (current->destinationPort == 0 && next->destinationPort != 0 &&
                          current->sourcePort == next->sourcePort));
    if (masked) {
      ConfigConsoleLog::write(signalConfigLevel::Info, op, "removed " + signalConfigFilterText(*next));
      filters.erase(next);
    } else {
      current = next;
    }
  }
  ConfigConsoleLog::write(signalConfigLevel::Info, op, "total miiFilterPS = " + std::to_string(filters.size()));
  signalConfigLogFilters(op, filters);
}

// -- address parsers --

bool SignalConfigBase::MACAddressParser::parseText(std::string_view text) {
  MacAddress address;
  const std::string copy(text);
  address.fromText(copy.c_str());
  *target_ = address.getValue();
  return true;
}

bool SignalConfigBase::IPAddressParser::parseText(std::string_view text) {
  const std::string copy(text);
  *target_ = ::inet_addr(copy.c_str());
  return true;
}

bool SignalConfigBase::IPProtocolParser::parseText(std::string_view text) {
  static const std::pair<const char*, uint16_t> table[] = {{"TCP", 6}, {"UDP", 17}, {"NO", 0}};
  for (const auto& [word, value] : table) {
    if (configfilebase_detail::equalsIgnoringCase(text, word)) {
      *target_ = value;
      return true;
    }
  }
  ConfigConsoleLog::write(signalConfigLevel::Error, "parse", "read unknown protocol type: " + std::string(text));
  return false;
}
