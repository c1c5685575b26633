#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "busdb/CanDBSignal.h"
#include "busdb/CanFDPositionField.h"
#include "busdb/CanPositionField.h"
#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayPduPositionField.h"
#include "busdb/FlexRayPositionField.h"

namespace {

constexpr uint64_t kNoPdu = UINT64_MAX;

TEST(PositionFieldTest, CarrierIdentityAndPduIdPerKind) {
  struct Case {
    const char* name;
    std::unique_ptr<PositionField> field;
    int32_t type;
    uint64_t messageId;
    uint64_t pduId;
  };
  std::vector<Case> cases;
  // The default CAN field's identifier -1 widens to 32 ones, not 64.
  cases.push_back({"default CAN", std::make_unique<CanPositionField>(-1, "", "", -1, 1), 0, 0xFFFFFFFFull, kNoPdu});
  cases.push_back({"extended CAN", std::make_unique<CanPositionField>(7, "M", "ECU", int32_t(0x80000123u), 2), 0,
                   0x80000123ull, kNoPdu});
  cases.push_back({"CAN FD", std::make_unique<CanFDPositionField>(0, "M", "ECU", 0x10, 1, 42), 1, 0x10, 42});
  cases.push_back({"Ethernet PDU", std::make_unique<EthernetPduPositionField>(3, "P", "GW", 0x123456789ull), 5,
                   0x123456789ull, 0x123456789ull});
  cases.push_back({"FlexRay", std::make_unique<FlexRayPositionField>(8, "F", "N", 1, 4, 17, 0, true, 5), 2, 17,
                   kNoPdu});
  cases.push_back({"FlexRay PDU",
                   std::make_unique<FlexRayPduPositionField>(8, "F", "N", 1, 4, 17, 1, false, -1, 99), 3, 17, 99});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.field->getType(), c.type);
    EXPECT_EQ(c.field->getMessageId(), c.messageId);
    EXPECT_EQ(c.field->getPduId(), c.pduId);
    // A clone is equal, independent, and keeps every added field (the PDU id included).
    std::unique_ptr<PositionField> copy = c.field->clone();
    EXPECT_TRUE(*copy == *c.field);
    EXPECT_EQ(copy->getType(), c.type);
    EXPECT_EQ(copy->getPduId(), c.pduId);
    EXPECT_EQ(copy->getMessageName(), c.field->getMessageName());
    EXPECT_EQ(copy->getTransmitter(), c.field->getTransmitter());
    EXPECT_NE(copy.get(), c.field.get());
  }
}

TEST(PositionFieldTest, EqualityLooksAtStartBitAndCarrierOnly) {
  // Different PDU ids in one CAN FD frame: same placement.
  EXPECT_TRUE(CanFDPositionField(4, "A", "X", 0x10, 1, 1) == CanFDPositionField(4, "B", "Y", 0x10, 1, 2));
  // The extended-frame mark makes another carrier.
  EXPECT_FALSE(CanPositionField(4, "A", "", 0x123, 1) == CanPositionField(4, "A", "", int32_t(0x80000123u), 2));
  // Other base cycle, same slot: same placement.
  EXPECT_TRUE(FlexRayPositionField(0, "F", "", 0, 1, 9, 0, false, 0) ==
              FlexRayPositionField(0, "F", "", 3, 4, 9, 1, true, 7));
  // Other start bit.
  EXPECT_FALSE(CanPositionField(4, "A", "", 0x10, 1) == CanPositionField(5, "A", "", 0x10, 1));
  // The kind does not count: a CAN field and a FlexRay field on slot 0x10 at one bit compare equal.
  EXPECT_TRUE(CanPositionField(2, "", "", 0x10, 1) == FlexRayPositionField(2, "", "", 0, 1, 0x10, 0, false, 0));
}

TEST(PositionFieldTest, SettersAndNarrowFields) {
  CanPositionField can(-1, "", "", -1, 1);
  can.setMessageId(0x7FF);
  can.setAddressingMode(2);
  EXPECT_EQ(can.getMessageId(), 0x7FFu);
  EXPECT_EQ(can.getAddressingMode(), 2);
  EXPECT_EQ(can.getStartBit(), -1);

  // The base cycle is an 8-bit field: 300 is stored as 44.
  FlexRayPositionField fr(0, "F", "N", static_cast<uint8_t>(300), 2, 5, 1, true, 12);
  EXPECT_EQ(fr.getBaseCycle(), 44);
  EXPECT_EQ(fr.getCycleRepetition(), 2);
  EXPECT_EQ(fr.isDynamic(), 1);
  EXPECT_TRUE(fr.hasUpdateBit());
  EXPECT_EQ(fr.getUpdateBitPosition(), 12);
}

// Fields made with one pair of names read them and keep them through copies, clones and the
// signal's own room; a field made without names reads empty ones.
TEST(PositionFieldTest, FieldsShareTheNamesTheyWereMadeWith) {
  const SharedValue<PositionField::Names> names(PositionField::Names{"Motor", "Engine"});
  CanDBSignal signal;
  ASSERT_TRUE(signal.addCanPositionField(3, names, 0x123, 1));
  ASSERT_TRUE(signal.addCanPositionField(11, names, 0x123, 1));
  EXPECT_FALSE(signal.addCanPositionField(3, names, 0x123, 1));  // the same placement again
  ASSERT_EQ(2u, signal.getPositionFieldCount());
  for (const PositionField* field : signal.getPositionFields()) {
    EXPECT_EQ("Motor", field->getMessageName());
    EXPECT_EQ("Engine", field->getTransmitter());
    EXPECT_EQ(0x123u, field->getMessageId());
    EXPECT_EQ(PositionField::CAN, field->getType());
  }
  EXPECT_EQ(3, signal.getPositionFields()[0]->getStartBit());
  EXPECT_EQ(11, signal.getPositionFields()[1]->getStartBit());
  const std::unique_ptr<DBSignal> copy = signal.clone();
  ASSERT_EQ(2u, copy->getPositionFieldCount());
  EXPECT_EQ("Engine", copy->getPositionFields()[1]->getTransmitter());

  const FlexRayPositionField flexRay(8, names, 1, 4, 17, 0, true, 5);
  const FlexRayPositionField flexRayCopy(flexRay);
  EXPECT_EQ("Motor", flexRayCopy.getMessageName());
  EXPECT_EQ(17u, flexRayCopy.getMessageId());
  EXPECT_EQ(5, flexRayCopy.getUpdateBitPosition());

  const CanPositionField bare(0, SharedValue<PositionField::Names>(), 1, 1);
  EXPECT_EQ("", bare.getMessageName());
  EXPECT_EQ("", bare.getTransmitter());
}

}  // namespace
