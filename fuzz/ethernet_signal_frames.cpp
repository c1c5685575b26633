// Ethernet signal decoding of outside bytes. Byte 0 is the channel, the rest a captured frame.
// Signals wait on channel 2 in the transport payload and in IPDUs, SPDUs and SOME/IP messages.
// Properties: nothing is read past the frame; decode reports true exactly when it names ids,
// and only ids of the signals made here; the same frame decoded again (now answered from the
// cache) reaches the same signals; and a frame that wrote a value makes its MII record count
// as in use, while the record cut one byte short counts as nothing.
//
// Seeds (corpus/ethernet_signal_frames): the frames of tests/filter/signals/eth_frames.py
// behind the channel byte 2.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigConsoleLog.h"
#include "filter/signals/EthernetSignal.h"
#include "messages/ethernet/MIITraceMessage.h"

namespace EthernetSignalFuzz {

struct Signals {
  signalRegistry_t registry;
  std::vector<std::unique_ptr<EthernetSignal>> all;
  std::set<uint64_t> ids;

  Signals() {
    // The position kind beyond the known ones reports every frame it meets: not wanted here.
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    const auto add = [this](uint8_t kind, uint16_t startBit, uint8_t bits, bool bigEndian) {
      ethernetSignalDef_t def;
      def.instance = "s" + std::to_string(all.size());
      def.channel = 2;
      def.bits = bits;
      def.endian = bigEndian;
      ethernetPosition_t p;
      p.ethSignalType = kind;
      p.startBit = startBit;
      p.pduId = 2;
      p.messageId = 9;
      p.serviceId = 0x1234;
      p.methodEventId = 0x0002;
      def.positions = {p, p};
      def.positions[1].startBit = static_cast<uint16_t>(startBit + 8);
      def.positions[1].destinationPort = 30490;
      all.push_back(std::make_unique<EthernetSignal>(def, false, &registry));
      ids.insert(all.back()->getId());
    };
    for (uint8_t kind = 0; kind <= 4; ++kind) {
      add(kind, 0, 8, false);
      add(kind, 7, 16, true);
      add(kind, 88, 64, false);
    }
  }
};

}  // namespace EthernetSignalFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EthernetSignalFuzz::Signals* const signals = new EthernetSignalFuzz::Signals;
  if (size < 1) return 0;
  const uint8_t channel = data[0];
  // An exact copy: a read past the frame shows under the sanitizer.
  const std::vector<uint8_t> frame(data + 1, data + size);

  std::vector<uint64_t> first;
  const bool any = EthernetSignal::decode(channel, frame, 1, first, &signals->registry);
  if (any != !first.empty()) std::abort();
  for (const uint64_t id : first)
    if (signals->ids.count(id) == 0) std::abort();
  std::vector<uint64_t> again;
  EthernetSignal::decode(channel, frame, 2, again, &signals->registry);
  if (again != first) std::abort();

  if (frame.size() <= 0xFFFF) {
    const MIITraceMessage message(1, 0, channel, 0, 0, 0, 0, frame.data(), frame.data() + frame.size());
    std::vector<uint8_t> record(message.getLength() + 16);
    uint8_t* cursor = record.data();
    if (message.writeToByteArray(cursor, record.size(), false) == 0) std::abort();
    const size_t length = static_cast<size_t>(cursor - record.data());
    const std::vector<uint8_t> whole(record.begin(), record.begin() + length);
    if (any && !EthernetSignal::signalsInUse(whole.data(), whole.size(), &signals->registry)) std::abort();
    const std::vector<uint8_t> cut(record.begin(), record.begin() + length - 1);
    if (EthernetSignal::signalsInUse(cut.data(), cut.size(), &signals->registry)) std::abort();
  }
  return 0;
}
