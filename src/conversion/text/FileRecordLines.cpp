#include <fmt/compile.h>

#include <iterator>
#include <vector>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"

namespace textlines {

namespace {

constexpr int32_t kInvalidEnumValueError = 2;
constexpr int32_t kInvalidLengthError = 3;

}  // namespace

void writeContainerLine(MessageTextFormatter& formatter, const ContainerMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // The packed messages are unpacked on first use; that changes no field the container
  // writes or compares, and format has every message at hand as a non-const object.
  const auto& packed = const_cast<ContainerMessage&>(message).getMessages();
  auto it = std::back_inserter(out);
  if (packed.empty()) {
    fmt::format_to(it, FMT_COMPILE("  CONTAINER   | pId = -1, numOfMsg = 0, compression = {}, last ts = 0"),
                   message.isCompressed() ? "TRUE" : "FALSE");
    return;
  }
  fmt::format_to(it, FMT_COMPILE("  CONTAINER   | pId = {}, numOfMsg = {}, compression = {}, last ts = "),
                 packed.front()->getMessageId(), packed.size(), message.isCompressed() ? "TRUE" : "FALSE");
  formatter.appendTime(out, packed.back()->getTimeStamp());
}

void writeEofLine(MessageTextFormatter& formatter, const EofMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  EOF         | CRC = 0x{:08x}"), message.getChecksum());
}

void writeFileTimeLine(MessageTextFormatter& formatter, const FileTimeMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  const uint64_t fileTime = message.getFileTime();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  FILE TIME   | Time = 0x{:016X} ({}) = "), fileTime, fileTime);
  MessageTextFormatter::formatTimeColumn(out, fileTime, formatter.getFormatterTimeZone(), 6, '.');
}

void writeInvalidLine(MessageTextFormatter& formatter, const InvalidMessage& message, TextLine& out) {
  const std::vector<uint8_t>& bytes = message.getPayload();
  out.reserve(out.size() + 64 + message.getDescription().size() + 3 * bytes.size());
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  {}: Id=0x{:02x}"), message.getDescription(), message.getRecordedMessageId());
  if (message.getErrorCode() == kInvalidEnumValueError) {
    fmt::format_to(it, FMT_COMPILE(", Invalid enum value '{}'=0x{:02x}"), message.getInvalidEnumTypeName(),
                   message.getInvalidEnumValue());
  } else if (message.getErrorCode() == kInvalidLengthError) {
    fmt::format_to(it, FMT_COMPILE(", Invalid message length"));
  }
  fmt::format_to(it, FMT_COMPILE(", n={} {}"), bytes.size(), bytesToHexString(bytes));
  // The mark's spelling is what readers of these lines look for.
  if (message.isOverflow()) fmt::format_to(it, FMT_COMPILE(" *** OVERRFLOW"));
}

}  // namespace textlines
