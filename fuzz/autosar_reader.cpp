// The AUTOSAR readers and the CAN, FlexRay and Ethernet builders on any text: they answer true or
// false and raise nothing, whatever the document says; a failed build hands over nothing; every
// signal of a CAN message or FlexRay frame has the one position of its message, and every
// Ethernet PDU has a 32-bit PDU id and a position for each of its signals.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/AutosarDatabaseEntry.h"

namespace autosarfuzz {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

template <class Message>
void checkFrames(bool built, const std::vector<std::unique_ptr<Message>>& messages) {
  if (!built) check(messages.empty());
  for (const auto& message : messages) {
    check(message != nullptr);
    for (const auto& signal : message->getSignals()) {
      check(signal != nullptr && signal->getPositionFieldCount() == 1);
      check(signal->firstPositionField()->getStartBit() >= -1);
    }
  }
}

void checkPdus(bool built, const std::vector<std::unique_ptr<EthernetDBPdu>>& pdus) {
  if (!built) check(pdus.empty());
  for (const auto& pdu : pdus) {
    check(pdu != nullptr && pdu->getPduId() <= 0xFFFFFFFFu);
    for (const auto& signal : pdu->getSignals()) {
      check(signal != nullptr && signal->findPositionFieldByPduId(pdu->getPduId()) != nullptr);
    }
  }
}

}  // namespace autosarfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace autosarfuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::string text = input;
    std::vector<std::unique_ptr<CanDBMessage>> messages;
    checkFrames(AutosarDatabase::createCanDBMessagesForText(text, "fuzz.arxml", messages), messages);
  }
  {
    std::string text = input;
    std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
    checkFrames(AutosarDatabase::createFlexRayDBMessagesForText(text, "fuzz.arxml", frames), frames);
  }
  {
    std::string text = input;
    std::vector<std::unique_ptr<EthernetDBPdu>> pdus;
    checkPdus(AutosarDatabase::createEthernetDBFramesForText(text, "fuzz.arxml", pdus), pdus);
  }
  return 0;
}
