#pragma once

// Golden columns of records decoded by the message factory: each case gives the record's bytes
// and the exact columns the converter's column pass gives them, or none when the record is not
// shown. The three common columns (message ID, type name, time stamp) lead every list; cases give
// the columns after them unless they say otherwise.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/base/KeyValueList.h"
#include "conversion/text/MessageColumnFormatter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"

namespace columncases {

using msgtest::Bytes;
using Columns = std::vector<std::pair<std::string, std::string>>;

// The time stamp column of linecases::kStamp in UTC.
inline const std::string kStampColumn = "05.03.2021 14:07:09.042199";

inline std::optional<Columns> columnsOf(const MessageBase& message, const std::string& zone = "") {
  const std::unique_ptr<KeyValueList> list = MessageColumnFormatter::columnize(message, zone);
  if (!list) return std::nullopt;
  Columns columns;
  for (const auto& pair : *list) columns.emplace_back(pair.first, pair.second);
  return columns;
}

struct ColumnCase {
  const char* name;
  uint16_t messageId;
  Bytes payload;
  // The columns after "MsgId", "MsgType" (when the pass writes it) and "TimeStamp"; nullopt when
  // the record yields no list.
  std::optional<Columns> expected;
  // Compare the whole list, the three common columns included.
  bool wholeList = false;
};

// The columns that follow the common ones: the pass writes "MsgType" unless the kind does.
inline Columns afterCommonColumns(const Columns& columns, uint16_t messageId) {
  const size_t common = MessageColumnFormatter::writesOwnTypeColumn(messageId) ? 2 : 3;
  if (columns.size() < common) return columns;
  return Columns(columns.begin() + static_cast<std::ptrdiff_t>(common), columns.end());
}

inline void expectColumns(const std::vector<ColumnCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MessageBase> message;
    ASSERT_NO_THROW(message = linecases::decode(msgtest::buildRecord(c.messageId, linecases::kStamp, c.payload)));
    ASSERT_EQ(message->getMessageId(), c.messageId);
    const std::optional<Columns> columns = columnsOf(*message);
    ASSERT_EQ(columns.has_value(), c.expected.has_value());
    if (!columns) continue;
    if (c.wholeList) {
      EXPECT_EQ(*columns, *c.expected);
    } else {
      EXPECT_EQ(afterCommonColumns(*columns, c.messageId), *c.expected);
    }
  }
}

}  // namespace columncases
