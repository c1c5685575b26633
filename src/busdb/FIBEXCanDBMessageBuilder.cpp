#include "busdb/FIBEXCanDBMessageBuilder.h"

#include <string>

#include "busdb/FIBEXCanDBSignalBuilder.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/CanCluster.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::FIBEX;

FIBEXCanDBMessageBuilder::FIBEXCanDBMessageBuilder(std::vector<std::unique_ptr<CanDBMessage>>& messages,
                                                   const ReferrableMap& map)
    : FIBEXDBMessageBuilder(std::make_unique<FIBEXCanDBSignalBuilder>(map), map), messages_(messages) {}

void FIBEXCanDBMessageBuilder::createDBMessages() {
  for (const CanCluster* cluster : getReferrableMap().getReferrablesByType<CanCluster>(TypeId::FIBEX_CAN_CLUSTER)) {
    addCluster(*cluster);
  }
  getSignalBuilder().logUnreported();
}

void FIBEXCanDBMessageBuilder::addSignalsForFrame(const FIBEXChannel& channel) {
  static constexpr const char* kMethod = "FIBEXCanDBMessageBuilder::addSignalsForFrame";
  FIBEXDBSignalBuilder& signals = getSignalBuilder();
  for (const FrameTriggering* triggering : channel.frameTriggerings()) {
    signals.budget().spend(1);
    const Frame* frame = findFrame(triggering->getFrameRef());
    if (frame == nullptr) continue;
    const int32_t id = triggering->getIdentifierValue();
    if (id < 0 || id > kHighestExtendedId) {
      report(LogLevel::Warning, kMethod,
             "Frame " + frame->shortName() + " (frame triggering " + triggering->getId() + "): IDENTIFIER-VALUE " +
                 std::to_string(id) + " is no CAN identifier; not loaded");
      continue;
    }
    // The document does not tell classic frames from CAN FD ones: no CAN frame carries more.
    if (!lengthFits(*frame, CanDBMessage::kMaxFdLength, "CAN frame")) continue;
    const bool marked = triggering->getExtendedAddressing() == FrameTriggering::kExtendedAddressing;
    const bool extended = marked || id > kHighestStandardId;
    if (extended && !marked) {
      report(LogLevel::Info, kMethod,
             "Frame " + frame->shortName() + ": identifier " + std::to_string(id) +
                 " is above 2047 without EXTENDED-ADDRESSING; read as an extended identifier");
    }
    auto message = std::make_unique<CanDBMessage>();
    CanDBMessage* current = message.get();
    messages_.push_back(std::move(message));
    current->setName(frame->shortName());
    current->setTransmitter(senderOf(*triggering));
    current->setId(static_cast<uint32_t>(id));
    current->setExtended(extended);
    current->setAddressingMode(extended ? CanDBMessage::kExtendedAddressing : CanDBMessage::kStandardAddressing);
    current->setLength(static_cast<uint8_t>(frame->getByteLength()));
    signals.setMessage(current);
    signals.setFrameTriggering(triggering);
    for (const PduInstance* instance : frame->pduInstances()) addPduInstance(instance);
  }
}
