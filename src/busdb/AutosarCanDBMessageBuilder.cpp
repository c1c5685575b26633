/*
 * Turns the CAN frame triggerings of an AUTOSAR model into CanDBMessage objects appended to the
 * caller's vector. The walk goes channel by channel; each triggering's message gets its header
 * fields first, then the shared signalBuilder_ is pointed at it while the frame's PDUs are added.
 * A triggering that is refused or fails adds no message and the walk goes on, but an exhausted
 * budget ends it.
 */
#include "busdb/AutosarCanDBMessageBuilder.h"

#include <exception>

#include "busdb/model/autosar/CanChannel.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;

// The base is constructed before signalBuilder_, so its constructor may keep a reference to that
// member but must not use it.
AutosarCanDBMessageBuilder::AutosarCanDBMessageBuilder(std::vector<std::unique_ptr<CanDBMessage>>& messages,
                                                       const ReferrableMap& map)
    : AutosarDBMessageBuilder(map, signalBuilder_, "AutosarCanDBMessageBuilder"),
      signalBuilder_(map),
      messages_(messages) {}

AutosarCanDBMessageBuilder::~AutosarCanDBMessageBuilder() = default;

void AutosarCanDBMessageBuilder::build() {
  for (const CanChannel* channel : map_.getReferrablesByType<CanChannel>(TypeId::AUTOSAR_CAN_CHANNEL)) {
    for (const CanFrameTriggering* frameTriggering : channel->canFrameTriggerings()) {
      addMessageForFrameTriggering(*frameTriggering);
    }
  }
  signalBuilder_.logUnreported(method("build"));
}

void AutosarCanDBMessageBuilder::addMessageForFrameTriggering(const CanFrameTriggering& frameTriggering) {
  try {
    budget().spend(1);
    if (!frameTriggering.hasValidIdentifier()) {
      report(LogLevel::Warning, method("addMessageForFrameTriggering"),
             "Frame " + frameTriggering.getFrameRef() + " is triggered under the identifier " +
                 std::to_string(frameTriggering.getIdentifier()) +
                 ", which its addressing mode does not allow; left out");
      return;
    }
    const Frame* frame = frameTriggering.getFrame(map_);
    // A classic frame carries 8 bytes at most: a signal in a ninth would always read 0.
    const bool mayBeCanFd = frameTriggering.mayBeCanFd();
    if (!lengthFits(*frame, mayBeCanFd ? CanDBMessage::kMaxFdLength : CanDBMessage::kMaxClassicLength,
                    mayBeCanFd ? "CAN FD frame" : "classic CAN frame")) {
      return;
    }
    auto message = std::make_unique<CanDBMessage>();
    uint32_t identifier = static_cast<uint32_t>(frameTriggering.getIdentifier());
    const bool extended = frameTriggering.getCanAddressingMode() == kExtendedAddressing;
    if (extended) {
      message->setExtended(true);
      // Keeps an extended identifier distinct from a standard one with the same number.
      identifier |= CanDBMessage::kExtendedFlag;
    }
    message->setId(identifier);
    message->setAddressingMode(extended ? CanDBMessage::kExtendedAddressing : CanDBMessage::kStandardAddressing);
    message->setCanFd(frameTriggering.getCanFrameRxBehavior());
    message->setName(frame->getShortName());
    // The narrowing relies on the length check above.
    message->setLength(static_cast<uint8_t>(frame->getFrameLength()));
    message->setTransmitter(ports_.transmitterOf(frameTriggering.framePortRefs()));
    signalBuilder_.resetContext();
    signalBuilder_.setMessage(message.get());
    addPdusOfFrame(*frame);
    signalBuilder_.setMessage(nullptr);
    // Reached only once the PDUs are in, so a failure never leaves a half-built message in the
    // list.
    messages_.push_back(std::move(message));
  } catch (const BuildBudget::Exhausted&) {
    // Passed on so that the handler below cannot reduce it to a warning and let the walk continue.
    throw;
  } catch (const std::exception& e) {
    // Unwinding has already destroyed the message, so the builder's pointer to it must go before
    // the next triggering.
    signalBuilder_.setMessage(nullptr);
    report(LogLevel::Warning, method("addMessageForFrameTriggering"), e.what());
  }
}
