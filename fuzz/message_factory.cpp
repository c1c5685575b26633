// Trace records from outside bytes: the input is a stream of records, framed with the sync word
// when its first byte is odd and without it otherwise (trace files). Every record goes through
// createMessage after start-up registration and must become a message (the decoded one or an
// InvalidMessage) without any exception; the message is then written, printed, cloned and
// compared, and the record held raw and keyed.
// What is written must be a fixed point: the written record, decoded and written again, gives the
// same bytes. A record that a decoder of the classes that promise it accepted whole comes back
// byte for byte, since converters pass records through decode and write and must not change what
// they do not touch.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "RecordStream.h"
#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"

namespace {

// Record IDs whose classes write back the record they decoded byte for byte.
bool writesBackAsRead(uint16_t id) {
  switch (id) {
    case MSGID_LIN:
    case MSGID_ECL:
    case MSGID_GPIO:
    case MSGID_PING:
    case MSGID_BUSLOAD:
    case MSGID_BUSLOADEXT:
    case MSGID_ENDOFFILE:
    case MSGID_FILETIME:
    case MSGID_LOST:
    case MSGID_LOST_EXT:
    case MSGID_MARKER:
    case MSGID_SHUTDOWN:
    case MSGID_TEMPERATURE:
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
    case MSGID_MOST150:
    case MSGID_MOST25:
    case MSGID_GPS:
    case MSGID_METAINFO:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void fail(const char* what, const uint8_t* record, size_t size) {
  std::fprintf(stderr, "%s: record of %zu bytes:", what, size);
  for (size_t i = 0; i < size && i < 64; ++i) std::fprintf(stderr, " %02x", record[i]);
  std::fprintf(stderr, "%s\n", size > 64 ? " ..." : "");
  std::abort();
}

// The whole record as serialize writes it; empty when the message cannot be written (too long
// for the length word). The length word must count exactly what was written.
std::vector<uint8_t> writtenRecord(const MessageBase& m, bool sync) {
  std::vector<uint8_t> bytes;
  if (m.serialize(bytes, sync, false) == 0) return {};
  const size_t skip = sync ? 2 : 0;
  if (bytes.size() < skip + 2) std::abort();
  const size_t declared = static_cast<size_t>(readUInt16BE(bytes.data() + skip)) + 2;
  if (declared != bytes.size() - skip) std::abort();
  return bytes;
}

void exercise(const uint8_t* record, size_t size) {
  // Each record in its own heap block: a decoder that reads past it trips the sanitizer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  for (size_t i = 0; i < size; ++i) copy[i] = record[i];

  std::unique_ptr<MessageBase> m = createMessage(copy.get(), size);
  if (!m) std::abort();  // mode 1 keeps every record

  std::ostringstream os;
  m->print(os);
  (void)m->toString();
  (void)m->getChannelName();
  (void)m->getChannelKey();
  std::unique_ptr<MessageBase> twin = m->clone();
  (void)m->equals(*twin);
  twin->shiftChannel(1);

  const bool invalid = dynamic_cast<const InvalidMessage*>(m.get()) != nullptr;
  const bool whole = size >= 4 && static_cast<size_t>(readUInt16BE(copy.get())) + 2 == size &&
                     writesBackAsRead(readUInt16BE(copy.get() + 2));
  for (bool sync : {false, true}) {
    const size_t skip = sync ? 2 : 0;
    const std::vector<uint8_t> first = writtenRecord(*m, sync);
    if (first.empty()) continue;
    if (sync && readUInt16BE(first.data()) != 0x55AA) fail("sync word missing", copy.get(), size);
    const uint8_t* body = first.data() + skip;
    const size_t bodySize = first.size() - skip;
    if (!invalid && whole && (bodySize != size || !std::equal(body, body + bodySize, copy.get())))
      fail("accepted record written back changed", copy.get(), size);

    std::unique_ptr<MessageBase> again = createMessage(body, bodySize);
    if (!again) fail("written record not read back", copy.get(), size);
    if (writtenRecord(*again, sync) != first) fail("write, read, write is no fixed point", copy.get(), size);
  }

  if (size >= 2 && static_cast<size_t>(readUInt16BE(copy.get())) + 2 <= size) {
    MessageArray raw(copy.get(), size);
    (void)raw.getChannelKey();
    (void)raw.getChannel();
    (void)raw.getTimeStamp();
    (void)raw.getPortCount();
    raw.setChannel(3);
    raw.setTimeStamp(1);
    (void)raw.isSameMessage(raw);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (registerAllMessageFactories(), true);
  (void)registered;
  if (size == 0) return 0;
  forEachFramedRecord(data, size, [&](const uint8_t* record, size_t n) { exercise(record, n); });
  return 0;
}
