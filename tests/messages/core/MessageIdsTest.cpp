/*
 * Checks the tables that turn a 16-bit message ID into a name or a bus name, and the factory table
 * behind createMessage. Counts over the whole ID range catch added or lost entries, while sampled
 * IDs catch a text attached to the wrong one. Both factory tests begin with
 * registerFactoriesForTest, so neither depends on the other having run.
 */
#include "messages/core/MessageIds.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "messages/core/InvalidMessage.h"
#include "MessageTestSupport.h"

namespace MessageIdsTest {

namespace {

// Gives the empty string for an ID without a name, since printMessageId then writes nothing, not
// even the number.
std::string idText(uint16_t id) {
  std::ostringstream os;
  printMessageId(os, id);
  return os.str();
}

TEST(MessageIds, EightySevenNamedIds) {
  int named = 0;
  // The counter needs 32 bits: a uint16_t would wrap from 0xFFFF to 0 and the loop would never
  // end.
  for (uint32_t id = 0; id <= 0xFFFF; ++id)
    if (getMessageIdName(static_cast<uint16_t>(id))) ++named;
  EXPECT_EQ(named, 87);
  EXPECT_EQ(idText(12), "MSGID_CONTAINER");
  EXPECT_EQ(idText(0xFFFF), "MSGID_INVALID");
  EXPECT_EQ(idText(0x803B), "MSGID_LSS");
  EXPECT_EQ(idText(0xFFFD), "MSGID_QLX_ROUTER");
  EXPECT_EQ(idText(0x0F), "") << "a gap in the bus range has no name";
  EXPECT_EQ(idText(0x8000), "");
}

TEST(MessageIds, BusNames) {
  struct Case {
    uint16_t id;
    const char* name;
  };
  const Case cases[] = {{0x0B, "CAN"},      {0x01, "CAN"},         {0x8024, "BUS LOAD"}, {0x94, ""},
                        {0x0C, ""},         {0xFF, ""},            {0x0E, "ETH SPY"},    {0x92, "LOST SEND"},
                        {0x82, ""},         {0x89, "SYSTEM"},      {0xFFFF, "INVALID"},  {0x93, "TTSDK CONF"},
                        {0x1E, "ECULOG"},   {0x20, "PHY STATUS"},  {0x88, "FILE TIME"}};
  for (const Case& c : cases) EXPECT_EQ(getMessageBusName(c.id), c.name) << std::hex << c.id;
  int mapped = 0;
  for (uint32_t id = 0; id <= 0xFFFF; ++id)
    if (!getMessageBusName(static_cast<uint16_t>(id)).empty()) ++mapped;
  // An entry with an empty text looks the same here as a missing ID, so 39 entries count as 37.
  EXPECT_EQ(mapped, 37) << "39 entries, two of them the empty text";
}

// The IDs that have a factory once every message class is there (the protocol layer adds
// 0xF000 and 0xF001 from its own start-up routine), and 0xFFFF, the form in which an
// InvalidMessage writes a record it kept undecoded.
const std::set<uint16_t> kRegisteredIds = {
    0x00, 0x03, 0x04, 0x06, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x12, 0x13,
    0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20, 0x80, 0x81, 0x82, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0xFD, 0xFE,
    0xFF, 0x100, 0x8008, 0x8015, 0x8024, 0x8025, 0x8031, 0xF000, 0xF001, 0xFFFE, 0xFFFF};

TEST(MessageFactoryRegistration, RegistersOnlyTableIdsAndSwitchesInvalidModeOn) {
  // A set drops duplicates silently, so the size shows that the 50 IDs listed are all different.
  ASSERT_EQ(kRegisteredIds.size(), 50u);
  msgtest::registerFactoriesForTest();
  EXPECT_EQ(getInvalidMessageMode(), 1);
  for (uint16_t id : {MSGID_CONFIGURATIONDATA, MSGID_TIMEJUMP, MSGID_DATALOGGINGSTOPPED, MSGID_DATALOGGINGSTARTED,
                      MSGID_STARTUP, MSGID_TRIGGERCLEAR, MSGID_TIMEZONE, MSGID_CUSTOMER})
    EXPECT_NE(findMessageFactory(id), nullptr) << std::hex << id;
  // This sweep only rules out factories outside the set; the loop after it checks the other
  // direction, that the listed IDs do have one.
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (findMessageFactory(static_cast<uint16_t>(id)) != nullptr) {
      EXPECT_TRUE(kRegisteredIds.count(static_cast<uint16_t>(id))) << "unexpected factory for 0x" << std::hex << id;
    }
  }

  // Every record class is there; only the protocol layer's two IDs come from elsewhere.
  for (uint16_t id : kRegisteredIds) {
    // These two may be registered or not, depending on whether the protocol layer has started, so
    // their absence is no failure.
    if (id == MSGID_QDP_CLIENT_REQUEST || id == MSGID_QDP_CLIENT_RESPONSE) continue;
    EXPECT_NE(findMessageFactory(id), nullptr) << "no factory for 0x" << std::hex << id;
  }

  // A second run keeps every factory.
  const MessageFactory before = findMessageFactory(MSGID_TIMEJUMP);
  registerAllMessageFactories();
  EXPECT_EQ(findMessageFactory(MSGID_TIMEJUMP), before);
}

TEST(MessageFactoryRegistration, NamedButUnregisteredIdBecomesInvalidMessage) {
  msgtest::registerFactoriesForTest();
  const msgtest::Bytes record = msgtest::buildRecord(MSGID_CAN, 5, {1, 2, 3});
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  auto* inv = dynamic_cast<InvalidMessage*>(m.get());
  ASSERT_NE(inv, nullptr);
  // With no factory for the ID, createMessage returns a wrapper instead of null. Code 1 marks that
  // case, and the recorded ID and payload survive unchanged.
  EXPECT_EQ(inv->getErrorCode(), 1);
  EXPECT_EQ(inv->getRecordedMessageId(), MSGID_CAN);
  EXPECT_EQ(inv->getPayload(), (msgtest::Bytes{1, 2, 3}));
}

}  // namespace

}  // namespace MessageIdsTest
