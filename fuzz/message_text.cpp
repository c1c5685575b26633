// Text form of trace records from outside bytes: the input is a stream of records framed as for
// the record-factory target (sync word when the first byte is odd), and bits 1 and 2 of that
// byte pick six time-stamp decimals and a time zone. Every record goes through createMessage and
// then through one text formatter, which keeps what it learnt from earlier records as a writer's
// does, and through the converter's column pass. Nothing may throw, and what comes out is bounded
// by the record: a line or a column list many times longer than its record means a runaway loop.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "RecordStream.h"
#include "client/base/KeyValueList.h"
#include "conversion/text/MessageColumnFormatter.h"
#include "conversion/text/MessageTextFormatter.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"

namespace {

// Characters allowed per record byte beyond a fixed allowance: the widest fields write a byte as
// "\xHH" or a word as "abcd, ".
constexpr size_t kLineAllowance = 512;
constexpr size_t kLinePerByte = 16;
constexpr size_t kColumnsAllowance = 8192;
constexpr size_t kColumnsPerByte = 64;

const std::string kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

[[noreturn]] void fail(const char* what, size_t produced, const uint8_t* record, size_t size) {
  std::fprintf(stderr, "%s: %zu characters from a record of %zu bytes:", what, produced, size);
  for (size_t i = 0; i < size && i < 64; ++i) std::fprintf(stderr, " %02x", record[i]);
  std::fprintf(stderr, "%s\n", size > 64 ? " ..." : "");
  std::abort();
}

void render(MessageTextFormatter& formatter, const std::string& zone, const uint8_t* record, size_t size) {
  // Each record in its own heap block: a decoder that reads past it trips the sanitizer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  for (size_t i = 0; i < size; ++i) copy[i] = record[i];
  std::unique_ptr<MessageBase> message = createMessage(copy.get(), size);
  if (!message) std::abort();  // mode 1 keeps every record

  TextLine line;
  formatter.format(*message, line);
  if (line.size() > kLineAllowance + kLinePerByte * size) fail("line too long", line.size(), copy.get(), size);

  const std::unique_ptr<KeyValueList> columns = MessageColumnFormatter::columnize(*message, zone);
  if (!columns) return;
  size_t characters = 0;
  for (const auto& [key, value] : *columns) characters += key.size() + value.size();
  if (characters > kColumnsAllowance + kColumnsPerByte * size) fail("columns too long", characters, copy.get(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (registerAllMessageFactories(), setInvalidMessageMode(1), true);
  (void)registered;
  if (size == 0) return 0;
  MessageTextFormatter formatter;
  formatter.setTimeStampDecimals((data[0] & 2) != 0 ? 6 : 4);
  const std::string zone = (data[0] & 4) != 0 ? kZone : std::string();
  formatter.setFormatterTimeZone(zone);
  forEachFramedRecord(data, size, [&](const uint8_t* record, size_t n) { render(formatter, zone, record, n); });
  return 0;
}
