/*
 * Checks that a message list owns what is added to it, reads messages back by position in the
 * order they were added, and answers null for positions it does not hold. Each probe message
 * carries a name or a time stamp to tell it by, and a destroyed one leaves its name in a set.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "client/base/MessageList.h"
#include "conversion/converter/ProbeMessage.h"

namespace messagelist_test {
namespace {

using convertertest::ProbeMessage;

TEST(MessageListTest, DeletingTheListDeletesItsMessages) {
  std::set<std::string> destroyed;
  auto* list = new MessageList;
  for (const char* name : {"first", "second", "third"}) list->add(std::make_unique<ProbeMessage>(9, 0, name, &destroyed));
  ASSERT_EQ(list->getSize(), 3);
  const MessageBase* first = list->getMessageAt(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(destroyed.empty()) << "reading a message does not hand it over";

  // A host ends the list through the interface only.
  IMessageList* handedOut = list;
  // Deleting through the interface must still reach the list's own destructor, or no name would
  // enter the set.
  delete handedOut;
  EXPECT_EQ(destroyed, (std::set<std::string>{"first", "second", "third"}));
}

TEST(MessageListTest, MessagesAreReadInOrderAndIndicesOutsideGiveNull) {
  MessageList list;
  // The stamps do not rise, so a list sorted by time would give 10 at index 0 instead of 30.
  const uint64_t stamps[] = {30, 10, 20};
  for (const uint64_t stamp : stamps) list.add(std::make_unique<ProbeMessage>(9, stamp));
  list.add(nullptr);  // nothing to hold: the list stays as it was
  ASSERT_EQ(list.getSize(), 3);

  const struct {
    int32_t index;
    int64_t stamp;  // -1: no message
  } cases[] = {
      {0, 30},
      {1, 10},
      {2, 20},
      {3, -1},
      {-1, -1},
      {std::numeric_limits<int32_t>::min(), -1},
      {std::numeric_limits<int32_t>::max(), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const MessageBase* message = list.getMessageAt(c.index);
    // The -1 marker is sorted out before the cast below, which would turn it into the largest
    // uint64_t.
    if (c.stamp < 0) {
      EXPECT_EQ(message, nullptr);
    } else {
      ASSERT_NE(message, nullptr);
      EXPECT_EQ(message->getTimeStamp(), static_cast<uint64_t>(c.stamp));
    }
  }
  EXPECT_EQ(MessageList().getSize(), 0);
  EXPECT_EQ(MessageList().getMessageAt(0), nullptr);
}

}  // namespace
}  // namespace messagelist_test
