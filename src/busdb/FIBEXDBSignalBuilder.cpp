#include "busdb/FIBEXDBSignalBuilder.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "busdb/model/fibex/BitNumbering.h"
#include "busdb/model/fibex/CompuScale.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::FIBEX;

namespace fibexsignalbuilder_detail {

constexpr int64_t kHighestStartBit = std::numeric_limits<int32_t>::max();
constexpr int32_t kHighestLength = 255;  // lengths are kept in 8 bits

// Why a BIT-LENGTH is no signal's: none for one that is.
const char* lengthProblem(int32_t bits) {
  if (bits < 0 || bits > kHighestLength) return " does not fit 8 bits";
  // Longer raw values are no number a signal decodes, nor one an MDF channel holds.
  if (bits > DBSignal::kMaxBitLength) return " is more than a signal value holds (64 bits)";
  return nullptr;
}

// Removes a PDU from the set of those being read when its contents are done.
class PduReading {
 public:
  PduReading(std::vector<const Pdu*>& reading, const Pdu* pdu) : reading_(reading) { reading_.push_back(pdu); }
  ~PduReading() { reading_.pop_back(); }
  PduReading(const PduReading&) = delete;
  PduReading& operator=(const PduReading&) = delete;

 private:
  std::vector<const Pdu*>& reading_;
};

// Whether a field at the position does not run out of the front of its PDU (or a PDU out of
// the front of its frame). Counted from the other end of a byte, such a field's far end would
// come out as a negative bit that the mirroring turns into a bit of another byte.
bool beginsInside(const BitNumbering& numbering, int64_t position, int64_t length, bool littleEndian) {
  if (position < 0) return false;
  // The numberings that count the field from its far end: normalize takes its lowest bit.
  if (littleEndian != numbering.isDirect()) return BitNumbering::lowestBit(BitNumbering::mirror(position), length) >= 0;
  return true;
}

}  // namespace fibexsignalbuilder_detail

using namespace fibexsignalbuilder_detail;

FIBEXDBSignalBuilder::FIBEXDBSignalBuilder(const ReferrableMap& map) : map_(map), report_(*this) {}

FIBEXDBSignalBuilder::~FIBEXDBSignalBuilder() = default;

void FIBEXDBSignalBuilder::reset() {
  frameTriggering_ = nullptr;
  pduInstance_ = nullptr;
  pdu_ = nullptr;
  cluster_ = nullptr;
  multiplexerSignal_ = nullptr;
  switchCode_ = -1;
  messageSignalNames_.clear();
  pdusBeingRead_.clear();
  namesMessage_ = nullptr;
  names_ = SharedValue<PositionField::Names>();
}

void FIBEXDBSignalBuilder::setFrameTriggering(const FrameTriggering* frameTriggering) {
  frameTriggering_ = frameTriggering;
  messageSignalNames_.clear();
}

void FIBEXDBSignalBuilder::setPduInstance(const PduInstance* pduInstance) {
  pduInstance_ = pduInstance;
  pdu_ = pduInstance != nullptr ? map_.getReferrableById<Pdu>(pduInstance->getPduRef()) : nullptr;
}

bool FIBEXDBSignalBuilder::alreadyContainsSignal(const std::string& name, std::string_view signalId) {
  IDBMessage* message = getMessage();
  if (message == nullptr || !messageSignalNames_.contains(name)) return false;
  report(LogLevel::Info, "FIBEXDBSignalBuilder::alreadyContainsSignal",
         "Already added system signal" + std::string(signalId) + " to frame " + message->getName());
  return true;
}

void FIBEXDBSignalBuilder::report(LogLevel level, std::string_view method, std::string_view text) {
  report_.report(level, method, text);
}

void FIBEXDBSignalBuilder::logUnreported() { report_.logUnreported("FIBEXDBSignalBuilder::logUnreported"); }

void FIBEXDBSignalBuilder::addPduContents(const Pdu& pdu) {
  static constexpr const char* kMethod = "FIBEXDBSignalBuilder::addPduContents";
  if (std::find(pdusBeingRead_.begin(), pdusBeingRead_.end(), &pdu) != pdusBeingRead_.end()) {
    report(LogLevel::Warning, kMethod,
           "PDU " + pdu.getId() + " is reached again through its own multiplexers; not read again");
    return;
  }
  if (pdusBeingRead_.size() >= static_cast<size_t>(kMaxNesting)) {
    report(LogLevel::Warning, kMethod,
           "PDU " + pdu.getId() + " lies deeper than " + std::to_string(kMaxNesting) + " multiplexers; not read");
    return;
  }
  const PduReading reading(pdusBeingRead_, &pdu);
  // A signal per instance and a switch per multiplexer, most of them placed.
  reserveSignals(pdu.signalInstances().size() + pdu.multiplexers().size());
  // Each signal's look-ups wait for memory, far apart in a large map: the slots of all the PDU's
  // signals are fetched together first, then those of their codings, so that the waits overlap.
  // The signals found on the way are kept for the placements: each is looked up once.
  // The hashes the fetches make serve the look-ups after them.
  hashesFound_.clear();
  for (const SignalInstance* instance : pdu.signalInstances()) {
    hashesFound_.push_back(map_.prefetch(instance->getSignalRef()));
  }
  signalsFound_.clear();
  size_t index = 0;
  for (const SignalInstance* instance : pdu.signalInstances()) {
    const auto* fibexSignal = map_.getReferrableById<Signal>(instance->getSignalRef(), hashesFound_[index]);
    if (fibexSignal != nullptr) hashesFound_[index] = map_.prefetch(fibexSignal->getCodingRef());
    signalsFound_.push_back(fibexSignal);
    ++index;
  }
  // Placing a signal reads no other PDU, so the lists stay as they are until the multiplexers.
  index = 0;
  for (const SignalInstance* instance : pdu.signalInstances()) {
    const Signal* fibexSignal = signalsFound_[index];
    const Coding* coding =
        fibexSignal != nullptr ? map_.getReferrableById<Coding>(fibexSignal->getCodingRef(), hashesFound_[index])
                               : nullptr;
    ++index;
    placeInstance(instance, fibexSignal, coding);
  }
  for (const Multiplexer* multiplexer : pdu.multiplexers()) addMultiplexer(multiplexer);
}

void FIBEXDBSignalBuilder::addSignalInstance(const SignalInstance* instance) {
  const Signal* fibexSignal = instance != nullptr ? map_.getReferrableById<Signal>(instance->getSignalRef()) : nullptr;
  const Coding* coding = fibexSignal != nullptr ? map_.getReferrableById<Coding>(fibexSignal->getCodingRef()) : nullptr;
  placeInstance(instance, fibexSignal, coding);
}

void FIBEXDBSignalBuilder::placeInstance(const SignalInstance* instance, const Signal* fibexSignal,
                                         const Coding* coding) {
  static constexpr const char* kMethod = "FIBEXDBSignalBuilder::addSignalInstance";
  IDBMessage* message = getMessage();
  if (instance == nullptr || message == nullptr) return;
  budget().spend(1);
  if (fibexSignal == nullptr || coding == nullptr) return;
  const std::string& name = fibexSignal->shortName();
  if (alreadyContainsSignal(name, fibexSignal->id())) return;
  if (const char* problem = lengthProblem(coding->getBitLength())) {
    report(LogLevel::Warning, kMethod,
           "Signal " + name + " of frame " + message->getName() + ": BIT-LENGTH " +
               std::to_string(coding->getBitLength()) + " of coding " + coding->getId() + problem +
               "; signal not loaded");
    return;
  }
  budget().spend(BuildBudget::kSignalSteps);
  std::shared_ptr<DBSignal> signal = createSignal();
  applyCoding(*signal, *coding);
  applySignalInstance(*signal, *instance, *fibexSignal, *coding);
  doBusSpecificSignalHandling(*signal);
  if (!placeSignal(*signal, calculateStartBit(*instance, *coding), "Signal", name)) return;
  if (multiplexerSignal_ != nullptr && switchCode_ != -1) {
    if (switchCode_ < 0 || switchCode_ > DBSignal::kMaxMultiplexValue) {
      report(LogLevel::Warning, kMethod,
             "Signal " + name + " of frame " + message->getName() + ": SWITCH-CODE " + std::to_string(switchCode_) +
                 " cannot be a multiplexer value; signal not loaded");
      return;
    }
    signal->setMultiplexValue(static_cast<uint32_t>(switchCode_));
    signal->setMultiplexType(DBSignal::kMultiplexed);
    doBusSpecificMultiplexerHandlingOnMultiplexedSignal(signal.get(), multiplexerSignal_);
  }
  addToMessage(signal);
}

void FIBEXDBSignalBuilder::addMultiplexer(const Multiplexer* multiplexer) {
  static constexpr const char* kMethod = "FIBEXDBSignalBuilder::addMultiplexer";
  IDBMessage* message = getMessage();
  if (multiplexer == nullptr || message == nullptr) return;
  budget().spend(1);
  const Switch* selector = multiplexer->getSwitch();
  const DynamicPart* dynamicPart = multiplexer->getDynamicPart();
  if (selector == nullptr || dynamicPart == nullptr) return;

  // The PDU that is always present, before the switch exists.
  if (const StaticPart* staticPart = multiplexer->getStaticPart()) {
    if (const StaticPduInstance* instance = staticPart->getStaticPduInstance()) {
      if (const auto* pdu = map_.getReferrableById<Pdu>(instance->getPduRef())) addPduContents(*pdu);
    }
  }

  const std::string name = selector->shortName() + "_multiplexer";
  if (const char* problem = lengthProblem(selector->getBitLength())) {
    report(LogLevel::Warning, kMethod,
           "Multiplexer switch " + name + " of frame " + message->getName() + ": BIT-LENGTH " +
               std::to_string(selector->getBitLength()) + problem + "; multiplexer not loaded");
    return;
  }
  budget().spend(BuildBudget::kSignalSteps);
  std::shared_ptr<DBSignal> switchSignal = createSignal();
  switchSignal->setName(name);
  switchSignal->setMultiplexType(DBSignal::kMultiplexerSwitch);
  switchSignal->setByteOrder(selector->getIsHighLowByteOrder() ? DBSignal::kBigEndian : DBSignal::kLittleEndian);
  switchSignal->setBitLength(static_cast<uint8_t>(selector->getBitLength()));
  // Placed as a signal of its length and byte order is, under the cluster's numbering.
  const std::optional<int64_t> startBit =
      startBitInMessage(selector->getBitPosition(), selector->getBitLength(), selector->getIsHighLowByteOrder());
  if (!placeSignal(*switchSignal, startBit, "Multiplexer switch", name)) return;
  doBusSpecificMultiplexerHandling(*multiplexer, switchSignal.get());

  DBSignal* const outerSignal = multiplexerSignal_;
  const int64_t outerCode = switchCode_;
  multiplexerSignal_ = switchSignal.get();
  for (const SwitchedPduInstance* instance : dynamicPart->switchedPduInstances()) {
    switchCode_ = instance->getSwitchCode();
    if (const auto* pdu = map_.getReferrableById<Pdu>(instance->getPduRef())) addPduContents(*pdu);
    switchCode_ = -1;
  }
  multiplexerSignal_ = outerSignal;
  switchCode_ = outerCode;
  // The switch follows the signals it multiplexes.
  addToMessage(switchSignal);
}

bool FIBEXDBSignalBuilder::placeSignal(DBSignal& signal, std::optional<int64_t> startBit, std::string_view kind,
                                       std::string_view name) {
  if (!startBit || *startBit < 0 || *startBit > kHighestStartBit) {
    IDBMessage* message = getMessage();
    const std::string where = startBit ? " (start bit " + std::to_string(*startBit) + ")" : std::string();
    // The text is made only here: a placed signal costs no text of its own.
    std::string what(kind);
    what.append(" ").append(name);
    report(LogLevel::Warning, "FIBEXDBSignalBuilder::placeSignal",
           what + " of frame " + (message != nullptr ? message->getName() : std::string()) + " lies outside the frame" +
               where + "; not loaded");
    return false;
  }
  addPositionFieldToSignal(signal, static_cast<int32_t>(*startBit));
  return true;
}

void FIBEXDBSignalBuilder::addToMessage(const std::shared_ptr<DBSignal>& signal) {
  addSignalToMessage(signal);
  messageSignalNames_.insert(signal->getName());
}

const CompuMethod* FIBEXDBSignalBuilder::findCompuMethod(const Coding& coding) const {
  for (const CompuMethod* method : coding.compuMethods()) {
    if (method != nullptr && method->getCategory() != CompuMethod::kUnsupported) return method;
  }
  return nullptr;
}

std::string FIBEXDBSignalBuilder::getUnitName(const Unit* unit) {
  if (unit == nullptr) return std::string();
  return unit->getDisplayName().empty() ? unit->shortName() : unit->getDisplayName();
}

void FIBEXDBSignalBuilder::applyCoding(DBSignal& signal, const Coding& coding) {
  const CompuMethod* method = findCompuMethod(coding);
  if (method == nullptr) return;
  const ChildView<CompuScale> scales = method->compuScales();
  switch (method->getCategory()) {
    case CompuMethod::kLinear:
      if (!scales.empty()) {
        if (const CompuNumerator* numerator = scales.front()->getCompuNumerator()) {
          signal.setFactor(numerator->getFactor());
          signal.setOffset(numerator->getOffset());
        }
      }
      break;
    case CompuMethod::kTextTable:
      for (const CompuScale* scale : scales) {
        if (!scale->getCompuConst().empty()) signal.addValueDescription(scale->getLowerLimit(), scale->getCompuConst());
      }
      break;
    default:
      break;
  }
  if (const SharedValue<std::string>* unit = unitOf(method->getUnitRef())) signal.setUnit(*unit);
}

const SharedValue<std::string>* FIBEXDBSignalBuilder::unitOf(const std::string& reference) {
  if (reference.empty()) return nullptr;
  // A description names a handful of units from thousands of methods: the last few references
  // are answered without a look-up in the map or a text made for the shared units.
  for (const KnownUnit& known : knownUnits_) {
    if (known.reference == reference) return known.found ? &known.unit : nullptr;
  }
  const auto* unit = map_.getReferrableById<Unit>(reference);
  KnownUnit made{reference, unit != nullptr, unit != nullptr ? units_.get(getUnitName(unit)) : SharedValue<std::string>()};
  size_t slot = nextKnownUnit_;
  if (knownUnits_.size() < kKnownUnits) {
    slot = knownUnits_.size();
    knownUnits_.push_back(std::move(made));
  } else {
    knownUnits_[slot] = std::move(made);
    nextKnownUnit_ = (slot + 1) % kKnownUnits;
  }
  const KnownUnit& kept = knownUnits_[slot];
  return kept.found ? &kept.unit : nullptr;
}

SharedValue<PositionField::Names> FIBEXDBSignalBuilder::messageNames() {
  const IDBMessage* message = getMessage();
  if (message == nullptr) return SharedValue<PositionField::Names>();
  // The names are compared too: a message may be renamed between its signals.
  const bool same = namesMessage_ == message &&
                    (names_ ? names_->messageName == message->getName() && names_->transmitter == message->getTransmitter()
                            : message->getName().empty() && message->getTransmitter().empty());
  if (!same) {
    namesMessage_ = message;
    names_ = message->getName().empty() && message->getTransmitter().empty()
                 ? SharedValue<PositionField::Names>()
                 : SharedValue<PositionField::Names>(PositionField::Names{message->getName(), message->getTransmitter()});
  }
  return names_;
}

void FIBEXDBSignalBuilder::applySignalInstance(DBSignal& signal, const SignalInstance& instance,
                                               const Signal& fibexSignal, const Coding& coding) {
  signal.setBitLength(static_cast<uint8_t>(coding.getBitLength()));
  signal.setName(fibexSignal.shortName());
  int32_t valueType = coding.getEncoding();
  // An IEEE floating-point coding of 32 bits is a float: as a double it would never decode.
  if (valueType == Coding::kIeeeFloatingType && coding.getBitLength() == 32) valueType = DBSignal::kIeeeFloat;
  signal.setValueType(valueType);
  signal.setByteOrder(instance.getIsHighLowByteOrder() ? DBSignal::kBigEndian : DBSignal::kLittleEndian);
}

std::optional<int64_t> FIBEXDBSignalBuilder::calculateStartBit(const SignalInstance& instance,
                                                               const Coding& coding) const {
  return startBitInMessage(instance.getBitPosition(), coding.getBitLength(), instance.getIsHighLowByteOrder());
}

std::optional<int64_t> FIBEXDBSignalBuilder::startBitInMessage(int64_t position, int64_t length,
                                                               bool highLowByteOrder) const {
  static const BitNumbering kNoCluster;
  const BitNumbering& numbering = cluster_ != nullptr ? cluster_->getBitNumbering() : kNoCluster;
  const int64_t pduPosition = pduInstance_ != nullptr ? pduInstance_->getBitPosition() : 0;
  const int64_t pduBits = int64_t{8} * (pdu_ != nullptr ? pdu_->getByteLength() : 0);
  const bool pduLittleEndian = pduInstance_ == nullptr || !pduInstance_->getIsHighLowByteOrder();
  const bool littleEndian = !highLowByteOrder;
  if (!beginsInside(numbering, pduPosition, pduBits, pduLittleEndian) ||
      !beginsInside(numbering, position, length, littleEndian)) {
    return std::nullopt;
  }
  const int64_t pduNormal = numbering.normalize(pduPosition, pduBits, pduLittleEndian);
  const int64_t fieldNormal = numbering.normalize(position, length, littleEndian);
  const int64_t pduStart = BitNumbering::adjust(pduNormal, pduLittleEndian);
  const int64_t offset = BitNumbering::adjust(fieldNormal, littleEndian);
  return BitNumbering::adjust(pduStart + offset, littleEndian);
}
