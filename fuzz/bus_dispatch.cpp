// Dispatch of what a bus proxy receives. Input: one byte that sets the sizes of the pieces in
// which the rest arrives, one byte that chooses a callback's ID filter (and, with its top bit,
// the invalid-message mode), then the bytes from the logger: records cut anywhere, garbage,
// router messages to any destination.
//
// Five callbacks are registered: one without a filter (added twice), one whose filter admits
// the chosen IDs, one with an empty filter, one whose filter was cleared and one that was
// removed again. Each must receive, in arrival order and exactly once, the messages its filter
// admits, unwrapped from their router envelopes with the envelope's source and destination,
// the same as a plain cut of the whole input gives. The proxy must always take more bytes (a
// link that stops taking them would hang), nothing may crash, and nothing may be written to the
// standard streams: damaged input is reported in the client log only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "communication/bus/QDPBusClient.h"
#include "communication/bus/QDPBusProxy.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/RouterMessage.h"

namespace {

struct Delivery {
  uint16_t id = 0;
  uint32_t length = 0;
  std::string source;
  std::string destination;
  std::string text;
  bool operator==(const Delivery&) const = default;
};

Delivery describe(const MessageBase& message, const std::string& source, const std::string& destination) {
  return {message.getMessageId(), message.getLength(), source, destination, message.toString()};
}

class Recorder : public QDPBusProxyCallback {
 public:
  std::vector<Delivery> got;
  void qdpBusProxyMessageCb(const MessageBase* message, const std::string& source,
                            const std::string& destination) override {
    if (message == nullptr) fail("a callback received no message");
    got.push_back(describe(*message, source, destination));
  }
  void qdpBusProxyStatusCb(int, int, const std::string&) override { fail("a status event without a thread"); }

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "bus_dispatch: %s\n", what);
    std::abort();
  }
};

// What the input gives when cut by a buffer of the link's own size, fed as much as it takes at
// a time: every message that the link delivers, as its callbacks should see it. The size
// matters: a header announcing more than the buffer holds is lost framing.
std::vector<Delivery> cutWhole(const uint8_t* data, size_t size) {
  TraceMessageBuffer buffer(-1, QDPBusClient::kReceiveBufferSize, nullptr);
  buffer.setErrorOutput(false);
  std::vector<Delivery> all;
  size_t at = 0;
  do {
    const size_t taken = buffer.append(data + at, size - at);
    at += taken;
    for (;;) {
      std::unique_ptr<MessageBase> message;
      try {
        message = buffer.getNextMessage();
      } catch (const std::exception&) {
        continue;  // an undecodable record is skipped, the ones behind it still count
      }
      if (!message) break;
      if (const auto* router = dynamic_cast<const RouterMessage*>(message.get())) {
        const MessageBase* inner = router->getInnerMessage();
        all.push_back(describe(inner ? *inner : *router, router->getSource(), router->getDestination()));
      } else {
        all.push_back(describe(*message, "", ""));
      }
    }
    if (taken == 0 && at < size) Recorder::fail("the reference buffer stopped taking bytes");
  } while (at < size);
  return all;
}

// IDs a filter may name: system, protocol response, router, and two that nothing uses.
constexpr uint16_t kFilterIds[] = {0x0080, 0xF001, 0xFFFE, 0x0000, 0x1234};

// Takes the place of the standard streams' buffers: the link must never print.
class TrapBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { Recorder::fail("something was written to a standard stream"); }
  std::streamsize xsputn(const char*, std::streamsize) override {
    Recorder::fail("something was written to a standard stream");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the streams are flushed once more at exit.
  static TrapBuffer* trap = new TrapBuffer;
  static const bool ready = [] {
    registerAllMessageFactories();
    std::cout.rdbuf(trap);
    std::cerr.rdbuf(trap);
    std::clog.rdbuf(trap);
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  const uint8_t pieceSeed = data[0];
  const uint8_t choice = data[1];
  data += 2;
  size -= 2;
  setInvalidMessageMode((choice & 0x80) ? 1 : 0);

  std::set<msgid_t> admitted;
  for (size_t i = 0; i < std::size(kFilterIds); ++i)
    if (choice & (1u << i)) admitted.insert(static_cast<msgid_t>(kFilterIds[i]));

  Recorder all, filtered, none, cleared, removed;
  {
    QDPBusProxy proxy;
    proxy.addCallback(&all);
    proxy.addCallback(&all);
    proxy.registerCallback(&filtered, admitted);
    proxy.addCallback(&filtered);
    proxy.registerCallback(&none, std::set<msgid_t>{});
    proxy.addCallback(&none);
    proxy.registerCallback(&cleared, std::vector<msgid_t>{MSGID_SYSTEMMESSAGE, MSGID_QDP_CLIENT_RESPONSE, MSGID_ROUTER});
    proxy.clearCallbackIds(&cleared);
    proxy.addCallback(&cleared);
    proxy.addCallback(&removed);
    if (proxy.removeCallback(&removed) != 1) Recorder::fail("a callback could not be removed");

    uint32_t state = pieceSeed * 2654435761u + 1;
    size_t at = 0;
    while (at < size) {
      state = state * 1103515245u + 12345u;
      const size_t piece = std::min<size_t>(size - at, pieceSeed == 0 ? size - at : 1 + (state >> 16) % 257);
      const size_t taken = proxy.dispatchReceived(data + at, piece);
      if (taken == 0) Recorder::fail("the proxy stopped taking bytes");
      at += taken;
    }
  }

  const std::vector<Delivery> expected = cutWhole(data, size);
  std::vector<Delivery> expectedFiltered;
  for (const Delivery& d : expected)
    if (admitted.count(static_cast<msgid_t>(d.id))) expectedFiltered.push_back(d);
  if (all.got != expected) Recorder::fail("the unfiltered callback did not get every message once, in order");
  if (filtered.got != expectedFiltered) Recorder::fail("the filtered callback did not get exactly what it admits");
  if (!none.got.empty() || !cleared.got.empty()) Recorder::fail("a callback with an empty filter got a message");
  if (!removed.got.empty()) Recorder::fail("a removed callback got a message");
  return 0;
}
