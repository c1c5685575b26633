/*
 * Checks the text forms of the memory device tables, the split of statuses into failures and
 * others, and the record that pairs a connection with a status. The name cases go through one
 * helper that picks the printer, so known names and out-of-range values share a single loop. The
 * group printer is compared with a complete expected line and must hand the stream back with its
 * base and fill character unchanged.
 */
#include "messages/system/MemoryDeviceTypes.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace MemoryDeviceTypesTest {

namespace {

enum class Table { Device, Connection, Status, Mode };

struct NameCase {
  Table table;
  int32_t value;
  const char* expected;
};

std::string printed(const NameCase& c) {
  std::ostringstream os;
  switch (c.table) {
    case Table::Device:
      // The caller's value is cut to the 8 bits the printer takes.
      printMemoryDeviceType(os, static_cast<uint8_t>(c.value));
      break;
    case Table::Connection:
      printMemDevConnection(os, c.value);
      break;
    case Table::Status:
      printMemDevStatus(os, c.value);
      break;
    case Table::Mode:
      printExtLogMode(os, c.value);
      break;
  }
  return os.str();
}

TEST(MemoryDeviceNames, PrintEveryTableAndItsEdges) {
  // Values without a name print as the hex of their bit pattern, so -3 comes out as 0xfffffffd.
  // The device printer sees 8 bits only: 257 is 0x101, is cut to 1 and prints as MD_CF, while 250
  // still fits and has no name.
  const NameCase cases[] = {
      {Table::Device, 0, "MD_DISK"},
      {Table::Device, 4, "MD_LSS"},
      {Table::Device, 5, "<unknown: 0x5>"},
      {Table::Device, 257, "MD_CF"},
      {Table::Device, 250, "<unknown: 0xfa>"},
      {Table::Connection, 0, "MDCONN_CONNECTED"},
      {Table::Connection, 4, "MDCONN_UNKNOWN"},
      {Table::Connection, 5, "<unknown: 0x5>"},
      {Table::Connection, -1, "<unknown: 0xffffffff>"},
      {Table::Status, 0, "MDSTATUS_OK"},
      {Table::Status, 8, "MDSTATUS_FW_UPDATE_ERR"},
      {Table::Status, 9, "MDSTATUS_UNREACHABLE"},
      {Table::Status, 10, "<unknown: 0xa>"},
      {Table::Status, -3, "<unknown: 0xfffffffd>"},
      {Table::Mode, 0, "ELM_OFF"},
      {Table::Mode, 3, "ELM_NAS"},
      {Table::Mode, 4, "<unknown: 0x4>"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(printed(c), c.expected) << static_cast<int>(c.table) << " " << c.value;
}

TEST(MemoryDeviceNames, ErrorStatusesAreTheFailuresOnly) {
  // The index is the status value: 3, 4, 5, 8 and 9 count as failures, and values outside 0 to 9
  // do not.
  const bool expected[] = {false, false, false, true, true, true, false, false, true, true};
  for (int32_t status = 0; status < 10; ++status) EXPECT_EQ(isMemDevStatusError(status), expected[status]) << status;
  EXPECT_FALSE(isMemDevStatusError(-1));
  EXPECT_FALSE(isMemDevStatusError(10));
}

TEST(MemoryDeviceNames, InfosPrintFiveGroupsAndRestoreTheStream) {
  std::ostringstream os;
  os << std::hex << std::setfill('#');
  MemDevInfos infos{};
  // 42 has no status name and must print as 0x2a; the other four groups stay zero, which reads as
  // connected and OK.
  infos[MD_NAS] = memDevInfo_t{MDCONN_RECORDING, 42};
  printMemDevInfos(os, infos);
  const std::string ok = "[connection: MDCONN_CONNECTED, status: MDSTATUS_OK]";
  EXPECT_EQ(os.str(), "[MD_DISK: " + ok + "] [MD_CF: " + ok + "] [MD_USB: " + ok +
                          "] [MD_NAS: [connection: MDCONN_RECORDING, status: <unknown: 0x2a>]] [MD_LSS: " + ok +
                          "] ");
  EXPECT_TRUE(os.flags() & std::ios_base::hex);
  EXPECT_EQ(os.fill(), '#');
}

TEST(MemoryDeviceNames, InfoRecordsCompareBothFields) {
  EXPECT_EQ((memDevInfo_t{1, 2}), (memDevInfo_t{1, 2}));
  EXPECT_NE((memDevInfo_t{1, 2}), (memDevInfo_t{1, 3}));
  EXPECT_NE((memDevInfo_t{0, 2}), (memDevInfo_t{1, 2}));
}

}  // namespace

}  // namespace MemoryDeviceTypesTest
