// The keyword tables of the measurement file's parsers: accepted texts in the order they are
// tried, the fallback for any other text and the error line.

#include "ccpxcp/files/CCPXCPMeasurement.h"

namespace {

using namespace ccp_xcp;
using Event = CCPXCPCondition::event_t;

template <class T>
using Words = typename EnumTextParser<T>::Word;

constexpr Words<xcp::addressExtension_t> kAddressExtensions[] = {{"FREE", xcp::addressExtension_t::FREE},
                                                                 {"ODT", xcp::addressExtension_t::ODT},
                                                                 {"DAQ", xcp::addressExtension_t::DAQ}};
constexpr Words<Event> kConditionEvents[] = {{"off", CCPXCPCondition::OFF},
                                             {"loggerStartup", CCPXCPCondition::LOGGER_STARTUP},
                                             {"complexTrigger", CCPXCPCondition::COMPLEX_TRIGGER},
                                             {"deviceConnected", CCPXCPCondition::DEVICE_CONNECTED},
                                             {"loggerShutdown", CCPXCPCondition::LOGGER_SHUTDOWN}};
constexpr Words<xcp::daqConfigType_t> kDaqConfigTypes[] = {{"STATIC", xcp::daqConfigType_t::STATIC},
                                                           {"DYNAMIC", xcp::daqConfigType_t::DYNAMIC}};
constexpr Words<xcp::daqDirection_t> kDirections[] = {
    {"DAQ", xcp::daqDirection_t::DAQ}, {"STIM", xcp::daqDirection_t::STIM}, {"BOTH", xcp::daqDirection_t::BOTH}};
constexpr Words<xcp::eventConsistency_t> kConsistencies[] = {{"ODT", xcp::eventConsistency_t::ODT},
                                                             {"DAQ", xcp::eventConsistency_t::DAQ},
                                                             {"EVENT", xcp::eventConsistency_t::EVENT}};
constexpr Words<Execution::mode_t> kExecutionModes[] = {
    {"single", Execution::SINGLE}, {"polling", Execution::POLLING}, {"cyclic", Execution::CYCLIC}};
constexpr Words<xcp::identificationType_t> kIdentificationTypes[] = {
    {"ABSOLUTE_ODT_NUMBER", xcp::identificationType_t::ABSOLUTE_ODT_NUMBER},
    {"RELATIVE_ODT_ABSOLUTE_DAQ_BYTE", xcp::identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_BYTE},
    {"RELATIVE_ODT_ABSOLUTE_DAQ_WORD", xcp::identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_WORD},
    {"RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED", xcp::identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED},
    {"CTO_PACKET_CODE", xcp::identificationType_t::CTO_PACKET_CODE}};
constexpr Words<MeasureSignalDataType> kDataTypes[] = {{"UBYTE", UBYTE},
                                                       {"SBYTE", SBYTE},
                                                       {"UWORD", UWORD},
                                                       {"SWORD", SWORD},
                                                       {"ULONG", ULONG},
                                                       {"SLONG", SLONG},
                                                       {"FLOAT32_IEEE", FLOAT32_IEEE},
                                                       {"A_UINT64", A_UINT64},
                                                       {"A_INT64", A_INT64},
                                                       {"FLOAT64_IEEE", FLOAT64_IEEE}};
constexpr Words<xcp::odtEntrySizeGranularity_t> kOdtGranularityWords[] = {
    {"BYTE", xcp::odtEntrySizeGranularity_t::BYTE},
    {"WORD", xcp::odtEntrySizeGranularity_t::WORD},
    {"DWORD", xcp::odtEntrySizeGranularity_t::DWORD},
    {"DLONG", xcp::odtEntrySizeGranularity_t::DLONG}};
constexpr Words<xcp::optimisationType_t> kOptimisations[] = {
    {"DEFAULT", xcp::optimisationType_t::DEFAULT},
    {"ODT_TYPE_16", xcp::optimisationType_t::ODT_TYPE_16},
    {"ODT_TYPE_32", xcp::optimisationType_t::ODT_TYPE_32},
    {"ODT_TYPE_64", xcp::optimisationType_t::ODT_TYPE_64},
    {"ODT_TYPE_ALIGNMENT", xcp::optimisationType_t::ODT_TYPE_ALIGNMENT},
    {"MAX_ENTRY_SIZE", xcp::optimisationType_t::MAX_ENTRY_SIZE}};
constexpr Words<xcp::overloadIndication_t> kOverloads[] = {{"NO", xcp::overloadIndication_t::NO},
                                                           {"PID", xcp::overloadIndication_t::PID},
                                                           {"EVENT", xcp::overloadIndication_t::EVENT}};
constexpr Words<xcp::timestampUnit_t> kTimeUnits[] = {
    {"1NS", xcp::timestampUnit_t::UNIT_1NS},     {"10NS", xcp::timestampUnit_t::UNIT_10NS},
    {"100NS", xcp::timestampUnit_t::UNIT_100NS}, {"1US", xcp::timestampUnit_t::UNIT_1US},
    {"10US", xcp::timestampUnit_t::UNIT_10US},   {"100US", xcp::timestampUnit_t::UNIT_100US},
    {"1MS", xcp::timestampUnit_t::UNIT_1MS},     {"10MS", xcp::timestampUnit_t::UNIT_10MS},
    {"100MS", xcp::timestampUnit_t::UNIT_100MS}, {"1S", xcp::timestampUnit_t::UNIT_1S},
    {"1PS", xcp::timestampUnit_t::UNIT_1PS},     {"10PS", xcp::timestampUnit_t::UNIT_10PS},
    {"100PS", xcp::timestampUnit_t::UNIT_100PS}};
constexpr Words<xcp::timestampSize_t> kTimestampSizes[] = {{"NO", xcp::timestampSize_t::NO},
                                                           {"BYTE", xcp::timestampSize_t::BYTE},
                                                           {"WORD", xcp::timestampSize_t::WORD},
                                                           {"DWORD", xcp::timestampSize_t::DWORD}};

}  // namespace

using M = CCPXCPMeasurement;

M::AddressExtensionTypeParser::AddressExtensionTypeParser(xcp::addressExtension_t* target,
                                                          const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kAddressExtensions, xcp::addressExtension_t::FREE,
                     "CCPXCPMeasurement::AddressExtensionTypeParser::parse",
                     "Read unknown address extension type: ", " -> set FREE", reader) {}

M::ConditionEventParser::ConditionEventParser(Event* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kConditionEvents, CCPXCPCondition::UNKNOWN,
                     "CCPXCPMeasurement::ConditionEventParser::parse",
                     "Read unknown ConditionEvent: ", " -> set UNKNOWN", reader) {}

M::DaqConfigTypeParser::DaqConfigTypeParser(xcp::daqConfigType_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kDaqConfigTypes, xcp::daqConfigType_t::STATIC,
                     "CCPXCPMeasurement::DaqConfigTypeParser::parse",
                     "Read unknown DAQ config type: ", " -> set STATIC", reader) {}

M::DirectionTypeParser::DirectionTypeParser(xcp::daqDirection_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kDirections, xcp::daqDirection_t::DAQ, "CCPXCPMeasurement::DirectionTypeParser::parse",
                     "Read unknown direction type: ", " -> set DAQ", reader) {}

M::EventChannelConsistencyParser::EventChannelConsistencyParser(xcp::eventConsistency_t* target,
                                                                const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kConsistencies, xcp::eventConsistency_t::ODT,
                     "CCPXCPMeasurement::EventChannelConsistencyParser::parse",
                     "Read unknown event channel consistency: ", " -> set ODT", reader) {}

M::ExecutionModeParser::ExecutionModeParser(Execution::mode_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kExecutionModes, Execution::UNKNOWN, "CCPXCPMeasurement::ExecutionModeParser::parse",
                     "read unknown ExecutionMode: ", " -> set UNKNOWN", reader) {}

M::IdentificationFieldTypeParser::IdentificationFieldTypeParser(xcp::identificationType_t* target,
                                                                const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kIdentificationTypes, xcp::identificationType_t::ABSOLUTE_ODT_NUMBER,
                     "CCPXCPMeasurement::IdentificationFieldTypeParser::parse",
                     "Read unknown identification field type: ", " -> set ABSOLUTE_ODT_NUMBER", reader) {}

M::MeasureSignalDataTypeParser::MeasureSignalDataTypeParser(MeasureSignalDataType* target,
                                                            const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kDataTypes, DATA_TYPE_UNKNOWN, "CCPXCPMeasurement::MeasureSignalDataTypeParser::parse",
                     "Read unknown MeasureSignalDataType: ", " -> set UNKNOWN", reader) {}

M::OdtEntrySizeGranularityParser::OdtEntrySizeGranularityParser(xcp::odtEntrySizeGranularity_t* target,
                                                                const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kOdtGranularityWords, xcp::odtEntrySizeGranularity_t::BYTE,
                     "CCPXCPMeasurement::OdtEntrySizeGranularityParser::parse",
                     "Read unknown ODT entry size granularity type: ", " -> set BYTE", reader) {}

M::OptimisationTypeParser::OptimisationTypeParser(xcp::optimisationType_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kOptimisations, xcp::optimisationType_t::DEFAULT,
                     "CCPXCPMeasurement::OptimisationTypeParser::parse",
                     "Read unknown optimisation type: ", " -> set DEFAULT", reader) {}

M::OverloadIndicationTypeParser::OverloadIndicationTypeParser(xcp::overloadIndication_t* target,
                                                              const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kOverloads, xcp::overloadIndication_t::NO,
                     "CCPXCPMeasurement::OverloadIndicationTypeParser::parse",
                     "Read unknown overload indication type: ", " -> set NO", reader) {}

M::TimeUnitParser::TimeUnitParser(xcp::timestampUnit_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kTimeUnits, xcp::timestampUnit_t::UNIT_1NS, "CCPXCPMeasurement::TimeUnitParser::parse",
                     "Read unknown time unit: ", " -> set 1NS", reader) {}

M::TimestampFieldTypeParser::TimestampFieldTypeParser(xcp::timestampSize_t* target, const CCPXCPReaderBase* reader)
    : EnumTextParser(target, kTimestampSizes, xcp::timestampSize_t::NO,
                     "CCPXCPMeasurement::TimestampFieldTypeParser::parse",
                     "Read unknown timestamp field type: ", " -> set NO", reader) {}
