#include "busdb/AutosarEthernetDBPduBuilder.h"

#include <exception>
#include <limits>

#include "busdb/EthernetPduPositionField.h"
#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/model/autosar/SecuredIPdu.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;

namespace autosarethernetbuilder_detail {

constexpr int64_t kHighestEthernetPduLength = 255;  // message lengths are kept in 8 bits
constexpr int64_t kHighestHeaderId = 0xFFFFFFFF;
constexpr int64_t kNotMultiplexed = std::numeric_limits<int64_t>::min();  // no selector code is

}  // namespace autosarethernetbuilder_detail

using namespace autosarethernetbuilder_detail;

AutosarEthernetDBPduBuilder::AutosarEthernetDBPduBuilder(std::vector<std::unique_ptr<EthernetDBPdu>>& pduList,
                                                         const ReferrableMap& map)
    : map_(map), pduList_(pduList), ports_(map), report_(*this) {}

AutosarEthernetDBPduBuilder::~AutosarEthernetDBPduBuilder() = default;

void AutosarEthernetDBPduBuilder::build() {
  const auto channels = map_.getReferrablesByType<EthernetPhysicalChannel>(TypeId::AUTOSAR_ETHERNET_PHYSICAL_CHANNEL);
  for (const EthernetPhysicalChannel* channel : channels) addPdusOfChannel(*channel);
  for (auto& [headerId, pdu] : pdusById_) pduList_.push_back(std::move(pdu));
  pdusById_.clear();
  report_.logUnreported("AutosarEthernetDBPduBuilder::build");
}

void AutosarEthernetDBPduBuilder::addPdusOfChannel(const EthernetPhysicalChannel& channel) {
  for (const SocketConnectionBundle* bundle : channel.socketConnectionBundles()) {
    for (const SocketConnection* connection : bundle->socketConnections()) {
      addPdusOfIdentifiers(channel, connection->socketConnectionIPduIdentifiers());
    }
    if (!bundle->socketConnectionIPduIdentifiers().empty()) {
      addPdusOfIdentifiers(channel, bundle->socketConnectionIPduIdentifiers());
    }
  }
}

void AutosarEthernetDBPduBuilder::addPdusOfIdentifiers(
    const EthernetPhysicalChannel& channel, const std::vector<SocketConnectionIPduIdentifier*>& identifiers) {
  static constexpr const char* kMethod = "AutosarEthernetDBPduBuilder::addPdusOfIdentifiers";
  for (const SocketConnectionIPduIdentifier* identifier : identifiers) {
    budget().spend(1);
    const PduTriggering* triggering = channel.findPduTriggeringById(identifier->getPduTriggeringRef());
    if (triggering == nullptr) {
      report(LogLevel::Warning, kMethod,
             "PDU triggering " + identifier->getPduTriggeringRef() + " of header id " +
                 std::to_string(identifier->getHeaderId()) + " is none of channel " + channel.getId() + "; left out");
      continue;
    }
    if (!isSupportedPduTriggering(*triggering)) continue;
    const int64_t headerId = identifier->getHeaderId();
    if (headerId < 0 || headerId > kHighestHeaderId) {
      report(LogLevel::Warning, kMethod,
             "Header id " + std::to_string(headerId) + " of PDU triggering " + identifier->getPduTriggeringRef() +
                 " is not a 32-bit PDU id; left out");
      continue;
    }
    addPduTriggering(*triggering, static_cast<uint64_t>(headerId));
  }
}

bool AutosarEthernetDBPduBuilder::isSupportedPduTriggering(const PduTriggering& triggering) {
  return triggering.isSecuredIPdu() || triggering.isISignalIPdu() || triggering.isNmPdu() ||
         triggering.isMultiplexedIPdu();
}

void AutosarEthernetDBPduBuilder::addPduTriggering(const PduTriggering& triggering, uint64_t headerId) {
  for (const CommConnectorPort* port : getOutputPorts(triggering)) {
    if (const EcuInstance* ecu = getParentEcuInstance(*port)) {
      addFramesOfPduTriggering(triggering, headerId, ecu->getShortName());
    }
  }
}

std::vector<const CommConnectorPort*> AutosarEthernetDBPduBuilder::getOutputPorts(
    const PduTriggering& triggering) const {
  std::vector<const CommConnectorPort*> ports;
  for (const std::string& reference : triggering.iPduPortRefs()) {
    const auto* port = map_.getReferrableById<CommConnectorPort>(reference);
    if (port != nullptr && port->isOut()) ports.push_back(port);
  }
  return ports;
}

const EcuInstance* AutosarEthernetDBPduBuilder::getParentEcuInstance(const CommConnectorPort& port) {
  const EcuInstance* ecu = ports_.ecuOf(port.id());
  if (ecu == nullptr) {
    report(LogLevel::Info, "AutosarEthernetDBPduBuilder::getParentEcuInstance",
           "No EcuInstance found for frame port: " + port.getId());
  }
  return ecu;
}

void AutosarEthernetDBPduBuilder::addFramesOfPduTriggering(const PduTriggering& triggering, uint64_t headerId,
                                                           const std::string& transmitter) {
  static constexpr const char* kMethod = "AutosarEthernetDBPduBuilder::addFramesOfPduTriggering";
  try {
    budget().spend(1);
    // The signals of a secured PDU are those of its payload.
    const PduTriggering* walked = &triggering;
    if (triggering.isSecuredIPdu()) {
      const auto* secured = map_.getReferrableById<SecuredIPdu>(triggering.pduRef());
      walked = secured != nullptr ? map_.getReferrableById<PduTriggering>(secured->getPayloadRef()) : nullptr;
      if (walked == nullptr) {
        report(LogLevel::Warning, kMethod,
               "PDU triggering " + triggering.getId() + " names no secured PDU with a payload; left out");
        return;
      }
    }
    auto found = pdusById_.find(headerId);
    if (found == pdusById_.end()) {
      std::string name;
      try {
        name = triggering.getPduShortName(map_);
      } catch (const std::exception&) {
        report(LogLevel::Info, kMethod, "Cannot retrieve framename for pdu triggering " + triggering.getId());
      }
      const int64_t length = triggering.getPduLength(map_);
      if (length < 0 || length > kHighestEthernetPduLength) {
        report(LogLevel::Warning, kMethod,
               "PDU " + triggering.pduRef() + " is " + std::to_string(length) +
                   " bytes long, more than a message length holds; left out");
        return;
      }
      auto pdu = std::make_unique<EthernetDBPdu>();
      pdu->setTransmitter(transmitter);
      pdu->setName(name);
      pdu->setPduId(headerId);
      pdu->setLength(static_cast<uint8_t>(length));
      found = pdusById_.emplace(headerId, std::move(pdu)).first;
    }
    addSignalsToPdu(*found->second, *walked);
  } catch (const BuildBudget::Exhausted&) {
    throw;
  } catch (const std::exception& e) {
    report(LogLevel::Warning, kMethod, std::string(e.what()) + " (PDU triggering " + triggering.getId() + ")");
  }
}

void AutosarEthernetDBPduBuilder::addSignalsToPdu(EthernetDBPdu& pdu, const PduTriggering& triggering) {
  try {
    if (triggering.isMultiplexedIPdu()) {
      const MultiplexedIPdu* multiplexed = triggering.getMultiplexedIPdu(map_);
      for (const std::string& reference : multiplexed->getStaticPartIPduRefs()) {
        for (const ISignalToIPduMapping* mapping :
             map_.resolveReference<ISignalIPdu>(reference)->iSignalToIPduMappings()) {
          addSignalForMapping(*mapping, pdu, nullptr, nullptr);
        }
      }
      for (const DynamicPartAlternative* alternative : multiplexed->dynamicPartAlternatives()) {
        for (const ISignalToIPduMapping* mapping : alternative->getIPdu(map_)->iSignalToIPduMappings()) {
          addSignalForMapping(*mapping, pdu, multiplexed, alternative);
        }
      }
    } else {
      for (const ISignalToIPduMapping* mapping : triggering.getISignalToIPduMappings(map_)) {
        addSignalForMapping(*mapping, pdu, nullptr, nullptr);
      }
    }
  } catch (const BuildBudget::Exhausted&) {
    throw;
  } catch (const std::exception&) {
    report(LogLevel::Warning, "AutosarEthernetDBPduBuilder::addSignalsToPdu", "Failed on: " + triggering.getId());
  }
}

void AutosarEthernetDBPduBuilder::addSignalForMapping(const ISignalToIPduMapping& mapping, EthernetDBPdu& pdu,
                                                      const MultiplexedIPdu* multiplexedIPdu,
                                                      const DynamicPartAlternative* alternative) {
  static constexpr const char* kMethod = "AutosarEthernetDBPduBuilder::addSignalForMapping";
  // Counted whether the signal is placed or not: many identifiers may name one PDU.
  budget().spend(BuildBudget::kSignalSteps);
  const auto* signal = map_.getReferrableById<ISignalAr4>(mapping.getSignalRef());
  if (signal == nullptr) return;
  if (signal->getLength() > DBSignal::kMaxBitLength) {
    report(LogLevel::Warning, kMethod,
           "I-signal " + signal->getId() + " in PDU " + pdu.getName() + " is " + std::to_string(signal->getLength()) +
               " bits long, more than a signal value holds; left out");
    return;
  }
  const bool multiplexed = multiplexedIPdu != nullptr && alternative != nullptr;
  if (multiplexed) {
    const int64_t length = multiplexedIPdu->getSelectorFieldLength();
    const int64_t start = multiplexedIPdu->getSelectorFieldStartPosition();
    if (length < 0 || length > DBSignal::kMaxBitLength || start < 0 ||
        start > std::numeric_limits<int32_t>::max()) {
      report(LogLevel::Warning, kMethod,
             "Multiplexed PDU " + multiplexedIPdu->getId() + " has a selector field of " + std::to_string(length) +
                 " bits at bit " + std::to_string(start) + ", which no signal holds; " + signal->getId() + " left out");
      return;
    }
  }
  std::shared_ptr<EthernetDBSignal> databaseSignal =
      getOrCreateSignal(*signal, mapping, multiplexed ? alternative : nullptr);
  if (pdu.getPduId() == EthernetDBPdu::kNoPduId) {
    report(LogLevel::Warning, kMethod, "Found PDU without pdu id.");
    return;
  }
  addPositionField(*databaseSignal, mapping.getStartPosition(), pdu);
  if (multiplexed) {
    std::shared_ptr<EthernetDBSignal> multiplexer =
        getOrCreateMultiplexerSignal(*multiplexedIPdu, *signal, *databaseSignal);
    addSignalToPdu(pdu, multiplexer);
    addPositionField(*multiplexer, static_cast<int32_t>(multiplexedIPdu->getSelectorFieldStartPosition()), pdu);
    const int32_t code = alternative->getSelectorFieldCode();
    if (code >= 0) databaseSignal->setMultiplexValue(static_cast<uint32_t>(code));
    databaseSignal->setMultiplexType(DBSignal::kMultiplexed);
  }
  addSignalToPdu(pdu, databaseSignal);
}

std::shared_ptr<EthernetDBSignal> AutosarEthernetDBPduBuilder::getOrCreateSignal(
    const ISignalAr4& signal, const ISignalToIPduMapping& mapping, const DynamicPartAlternative* alternative) {
  const std::string name = getSignalName(mapping);
  const uint8_t byteOrder = mapping.isLittleEndian() ? DBSignal::kLittleEndian : DBSignal::kBigEndian;
  const double offset = signal.getOffset(map_);
  const double factor = signal.getFactor(map_);
  const std::string unit = signal.getUnitName(map_);
  const auto length = static_cast<uint8_t>(signal.getLength());
  const bool isUnsigned = signal.isUnsigned(map_);
  // A plain signal and each selector code of a multiplexed one are signals apart: one shared
  // object has one multiplexer value.
  const int64_t code = alternative != nullptr ? alternative->getSelectorFieldCode() : kNotMultiplexed;
  // Adding 0.0 makes a negative zero the zero it equals.
  SignalKey key{name, isUnsigned, length, unit, factor + 0.0, offset + 0.0, byteOrder, code};
  auto found = signalsByKey_.find(key);
  if (found != signalsByKey_.end()) return found->second;
  auto created = std::make_shared<EthernetDBSignal>();
  created->setName(name);
  created->setValueType(isUnsigned ? DBSignal::kUnsigned : DBSignal::kSigned);
  created->setBitLength(length);
  created->setUnit(units_.get(unit));
  created->setFactor(factor);
  created->setOffset(offset);
  created->setByteOrder(byteOrder);
  for (const auto& [value, text] : signal.getTextTable(map_)) created->addValueDescription(value, text);
  return signalsByKey_.emplace(std::move(key), std::move(created)).first->second;
}

std::string AutosarEthernetDBPduBuilder::getSignalName(const ISignalToIPduMapping& mapping) {
  const std::string_view reference = mapping.getSignalRef();
  const size_t slash = reference.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(reference.substr(slash + 1));
}

std::shared_ptr<EthernetDBSignal> AutosarEthernetDBPduBuilder::getOrCreateMultiplexerSignal(
    const MultiplexedIPdu& multiplexedIPdu, const ISignalAr4& signal, const EthernetDBSignal& databaseSignal) {
  // Per multiplexed PDU: another PDU's selector field may differ in place, length and order.
  std::string key = signal.getId();
  key.append(1, '\n').append(multiplexedIPdu.getId());
  auto found = multiplexersBySignalId_.find(key);
  if (found == multiplexersBySignalId_.end()) {
    found =
        multiplexersBySignalId_.emplace(std::move(key), createMultiplexerSignal(multiplexedIPdu, databaseSignal)).first;
  }
  return found->second;
}

std::shared_ptr<EthernetDBSignal> AutosarEthernetDBPduBuilder::createMultiplexerSignal(
    const MultiplexedIPdu& multiplexedIPdu, const EthernetDBSignal& databaseSignal) const {
  auto created = std::make_shared<EthernetDBSignal>();
  created->setMultiplexType(DBSignal::kMultiplexerSwitch);
  created->setName(databaseSignal.getName() + "_multiplexer");
  created->setByteOrder(isLittleEndianByteOrder(multiplexedIPdu.getSelectorFieldByteOrder()) ? DBSignal::kLittleEndian
                                                                                             : DBSignal::kBigEndian);
  created->setBitLength(static_cast<uint8_t>(multiplexedIPdu.getSelectorFieldLength()));
  // The switch value as it is: a factor of 0 would make every switch value read as 0.
  created->setFactor(1.0);
  return created;
}

void AutosarEthernetDBPduBuilder::addPositionField(EthernetDBSignal& signal, int32_t startBit,
                                                   const EthernetDBPdu& pdu) {
  signal.addPositionField(
      std::make_unique<EthernetPduPositionField>(startBit, pdu.getName(), pdu.getTransmitter(), pdu.getPduId()));
}

void AutosarEthernetDBPduBuilder::addSignalToPdu(EthernetDBPdu& pdu, const std::shared_ptr<EthernetDBSignal>& signal) {
  if (signalsOfPdu_[&pdu].insert(signal.get()).second) pdu.addSignal(signal);
}
