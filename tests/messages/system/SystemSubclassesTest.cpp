// The builders and text makers of the structured system records: what they compose must be
// what the record decoder reads back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/system/SystemErrorLogMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemNMLMessage.h"
#include "messages/system/SystemQlxNetwork.h"
#include "messages/system/SystemRCText2.h"
#include "messages/system/SystemRoutingErrorMessage.h"
#include "messages/system/SystemSetStateQdpBusMessage.h"
#include "messages/system/SystemUsageMessage.h"

namespace SystemSubclassesTest {

namespace {

using sysrec::afterHead;
using Entry = SystemUsageMessage::devUsage_t;
using Usage = SystemUsageMessage::Usage;

// The message is made by a function so that it is built inside the test and not while the table is
// initialised. It may be a plain SystemMessage whose text comes from a makeText helper;
// decodedType then names the more special class the decoder chooses for that text.
struct BuilderCase {
  const char* name;
  std::function<std::unique_ptr<SystemMessage>()> build;
  const std::type_info& decodedType;
  std::string text;
  std::string line;  // the text line after its head
};

// Two literals are split, as in "a\xBA" "b\xBA" "c", because a hex escape takes in all hex digits
// that follow and would swallow the b. "disk\xBAsda" needs no split, since s is not a hex digit.
const BuilderCase kBuilderCases[] = {
    {"Usage",
     [] {
       // A value of 255 means not available and is written as a dash: 5 and 255 give "5%/-". Zero
       // is a real value and gives "0%/0%".
       return std::make_unique<SystemUsageMessage>(
           Usage{Entry{10, 20}, Entry{255, 255}, Entry{5, 255}, Entry{255, 255}, Entry{255, 255}}, 77);
     },
     typeid(SystemUsageMessage), "10%/20%;-/-;5%/-;-/-;-/-;", "  SYSTEM MSG  | [USAGE] 10%/20%;-/-;5%/-;-/-;-/-;"},
    {"UsageZeroAndSecondLevelBehindMissingFill",
     [] { return std::make_unique<SystemUsageMessage>(Usage{Entry{0, 0}, Entry{255, 7}, Entry{100, 255}}, 77); },
     typeid(SystemUsageMessage), "0%/0%;-/-;100%/-;-/-;-/-;", "  SYSTEM MSG  | [USAGE] 0%/0%;-/-;100%/-;-/-;-/-;"},
    {"UsageUnknown", [] { return std::make_unique<SystemUsageMessage>(77); }, typeid(SystemUsageMessage),
     "-/-;-/-;-/-;-/-;-/-;", "  SYSTEM MSG  | [USAGE] -/-;-/-;-/-;-/-;-/-;"},
    {"ErrorLog",
     [] {
       // Colons separate the fields of this text, so a colon inside a field is stored as \xBA and
       // printed as a dot: "disk:sda" is shown as "disk.sda". The count is the largest 64 bit
       // number.
       return std::make_unique<SystemMessage>(
           SYSMSG_ERROR_LOG, SystemErrorLogMessage::makeText(65535, "disk:sda", true, "a:b:c", 18446744073709551615u),
           77);
     },
     typeid(SystemErrorLogMessage), "65535:disk\xBAsda:18446744073709551615:ErrorActive:a\xBA" "b\xBA" "c",
     "  SYSTEM MSG  | [ERROR_LOG] 65535:disk.sda:18446744073709551615:ErrorActive:a.b.c"},
    {"ErrorLogInactive",
     [] { return std::make_unique<SystemMessage>(SYSMSG_ERROR_LOG, SystemErrorLogMessage::makeText(0, "", false, "", 0), 77); },
     typeid(SystemErrorLogMessage), "0::0:ErrorInactive:", "  SYSTEM MSG  | [ERROR_LOG] 0::0:ErrorInactive:"},
    {"SetState", [] { return std::make_unique<SystemSetStateQdpBusMessage>("running", "recorder", 77); },
     typeid(SystemSetStateQdpBusMessage), "recorder:running",
     "  SYSTEM MSG  | [SET_STATE_QDPBUS] process: recorder; state: running"},
    {"QlxNetwork",
     [] { return std::make_unique<SystemMessage>(SYSMSG_QLX_NETWORK, SystemQlxNetwork::makeText({"m1", "", "m3"}), 77); },
     typeid(SystemQlxNetwork), "m1  m3", "  SYSTEM MSG  | [QLX_NETWORK] m1  m3"},
    {"QlxNetworkEmpty",
     [] { return std::make_unique<SystemMessage>(SYSMSG_QLX_NETWORK, SystemQlxNetwork::makeText({}), 77); },
     typeid(SystemQlxNetwork), "", "  SYSTEM MSG  | [QLX_NETWORK] "},
    {"RcText", [] { return std::make_unique<SystemRCText2>(std::vector<std::string>{"a", "", "b"}, 77); },
     typeid(SystemRCText2), "a\xFF\xFF" "b", "  SYSTEM MSG  | [RCTEXT2] [a] [] [b] "},
    {"RcTextOneLine", [] { return std::make_unique<SystemRCText2>(std::vector<std::string>{"Rec 12"}, 77); },
     typeid(SystemRCText2), "Rec 12", "  SYSTEM MSG  | [RCTEXT2] [Rec 12] "},
    {"Nml", [] { return std::make_unique<SystemNMLMessage>('E', "disk full", 77); }, typeid(SystemNMLMessage),
     "E disk full", "  SYSTEM MSG  | [NML] [E] disk full"},
    {"Routing", [] { return std::make_unique<SystemRoutingErrorMessage>("ClientHandler", "Client_7", 77); },
     typeid(SystemRoutingErrorMessage), "ClientHandler\xBA" "Client_7",
     "  SYSTEM MSG  | [ROUTING_ERROR] destination: ClientHandler, source: Client_7"},
    {"RoutingEmpty", [] { return std::make_unique<SystemRoutingErrorMessage>(77); }, typeid(SystemRoutingErrorMessage),
     "", "  SYSTEM MSG  | [ROUTING_ERROR] destination: , source: "},
};

class SystemBuilderCases : public ::testing::TestWithParam<BuilderCase> {};

// Runs each case from builder to text, record bytes and decoded message, and back to bytes.
// Builder and decoder have to agree on the text format, because the text is the only thing that
// carries the structured values.
TEST_P(SystemBuilderCases, BuiltTextDecodesToTheSameMessage) {
  const BuilderCase& c = GetParam();
  const std::unique_ptr<SystemMessage> built = c.build();
  EXPECT_EQ(built->getText(), c.text);
  EXPECT_EQ(built->getTimeStamp(), 77u);
  // In the ErrorLog and QlxNetwork cases the built object is a plain SystemMessage, so the general
  // class must print the same line as the special one.
  EXPECT_EQ(afterHead(*built), c.line);

  const msgtest::Bytes record = sysrec::written(*built);
  ASSERT_FALSE(record.empty());
  const std::unique_ptr<MessageBase> decoded = sysrec::decode(record);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(typeid(*decoded), c.decodedType);
  // Equality has to hold although the two objects may differ in class.
  EXPECT_TRUE(decoded->equals(*built));
  EXPECT_EQ(decoded->toString(), built->toString());
  EXPECT_EQ(sysrec::written(*decoded), record);
  EXPECT_EQ(built->clone()->toString(), built->toString());
}

INSTANTIATE_TEST_SUITE_P(Builders, SystemBuilderCases, ::testing::ValuesIn(kBuilderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemSubclasses, BuildersKeepTheirMembers) {
  const Usage usage{Entry{10, 20}, Entry{255, 7}, Entry{5, 255}, Entry{255, 255}, Entry{1, 2}};
  // The object keeps the 7 behind the missing fill level as given; it is lost only on the way
  // through the text, as a later test shows.
  EXPECT_EQ(SystemUsageMessage(usage, 0).getUsage(), usage);
  const SystemUsageMessage unknown(0);
  for (const Entry& e : unknown.getUsage()) EXPECT_EQ(e, (Entry{255, 255}));

  // The constructor takes the state first, while the text puts the process first:
  // "recorder:running".
  const SystemSetStateQdpBusMessage state("running", "recorder", 0);
  EXPECT_EQ(state.getProcess(), "recorder");
  EXPECT_EQ(state.getState(), "running");

  // The empty middle line must survive: the lines are joined with \xFF, so it shows as two
  // separators in a row.
  const SystemRCText2 rc(std::vector<std::string>{"a", "", "b"}, 0);
  EXPECT_EQ(rc.getLines(), (std::vector<std::string>{"a", "", "b"}));

  const SystemNMLMessage nml('E', "disk full", 0);
  EXPECT_EQ(nml.getCode(), 'E');
  EXPECT_EQ(nml.getDetail(), "disk full");

  const SystemRoutingErrorMessage routing("dst", "src", 0);
  EXPECT_EQ(routing.getDestination(), "dst");
  EXPECT_EQ(routing.getSource(), "src");
  const SystemRoutingErrorMessage empty(0);
  EXPECT_EQ(empty.getDestination(), "");
  EXPECT_EQ(empty.getSource(), "");
}

// Only the first colon separates, so "a:b:c" gives process "a" and state "b:c". Without a colon
// both accessors return the whole text, and a lone colon makes both empty.
TEST(SystemSubclasses, SetStateAccessorsSplitAtTheFirstColon) {
  struct Case {
    std::string text, process, state;
  };
  const Case cases[] = {
      {"recorder:running", "recorder", "running"},
      {"idle", "idle", "idle"},
      {"a:b:c", "a", "b:c"},
      {":", "", ""},
  };
  for (const Case& c : cases) {
    // This constructor takes the text as bytes with a count, so texts that the process and state
    // constructor would not compose can be tried as well.
    const SystemSetStateQdpBusMessage m(0, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(m.getProcess(), c.process) << c.text;
    EXPECT_EQ(m.getState(), c.state) << c.text;
  }
}

TEST(SystemSubclasses, UsageTextOfNotAvailableFillSkipsTheSecondLevel) {
  // The second level behind a missing fill level is not written, so it does not survive a
  // round trip through the text.
  const SystemUsageMessage built(Usage{Entry{255, 7}, Entry{}, Entry{}, Entry{}, Entry{}}, 0);
  const msgtest::Bytes record = sysrec::written(built);
  const auto decoded = sysrec::decode(record);
  // The pair 255 and 7 went out as "-/-", which reads back as 255 and 255.
  EXPECT_EQ(dynamic_cast<const SystemUsageMessage&>(*decoded).getUsage()[0], (Entry{255, 255}));
}

TEST(SystemMessage, TextsAreTakenInEveryFormAndCutAtNul) {
  EXPECT_EQ(SystemMessage(SYSMSG_INFO, "plain", 0).getText(), "plain");
  // The cast selects the const char* overload; a null pointer counts as an empty text.
  EXPECT_EQ(SystemMessage(SYSMSG_INFO, static_cast<const char*>(nullptr), 0).getText(), "");
  // The count of 10 takes the NUL and "over" into the string. Without it the string would already
  // end at "taken" and the cut would not be tested.
  std::string owned("taken\0over", 10);
  EXPECT_EQ(SystemMessage(SYSMSG_INFO, std::move(owned), 0).getText(), "taken");

  SystemMessage m(SYSMSG_INFO, "x", 0);
  m.setText(std::string("new\0tail", 8));
  EXPECT_EQ(m.getText(), "new");
  // Twelve bytes of head as getLength counts it, one for the system message type and three for
  // "new": the tail behind the NUL must not add to the length.
  EXPECT_EQ(m.getLength(), 12u + 1 + 3);
  m.setText("again");
  EXPECT_EQ(m.getText(), "again");
  m.setText(static_cast<const char*>(nullptr));
  EXPECT_EQ(m.getText(), "");
}

}  // namespace

}  // namespace SystemSubclassesTest
