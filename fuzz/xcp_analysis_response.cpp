// The XCP device analysis' decoding of the slave's datagrams on any bytes: it never crashes or
// reads past a datagram, each datagram adds at most one event channel, and a datagram too short
// to be a positive response, or whose LEN leaves out the parameters, reaches past the datagram or
// past MAX_CTO, never changes the device information.
// Input: one byte of flags (bit 0: the configured byte order is Motorola; bits 1-2: the output
// level; bit 3: lengths take two bytes, little-endian), then datagrams, each behind a byte naming
// the command it answers and its length.

#include <cstdint>
#include <vector>

#include "ccpxcp/StandardOutput.h"
#include "ccpxcp/analysis/XCPDeviceInfoReader.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr uint8_t kCommands[] = {0xFF, 0xFD, 0xDA, 0xD7, 0xFE, 0xF4};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    ccp_xcp::setStandardOutputSink([](const std::string&) {});
    return true;
  }();
  (void)silenced;
  if (size == 0) return 0;
  XCPDeviceInfoReader reader("127.0.0.1", 5555);
  XCPDeviceInfo device;
  reader.getXCPDeviceInfo(device);
  device.isByteOrderLE = (data[0] & 1) == 0;
  reader.setXCPDeviceInfo(device);
  reader.setOutputLevel((data[0] >> 1) & 3);
  // Datagrams longer than any CTO hold further packets behind the first.
  const size_t lengthBytes = (data[0] >> 3) & 1 ? 2 : 1;
  size_t at = 1;
  uint16_t channel = 0;
  while (at + 1 + lengthBytes <= size) {
    const uint8_t request = kCommands[data[at] % sizeof kCommands];
    const size_t length = lengthBytes == 2 ? size_t{data[at + 1]} | size_t{data[at + 2]} << 8 : data[at + 1];
    at += 1 + lengthBytes;
    const size_t take = length <= size - at ? length : size - at;
    // A copy of exactly the datagram: reading beyond it is caught by the sanitizers.
    const std::vector<uint8_t> datagram(data + at, data + at + take);
    at += take;
    reader.setCurrentEventChannel(channel++);
    XCPDeviceInfo before;
    reader.getXCPDeviceInfo(before);
    const size_t channels = reader.getXCPEventChannelsCopy().size();
    const auto verdict = reader.decodeResponse(request, datagram.data(), datagram.size());
    check(reader.getXCPEventChannelsCopy().size() <= channels + 1);
    XCPDeviceInfo after;
    reader.getXCPDeviceInfo(after);
    if (datagram.size() <= 5) check(after == before);
    // Every answer that changes a value has five parameter bytes at least behind its PID.
    const size_t len = datagram.size() >= 2 ? size_t{datagram[0]} | size_t{datagram[1]} << 8 : 0;
    if (len < 6 || len > datagram.size() - 4) check(after == before);
    // No response is longer than MAX_CTO: for CONNECT the one it gives, else the slave's.
    const size_t maxCto = request == 0xFF ? (datagram.size() >= 8 ? datagram[7] : 255) : before.maxCto;
    if (len > maxCto) check(after == before && verdict != XCPDeviceInfoReader::Verdict::Answered);
    if (verdict == XCPDeviceInfoReader::Verdict::Skipped) check(after == before);
  }
  return 0;
}
