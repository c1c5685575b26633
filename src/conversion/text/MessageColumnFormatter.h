#pragma once

// The column pass of the message converter: one trace message as an ordered list of named
// columns (key and value texts). Every list starts with the message ID, the type name of the ID
// (unless the kind writes its own) and the time stamp; the formatter of the message's kind adds
// the rest. Stateless apart from read-only tables: safe on any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "client/base/KeyValueList.h"

class MessageBase;

class MessageColumnFormatter {
 public:
  // The columns of the message with its time stamp in the time zone (POSIX rule, empty for UTC);
  // null when its ID has no columns or its kind does not show this record.
  static std::unique_ptr<KeyValueList> columnize(const MessageBase& message, const std::string& timeZone);

  // Whether the kind of the ID writes its "MsgType" column itself.
  static bool writesOwnTypeColumn(uint16_t messageId);
};
