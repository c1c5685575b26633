#include "messages/system/SystemMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/system/EofMessage.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/system/SystemErrorLogMessage.h"
#include "messages/system/SystemNMLMessage.h"
#include "messages/system/SystemQlxNetwork.h"
#include "messages/system/SystemRCText2.h"
#include "messages/system/SystemRoutingErrorMessage.h"
#include "messages/system/SystemSetStateQdpBusMessage.h"
#include "messages/system/SystemUsageMessage.h"

namespace SystemMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

Bytes systemRecord(uint8_t subtype, const std::string& text, uint16_t flagWord = 0) {
  Bytes payload{subtype};
  msgtest::appendText(payload, text);
  return msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 1234567, payload, flagWord);
}

struct SystemCase {
  const char* name;
  uint8_t subtype;
  std::string recordText;
  const std::type_info& type;
  std::string text;  // the message's text after decoding
  std::string line;  // the text line after its head
};

const SystemCase kSystemCases[] = {
    {"EmptyInfo", SYSMSG_INFO, "", typeid(SystemMessage), "", "  SYSTEM MSG  | [INFO] "},
    {"HeaderText", SYSMSG_INFO, "Client written trace file", typeid(SystemMessage), "Client written trace file",
     "  SYSTEM MSG  | [INFO] Client written trace file"},
    {"CutAtNul", SYSMSG_INFO, std::string("abc\0def", 7), typeid(SystemMessage), "abc", "  SYSTEM MSG  | [INFO] abc"},
    {"UnknownSubtype", 99, "hello", typeid(SystemMessage), "hello", "  SYSTEM MSG  | [<unknown: 0x63>] hello"},
    {"NonPrintable", SYSMSG_DEBUG, "a\x01" "b\xE4", typeid(SystemMessage), "a\x01" "b\xE4",
     "  SYSTEM MSG  | [DEBUG] a.b."},
    {"LoggerStatus", SYSMSG_LOGGER_STATUS, "3 12", typeid(SystemMessage), "3 12",
     "  SYSTEM MSG  | [LOGGER_STATUS] [status=Warning] [errors=12]"},
    {"LoggerStatusUnknownState", SYSMSG_LOGGER_STATUS, "9 1", typeid(SystemMessage), "9 1",
     "  SYSTEM MSG  | [LOGGER_STATUS] [status=<unknown: 0x9>] [errors=1]"},
    {"LoggerStatusEmpty", SYSMSG_LOGGER_STATUS, "", typeid(SystemMessage), "",
     "  SYSTEM MSG  | [LOGGER_STATUS] [status=OK] [errors=0]"},
    {"LoggerStatusLowByte", SYSMSG_LOGGER_STATUS, " 258\t99999 ", typeid(SystemMessage), " 258\t99999 ",
     "  SYSTEM MSG  | [LOGGER_STATUS] [status=NoSync] [errors=65535]"},
    {"SetState", SYSMSG_SET_STATE_QDPBUS, "logger:running", typeid(SystemSetStateQdpBusMessage), "logger:running",
     "  SYSTEM MSG  | [SET_STATE_QDPBUS] process: logger; state: running"},
    {"SetStateNoColon", SYSMSG_SET_STATE_QDPBUS, "idle", typeid(SystemSetStateQdpBusMessage), "idle",
     "  SYSTEM MSG  | [SET_STATE_QDPBUS] process: idle; state: idle"},
    {"ErrorLog", SYSMSG_ERROR_LOG, "7:disk:0:ErrorActive:x", typeid(SystemErrorLogMessage), "7:disk:0:ErrorActive:x",
     "  SYSTEM MSG  | [ERROR_LOG] 7:disk:0:ErrorActive:x"},
    {"QlxNetwork", SYSMSG_QLX_NETWORK, "m1 m2", typeid(SystemQlxNetwork), "m1 m2",
     "  SYSTEM MSG  | [QLX_NETWORK] m1 m2"},
    {"RcText", SYSMSG_RCTEXT2, "a\xFF\xFF" "b", typeid(SystemRCText2), "a\xFF\xFF" "b",
     "  SYSTEM MSG  | [RCTEXT2] [a] [] [b] "},
    {"RcTextClosed", SYSMSG_RCTEXT2, "a\xFF\xFF" "b\xFF", typeid(SystemRCText2), "a\xFF\xFF" "b\xFF",
     "  SYSTEM MSG  | [RCTEXT2] [a] [] [b] "},
    {"RcTextEmpty", SYSMSG_RCTEXT2, "", typeid(SystemRCText2), "", "  SYSTEM MSG  | [RCTEXT2] "},
    {"Nml", SYSMSG_NML, "  X  hello", typeid(SystemNMLMessage), "  X  hello", "  SYSTEM MSG  | [NML] [X] hello"},
    {"NmlShort", SYSMSG_NML, "ab", typeid(SystemNMLMessage), "ab", "  SYSTEM MSG  | [NML] [ ] "},
    {"Routing", SYSMSG_ROUTING_ERROR, "dst\xBAsrc\xBArest", typeid(SystemRoutingErrorMessage), "dst\xBAsrc\xBArest",
     "  SYSTEM MSG  | [ROUTING_ERROR] destination: dst, source: src"},
    {"RoutingNoSeparator", SYSMSG_ROUTING_ERROR, "dst", typeid(SystemRoutingErrorMessage), "dst",
     "  SYSTEM MSG  | [ROUTING_ERROR] destination: dst, source: "},
    {"Usage", SYSMSG_USAGE, "10%/20%;-/-;5%/-;-/-;-/-;", typeid(SystemUsageMessage), "10%/20%;-/-;5%/-;-/-;-/-;",
     "  SYSTEM MSG  | [USAGE] 10%/20%;-/-;5%/-;-/-;-/-;"},
    {"UsageFourEntries", SYSMSG_USAGE, "1%/2%;3%/4%;5%/6%;7%/8%;", typeid(SystemUsageMessage),
     "-/-;-/-;-/-;-/-;-/-;", "  SYSTEM MSG  | [USAGE] -/-;-/-;-/-;-/-;-/-;"},
};

class SystemMessageCases : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemMessageCases, DecodesPrintsAndWritesBack) {
  const SystemCase& c = GetParam();
  const Bytes record = systemRecord(c.subtype, c.recordText, 0x0102);
  std::unique_ptr<MessageBase> m = sysrec::decode(record);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(typeid(*m), c.type);
  const auto& system = dynamic_cast<const SystemMessage&>(*m);
  EXPECT_EQ(system.getSystemMessageType(), c.subtype);
  EXPECT_EQ(system.getText(), c.text);
  EXPECT_EQ(system.getTimeStamp(), 1234567u);
  EXPECT_EQ(system.getFlagWord(), 0x0102);
  EXPECT_EQ(system.getLength(), 13 + c.text.size());
  EXPECT_EQ(afterHead(system), c.line);
  EXPECT_EQ(system.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(system.getChannelKey(), -1);

  // Written back: the record with the decoded text.
  EXPECT_EQ(sysrec::written(system), systemRecord(c.subtype, c.text, 0x0102));
  std::unique_ptr<MessageBase> copy = system.clone();
  EXPECT_EQ(typeid(*copy), c.type);
  EXPECT_EQ(copy->toString(), system.toString());

  sysrec::expectDecoderSafe(record);
}

INSTANTIATE_TEST_SUITE_P(Records, SystemMessageCases, ::testing::ValuesIn(kSystemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemMessage, RecordWithoutSubtypeIsTooShort) {
  const Bytes record = msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 1, {});
  try {
    SystemMessage::create(record.data(), record.size());
    FAIL() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 3);
    EXPECT_STREQ(e.what(), "SystemMessage message too short");
  }
}

TEST(SystemMessage, EqualityComparesTextsOnly) {
  const SystemMessage a(SYSMSG_INFO, "same", 1);
  const SystemMessage b(SYSMSG_WARNING, "same", 99);
  const SystemMessage c(SYSMSG_INFO, "other", 1);
  const std::string rcText = "same";
  const SystemRCText2 rc(5, reinterpret_cast<const uint8_t*>(rcText.data()), rcText.size());
  EXPECT_TRUE(a.equals(b));
  EXPECT_TRUE(a.equals(rc));
  EXPECT_FALSE(a.equals(c));
  EXPECT_FALSE(a.equals(EofMessage(0, 1)));
}

TEST(SystemMessage, ConstructorCutsAtNulAndBuildsSetStateText) {
  const SystemMessage m(SYSMSG_TERMINAL, std::string("ab\0cd", 5), 0);
  EXPECT_EQ(m.getText(), "ab");
  // The builder takes the state first, then the process.
  const SystemSetStateQdpBusMessage state("running", "recorder", 0);
  EXPECT_EQ(state.getText(), "recorder:running");
  EXPECT_EQ(state.getSystemMessageType(), SYSMSG_SET_STATE_QDPBUS);
}

TEST(SystemMessage, BuiltMessagesOfStructuredSubtypesPrintTheirStructure) {
  // The client builds remote-control texts with the plain constructor.
  EXPECT_EQ(afterHead(SystemMessage(SYSMSG_RCTEXT2, "line 1\xFFline 2", 0)),
            "  SYSTEM MSG  | [RCTEXT2] [line 1] [line 2] ");
  EXPECT_EQ(afterHead(SystemMessage(SYSMSG_NML, "C detail", 0)), "  SYSTEM MSG  | [NML] [C] detail");
  EXPECT_EQ(afterHead(SystemMessage(SYSMSG_ROUTING_ERROR, "a\xBA" "b", 0)),
            "  SYSTEM MSG  | [ROUTING_ERROR] destination: a, source: b");
}

TEST(SystemMessage, PrintRestoresStreamAndIgnoresLocaleGrouping) {
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    std::string do_grouping() const override { return "\1"; }
  };
  std::ostringstream os;
  os.imbue(std::locale(os.getloc(), new Grouping));
  os << std::hex << std::setfill('*');
  SystemMessage(SYSMSG_LOGGER_STATUS, "1 1234", 0).print(os);
  EXPECT_NE(os.str().find("[errors=1234]"), std::string::npos) << os.str();
  EXPECT_TRUE(os.flags() & std::ios_base::hex);
  EXPECT_EQ(os.fill(), '*');
}

// ---- usage figures

using UsageEntry = SystemUsageMessage::devUsage_t;

std::unique_ptr<MessageBase> usageFrom(const std::string& text) {
  return SystemMessage::create(systemRecord(SYSMSG_USAGE, text).data(), systemRecord(SYSMSG_USAGE, text).size());
}

TEST(SystemUsageMessage, DecodesFiveEntries) {
  const auto m = usageFrom("10%/20%;-/-;5%/-;-/-;300%/ 7 %;");
  const auto& usage = dynamic_cast<const SystemUsageMessage&>(*m).getUsage();
  const SystemUsageMessage::Usage expected{
      UsageEntry{10, 20}, UsageEntry{255, 255}, UsageEntry{5, 255}, UsageEntry{255, 255}, UsageEntry{44, 7}};
  EXPECT_EQ(usage, expected);
}

TEST(SystemUsageMessage, WrongEntryCountGivesUnknownFigures) {
  for (const std::string text : {"", "1%/2%;3%/4%;5%/6%;7%/8%;", "1%/2%;3%/4%;5%/6%;7%/8%;9%/9%;0%/0%;"}) {
    const auto m = usageFrom(text);
    const auto& usage = dynamic_cast<const SystemUsageMessage&>(*m);
    EXPECT_EQ(usage.getText(), "-/-;-/-;-/-;-/-;-/-;") << text;
    for (const UsageEntry& e : usage.getUsage()) EXPECT_EQ(e, (UsageEntry{255, 255})) << text;
  }
}

TEST(SystemUsageMessage, EntryWithoutSlashHasNoSecondLevel) {
  const auto m = usageFrom("10%;-/-;-/-;-/-;-/-;");
  EXPECT_EQ(dynamic_cast<const SystemUsageMessage&>(*m).getUsage()[0], (UsageEntry{10, 255}));
}

TEST(SystemUsageMessage, PercentageThatIsNoNumberIsRefused) {
  for (const std::string text : {"%/-;-/-;-/-;-/-;-/-;", "ab%/-;-/-;-/-;-/-;-/-;", "-/x%;-/-;-/-;-/-;-/-;",
                                 "99999999999%/-;-/-;-/-;-/-;-/-;", "--5%/-;-/-;-/-;-/-;-/-;"}) {
    const Bytes record = systemRecord(SYSMSG_USAGE, text);
    EXPECT_THROW(SystemMessage::create(record.data(), record.size()), InvalidMessageException) << text;
    // Through the factory an InvalidMessage keeps the record.
    msgtest::registerFactoriesForTest();
    const auto m = createMessage(record.data(), record.size());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMessageId(), MSGID_INVALID) << text;
  }
}

}  // namespace

}  // namespace SystemMessageTest
