#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseGetForwardedPorts.h"

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::responseLine;
using Entry = ForwardedPortEntry;
using Pair = std::pair<uint16_t, uint16_t>;

TEST(QDPResponseGetForwardedPorts, DecodesAndPrintsByStatus) {
  const Entry web{{80, 81}, {}, "A1", "7"};
  const Entry paired{{11}, {{1, 2}}, "", ""};
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    std::vector<Entry> entries;
    std::string statusPart;
    std::string own;
  } cases[] = {
      {"no entries", QDPSTATUS_OK, {0x00, 0x00}, true, {}, "[2] 00 00", "[]"},
      {"one byte", QDPSTATUS_OK, {0x00}, false, {}, "[1] 00", "[]"},
      {"empty", QDPSTATUS_OK, {}, false, {}, "[0] ", "[]"},
      {"one entry",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x00, 0x02, 0x00, 0x50, 0x00, 0x51, 0x00, 0x00, 0x02, 'A', '1', 0x01, '7'},
       true,
       {web},
       "[15] 00 01 00 02 00 50 00 51 00 00 02 41 31 01 37",
       " [ 80; 81; serialNumber: A1 mbnr: 7]"},
      {"a pair and empty texts",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x00, 0x01, 0x00, 0x0B, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00},
       true,
       {paired},
       "[14] 00 01 00 01 00 0b 00 01 00 01 00 02 00 00",
       " [ 11; {1:2}; serialNumber:  mbnr: ]"},
      {"count 2, payload ends after the first entry",
       QDPSTATUS_OK,
       {0x00, 0x02, 0x00, 0x02, 0x00, 0x50, 0x00, 0x51, 0x00, 0x00, 0x02, 'A', '1', 0x01, '7'},
       true,
       {web},
       "[15] 00 02 00 02 00 50 00 51 00 00 02 41 31 01 37",
       " [ 80; 81; serialNumber: A1 mbnr: 7]"},
      {"second entry cut off inside its ports",
       QDPSTATUS_OK,
       {0x00, 0x02, 0x00, 0x02, 0x00, 0x50, 0x00, 0x51, 0x00, 0x00, 0x02, 'A', '1', 0x01, '7', 0x00, 0x05, 0x00, 0x01},
       false,
       {web},
       "[19] 00 02 00 02 00 50 00 51 00 00 02 41 31 01 37 00 05 00 01",
       " [ 80; 81; serialNumber: A1 mbnr: 7]"},
      {"port count beyond the payload",
       QDPSTATUS_OK,
       {0x00, 0x01, 0xFF, 0xFF, 0x00, 0x50},
       false,
       {},
       "[6] 00 01 ff ff 00 50",
       "[]"},
      {"mainboard text longer than the payload",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, '1'},
       false,
       {},
       "[9] 00 01 00 00 00 00 00 09 31",
       "[]"},
      {"error payload kept, no entries",
       QDPSTATUS_ERROR,
       {0x07, 0x04, 'b', 'u', 's', 'y'},
       true,
       {},
       "[ERR_BUSY] [busy] ",
       ""},
      {"progress payload kept, no entries", QDPSTATUS_PROGRESS, {0x05}, true, {}, "[ 5%]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPResponseGetForwardedPorts r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getEntries(), c.entries);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_GET_FORWARDED_PORTS", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<QDPResponseGetForwardedPorts>(QDPMessageBase::QDPID_GET_FORWARDED_PORTS, c.status,
                                                               c.payload);
  }
}

TEST(QDPResponseGetForwardedPorts, EveryPrefixDecodes) {
  const Bytes full = {0x00, 0x02, 0x00, 0x02, 0x00, 0x50, 0x00, 0x51, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x02,
                      'A',  '1',  0x01, '7',  0x00, 0x01, 0x00, 0x0B, 0x00, 0x00, 0x01, 'B',  0x02, '1',  '2'};
  // Valid where the payload ends between two entries: after the count, the first entry or the
  // second.
  qdptest::decodeEveryPrefix<QDPResponseGetForwardedPorts>(
      QDPSTATUS_OK, full, [&](size_t n) { return n == 2 || n == 19 || n == full.size(); });
  qdptest::decodeEveryPrefix<QDPResponseGetForwardedPorts>(QDPSTATUS_ERROR, full, [](size_t) { return true; });
}

TEST(QDPResponseGetForwardedPorts, PortsAndPairsByPosition) {
  Entry monitor;
  for (uint16_t i = 0; i < 30; ++i) monitor.ports.push_back(static_cast<uint16_t>(1000 + i));
  monitor.portPairs = {{1, 2}, {3, 4}, {5, 6}};
  monitor.serialNumber = "SN-1";
  monitor.mbnr = "12";
  const Entry small{{5}, {}, "SN-2", "13"};
  const QDPResponseGetForwardedPorts r({monitor, small});

  const QDPResponseGetForwardedPorts decoded(r.getStatus(), r.getPayload(0), r.getPayloadSize());
  ASSERT_TRUE(decoded.isValid());
  ASSERT_EQ(decoded.getEntries(), (std::vector<Entry>{monitor, small}));

  const struct {
    size_t position;
    std::vector<uint16_t> ports;
  } portCases[] = {{0, {1000, 5}}, {11, {1011, 0}}, {19, {1019, 0}}, {28, {1028, 0}}, {29, {0, 0}}, {1000, {0, 0}}};
  for (const auto& c : portCases) EXPECT_EQ(decoded.getPortsAt(c.position), c.ports) << "position " << c.position;

  const struct {
    size_t position;
    std::vector<Pair> pairs;
  } pairCases[] = {{0, {{1, 2}, {0, 0}}}, {1, {{3, 4}, {0, 0}}}, {2, {{0, 0}, {0, 0}}}};
  for (const auto& c : pairCases) EXPECT_EQ(decoded.getPortPairsAt(c.position), c.pairs) << "position " << c.position;

  const std::unique_ptr<MessageBase> copy = decoded.clone();
  const auto& copied = dynamic_cast<const QDPResponseGetForwardedPorts&>(*copy);
  EXPECT_EQ(copied.getEntries(), decoded.getEntries());
  EXPECT_EQ(qdptest::serialized(copied), qdptest::serialized(r));
}

TEST(QDPResponseGetForwardedPorts, MainboardNumberNeverThrows) {
  const struct {
    std::string text;
    std::optional<int32_t> number;
  } cases[] = {
      {"7", 7},
      {"0042", 42},
      {"2147483647", 2147483647},
      {"-3", -3},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"+7", std::nullopt},
      {"2147483648", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    Entry entry;
    entry.mbnr = c.text;
    EXPECT_EQ(entry.mbnrNumber(), c.number) << "\"" << c.text << "\"";
  }
}

TEST(QDPResponseGetForwardedPorts, EncodingRefusesWhatItsFieldsCannotState) {
  const Entry longSerial{{1}, {}, std::string(256, 'S'), "1"};
  EXPECT_THROW(QDPResponseGetForwardedPorts({longSerial}), std::length_error);
  Entry manyPorts;
  manyPorts.ports.assign(65536, 1);
  EXPECT_THROW(QDPResponseGetForwardedPorts({manyPorts}), std::length_error);

  // Appending to a response leaves its payload alone when refused.
  QDPResponseGetForwardedPorts r({Entry{{1}, {}, "S", "1"}});
  const Bytes before = r.getPayloadBytes();
  r.encodeEntries();
  Bytes twice = before;
  twice.insert(twice.end(), before.begin(), before.end());
  EXPECT_EQ(r.getPayloadBytes(), twice);
}

}  // namespace
