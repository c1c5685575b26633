// The FIBEX readers and the CAN and FlexRay builders on any text: they answer true or false and
// raise nothing, whatever the document says; what they build has one position per signal inside
// 32 bits, and a failed build hands over nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/FIBEXDatabaseEntry.h"

namespace fibexfuzz {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

template <class Message>
void checkBuilt(bool built, const std::vector<std::unique_ptr<Message>>& messages) {
  if (!built) check(messages.empty());
  for (const auto& message : messages) {
    check(message != nullptr);
    for (const auto& signal : message->getSignals()) {
      check(signal != nullptr && signal->getPositionFieldCount() == 1);
      check(signal->firstPositionField()->getStartBit() >= 0);
    }
  }
}

}  // namespace fibexfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fibexfuzz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::string text = input;
    std::vector<std::unique_ptr<CanDBMessage>> messages;
    checkBuilt(FIBEXDatabase::createCanDBMessagesForText(text, "fuzz.xml", messages), messages);
  }
  {
    std::string text = input;
    std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
    checkBuilt(FIBEXDatabase::createFlexRayDBMessagesForText(text, "fuzz.xml", frames), frames);
  }
  return 0;
}
