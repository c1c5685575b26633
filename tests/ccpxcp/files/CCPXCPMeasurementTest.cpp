// The measurement file reader: the keyword vocabularies, where each value goes (a value belongs
// to the object it is given in and never carries into the next), the old element names, the
// values it only reports, and the combination with the configuration file's device.

#include <functional>

#include <gtest/gtest.h>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "ccpxcp/files/CCPXCPSequenceFile.h"
#include "config/ConfigTestSupport.h"
#include "support/LogCapture.h"

namespace CCPXCPMeasurementTest {
namespace {

using namespace ccpxcpfiletest;
using namespace ccp_xcp;
using M = CCPXCPMeasurement;

// Feeds small measurement documents, put together from strings, to the reader and checks the
// objects and messages that result. Constructing this helper writes the body to a file and reads
// it at once, so a test that looks at the log has to start its LogCapture earlier. The tests then
// reach the result through device() or the reader's own look-ups. They go from single keywords,
// through the place where each value lands, to the merge with a configuration device and the
// handling of repeated ids.
struct Read {
  // The paths come from the folder in the initialiser list, which works because folder is declared
  // before paths. The reader is created in the body, when the file is written and the console
  // capture is already running.
  explicit Read(const std::string& body) : paths(folder.measurementPaths()) {
    folder.write("CCPXCPMeasurement.xml", document("CCPXCPMeasurement", body));
    // Held by pointer so that construction can wait for the write above; a plain member would be
    // built before the body runs.
    reader = std::make_unique<CCPXCPMeasurement>(&paths);
  }
  // Turns a missing device into an exception, which the test framework reports as a failure, so
  // that callers can chain on the reference without a null check.
  const DeviceConfigBase& device(uint8_t id) const {
    const DeviceConfigBase* d = reader->getMeasureDevice(id);
    if (d == nullptr) throw std::runtime_error("no device " + std::to_string(id));
    return *d;
  }
  // The order of these members matters: paths is built from folder, and the reader, declared last,
  // is destroyed first, while the paths it was given still exist.
  Folder folder;
  LoggerConfigPaths paths;
  configtest::CapturedConsole console;
  std::unique_ptr<CCPXCPMeasurement> reader;
};

// The id is written ahead of the inner elements and on the same line, so line breaks in the inner
// text alone decide which line an error message names.
std::string xcpDevice(const std::string& inner, int id = 1) {
  return "<XCPDevice><deviceID>" + std::to_string(id) + "</deviceID>" + inner + "</XCPDevice>";
}
std::string ccpDevice(const std::string& inner, int id = 1) {
  return "<CCPDevice><deviceID>" + std::to_string(id) + "</deviceID>" + inner + "</CCPDevice>";
}
std::string measurement(const std::string& inner) { return "<measurement>" + inner + "</measurement>"; }

// Each parser gets its accepted keywords and exactly one refused text. The check for a single log
// line below relies on that, so a second refused text in a table would break it.
TEST(CcpXcpMeasurementVocabulary, EveryParserStoresItsValueOrItsFallback) {
  struct Case {
    const char* text;
    // The number expected in the target afterwards; for a refused text this is the fallback that
    // the parser stores.
    int32_t value;
    bool accepted;
  };
  // The parser classes write to targets of different types, so each is wrapped in a function that
  // hands the stored value back as a plain integer.
  struct Parser {
    const char* name;
    std::function<bool(const std::string&, int32_t&)> parse;
    std::vector<Case> cases;
    // Part of the one log line that the refused text of this table must cause.
    const char* message;
  };
  // Each parser on the texts of its table, a text in other letter case, with blanks and empty.
  auto run = [](auto* target, AbstractParser& parser, const std::string& text, int32_t& value) {
    // The parser writes through the pointer it was constructed with, so the target is read only
    // after this call.
    const bool accepted = parser.parseText(text);
    value = static_cast<int32_t>(*target);
    return accepted;
  };
// Makes a function for one parser class and its target type. The target is created anew in each
// call, so no value carries over from the case before.
#define KRNX_PARSER(Class, Type)                   \
  [run](const std::string& text, int32_t& value) { \
    Type target{};                                 \
    Class parser(&target);                         \
    return run(&target, parser, text, value);      \
  }
  // The numbers are the enumerators' values, not positions in the list: DAQ is 3 as an address
  // extension but 1 as a direction, and DWORD is 4. A fallback need not be 0 either: an unknown
  // direction gives 1, and an unknown data type gives 10, one above the last known. The refused
  // texts show that matching is exact: other letter case, a leading or trailing blank and an empty
  // text all fail.
  const std::vector<Parser> parsers = {
      {"address extension",
       KRNX_PARSER(M::AddressExtensionTypeParser, xcp::addressExtension_t),
       {{"FREE", 0, true}, {"ODT", 1, true}, {"DAQ", 3, true}, {"daq", 0, false}},
       "Read unknown address extension type: daq -> set FREE"},
      {"condition",
       KRNX_PARSER(M::ConditionEventParser, CCPXCPCondition::event_t),
       {{"off", 0, true},
        {"loggerStartup", 1, true},
        {"complexTrigger", 2, true},
        {"deviceConnected", 3, true},
        {"loggerShutdown", 4, true},
        {" off", 5, false}},
       "Read unknown ConditionEvent:  off -> set UNKNOWN"},
      {"DAQ config type",
       KRNX_PARSER(M::DaqConfigTypeParser, xcp::daqConfigType_t),
       {{"STATIC", 0, true}, {"DYNAMIC", 1, true}, {"Dynamic", 0, false}},
       "Read unknown DAQ config type: Dynamic -> set STATIC"},
      {"direction",
       KRNX_PARSER(M::DirectionTypeParser, xcp::daqDirection_t),
       {{"DAQ", 1, true}, {"STIM", 2, true}, {"BOTH", 3, true}, {"NONE", 1, false}},
       "Read unknown direction type: NONE -> set DAQ"},
      {"consistency",
       KRNX_PARSER(M::EventChannelConsistencyParser, xcp::eventConsistency_t),
       {{"ODT", 0, true}, {"DAQ", 1, true}, {"EVENT", 2, true}, {"", 0, false}},
       "Read unknown event channel consistency:  -> set ODT"},
      {"execution mode",
       KRNX_PARSER(M::ExecutionModeParser, Execution::mode_t),
       {{"single", 0, true}, {"polling", 1, true}, {"cyclic", 2, true}, {"Cyclic", 3, false}},
       "read unknown ExecutionMode: Cyclic -> set UNKNOWN"},
      {"identification field",
       KRNX_PARSER(M::IdentificationFieldTypeParser, xcp::identificationType_t),
       {{"ABSOLUTE_ODT_NUMBER", 0, true},
        {"RELATIVE_ODT_ABSOLUTE_DAQ_BYTE", 1, true},
        {"RELATIVE_ODT_ABSOLUTE_DAQ_WORD", 2, true},
        {"RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED", 3, true},
        {"CTO_PACKET_CODE", 5, true},
        {"4", 0, false}},
       "Read unknown identification field type: 4 -> set ABSOLUTE_ODT_NUMBER"},
      {"data type",
       KRNX_PARSER(M::MeasureSignalDataTypeParser, MeasureSignalDataType),
       {{"UBYTE", 0, true},
        {"SBYTE", 1, true},
        {"UWORD", 2, true},
        {"SWORD", 3, true},
        {"ULONG", 4, true},
        {"SLONG", 5, true},
        {"FLOAT32_IEEE", 6, true},
        {"A_UINT64", 7, true},
        {"A_INT64", 8, true},
        {"FLOAT64_IEEE", 9, true},
        {"float32_ieee", 10, false}},
       "Read unknown MeasureSignalDataType: float32_ieee -> set UNKNOWN"},
      {"ODT entry size granularity",
       KRNX_PARSER(M::OdtEntrySizeGranularityParser, xcp::odtEntrySizeGranularity_t),
       {{"BYTE", 1, true}, {"WORD", 2, true}, {"DWORD", 4, true}, {"DLONG", 8, true}, {"QWORD", 1, false}},
       "Read unknown ODT entry size granularity type: QWORD -> set BYTE"},
      {"optimisation",
       KRNX_PARSER(M::OptimisationTypeParser, xcp::optimisationType_t),
       {{"DEFAULT", 0, true},
        {"ODT_TYPE_16", 1, true},
        {"ODT_TYPE_32", 2, true},
        {"ODT_TYPE_64", 3, true},
        {"ODT_TYPE_ALIGNMENT", 4, true},
        {"MAX_ENTRY_SIZE", 5, true},
        {"DEFAULT ", 0, false}},
       "Read unknown optimisation type: DEFAULT  -> set DEFAULT"},
      {"overload indication",
       KRNX_PARSER(M::OverloadIndicationTypeParser, xcp::overloadIndication_t),
       {{"NO", 0, true}, {"PID", 1, true}, {"EVENT", 2, true}, {"YES", 0, false}},
       "Read unknown overload indication type: YES -> set NO"},
      {"time unit",
       KRNX_PARSER(M::TimeUnitParser, xcp::timestampUnit_t),
       {{"1NS", 0, true},
        {"10NS", 1, true},
        {"100NS", 2, true},
        {"1US", 3, true},
        {"10US", 4, true},
        {"100US", 5, true},
        {"1MS", 6, true},
        {"10MS", 7, true},
        {"100MS", 8, true},
        {"1S", 9, true},
        {"1PS", 10, true},
        {"10PS", 11, true},
        {"100PS", 12, true},
        {"1 NS", 0, false}},
       "Read unknown time unit: 1 NS -> set 1NS"},
      {"time-stamp size",
       KRNX_PARSER(M::TimestampFieldTypeParser, xcp::timestampSize_t),
       {{"NO", 0, true}, {"BYTE", 1, true}, {"WORD", 2, true}, {"DWORD", 4, true}, {"DLONG", 0, false}},
       "Read unknown timestamp field type: DLONG -> set NO"},
      {"sequence mode",
       KRNX_PARSER(CCPXCPSequenceFile::SequenceExecutionModeParser, SequenceExecution::mode_t),
       {{"oneTime", 0, true}, {"periodic", 1, true}, {"cyclic", 2, false}},
       "[CCPXCPSequenceFile::SequenceExecutionModeParser::parse] Read unknown sequence execution mode: cyclic"},
  };
#undef KRNX_PARSER
  for (const Parser& p : parsers) {
    SCOPED_TRACE(p.name);
    // A new capture for each parser, so that the count below covers only its own cases.
    testsupport::LogCapture log;
    for (const Case& c : p.cases) {
      // No table expects -1, so a value that was never assigned would show as a mismatch.
      int32_t value = -1;
      EXPECT_EQ(p.parse(c.text, value), c.accepted) << '"' << c.text << '"';
      EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    const auto lines = log.lines();
    // Accepted texts must log nothing, which leaves the one line of the refused text. ASSERT,
    // because the next checks index into the lines.
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("[ERROR][][]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(p.message), std::string::npos) << lines[0];
  }
}

// Reads a valid document first, so that the refusals after it can be put down to the keyword and
// not to the surrounding elements.
TEST(CcpXcpMeasurementVocabulary, AnUnknownKeywordInvalidatesTheWholeFileAndNamesItsLine) {
  testsupport::LogCapture log;
  const Read good(xcpDevice("<daqConfigType>DYNAMIC</daqConfigType>" +
                            measurement("<signal><signalNo>4</signalNo><dataType>FLOAT32_IEEE</dataType></signal>")));
  ASSERT_TRUE(good.reader->isValid());
  EXPECT_EQ(good.device(1).signals.at(4).dataType, FLOAT32_IEEE);
  const Read bad(xcpDevice("<daqConfigType>DYNAMIC</daqConfigType>\n" +
                           measurement("<signal><signalNo>4</signalNo>\n<dataType>float32_ieee</dataType></signal>")) +
                 xcpDevice("", 2));
  EXPECT_FALSE(bad.reader->isValid());
  // Device 2 has no error of its own and is gone as well: a refused file leaves no partial result.
  EXPECT_EQ(bad.reader->getNumberOfDevices(), 0u);
  EXPECT_TRUE(
      log.contains("[CCPXCPMeasurement::MeasureSignalDataTypeParser::parse] Read unknown "
                   "MeasureSignalDataType: float32_ieee -> set UNKNOWN at line 5"))
      << ::testing::PrintToString(log.lines());
  // An empty keyword element is an unknown keyword.
  const Read empty(xcpDevice("<timestampUnit></timestampUnit>"));
  EXPECT_FALSE(empty.reader->isValid());
  EXPECT_TRUE(log.contains("Read unknown time unit:  -> set 1NS at line 3"));
}

// The same element names occur in the DAQ list and in its signals, so the reader must go by
// nesting. The values differ on purpose: the list has channels 4 and 5, the first signal has 7,
// and a mix-up would show in the numbers.
TEST(CcpXcpMeasurement, ValuesBelongToTheObjectTheyAreGivenIn) {
  const Read r(xcpDevice(measurement("<xcpDaq><daqNo>2</daqNo><name>list</name><defEventChNo>4</defEventChNo>"
                                     "<availEventChNo>4</availEventChNo><availEventChNo>5</availEventChNo>"
                                     "<signal><signalNo>1</signalNo><name>first</name><shortName>f</shortName>"
                                     "<defEventChNo>7</defEventChNo><availEventChNo>7</availEventChNo></signal>"
                                     "<signal><signalNo>2</signalNo></signal></xcpDaq>"
                                     "<signal><signalNo>3</signalNo></signal>") +
                         "<xcpEventChannel><eventChNo>1</eventChNo><direction>STIM</direction></xcpEventChannel>"
                         "<xcpEventChannel><eventChNo>2</eventChNo></xcpEventChannel>"));
  ASSERT_TRUE(r.reader->isValid());
  const auto& signals = r.device(1).signals;
  const MeasureSignal& first = signals.at(1);
  EXPECT_EQ(first.name, "first");
  EXPECT_EQ(first.shortName, "f");
  // The signal does not state this number; it is taken from the list around it.
  EXPECT_EQ(first.mDaqNo, 2);
  EXPECT_EQ(first.defEventChNo, 7);
  // Exactly one entry: the signal's channel is not appended to the 4 and 5 already read for the
  // list.
  EXPECT_EQ(first.availEventChNo, std::vector<uint16_t>{7});
  // Nothing of the first signal reaches the second.
  const MeasureSignal& second = signals.at(2);
  EXPECT_EQ(second.name, "");
  EXPECT_EQ(second.shortName, "");
  EXPECT_EQ(second.mDaqNo, 2);
  // Neither the 7 of the signal before nor the 4 of the enclosing list serves as a default here.
  EXPECT_EQ(second.defEventChNo, MeasureSignal::kNoEventChannel);
  EXPECT_TRUE(second.availEventChNo.empty());
  // A signal after its DAQ list belongs to no DAQ list.
  EXPECT_EQ(signals.at(3).mDaqNo, 0);
  // The DAQ list keeps its own name and event channels, given before its signals.
  const auto& list = dynamic_cast<const XcpDaqList&>(*r.device(1).getDaqList(2));
  EXPECT_EQ(list.name, "list");
  // Still 4, although a signal inside the list gave 7 under the same element name later on.
  EXPECT_EQ(list.defEventChNo, 4);
  EXPECT_EQ(list.availEventChNo, (std::vector<uint16_t>{4, 5}));
  // A channel's direction is its own; one without gets the default.
  EXPECT_EQ(dynamic_cast<const XcpEventChannel&>(*r.device(1).getEventChannel(1)).direction, xcp::daqDirection_t::STIM);
  // The channel before it was STIM, so a direction that carried over would be seen here.
  EXPECT_EQ(dynamic_cast<const XcpEventChannel&>(*r.device(1).getEventChannel(2)).direction, xcp::daqDirection_t::DAQ);
}

TEST(CcpXcpMeasurement, Conditions) {
  // The order of the conditions is the point: a full stop condition with trigger 9, then a start
  // condition with only an event, then an empty one. Anything left over from an earlier condition
  // would surface in a later one.
  const Read r(
      ccpDevice("<stopCondition><condition>complexTrigger</condition><complexTriggerID>9</complexTriggerID>"
                "</stopCondition>" +
                measurement("<signal><signalNo>1</signalNo><startCondition><condition>loggerStartup"
                            "</condition></startCondition></signal>"
                            "<signal><signalNo>2</signalNo><startCondition/></signal>")));
  ASSERT_TRUE(r.reader->isValid());
  const DeviceConfigBase& d = r.device(1);
  EXPECT_EQ(d.stopCondition.event, CCPXCPCondition::COMPLEX_TRIGGER);
  EXPECT_EQ(d.stopCondition.complexTriggerId, 9);
  // A start condition inside a signal is the signal's; the device keeps its default.
  EXPECT_EQ(d.signals.at(1).startCondition.event, CCPXCPCondition::LOGGER_STARTUP);
  EXPECT_EQ(d.startCondition, CCPXCPCondition{});
  // The reader's look-up by device id leads to an equal condition, compared by value.
  EXPECT_EQ(*r.reader->getStopCondition(1), d.stopCondition);
  // There is no device 2, and the answer is null, not a default condition.
  EXPECT_EQ(r.reader->getStartCondition(2), nullptr);
  // Nothing of the stop condition carries into a later start condition.
  EXPECT_EQ(d.signals.at(2).startCondition, CCPXCPCondition{});
}

// Covers two readings of one element: canDAQTransport normally gives a CAN transport, but a CCP
// one after an old daq element has been read in the same file.
TEST(CcpXcpMeasurement, DaqTransportsAndTheOldDaqElement) {
  const std::string variable =
      "<canDAQTransport><transportID>2</transportID><id>300</id><idType>extended</idType><idFixed>false</idFixed>"
      "</canDAQTransport>";
  {
    // The inner block ends this capture, so its warning about a variable id cannot reach the
    // second half, which checks that there is none.
    testsupport::LogCapture log;
    const Read r(xcpDevice(variable) + ccpDevice("<ccpDAQTransport><transportID>1</transportID><id>1795</id>"
                                                 "</ccpDAQTransport>",
                                                 2));
    // An unsupported variable id is only reported; the file stays valid.
    ASSERT_TRUE(r.reader->isValid());
    const DAQTransportBase* transport = r.device(1).getDaqTransport(2);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->getType(), DAQTransportBase::CAN);
    // Casting to a reference throws if the object has another type, so such lines check the type
    // along with the value.
    EXPECT_FALSE(dynamic_cast<const CANDAQTransport&>(*transport).canIdfixed);
    // 300 is 0x12C, and the extended id type sets the top bit: 0x80000000 + 0x12C = 0x8000012C.
    EXPECT_EQ(dynamic_cast<const CANDAQTransport&>(*transport).getCanIdCoded(), 0x8000012Cu);
    EXPECT_TRUE(log.contains("XCP: Variable DAQ CAN ID is not supported at the moment!"));
    EXPECT_EQ(dynamic_cast<const CCPDAQTransport&>(*r.device(2).getDaqTransport(1)).canId, 1795u);
  }
  // Once the old name of a CCP DAQ list was read, CAN DAQ transports are CCP ones.
  testsupport::LogCapture log;
  // The device with the old daq element has to come first, since the switch affects transports
  // that are read after it. It is in effect across devices: device 2 sets it, device 1 shows it.
  const Read r(ccpDevice(measurement("<daq><daqNo>1</daqNo><prescaler>300</prescaler></daq>"), 2) +
               xcpDevice(variable));
  ASSERT_TRUE(r.reader->isValid());
  EXPECT_EQ(r.device(1).getDaqTransport(2)->getType(), DAQTransportBase::CCP);
  EXPECT_FALSE(log.contains("Variable DAQ CAN ID"));
  // A CCP prescaler keeps the full 300, whereas the XCP one in a later test is cut to 8 bits.
  EXPECT_EQ(dynamic_cast<const CcpDaqList&>(*r.device(2).getDaqList(1)).prescaler, 300);
}

// Unlike an unknown keyword, a value that is out of range or not supported costs only a log line:
// the file stays valid and the value is kept as given.
TEST(CcpXcpMeasurement, ValuesTheLoggerCannotUseAreReportedAndStored) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<const char*> logged;
    // Texts that must be absent, which shows that one limit does not set off the message of
    // another.
    std::vector<const char*> notLogged;
  };
  // The cases sit at or above the limits: 300 is more than 255, and 65535 is 0xffff, the first
  // value above 0xfffe. The device and list properties are set together in one body, so several
  // messages are expected from a single read.
  for (const auto& c : {
           Case{"CCP DAQ list and event channel above 255",
                ccpDevice(measurement("<ccpDaq><daqNo>300</daqNo><eventChNo>300</eventChNo></ccpDaq>")),
                {"CCP: daqNo > 255 is not allowed!", "CCP: eventChNo > 255 is not allowed!"},
                {}},
           Case{"CCP DAQ list above 255 only",
                ccpDevice(measurement("<ccpDaq><daqNo>300</daqNo><eventChNo>5</eventChNo></ccpDaq>")),
                {"CCP: daqNo > 255 is not allowed!"},
                {"eventChNo > 255"}},
           Case{"XCP event channel 65535",
                xcpDevice("<xcpEventChannel><eventChNo>65535</eventChNo></xcpEventChannel>"),
                {"XCP: eventChNo > 0xfffe is not allowed!"},
                {}},
           Case{"XCP device properties",
                xcpDevice("<odtOptimisationType>ODT_TYPE_16</odtOptimisationType><odtEntrySizeGranularity>WORD"
                          "</odtEntrySizeGranularity><overloadIndication>PID</overloadIndication>"
                          "<timestampFieldType>WORD</timestampFieldType><timestampFixed>true</timestampFixed>"),
                {"XCP: Fixed timestamp is currently not supported!", "XCP: timestamp is currently not supported!",
                 "XCP: Overload indication is currently not supported!",
                 "XCP: ODT_ENTRY_SIZE_GRANULARITY != BYTE was never tested and will cause major problems!",
                 "XCP: ODT optimisation is currently not supported!"},
                {}},
           Case{
               "XCP DAQ list modes and a bit offset",
               xcpDevice(measurement("<xcpDaq><enableTimestamp>true</enableTimestamp><switchPidOff>true"
                                     "</switchPidOff><enableAlternatingMode>true</enableAlternatingMode>"
                                     "<startSynchronously>true</startSynchronously><signal><bitOffset>3</bitOffset>"
                                     "</signal></xcpDaq>")),
               {"XCP: Enabled timestamp is currently not supported!", "XCP: Switch PID off is currently not supported!",
                "XCP: Enabled alternating mode is currently not supported!",
                "XCP: Start synchronously is currently not supported!", "XCP: bit offset is currently not supported!"},
               {}},
       }) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    const Read r(c.body);
    // Checked along with the messages, because a report must not turn into a refusal.
    EXPECT_TRUE(r.reader->isValid());
    EXPECT_EQ(r.reader->getNumberOfDevices(), 1u);
    // The prefix belongs to the expected text: it ties the message to the handler that runs when
    // an element ends.
    for (const char* text : c.logged)
      EXPECT_TRUE(log.contains(std::string("[CCPXCPMeasurement::endElement] ") + text)) << text;
    // Searched without the prefix, so the text counts as found wherever it was logged.
    for (const char* text : c.notLogged) EXPECT_FALSE(log.contains(text)) << text;
  }
  const Read stored(ccpDevice(measurement("<ccpDaq><daqNo>300</daqNo></ccpDaq>")));
  // Found under the full number: a key cut to 8 bits would be 300 - 256 = 44.
  EXPECT_NE(stored.device(1).getDaqList(300), nullptr);
  const Read channel(xcpDevice("<xcpEventChannel><eventChNo>65535</eventChNo></xcpEventChannel>"));
  EXPECT_NE(channel.device(1).getEventChannel(65535), nullptr);
}

// Here one element name has several meanings: id is a number in a transport and a name in a
// conversion, and outValue is a number or a text depending on the kind of table around it.
TEST(CcpXcpMeasurement, ElementsThatReadOnlyInsideTheirGroup) {
  // Several elements are left out on purpose, such as the transport's id number and the second
  // row's in-value, to show which default takes their place.
  const Read r(xcpDevice(
      measurement("<xcpDaq><daqNo>1</daqNo><prescaler>300</prescaler><signal><signalNo>1</signalNo><bitMask>"
                  "<mask>F0</mask><shift direction=\"left\">2</shift></bitMask></signal></xcpDaq>") +
      "<canDAQTransport><id>513</id></canDAQTransport>"
      "<compuTabs><conversion><id>num</id><compuTabNum><compuTabRow><inValue>1</inValue><outValue>2.5</outValue>"
      "</compuTabRow><compuTabRow><outValue>3</outValue></compuTabRow></compuTabNum></conversion>"
      "<conversion><id>verbal</id><compuTabVerbal><compuTabRow><inValue>1</inValue><outValue>2.5</outValue>"
      "</compuTabRow></compuTabVerbal></conversion></compuTabs>"));
  ASSERT_TRUE(r.reader->isValid());
  const DeviceConfigBase& d = r.device(1);
  // An XCP prescaler keeps its low 8 bits.
  EXPECT_EQ(dynamic_cast<const XcpDaqList&>(*d.getDaqList(1)).prescaler, 44);
  // The direction attribute is stored as a flag that is true for right, so left gives false, and
  // the amount 2 is kept apart from it.
  EXPECT_FALSE(d.signals.at(1).mBitMask.shiftRight);
  EXPECT_EQ(d.signals.at(1).mBitMask.getShift(), 2);
  // The transport gave no transportID and is therefore found under 0.
  EXPECT_EQ(dynamic_cast<const CCPDAQTransport&>(*d.getDaqTransport(0)).canId, 513u);
  const auto& num = dynamic_cast<const NumCompuTab&>(*d.getCompuTab("num"));
  // The second row has no in-value of its own: it does not repeat the first one's.
  ASSERT_EQ(num.rows.size(), 2u);
  EXPECT_EQ(num.rows[0], (NumCompuTab::tabRow_t{1, 2.5}));
  // The missing in-value becomes 0; the 1 of the row before would mean that it carried over.
  EXPECT_EQ(num.rows[1], (NumCompuTab::tabRow_t{0, 3}));
  // A verbal table keeps the out-value as text, while the numeric table above turned the same
  // characters into the number 2.5.
  EXPECT_EQ(dynamic_cast<const VerbalCompuTab&>(*d.getCompuTab("verbal")).rows[0].outValue, "2.5");

  testsupport::LogCapture log;
  // The shift lacks its direction attribute, which makes the document invalid.
  const Read noDirection(xcpDevice(measurement("<signal><bitMask><shift>2</shift></bitMask></signal>")));
  EXPECT_FALSE(noDirection.reader->isValid());
  // This message is looked for in the console capture of the Read object and not in the log, where
  // the keyword errors go.
  EXPECT_TRUE(::testing::PrintToString(noDirection.console.lines).find("missing required attribute 'direction'") !=
              std::string::npos)
      << ::testing::PrintToString(noDirection.console.lines);
}

// Combines one device from both files and checks by origin where each value comes from, then goes
// through the ways in which a combination is refused.
TEST(CcpXcpMeasurement, CombinationWithTheConfigurationDevice) {
  Folder folder;
  // The XCP device is the one to be combined. The CCP device serves later as a partner of the
  // wrong type and for the one successful CCP combination.
  folder.write("CCPXCPConfiguration.xml",
               document("CCPXCPConfiguration",
                        "<CCPConfig><CCPDevice><deviceID>2</deviceID></CCPDevice></CCPConfig><XCPConfig><XCPDevice>"
                        "<deviceID>1</deviceID><name>cfg</name><t1>11</t1><maxCTO>8</maxCTO>"
                        "<addressGranularity>WORD</addressGranularity></XCPDevice></XCPConfig>"));
  const LoggerConfigPaths configurationPaths = folder.configurationPaths();
  const CCPXCPConfigFile configuration(&configurationPaths);
  ASSERT_TRUE(configuration.isValid());
  // The configuration device's own tables: the measurement file's win on equal keys.
  auto configDevice =
      std::make_unique<XCPDeviceConfig>(dynamic_cast<const XCPDeviceConfig&>(*configuration.getDevice(1)));
  // The two added lists have different tasks: number 1 also exists in the measurement and shows
  // which side wins, number 9 exists only here and shows that the tables are merged, not replaced.
  auto fromConfig = std::make_unique<XcpDaqList>();
  fromConfig->daqNo = 1;
  fromConfig->name = "config";
  // The map key is set separately from daqNo, so the two have to be kept equal by hand.
  configDevice->daqLists[1] = std::move(fromConfig);
  auto onlyConfig = std::make_unique<XcpDaqList>();
  onlyConfig->daqNo = 9;
  configDevice->daqLists[9] = std::move(onlyConfig);

  // Gives values that the configuration lacks, and one DAQ list with the number 1 under another
  // name.
  const Read r(xcpDevice("<maxDaq>6</maxDaq><timestampSupported>true</timestampSupported><timestampUnit>10US"
                         "</timestampUnit><startCondition><condition>loggerStartup</condition></startCondition>" +
                         measurement("<xcpDaq><daqNo>1</daqNo><name>measured</name></xcpDaq><signal><signalNo>5"
                                     "</signalNo></signal>")) +
               ccpDevice("", 2));
  ASSERT_TRUE(r.reader->isValid());
  const auto combined = M::combineToNewXCPDevice(&r.device(1), configDevice.get());
  ASSERT_NE(combined, nullptr);
  // The name and the next three values are given only in the configuration file.
  EXPECT_EQ(combined->name, "cfg");
  EXPECT_EQ(combined->t1, 11);
  EXPECT_EQ(combined->maxCto, 8);
  EXPECT_EQ(combined->ag, xcp::addressGranularity_t::WORD);
  // From here to the signals, the values come from the measurement file.
  EXPECT_EQ(combined->maxDaq, 6);
  EXPECT_TRUE(combined->timestampSupported);
  EXPECT_EQ(combined->timestampUnit, xcp::timestampUnit_t::UNIT_10US);
  EXPECT_EQ(combined->startCondition.event, CCPXCPCondition::LOGGER_STARTUP);
  EXPECT_EQ(combined->signals.size(), 1u);
  EXPECT_EQ(combined->getDaqList(1)->name, "measured");
  // List 9 has no counterpart in the measurement and survives the merge.
  EXPECT_NE(combined->getDaqList(9), nullptr);
  // The combined device is the caller's: the readers' devices are untouched.
  EXPECT_EQ(configDevice->getDaqList(1)->name, "config");

  // Starts after the successful combination, so the messages below belong to the refused ones.
  testsupport::LogCapture log;
  // Device 2 of the configuration is a CCP device. The result is null, and the message names the
  // side and the id of the device that did not fit.
  EXPECT_EQ(M::combineToNewXCPDevice(&r.device(1), configuration.getDevice(2)), nullptr);
  EXPECT_TRUE(log.contains("[CCPXCPMeasurement::combineToNewXCPDevice] Config device cast error, deviceId=2."));
  // The same error from the other side: now the measurement device has the wrong type.
  EXPECT_EQ(M::combineToNewXCPDevice(&r.device(2), configDevice.get()), nullptr);
  EXPECT_TRUE(log.contains("[CCPXCPMeasurement::combineToNewXCPDevice] Measure device cast error, deviceId=2."));
  EXPECT_EQ(M::combineToNewCCPDevice(&r.device(1), configuration.getDevice(2)), nullptr);
  EXPECT_TRUE(log.contains("[CCPXCPMeasurement::combineToNewCCPDevice] Measure device cast error, deviceId=1."));
  // A null on either side gives null back, without an exception.
  EXPECT_EQ(M::combineToNewCCPDevice(nullptr, configuration.getDevice(2)), nullptr);
  EXPECT_EQ(M::combineToNewCCPDevice(&r.device(2), nullptr), nullptr);
  // Two devices with nothing but an id are enough for a combination.
  const auto ccp = M::combineToNewCCPDevice(&r.device(2), configuration.getDevice(2));
  ASSERT_NE(ccp, nullptr);
  EXPECT_EQ(ccp->deviceType, DeviceConfigBase::CCP);
}

// Uses a repeated device id and, inside the later device, a repeated signal number, so that
// replacement is seen on both levels.
TEST(CcpXcpMeasurement, LookupsAndTheLaterOfTwoEqualIds) {
  testsupport::LogCapture log;
  const Read r(ccpDevice(measurement("<signal><signalNo>1</signalNo></signal>"), 5) +
               ccpDevice(measurement("<signal><signalNo>2</signalNo></signal><signal><signalNo>2</signalNo><name>b"
                                     "</name></signal>"),
                         5) +
               xcpDevice("", 3));
  ASSERT_TRUE(r.reader->isValid());
  ASSERT_EQ(r.reader->getNumberOfDevices(), 2u);
  // Device 3 is last in the file yet has index 0, so the index follows ascending ids and not the
  // order of reading.
  EXPECT_EQ(r.reader->getDeviceByIndex(0)->deviceId, 3);
  // Two devices take the indexes 0 and 1; the first index past the end gives null.
  EXPECT_EQ(r.reader->getDeviceByIndex(2), nullptr);
  const auto* signals = r.reader->getSignals(5);
  ASSERT_NE(signals, nullptr);
  // Signal 1 went away with the earlier device 5: the later device replaces it as a whole and its
  // signals are not merged in.
  EXPECT_EQ(signals->size(), 1u);
  EXPECT_EQ(signals->at(2).name, "b");
  EXPECT_TRUE(log.contains("A later device with the key 5 replaces the earlier one"));
  EXPECT_TRUE(log.contains("A later signal with the key 2 replaces the earlier one"));
  // Null stands for an unknown device. Device 3 exists without any DAQ lists, and its look-up
  // below still returns a pointer.
  EXPECT_EQ(r.reader->getSignals(4), nullptr);
  EXPECT_EQ(r.reader->getDaqLists(4), nullptr);
  EXPECT_NE(r.reader->getDaqLists(3), nullptr);
}

// Signals come in the file's order and are stored by number: the device walks them in ascending
// number, a repeated one replaces the earlier, and the numbers of one device are new to the next.
TEST(CcpXcpMeasurement, SignalsInAnyOrderWalkInAscendingNumber) {
  testsupport::LogCapture log;
  auto signal = [](int number, const std::string& name) {
    return "<signal><signalNo>" + std::to_string(number) + "</signalNo><name>" + name + "</name></signal>";
  };
  // Number 3 occurs twice in device 1, and both 3 and 9 occur again in device 2, which separates a
  // repetition within a device from one across devices.
  const Read r(ccpDevice(measurement(signal(9, "a") + signal(3, "b") + signal(65535, "c") + signal(3, "d") +
                                     signal(0, "e")),
                         1) +
               ccpDevice(measurement(signal(9, "f") + signal(3, "g")), 2));
  ASSERT_TRUE(r.reader->isValid());
  // Joins number and name in the order of iteration, so one string comparison checks order,
  // content and the absence of extra signals.
  auto walk = [&](uint8_t id) {
    std::string text;
    for (const auto& [number, s] : r.device(id).signals) text += std::to_string(number) + ":" + s.name + ",";
    return text;
  };
  // Read as 9 a, 3 b, 65535 c, 3 d, 0 e: the d takes the place of b, and the walk then goes 0, 3,
  // 9, 65535.
  EXPECT_EQ(walk(1), "0:e,3:d,9:a,65535:c,");
  EXPECT_EQ(walk(2), "3:g,9:f,");
  // Exactly once, for the d of device 1; the 3 of device 2 must not count as a repetition.
  EXPECT_EQ(log.count("A later signal with the key 3 replaces the earlier one"), 1u);
  EXPECT_FALSE(log.contains("key 9 replaces"));
}

}  // namespace
}  // namespace CCPXCPMeasurementTest
