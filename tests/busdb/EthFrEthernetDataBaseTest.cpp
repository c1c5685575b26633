#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busdb/CanPositionField.h"
#include "busdb/EthernetDBPdu.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/EthernetDataBase.h"
#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayPositionField.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace ethernet_database_test {

constexpr uint64_t kAllOnes = 0xFFFFFFFFFFFFFFFFull;

std::shared_ptr<EthernetDBSignal> makeSignal(const std::string& name, int32_t multiplexType = DBSignal::kPlain) {
  auto signal = std::make_shared<EthernetDBSignal>();
  signal->setName(name);
  signal->setMultiplexType(multiplexType);
  return signal;
}

std::unique_ptr<EthernetDBPdu> makePdu(const std::string& name, uint64_t pduId,
                                       const std::vector<std::string>& signalNames = {}) {
  auto pdu = std::make_unique<EthernetDBPdu>();
  pdu->setName(name);
  pdu->setPduId(pduId);
  for (const std::string& signalName : signalNames) pdu->addSignal(makeSignal(signalName));
  return pdu;
}

std::vector<std::string> signalNames(const EthernetDBPdu& pdu) {
  std::vector<std::string> names;
  for (const auto& signal : pdu.getSignals()) names.push_back(signal->getName());
  return names;
}

std::vector<std::string> pduNames(const std::vector<EthernetDBPdu*>& pdus) {
  std::vector<std::string> names;
  for (const EthernetDBPdu* pdu : pdus) names.push_back(pdu->getName());
  return names;
}

TEST(EthernetDataBaseTest, PdusAreFoundByTheirPduId) {
  EthernetDataBase db;
  std::vector<std::unique_ptr<EthernetDBPdu>> pdus;
  pdus.push_back(makePdu("Wide", 0x123456789ABCull));
  pdus.push_back(makePdu("Unset", EthernetDBPdu::kNoPduId));
  pdus.push_back(makePdu("Zero", 0));
  pdus.push_back(makePdu("Small", 0x10));
  pdus.push_back(nullptr);  // an empty entry is passed over
  pdus.push_back(makePdu("Replacing", 0x10));
  db.addPdus(std::move(pdus));

  struct Case {
    uint64_t pduId;
    const char* name;  // nullptr: no PDU under that id
  };
  const Case cases[] = {
      {0x123456789ABCull, "Wide"},
      // A PDU whose id was never set sits under all ones and is found there.
      {kAllOnes, "Unset"},
      {0, "Zero"},
      // The later PDU with the same id took the earlier one's place.
      {0x10, "Replacing"},
      {0x11, nullptr},
      {0x123456789ABDull, nullptr},
      // The 32 low bits of a 64-bit id do not find it.
      {0x56789ABCull, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pduId);
    EthernetDBPdu* pdu = db.getPdu(c.pduId);
    if (c.name == nullptr) {
      EXPECT_EQ(pdu, nullptr);
    } else {
      ASSERT_NE(pdu, nullptr);
      EXPECT_EQ(pdu->getName(), c.name);
      EXPECT_EQ(pdu->getId(), c.pduId);
      EXPECT_EQ(pdu->getPduId(), c.pduId);
    }
  }
  // Every PDU once, in ascending PDU id order.
  EXPECT_EQ(pduNames(db.getPdus()), (std::vector<std::string>{"Zero", "Replacing", "Wide", "Unset"}));
  EXPECT_EQ(db.getMessageCount(), 4u);
}

TEST(EthernetDataBaseTest, NewPduHasNoIdLengthOrSignals) {
  EthernetDBPdu pdu;
  EXPECT_EQ(pdu.getId(), kAllOnes);
  EXPECT_EQ(pdu.getPduId(), kAllOnes);
  EXPECT_EQ(pdu.getName(), "");
  EXPECT_EQ(pdu.getTransmitter(), "");
  EXPECT_EQ(pdu.getLength(), 0);
  EXPECT_TRUE(pdu.getSignals().empty());
  EXPECT_TRUE(pdu.getDBSignals().empty());
  EXPECT_EQ(pdu.getMultiplexerSignal(), nullptr);
  EXPECT_FALSE(pdu.isMultiplexed());
}

TEST(EthernetDataBaseTest, SignalsOfEachPduAreSortedByNameIgnoringCase) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      // Equal under case folding: "A" and "a" keep their order.
      {{"b", "A", "a"}, {"A", "a", "b"}},
      {{"a", "B", "A"}, {"a", "A", "B"}},
      // Byte order after folding: '_' (0x5F) lies between 'Z' and 'a', so it sorts before
      // letters once they are folded; a prefix sorts first.
      {{"Speed", "speed_x", "SPEED", "Sp"}, {"Sp", "Speed", "SPEED", "speed_x"}},
      {{"z", "_", "Y"}, {"_", "Y", "z"}},
  };
  EthernetDataBase db;
  std::vector<std::unique_ptr<EthernetDBPdu>> pdus;
  uint64_t id = 1;
  for (const Case& c : cases) {
    pdus.push_back(makePdu("P" + std::to_string(id), id, c.in));
    ++id;
  }
  db.addPdus(std::move(pdus));
  id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    const EthernetDBPdu* pdu = db.getPdu(id++);
    ASSERT_NE(pdu, nullptr);
    EXPECT_EQ(signalNames(*pdu), c.out);
  }
}

TEST(EthernetDataBaseTest, MultiplexerSwitchIsTheFirstSignalOfThatKind) {
  EthernetDBPdu plain;
  plain.addSignal(makeSignal("A"));
  plain.addSignal(makeSignal("B", DBSignal::kMultiplexed));
  EXPECT_EQ(plain.getMultiplexerSignal(), nullptr);
  EXPECT_FALSE(plain.isMultiplexed());

  EthernetDBPdu multiplexed;
  multiplexed.addSignal(makeSignal("A"));
  auto second = makeSignal("Switch", DBSignal::kMultiplexerSwitch);
  multiplexed.addSignal(second);
  multiplexed.addSignal(makeSignal("Later", DBSignal::kMultiplexerSwitch));
  EXPECT_EQ(multiplexed.getMultiplexerSignal(), second.get());
  EXPECT_TRUE(multiplexed.isMultiplexed());
  EXPECT_TRUE(multiplexed.hasSignal("Switch"));
  EXPECT_FALSE(multiplexed.hasSignal("switch"));
  // getDBSignals shares the PDU's signals in list order.
  const auto shared = multiplexed.getDBSignals();
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(shared[1].get(), second.get());
}

TEST(EthernetDBSignalTest, KeepsOnlyDistinctEthernetPduPositions) {
  EthernetDBSignal signal;
  struct Case {
    const char* name;
    std::unique_ptr<PositionField> field;
    bool kept;
  };
  std::vector<Case> cases;
  cases.push_back({"Ethernet PDU", std::make_unique<EthernetPduPositionField>(8, "P", "GW", 0x42), true});
  cases.push_back({"CAN", std::make_unique<CanPositionField>(16, "M", "", 0x42, 1), false});
  cases.push_back({"FlexRay", std::make_unique<FlexRayPositionField>(24, "F", "", 0, 1, 0x42, 0, false, 0), false});
  cases.push_back({"same start bit and PDU", std::make_unique<EthernetPduPositionField>(8, "Other", "", 0x42), false});
  cases.push_back({"same start bit, other PDU", std::make_unique<EthernetPduPositionField>(8, "P", "GW", 0x43), true});
  cases.push_back({"other start bit, same PDU", std::make_unique<EthernetPduPositionField>(9, "P", "GW", 0x42), true});
  cases.push_back({"none", nullptr, false});
  size_t expectedCount = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signal.addPositionField(std::move(c.field)), c.kept);
    if (c.kept) ++expectedCount;
    EXPECT_EQ(signal.getPositionFieldCount(), expectedCount);
  }
  for (const PositionField* field : signal.getPositionFields()) EXPECT_EQ(field->getType(), PositionField::ETHERNET_PDU);
}

TEST(EthernetDBSignalTest, DefaultPositionHasNoStartBitAndNoPduId) {
  EthernetDBSignal signal;
  const std::unique_ptr<PositionField> field = signal.createDefaultPositionField();
  EXPECT_EQ(field->getType(), PositionField::ETHERNET_PDU);
  EXPECT_EQ(field->getStartBit(), -1);
  EXPECT_EQ(field->getMessageId(), kAllOnes);
  EXPECT_EQ(field->getPduId(), kAllOnes);
  EXPECT_EQ(field->getMessageName(), "");
  EXPECT_EQ(field->getTransmitter(), "");
  // Asking a signal without positions for its position gives it that default field, once.
  PositionField* first = signal.getPositionField();
  EXPECT_EQ(first->getType(), PositionField::ETHERNET_PDU);
  EXPECT_EQ(first->getPduId(), kAllOnes);
  EXPECT_EQ(signal.getPositionField(), first);
  EXPECT_EQ(signal.getPositionFieldCount(), 1u);
}

TEST(EthernetDBSignalTest, CloneIsAnEthernetSignalWithItsPositions) {
  EthernetDBSignal signal;
  signal.setName("Torque");
  signal.setBitLength(12);
  signal.setFactor(0.5);
  signal.addReceiver("ECU");
  signal.addPositionField(std::make_unique<EthernetPduPositionField>(4, "P", "GW", 7));
  signal.addPositionField(std::make_unique<EthernetPduPositionField>(20, "Q", "GW", 9));
  const std::unique_ptr<DBSignal> copy = signal.clone();
  ASSERT_NE(dynamic_cast<EthernetDBSignal*>(copy.get()), nullptr);
  EXPECT_TRUE(*copy == signal);
  EXPECT_EQ(copy->getPduIdsFor(9), std::vector<uint64_t>{9});
  EXPECT_TRUE(copy->getReceivers().empty());
  EXPECT_NE(dynamic_cast<EthernetDBSignal*>(signal.createEmpty().get()), nullptr);
}

TEST(EthernetDataBaseTest, OnlyAutosarDescriptionsAreRead) {
  testsupport::TempDir dir;
  // Valid files of their formats: the database refuses DBC and FIBEX by kind, not by content.
  testsupport::writeFile(dir.file("network.dbc"),
                         "VERSION \"\"\n\nBU_: ECU\n\nBO_ 256 Msg: 8 ECU\n SG_ Sig : 0|8@1+ (1,0) [0|255] \"\" ECU\n");
  testsupport::writeFile(dir.file("cluster.xml"),
                         "<?xml version=\"1.0\"?>\n<fx:FIBEX xmlns:fx=\"http://www.asam.net/xml/fbx\" "
                         "VERSION=\"3.1.0\"></fx:FIBEX>\n");
  // A release 4 description without an Ethernet channel: read, and empty.
  const std::string autosar = "<?xml version=\"1.0\"?>\n<AUTOSAR xmlns=\"http://autosar.org/schema/r4.0\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                              "xsi:schemaLocation=\"http://autosar.org/schema/r4.0 AUTOSAR_4-2-2.xsd\">"
                              "<AR-PACKAGES/></AUTOSAR>\n";
  testsupport::writeFile(dir.file("system.arxml"), autosar);
  testsupport::writeFile(dir.file("system.xml"), autosar);

  struct Case {
    std::string path;
    bool read;  // whether the AUTOSAR reader reads it (its banner in the log)
  };
  const Case cases[] = {
      {dir.file("network.dbc"), false},
      {dir.file("cluster.xml"), false},
      {dir.file("system.arxml"), true},
      {dir.file("system.xml"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::LogCapture log;
    EthernetDataBase db;
    EXPECT_EQ(c.read, db.loadFile(c.path));
    EXPECT_EQ(c.read, db.isValid());
    EXPECT_EQ(db.getMessageCount(), 0u);
    const std::vector<std::string> lines = log.lines();
    if (c.read) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("createEthernetDBFramesForFile :"), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
  }
}

TEST(EthernetDataBaseTest, MergingComparesPduIds) {
  EthernetDataBase held;
  std::vector<std::unique_ptr<EthernetDBPdu>> first;
  first.push_back(makePdu("X", 0x100));
  first.push_back(makePdu("Y", 0x300));
  held.addPdus(std::move(first));

  EthernetDataBase arriving;
  std::vector<std::unique_ptr<EthernetDBPdu>> second;
  second.push_back(makePdu("A", 0x100));
  second.push_back(makePdu("B", 0x200));
  arriving.addPdus(std::move(second));

  EXPECT_EQ(held.addDBMessagesFrom(arriving), std::vector<uint64_t>{0x100});
  EXPECT_TRUE(arriving.isHandedOver());
  // The clash on PDU id 0x100 dropped both sides; B came over under its PDU id.
  EXPECT_EQ(pduNames(held.getPdus()), (std::vector<std::string>{"B", "Y"}));
  ASSERT_NE(held.getPdu(0x200), nullptr);
  EXPECT_EQ(held.getPdu(0x200)->getName(), "B");
  EXPECT_EQ(held.getPdu(0x100), nullptr);
}

}  // namespace ethernet_database_test
