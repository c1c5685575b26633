/*
 * Walks from a frame through its PDUs down to the signals and hands each signal to the signal
 * builder. addPdu picks the step for a PDU's kind; container and secured PDUs lead back into
 * addPdu, so the walk is recursive, and PduReading keeps the stack of open PDUs that bounds it.
 * Frame position and multiplexing are not passed as arguments but set as context on the signal
 * builder, always before the signals they apply to are walked. The header id is an argument, empty
 * at the frame and again for each PDU of a container.
 */
#include "busdb/AutosarDBMessageBuilder.h"

#include <algorithm>
#include <limits>

#include "busdb/model/autosar/ISignalAr4.h"
#include "busdb/model/autosar/NmPdu.h"
#include "busdb/model/autosar/PduTriggering.h"
#include "busdb/model/autosar/SecuredIPdu.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;

namespace autosarmessagebuilder_detail {

constexpr int64_t kHighestWalkedLength = 255;  // message and signal lengths are kept in 8 bits

AutosarHeaderId headerIdOf(const IPdu& pdu) {
  if (const auto id = pdu.getHeaderId()) return static_cast<uint64_t>(*id);
  return std::nullopt;
}

}  // namespace autosarmessagebuilder_detail

using namespace autosarmessagebuilder_detail;

// Only binds the signal builder. A derived class may hold it as a member, which is constructed
// after this base and destroyed before it, so neither this constructor nor the destructor may call
// it.
AutosarDBMessageBuilder::AutosarDBMessageBuilder(const ReferrableMap& map, AutosarDBSignalBuilderBase& signalBuilder,
                                                 std::string_view className)
    : map_(map), ports_(map), signalBuilder_(signalBuilder), className_(className) {}

AutosarDBMessageBuilder::~AutosarDBMessageBuilder() = default;

std::string AutosarDBMessageBuilder::method(std::string_view name) const {
  return className_ + "::" + std::string(name);
}

AutosarDBMessageBuilder::PduReading::PduReading(AutosarDBMessageBuilder& builder, const IPdu& pdu) : builder_(builder) {
  auto& reading = builder_.pdusBeingRead_;
  // PDUs are compared by address, so this finds the same model object, not an equal ID. The search
  // is short because the stack never exceeds kMaxNesting entries.
  if (std::find(reading.begin(), reading.end(), &pdu) != reading.end()) {
    builder_.report(LogLevel::Warning, builder_.method("addPdu"),
                    "PDU " + pdu.getId() + " is reached again through the PDUs it holds; not read again");
    return;
  }
  // With 16 PDUs open, a seventeenth is refused.
  if (reading.size() >= kMaxNesting) {
    builder_.report(LogLevel::Warning, builder_.method("addPdu"),
                    "PDU " + pdu.getId() + " lies deeper than " + std::to_string(kMaxNesting) + " PDUs; not read");
    return;
  }
  // Spent before the push: if the budget throws here, the destructor of this unfinished object
  // does not run, and there must be no entry left behind for it to remove.
  builder_.budget().spend(1);
  reading.push_back(&pdu);
  ok_ = true;
}

AutosarDBMessageBuilder::PduReading::~PduReading() {
  // A refused reading pushed nothing; popping for it would remove the entry of an outer PDU that
  // is still being walked.
  if (ok_) builder_.pdusBeingRead_.pop_back();
}

bool AutosarDBMessageBuilder::lengthFits(const Frame& frame, int64_t busMaximum, std::string_view busFrame) {
  const int64_t length = frame.getFrameLength();
  if (length >= 0 && length <= busMaximum && length <= kHighestWalkedLength) return true;
  std::string text = "Frame " + frame.getId() + " is " + std::to_string(length) + " bytes long, ";
  // This limit is tested first, so a frame of 300 bytes gets this text whatever its bus carries,
  // while one of 70 bytes on a bus with a maximum of 64 gets the other.
  if (length > kHighestWalkedLength) {
    text += "more than a message length holds";
  } else {
    text.append("more than a ").append(busFrame).append(" carries (").append(std::to_string(busMaximum));
    text += " bytes)";
  }
  report(LogLevel::Warning, method("addMessageForFrameTriggering"), text + "; left out");
  return false;
}

void AutosarDBMessageBuilder::addPdusOfFrame(const Frame& frame) {
  for (const PduToFrameMapping* mapping : frame.pduToFrameMappings()) {
    // Must come before addPdu, since computeStartBit adds this mapping's position to every field
    // placed below it.
    signalBuilder_.setPduToFrameMapping(mapping);
    addPdu(*mapping, std::nullopt);
  }
}

void AutosarDBMessageBuilder::addPdu(const PduRefContainer& container, AutosarHeaderId headerId) {
  budget().spend(1);
  if (container.isMultiplexedIPdu()) {
    addMultiplexedIPdu(*container.getMultiplexedIPdu(map_), headerId);
  } else if (container.isISignalIPdu()) {
    addISignalIPdu(*container.getISignalIPdu(map_), headerId);
  } else if (container.isContainerIPdu()) {
    addContainerIPdu(*container.getContainerIPdu(map_));
  } else if (container.isSecuredIPdu()) {
    addSecuredIPdu(container, headerId);
  } else if (container.isNmPdu()) {
    addNmPdu(container, headerId);
  } else {
    logUnhandledPduRefs(container.dest());
  }
}

void AutosarDBMessageBuilder::addContainerIPdu(const ContainerIPdu& pdu) {
  // The named object keeps the PDU marked until the function returns, and so during the whole
  // loop. As a temporary it would be gone before the first contained PDU.
  const PduReading reading(*this, pdu);
  if (!reading.ok()) return;
  // Contained PDUs start without a header id, so each one falls back to its own.
  for (const std::string& reference : pdu.containedPduTriggeringRefs()) {
    addPdu(*map_.resolveReference<PduTriggering>(reference), std::nullopt);
  }
}

void AutosarDBMessageBuilder::addSecuredIPdu(const PduRefContainer& container, AutosarHeaderId headerId) {
  // A secured PDU or payload that is not found is passed over.
  const auto* secured = map_.getReferrableById<SecuredIPdu>(container.pduRef());
  if (secured == nullptr) return;
  const auto* payload = map_.getReferrableById<PduTriggering>(secured->getPayloadRef());
  if (payload == nullptr) return;
  const PduReading reading(*this, *secured);
  // The payload lies in the secured PDU: it takes that PDU's header id.
  const AutosarHeaderId securedHeaderId = headerIdOf(*secured);
  // The secured PDU's own id wins over the one handed in: with 5 of its own and 9 from outside,
  // the payload is walked under 5; without its own, under 9.
  if (reading.ok()) addPdu(*payload, securedHeaderId ? securedHeaderId : headerId);
}

void AutosarDBMessageBuilder::addNmPdu(const PduRefContainer& container, AutosarHeaderId headerId) {
  addSignalsOfPdu(*container.getNmPdu(map_), headerId);
}

void AutosarDBMessageBuilder::addISignalIPdu(const ISignalIPdu& pdu, AutosarHeaderId headerId) {
  addSignalsOfPdu(pdu, headerId);
}

void AutosarDBMessageBuilder::addSignalsOfPdu(const SignalMappingIPdu& pdu, AutosarHeaderId headerId) {
  const PduReading reading(*this, pdu);
  if (!reading.ok()) return;
  // Here the id handed in wins, and the PDU's own is read only when there is none. A payload
  // therefore keeps the id of the secured PDU around it.
  if (!headerId) headerId = headerIdOf(pdu);
  // Each signal's look-ups wait for memory, far apart in a large map: the slots of all the PDU's
  // signals are fetched together first, then those of their sources, so that the waits overlap.
  // What each pass finds is kept for the next, so that no ID is hashed twice.
  prefetched_.clear();
  for (const ISignalToIPduMapping* mapping : pdu.iSignalToIPduMappings()) {
    prefetched_.push_back(ISignalToIPduMapping::Prefetched{mapping->prefetchSignal(map_), nullptr, {}});
  }
  size_t index = 0;
  // Entries are matched to mappings by index alone, so all three passes must visit the mappings in
  // the same order. A signal that is not found leaves its entry without sources, and createSignal
  // then takes the coding the ordinary way.
  for (const ISignalToIPduMapping* mapping : pdu.iSignalToIPduMappings()) {
    ISignalToIPduMapping::Prefetched& ahead = prefetched_[index++];
    ahead.iSignal = mapping->findISignalAr4(map_, ahead.signal);
    if (ahead.iSignal != nullptr) ahead.sources = ahead.iSignal->prefetchSources(map_);
  }
  index = 0;
  // prefetched_ must not change size during this pass: addSignalsOfMapping and the signal builder
  // refer to its elements while they place signals.
  for (const ISignalToIPduMapping* mapping : pdu.iSignalToIPduMappings()) {
    addSignalsOfMapping(*mapping, headerId, prefetched_[index++]);
  }
}

void AutosarDBMessageBuilder::addMultiplexedIPdu(const MultiplexedIPdu& pdu, AutosarHeaderId headerId) {
  const PduReading reading(*this, pdu);
  if (!reading.ok()) return;
  if (!headerId) headerId = headerIdOf(pdu);
  const int64_t length = pdu.getSelectorFieldLength();
  const int64_t start = pdu.getSelectorFieldStartPosition();
  // Checked before anything of the PDU is placed, because the length is later narrowed to 8 bits
  // and the start to 32.
  if (length < 0 || length > DBSignal::kMaxBitLength || start < 0 || start > std::numeric_limits<int32_t>::max()) {
    report(LogLevel::Warning, method("addMultiplexedIPdu"),
           "Multiplexed PDU " + pdu.getId() + " has a selector field of " + std::to_string(length) + " bits at bit " +
               std::to_string(start) + ", which no signal holds; its signals are left out");
    return;
  }
  // The static part's signals lie in the PDU whatever the selector holds.
  for (const std::string& reference : pdu.getStaticPartIPduRefs()) {
    addISignalIPdu(*map_.resolveReference<ISignalIPdu>(reference), headerId);
  }
  // Alternatives are signal PDUs, so no other multiplexed PDU can replace this context inside the
  // loop. An exception from the loop skips the two resets after it; the signal builder's
  // resetContext clears the same state.
  signalBuilder_.setMultiplexedIPdu(&pdu, headerId);
  for (const DynamicPartAlternative* alternative : pdu.dynamicPartAlternatives()) {
    signalBuilder_.setDynamicPartAlternative(alternative);
    addISignalIPdu(*alternative->getIPdu(map_), headerId);
  }
  // The multiplexer covers exactly the signals of the alternatives.
  signalBuilder_.setMultiplexedIPdu(nullptr, std::nullopt);
  signalBuilder_.setDynamicPartAlternative(nullptr);
}

void AutosarDBMessageBuilder::addSignalsOfMapping(const ISignalToIPduMapping& mapping, AutosarHeaderId headerId,
                                                  const ISignalToIPduMapping::Prefetched& prefetched) {
  // Counted whether its signals are placed or not: a frame may name one PDU a great many times.
  budget().spend(1);
  // placeSignal reads position and byte order from this mapping and ignores signals while none is
  // set.
  signalBuilder_.setMapping(&mapping);
  mappingSignals_.clear();
  mapping.appendAutosarSignals(map_, mappingSignals_, prefetched);
  signalBuilder_.setPrefetched(&prefetched);
  for (const AutosarSignal* signal : mappingSignals_) signalBuilder_.placeSignal(*signal, headerId);
  // Cleared because the entry is reused for the next PDU, and a pointer left set would refer to
  // stale look-ups.
  signalBuilder_.setPrefetched(nullptr);
}

void AutosarDBMessageBuilder::logUnhandledPduRefs(const std::string& dest) {
  // The set lives as long as the builder, so a DEST already logged stays silent in later frames
  // too.
  if (!loggedDests_.insert(dest).second) return;
  report(LogLevel::Info, method("logUnhandledPduRefs"), "Ignoring PDU-REFs with DEST \"" + dest + "\"");
}
