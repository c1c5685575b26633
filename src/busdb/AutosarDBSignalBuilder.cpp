/*
 * Turns one AUTOSAR signal at a time into a database signal of the current message. setMessage
 * comes first, then the PDU walk sets the context, then placeSignal checks the signal, works out
 * its start bits, creates it, lets the bus's subclass add the position and gives it to the
 * message. A signal from an alternative of a multiplexed PDU is also tied to a multiplexer signal,
 * made when first needed and found again by name. The context pointers are borrowed: what they
 * point to must live while they are set.
 */
#include "busdb/AutosarDBSignalBuilder.h"

#include <limits>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/CanDBSignal.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/model/autosar/CompuMethod.h"
#include "busdb/model/autosar/ISignalAr4.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;

AutosarDBSignalBuilderBase::AutosarDBSignalBuilderBase(const ReferrableMap& map) : map_(map), report_(*this) {}

AutosarDBSignalBuilderBase::~AutosarDBSignalBuilderBase() = default;

// Leaves the current message, the names it has taken, the budget and the shared units alone. Until
// setMapping is called again, placeSignal does nothing.
void AutosarDBSignalBuilderBase::resetContext() {
  mapping_ = nullptr;
  prefetched_ = nullptr;
  pduToFrameMapping_ = nullptr;
  multiplexedIPdu_ = nullptr;
  multiplexerHeaderId_.reset();
  dynamicPartAlternative_ = nullptr;
}

int64_t AutosarDBSignalBuilderBase::computeStartBit(int64_t s, bool littleEndian) const {
  if (pduToFrameMapping_ == nullptr) return s;
  const int64_t start = pduToFrameMapping_->getStartPosition();
  // A mapping without START-POSITION places its PDU at the frame's start. A big-endian PDU's
  // START-POSITION names a bit of its first byte (its top bit, 7 in that byte, if the document
  // follows the layout; 0 in documents that count bytes): the PDU starts with that byte.
  int64_t c = 0;
  // The packing byte order decides how the PDU's start is read, the field's own byte order how it
  // is added; the two may differ. A big-endian PDU at 23 gives c = 16, as does one at 16.
  if (start != -1) c = isLittleEndianByteOrder(pduToFrameMapping_->getPackingByteOrder()) ? start : start / 8 * 8;
  // With c = 16, a little-endian field at 4 starts at 20. A big-endian field at 7 is mirrored to
  // 0, moved to 16 and mirrored back to 23, the top bit of the third byte.
  return littleEndian ? s + c : mirror(mirror(s) + c);
}

template <class Message, class Signal>
void AutosarDBSignalBuilder<Message, Signal>::setMessage(Message* message) {
  // Both collections belong to the previous message: its multiplexers must not be reused here, and
  // its names may go away with it.
  message_ = message;
  multiplexersByName_.clear();
  messageSignalNames_.clear();
}

template <class Message, class Signal>
template <class What>
std::optional<int32_t> AutosarDBSignalBuilder<Message, Signal>::checkedStartBit(int64_t position, bool littleEndian,
                                                                                AutosarHeaderId headerId, What what) {
  // No START-POSITION: a field without a position, as the database holds one.
  if (position == -1) return -1;
  const int64_t startBit = startBitOf(position, littleEndian, headerId);
  // The sum is made in 64 bits so that an overflow shows: position 2147483647 in a little-endian
  // PDU at bit 8 gives 2147483655, which is refused instead of wrapping to a negative bit.
  if (startBit < 0 || startBit > std::numeric_limits<int32_t>::max()) {
    report(LogLevel::Warning, placementMethod(),
           what() + " of message " + message_->getName() + " would start at bit " + std::to_string(startBit) +
               ", outside the message; left out");
    return std::nullopt;
  }
  return static_cast<int32_t>(startBit);
}

template <class Message, class Signal>
void AutosarDBSignalBuilder<Message, Signal>::placeSignal(const AutosarSignal& signal, AutosarHeaderId headerId) {
  if (message_ == nullptr || mapping_ == nullptr) return;
  // The first placement of a name wins. Multiplexer names are in the set as well, so a signal
  // named like one already made is also skipped.
  if (messageSignalNames_.contains(signal.shortNameView())) {
    report(LogLevel::Info, placementMethod(),
           "Already added signal " + signal.getId() + " to message " + message_->getName() +
               ". At ISignalToIPduMapping " + mapping_->getId());
    return;
  }
  // Longer raw values are no number a signal decodes, nor one an MDF channel holds.
  const int32_t length = signal.getLength();
  // createSignal narrows the length to 8 bits, where 256 would become 0, so the check has to come
  // before it.
  if (length < 0 || length > DBSignal::kMaxBitLength) {
    report(LogLevel::Warning, placementMethod(),
           "Signal " + signal.getId() + " of message " + message_->getName() + " is " + std::to_string(length) +
               " bits long, more than a signal value holds (64 bits); left out");
    return;
  }
  const std::optional<int32_t> startBit = checkedStartBit(mapping_->getStartPosition(), mapping_->isLittleEndian(),
                                                          headerId, [&signal] { return "Signal " + signal.getId(); });
  if (!startBit) return;
  // Signals of the static part are placed before either pointer is set and so count as not
  // multiplexed.
  const bool multiplexed = multiplexedIPdu_ != nullptr && dynamicPartAlternative_ != nullptr;
  const AutosarHeaderId multiplexerHeaderId = multiplexerHeaderId_;
  std::optional<int32_t> multiplexerStartBit;
  // The selector's start bit is settled before anything is created, so a failure here leaves the
  // message without a half-placed signal or an unused multiplexer.
  if (multiplexed) {
    multiplexerStartBit =
        checkedStartBit(multiplexedIPdu_->getSelectorFieldStartPosition(),
                        isLittleEndianByteOrder(multiplexedIPdu_->getSelectorFieldByteOrder()), multiplexerHeaderId,
                        [this] { return "The selector field of " + multiplexedIPdu_->getId(); });
    if (!multiplexerStartBit) return;
  }
  // Charged after all checks, so skipped signals do not cost these steps, and before creation, so
  // an exhausted budget stops the build before this signal is made.
  budget().spend(BuildBudget::kSignalSteps);

  std::shared_ptr<Signal> placed = getOrCreateSignal(signal);
  prepareSignal(*placed);
  addPositionField(*placed, *startBit, headerId);
  if (multiplexed) {
    std::shared_ptr<Signal> multiplexer = getOrCreateMultiplexerSignal(multiplexerHeaderId);
    addPositionField(*multiplexer, *multiplexerStartBit, multiplexerHeaderId);
    const int32_t code = dynamicPartAlternative_->getSelectorFieldCode();
    // A negative code leaves the multiplex value unset, but the signal is still marked as
    // multiplexed.
    if (code >= 0) placed->setMultiplexValue(static_cast<uint32_t>(code));
    placed->setMultiplexType(DBSignal::kMultiplexed);
  }
  message_->addSignal(placed);
  // Takes the name from the placed signal, which the message now holds, because the set relies on
  // the message to keep its names alive.
  messageSignalNames_.insert(placed->getName());
}

// A message takes a signal name once, so each signal it places is new.
template <class Message, class Signal>
std::shared_ptr<Signal> AutosarDBSignalBuilder<Message, Signal>::getOrCreateSignal(const AutosarSignal& signal) {
  return createSignal(signal);
}

template <class Message, class Signal>
std::shared_ptr<Signal> AutosarDBSignalBuilder<Message, Signal>::createSignal(const AutosarSignal& signal) const {
  auto created = std::make_shared<Signal>();
  const ISignalToIPduMapping::Prefetched* ahead = prefetched_;
  // A mapping can yield several signals, but the look-ups were made for one I-signal; the address
  // comparison keeps its coding from being given to another. A null iSignal matches no signal.
  AutosarSignalCoding coding = ahead != nullptr && static_cast<const AutosarSignal*>(ahead->iSignal) == &signal
                                   ? ahead->iSignal->getCoding(map_, ahead->sources)
                                   : signal.getCoding(map_);
  created->setName(std::string(signal.shortNameView()));
  created->setBitLength(static_cast<uint8_t>(signal.getLength()));
  created->setFactor(coding.factor);
  created->setOffset(coding.offset);
  created->setMinimum(coding.minimum);
  created->setMaximum(coding.maximum);
  created->setUnit(units_.get(coding.unitName));
  created->setValueType(coding.isUnsigned ? DBSignal::kUnsigned : DBSignal::kSigned);
  // The texts can be moved because coding is local to this call. Those of textTableMethod below
  // belong to the model and are passed on as const.
  for (auto& [value, text] : coding.textTable) created->addValueDescription(value, std::move(text));
  // The first text of a value stays, as in the method's own text table.
  if (coding.textTableMethod != nullptr) {
    coding.textTableMethod->forEachValueText(
        [&created](double value, const std::string& text) { created->addValueDescription(value, text); });
  }
  // The byte order comes from the mapping, the same source placeSignal used for the start bit, so
  // the two agree.
  created->setByteOrder(mapping_->isLittleEndian() ? DBSignal::kLittleEndian : DBSignal::kBigEndian);
  return created;
}

template <class Message, class Signal>
std::shared_ptr<Signal> AutosarDBSignalBuilder<Message, Signal>::getOrCreateMultiplexerSignal(
    AutosarHeaderId headerId) {
  // The name is also the look-up key. With the prefix "Message_", message "Brake" and header id 5
  // it is "Message_Brake_PDU_5_multiplexer"; without a header id, "Message_Brake_multiplexer".
  std::string name = std::string(multiplexerPrefix()) + message_->getName();
  if (headerId) name += "_PDU_" + std::to_string(*headerId);
  name += "_multiplexer";
  auto found = multiplexersByName_.find(name);
  if (found == multiplexersByName_.end()) {
    found = multiplexersByName_.emplace(name, createMultiplexerSignal(name)).first;
    // Listed once in its message, before the first signal it switches.
    message_->addSignal(found->second);
    // Reserves the name, so that a later AUTOSAR signal of the same name is skipped by
    // placeSignal.
    messageSignalNames_.insert(found->second->getName());
  }
  return found->second;
}

template <class Message, class Signal>
std::shared_ptr<Signal> AutosarDBSignalBuilder<Message, Signal>::createMultiplexerSignal(
    const std::string& name) const {
  auto created = std::make_shared<Signal>();
  created->setMultiplexType(DBSignal::kMultiplexerSwitch);
  created->setName(name);
  // The selector field has a byte order of its own, which may differ from that of the signals it
  // switches.
  created->setByteOrder(isLittleEndianByteOrder(multiplexedIPdu_->getSelectorFieldByteOrder()) ? DBSignal::kLittleEndian
                                                                                               : DBSignal::kBigEndian);
  // The PDU walk leaves out selector fields longer than a signal value.
  created->setBitLength(static_cast<uint8_t>(multiplexedIPdu_->getSelectorFieldLength()));
  // The switch value as it is: a factor of 0 would make every switch value read as 0.
  created->setFactor(1.0);
  return created;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations listed here. Another bus needs its own line.
template class AutosarDBSignalBuilder<CanDBMessage, CanDBSignal>;
template class AutosarDBSignalBuilder<FlexRayDBFrame, FlexRayDBSignal>;
