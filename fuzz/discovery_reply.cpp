// Discovery reply datagrams: any bytes decode or are refused without reading outside the
// datagram, and every accepted entry has an address and a sane cluster position.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/base/LoggerReplyDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so that a read past the datagram is caught.
  std::unique_ptr<uint8_t[]> datagram(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(datagram.get(), data, size);
  LoggerReplyDecoder::Context context;
  // Every address lies in this subnet, so the decoder goes all the way.
  context.interfaces = {{"0.0.0.0", "0.0.0.0"}};
  std::vector<LoggerConnectionInfo> entries;
  const LoggerReplyDecoder::Result result =
      LoggerReplyDecoder::decode(datagram.get(), size, "127.0.0.1", context, entries);
  if (result != LoggerReplyDecoder::Result::Accepted && !entries.empty()) std::abort();
  for (const LoggerConnectionInfo& entry : entries) {
    if (entry.ipAddress.empty()) std::abort();
    if (entry.deviceType > 9 && entry.deviceType != 255) std::abort();
    if (entry.qlxNetworkId != -1 && entry.qlxMemberId == 255) std::abort();
    if (entry.qlxName.find('"') != std::string::npos) std::abort();
  }
  return 0;
}
