// The AUTOSAR readers: which releases each bus reads (namespaces compared as whole words), the IDs
// the walk gives by short-name paths, the refusals that pass to the caller, the numbers and texts
// each element parser stores (values beyond their fields reported, not cut), and what the model
// answers of what was read: computation methods, data constraints, data types, signals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "busdb/AutosarTestDocument.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/ApplicationEndpoint.h"
#include "busdb/model/autosar/Autosar.h"
#include "busdb/model/autosar/CanChannel.h"
#include "busdb/model/autosar/CanCluster.h"
#include "busdb/model/autosar/CompuMethod.h"
#include "busdb/model/autosar/EthernetPhysicalChannel.h"
#include "busdb/model/autosar/FlexRayCluster.h"
#include "busdb/model/autosar/ISignalAr4.h"
#include "busdb/model/autosar/ISignalIPdu.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/model/autosar/SystemSignalAr3.h"
#include "busdb/parsers/AutosarReader.h"
#include "busdb/parsers/ParseResultTexts.h"
#include "busdb/parsers/autosar/AutosarRootParser.h"

namespace autosarreadertest {

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;
using namespace autosartest;
using parseresulttest::mapOf;
using parseresulttest::problemTexts;

std::unique_ptr<ParseResult> readCan(std::string text) { return createAutosarCanReader()->readDocument(text); }
std::unique_ptr<ParseResult> readFlexRay(std::string text) { return createAutosarFlexRayReader()->readDocument(text); }
std::unique_ptr<ParseResult> readEthernet(std::string text) {
  return createAutosarEthernetReader()->readDocument(text);
}

// The text a reading raises, or empty.
template <class Read>
std::string refusal(Read read, const std::string& text) {
  try {
    read(text);
  } catch (const std::string& raised) {
    return raised;
  }
  return "";
}

TEST(AutosarReaderReleases, EachBusReadsItsReleasesByTheirWholeNamespace) {
  struct Case {
    const char* schemaLocation;
    bool can, flexRay, ethernet;  // read without a refusal
    bool release3, release4;
  };
  const Case cases[] = {
      {kRelease4, true, true, true, false, true},
      {kRelease3, true, true, false, true, false},
      {"http://autosar.org/3.1.4.DAI.4 x.xsd", true, true, false, true, false},
      // Both releases named: read as release 4.
      {"http://autosar.org/3.2.3 a.xsd http://autosar.org/schema/r4.0 b.xsd", true, true, true, true, true},
      // Namespaces that only begin like a published one, or lie inside a longer word.
      {"http://autosar.org/schema/r4.0.3 AUTOSAR.xsd", false, false, false, false, false},
      {"http://autosar.org/3.2.30 AUTOSAR.xsd", false, false, false, false, false},
      {"xhttp://autosar.org/schema/r4.0", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schemaLocation);
    const std::string text = document(package("P", ""), c.schemaLocation);
    EXPECT_EQ(c.can, refusal(readCan, text).empty());
    EXPECT_EQ(c.flexRay, refusal(readFlexRay, text).empty());
    EXPECT_EQ(c.ethernet, refusal(readEthernet, text).empty());
    EXPECT_EQ(c.release3, isAutosar3Namespace(c.schemaLocation));
    EXPECT_EQ(c.release4, isAutosar4Namespace(c.schemaLocation));
    if (c.can) {
      auto result = readCan(text);
      EXPECT_EQ(c.release3, isAutosar3Document(mapOf(*result)));
      EXPECT_EQ(c.release4, isAutosar4Document(mapOf(*result)));
    }
  }
  EXPECT_EQ("AutosarRootParser.unsupportedArVersion : http://autosar.org/3.2.3 AUTOSAR_323.xsd",
            refusal(readEthernet, document("", kRelease3)));
  // A root with children but no schema location; one with neither is a document without release.
  EXPECT_EQ("Unsupported AUTOSAR Namespace ", refusal(readCan, document(package("P", ""), "")));
  auto bare = readCan("<AUTOSAR/>");
  EXPECT_TRUE(bare->getProblems().empty());
  EXPECT_FALSE(isAutosar3Document(mapOf(*bare)) || isAutosar4Document(mapOf(*bare)));
}

TEST(AutosarReaderWalk, ObjectsAreKnownByTheirShortNamePathsAndTheRootByItsOwnId) {
  const std::string text = document(element(
      "AR-PACKAGE",
      shortName("Pkg") +
          element("AR-PACKAGES", package("Sub", element("UNIT", shortName("F1") + element("DISPLAY-NAME", "V"))))));
  auto result = readCan(text);
  ASSERT_TRUE(result->getProblems().empty()) << ::testing::PrintToString(problemTexts(*result));
  const auto* unit = mapOf(*result).getReferrableById<Unit>("/Pkg/Sub/F1");
  ASSERT_NE(nullptr, unit);
  EXPECT_EQ("V", unit->getDisplayName());
  const auto* root = mapOf(*result).getReferrableById<Autosar::Autosar>("AUTOSARROOT");
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("/", root->getShortName());
  // A wrapper element around the document: its first child is read as the root.
  auto wrapped = readCan("<wrapper>" + text.substr(text.find("<AUTOSAR")) + "</wrapper>");
  EXPECT_NE(nullptr, mapOf(*wrapped).getReferrableById<Unit>("/Pkg/Sub/F1"));
}

TEST(AutosarReaderNumbers, ValuesBeyondTheirFieldsAreReportedAndNotRead) {
  const std::string triggering =
      element("CAN-FRAME-TRIGGERING",
              shortName("FT") + ref("FRAME-REF", "CAN-FRAME", "/Frames/F") + element("IDENTIFIER", "99999999999"));
  auto result = readCan(canDocument(triggering, canFrame("F", "8", ""), "", ""));
  const std::vector<std::string> problems = problemTexts(*result);
  ASSERT_EQ(1u, problems.size()) << ::testing::PrintToString(problems);
  EXPECT_EQ("1 IDENTIFIER \"99999999999\" in /Cluster/Can/Channel does not fit 32 bits: not read", problems[0]);
  // Without its identifier the triggering has none its mode allows (the builder names its frame).
  const auto channels = mapOf(*result).getReferrablesByType<CanChannel>(TypeId::AUTOSAR_CAN_CHANNEL);
  ASSERT_EQ(1u, channels.size());
  ASSERT_EQ(1u, channels.front()->getCanFrameTriggerings().size());
  EXPECT_EQ(-1, channels.front()->getCanFrameTriggerings()[0]->getIdentifier());
  EXPECT_FALSE(channels.front()->getCanFrameTriggerings()[0]->hasValidIdentifier());

  // Header ids with their base prefix; a port number beyond 16 bits.
  const std::string props = element("CONTAINED-I-PDU-PROPS", element("HEADER-ID-SHORT-HEADER", "010"));
  auto pdus =
      readCan(canDocument("", "",
                          signalPdu("Octal", "8", "", props) +
                              signalPdu("Hex", "8", "",
                                        element("CONTAINED-I-PDU-PROPS", element("HEADER-ID-LONG-HEADER", "0x1F") +
                                                                             element("HEADER-ID-SHORT-HEADER", "7"))),
                          ""));
  EXPECT_EQ(8, *mapOf(*pdus).getReferrableById<ISignalIPdu>("/Pdus/Octal")->getHeaderId());
  EXPECT_EQ(31, *mapOf(*pdus).getReferrableById<ISignalIPdu>("/Pdus/Hex")->getHeaderId());
  const std::string endpoint = [](const std::string& port) {
    return element("SOCKET-ADDRESS",
                   shortName("S" + port) +
                       element("APPLICATION-ENDPOINT",
                               element("TP-CONFIGURATION",
                                       element("UDP-TP", element("UDP-TP-PORT", element("PORT-NUMBER", port))))));
  }("70000");
  auto ethernet = readEthernet(document(
      package("E", element("ETHERNET-PHYSICAL-CHANNEL", shortName("Channel") + element("SOCKET-ADDRESSS", endpoint)))));
  const std::vector<std::string> ethernetProblems = problemTexts(*ethernet);
  ASSERT_EQ(1u, ethernetProblems.size()) << ::testing::PrintToString(ethernetProblems);
  EXPECT_EQ("1 PORT-NUMBER \"70000\" in /E/Channel does not fit 16 bits: not read", ethernetProblems[0]);
  // The endpoint keeps no port, so it and its socket address are not valid.
  EXPECT_TRUE(mapOf(*ethernet).getReferrableById<EthernetPhysicalChannel>("/E/Channel")->getSocketAddresses().empty());
}

TEST(AutosarReaderTopology, ClustersChannelsAndTimingsAreReadAsTheirReleasesWriteThem) {
  // Release 3: a CAN cluster gives its speed and channels to a conditional of its own.
  auto can3 = readCan(
      document(package("C", element("CAN-CLUSTER",
                                    shortName("Can") + element("SPEED", "500000") +
                                        element("PHYSICAL-CHANNELS", element("PHYSICAL-CHANNEL", shortName("A")) +
                                                                         element("PHYSICAL-CHANNEL", shortName("B"))))),
               kRelease3));
  const auto* cluster = mapOf(*can3).getReferrableById<CanCluster>("/C/Can");
  ASSERT_NE(nullptr, cluster);
  ASSERT_EQ(1u, cluster->getConditionals().size());
  EXPECT_EQ(500000, cluster->getConditionals()[0]->getBaudrate());
  EXPECT_EQ(2u, cluster->getConditionals()[0]->getCanChannels().size());

  // Release 4 FlexRay: a conditional without baud rate is kept (its channels are the cluster's);
  // the cluster takes the number of static slots of its first conditional; a cycle repetition
  // that is no power of two, and a cycle counter, leave their triggerings without a timing (the
  // builder names their frames).
  const auto timing = [](const std::string& cycle) {
    return element("ABSOLUTELY-SCHEDULED-TIMINGS",
                   element("FLEXRAY-ABSOLUTELY-SCHEDULED-TIMING",
                           element("COMMUNICATION-CYCLE", cycle) + element("SLOT-ID", "3")));
  };
  const auto repetition = [](const std::string& text) {
    return element("CYCLE-REPETITION", element("BASE-CYCLE", "2") + element("CYCLE-REPETITION", text));
  };
  const auto frameTriggering = [](const std::string& name, const std::string& timings) {
    return element("FLEXRAY-FRAME-TRIGGERING", shortName(name) + timings);
  };
  const std::string channel =
      element("FLEXRAY-PHYSICAL-CHANNEL",
              shortName("A") +
                  element("FRAME-TRIGGERINGS", frameTriggering("Four", timing(repetition("CYCLE-REPETITION-4"))) +
                                                   frameTriggering("Five", timing(repetition("CYCLE-REPETITION-5"))) +
                                                   frameTriggering("Counter", timing(element("CYCLE-COUNTER", "")))));
  auto flexRay = readFlexRay(document(package(
      "C", element("FLEXRAY-CLUSTER",
                   shortName("Fr") +
                       element("FLEXRAY-CLUSTER-VARIANTS",
                               element("FLEXRAY-CLUSTER-CONDITIONAL", element("PHYSICAL-CHANNELS", channel) +
                                                                          element("NUMBER-OF-STATIC-SLOTS", "60") +
                                                                          element("BAUDRATE", "10000000")) +
                                   element("FLEXRAY-CLUSTER-CONDITIONAL", element("NUMBER-OF-STATIC-SLOTS", "20")))))));
  const auto* flexRayCluster = mapOf(*flexRay).getReferrableById<FlexRayCluster>("/C/Fr");
  ASSERT_NE(nullptr, flexRayCluster);
  ASSERT_EQ(2u, flexRayCluster->getFlexRayClusterConditionals().size());
  EXPECT_FALSE(flexRayCluster->isDynamicSlot(60));
  EXPECT_TRUE(flexRayCluster->isDynamicSlot(61));
  const auto* frChannel = mapOf(*flexRay).getReferrableById<FlexRayChannel>("/C/Fr/A");
  ASSERT_NE(nullptr, frChannel);
  const auto triggerings = frChannel->getFlexRayFrameTriggerings();
  ASSERT_EQ(3u, triggerings.size());
  EXPECT_TRUE(triggerings[1]->getFlexRayAbsoluteScheduledTimings().empty());
  EXPECT_TRUE(triggerings[2]->getFlexRayAbsoluteScheduledTimings().empty());
  ASSERT_EQ(1u, triggerings[0]->getFlexRayAbsoluteScheduledTimings().size());
  const FlexRayAbsoluteScheduledTiming* kept = triggerings[0]->flexRayAbsoluteScheduledTimings().front();
  EXPECT_EQ(4, kept->getCycleRepetition());
  EXPECT_EQ(2, kept->getBaseCycle());
  EXPECT_EQ(3, kept->getSlotId());
}

TEST(AutosarReaderSignals, TheModelAnswersScalingTextsLimitsAndUnits) {
  const std::string scales =
      linearScale("-40", "1", "2") + linearScale("0", "3") +
      element("COMPU-SCALE", element("SHORT-LABEL", "Off") + element("LOWER-LIMIT", "0") + element("UPPER-LIMIT", "0") +
                                 element("COMPU-CONST", element("VT", "OFF_TEXT"))) +
      element("COMPU-SCALE", element("LOWER-LIMIT", "0x1") + element("UPPER-LIMIT", "1") +
                                 element("COMPU-CONST", element("VT", "On"))) +
      element("COMPU-SCALE", element("LOWER-LIMIT", "1") + element("UPPER-LIMIT", "1") +
                                 element("COMPU-CONST", element("VT", "Other"))) +
      element("COMPU-SCALE", element("LOWER-LIMIT", "2") + element("UPPER-LIMIT", "2", " INTERVAL-TYPE=\"OPEN\"") +
                                 element("COMPU-CONST", element("VT", "Open")));
  const std::string constraint = element(
      "DATA-CONSTR",
      shortName("C") +
          element("DATA-CONSTR-RULES",
                  element("DATA-CONSTR-RULE",
                          element("INTERNAL-CONSTRS", element("LOWER-LIMIT", "-128", " INTERVAL-TYPE=\"OPEN\"") +
                                                          element("UPPER-LIMIT", "127"))) +
                      element("DATA-CONSTR-RULE", element("PHYS-CONSTRS", element("LOWER-LIMIT", "-5000")))));
  const std::string props =
      element("NETWORK-REPRESENTATION-PROPS",
              element("SW-DATA-DEF-PROPS-VARIANTS",
                      element("SW-DATA-DEF-PROPS-CONDITIONAL", ref("COMPU-METHOD-REF", "COMPU-METHOD", "/M/Method") +
                                                                   ref("DATA-CONSTR-REF", "DATA-CONSTR", "/M/C") +
                                                                   ref("UNIT-REF", "UNIT", "/M/Volt"))));
  auto result =
      readCan(document(package("M", compuMethod("Method", scales) + constraint +
                                        element("UNIT", shortName("Volt") + element("DISPLAY-NAME", "V"))) +
                       package("S", element("I-SIGNAL", shortName("Sig") + element("LENGTH", "8") + props +
                                                            ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/S/Sys")) +
                                        element("SYSTEM-SIGNAL", shortName("Sys")))));
  ASSERT_FALSE(result->hasErrors()) << ::testing::PrintToString(problemTexts(*result));
  const auto* signal = mapOf(*result).getReferrableById<ISignalAr4>("/S/Sig");
  ASSERT_NE(nullptr, signal);
  const ReferrableMap& map = mapOf(*result);
  // The first linear scale; single values by their short label, else their text, the first of a
  // value staying; the open scale is no single value.
  EXPECT_DOUBLE_EQ(0.5, signal->getFactor(map));
  EXPECT_DOUBLE_EQ(-20, signal->getOffset(map));
  EXPECT_EQ((TextTable{{0, "Off"}, {1, "On"}}), signal->getTextTable(map));
  // The raw-value rule only (a rule with physical limits gives none): signed.
  EXPECT_EQ(-127, signal->getMinimum(map));
  EXPECT_EQ(127, signal->getMaximum(map));
  EXPECT_FALSE(signal->isUnsigned(map));
  // The method names no unit: the properties do.
  EXPECT_EQ("V", signal->getUnitName(map));
  EXPECT_TRUE(signal->hasStaticLengthSystemSignal(map));

  // A limit that is no number ends the reading with an error.
  auto broken = readCan(document(package("M", compuMethod("X", element("COMPU-SCALE", element("LOWER-LIMIT", ""))))));
  ASSERT_TRUE(broken->hasErrors());
  EXPECT_EQ("invalid stod argument", broken->getFirstError()->getText());
}

// Coefficients in any number: the first two are held apart from the rest, so the cases cross that
// boundary. A scale is linear with a non-zero N1, nothing non-zero beyond it, and a non-zero
// constant denominator; a method without a linear scale has factor 1 and offset 0.
TEST(AutosarReaderSignals, CoefficientsOfAnyNumberDecideWhetherAScaleIsLinear) {
  struct Case {
    std::vector<std::string> numerator, denominator;
    double factor, offset;
  };
  const Case cases[] = {
      {{"3"}, {"1"}, 1, 0},                      // no N1
      {{"-4", "0.5"}, {"1"}, 0.5, -4},           // two in the object
      {{"-4", "0.5"}, {"2"}, 0.25, -2},
      {{"-4", "0.5", "0"}, {"2"}, 0.25, -2},     // a third, zero, term
      {{"-4", "0.5", "0.25"}, {"1"}, 1, 0},      // a third, non-zero, term
      {{"1", "2", "0", "0", "0"}, {"4"}, 0.5, 0.25},
      {{"1", "2", "0", "0", "7"}, {"4"}, 1, 0},  // a fifth, non-zero, term
      {{"1", "2"}, {"4", "0", "0"}, 0.5, 0.25},  // zero terms beyond D0
      {{"1", "2"}, {"4", "0", "1"}, 1, 0},       // a non-constant denominator
      {{"1", "2"}, {"0"}, 1, 0},
      {{"1", "2"}, {}, 1, 0},
  };
  for (const Case& c : cases) {
    std::string numerator, denominator;
    for (const std::string& v : c.numerator) numerator += element("V", v);
    for (const std::string& v : c.denominator) denominator += element("V", v);
    const std::string scale = element(
        "COMPU-SCALE", element("COMPU-RATIONAL-COEFFS", element("COMPU-NUMERATOR", numerator) +
                                                            element("COMPU-DENOMINATOR", denominator)));
    auto result = readCan(document(package("M", compuMethod("Method", scale))));
    const std::string what = numerator + " / " + denominator;
    ASSERT_FALSE(result->hasErrors()) << what;
    const auto* method = mapOf(*result).getReferrableById<CompuMethod>("/M/Method");
    ASSERT_NE(nullptr, method) << what;
    EXPECT_DOUBLE_EQ(c.factor, method->getFactor()) << what;
    EXPECT_DOUBLE_EQ(c.offset, method->getOffset()) << what;
  }
}

TEST(AutosarReaderSignals, ReleaseThreeSystemSignalsDecodeByTheirDataType) {
  const auto systemSignal = [](const std::string& name, const std::string& dest, const std::string& type) {
    return element("SYSTEM-SIGNAL",
                   shortName(name) + ref("DATA-TYPE-REF", dest, "/T/" + type) + element("LENGTH", "8"));
  };
  const std::string types =
      element("INTEGER-TYPE", shortName("Int") +
                                  element("SW-DATA-DEF-PROPS", ref("COMPU-METHOD-REF", "COMPU-METHOD", "/T/M")) +
                                  element("LOWER-LIMIT", "-128") + element("UPPER-LIMIT", "127")) +
      compuMethod("M", linearScale("1", "2")) + element("BOOLEAN-TYPE", shortName("Bool"));
  auto result =
      readCan(document(package("T", types) + package("S", systemSignal("Signed", "INTEGER-TYPE", "Int") +
                                                              systemSignal("Flag", "BOOLEAN-TYPE", "Bool") +
                                                              systemSignal("Other", "boolean-type", "Bool") +
                                                              element("SYSTEM-SIGNAL", shortName("NoLength"))),
                       kRelease3));
  const ReferrableMap& map = mapOf(*result);
  const auto* signedSignal = map.getReferrableById<SystemSignalAr3>("/S/Signed");
  ASSERT_NE(nullptr, signedSignal);
  EXPECT_EQ(2, signedSignal->getFactor(map));
  EXPECT_EQ(1, signedSignal->getOffset(map));
  EXPECT_EQ(-128, signedSignal->getMinimum(map));
  // A type with negative values holds signed ones.
  EXPECT_FALSE(signedSignal->isUnsigned(map));
  const auto* flag = map.getReferrableById<SystemSignalAr3>("/S/Flag");
  ASSERT_NE(nullptr, flag);
  EXPECT_EQ(1, flag->getMaximum(map));
  EXPECT_TRUE(flag->isUnsigned(map));
  EXPECT_EQ(0, map.getReferrableById<SystemSignalAr3>("/S/Other")->getMaximum(map));
  // Without a LENGTH a system signal is not valid and not registered (an info problem).
  EXPECT_EQ(nullptr, map.findReferrableById("/S/NoLength"));
  EXPECT_EQ((std::vector<std::string>{"2 /S/NoLength is not valid and is not added to object list."}),
            problemTexts(*result));
}

// The sign of a signal's raw values: its base type's encoding where the base type states one,
// in either release; the lower limit only where none is stated.
TEST(AutosarReaderSignals, TheBaseTypesEncodingDecidesTheSignBeforeTheLowerLimit) {
  struct Case {
    const char* name;
    const char* encoding;  // of the signal's base type; null for no base type
    const char* lower;     // the raw-value lower limit; null for no constraint (release 4) or limits
    bool onSystemSignal;   // release 4: the base type named by the system signal's properties
    bool isUnsigned;
  };
  const Case cases[] = {
      {"two's complement, no constraint", "2C", nullptr, false, false},
      {"two's complement over a lower limit of 0", "2C", "0", false, false},
      {"one's complement", "1C", nullptr, false, false},
      {"sign and magnitude", "SM", nullptr, false, false},
      {"plain over a negative lower limit", "NONE", "-5", false, true},
      {"boolean", "BOOLEAN", "-1", false, true},
      {"two's complement named by the system signal", "2C", nullptr, true, false},
      {"a float encoding states no sign", "IEEE754", "-5", false, false},
      {"an encoding not known states none", "2c", nullptr, false, true},
      {"an empty encoding states none", "", "-5", false, false},
      {"no base type, negative lower limit", nullptr, "-5", false, false},
      {"no base type, no limit", nullptr, nullptr, false, true},
  };
  const auto baseType = [](const char* encoding) {
    return element("SW-BASE-TYPE", shortName("Base") + element("BASE-TYPE-SIZE", "16") +
                                       element("BASE-TYPE-ENCODING", encoding));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string baseRef = c.encoding != nullptr ? ref("BASE-TYPE-REF", "SW-BASE-TYPE", "/T/Base") : "";
    const std::string types = c.encoding != nullptr ? baseType(c.encoding) : "";
    // Release 4: the I-signal's data definition properties, or its system signal's.
    {
      const std::string constraintRef = c.lower != nullptr ? ref("DATA-CONSTR-REF", "DATA-CONSTR", "/T/C") : "";
      const std::string constraint =
          c.lower == nullptr ? ""
                             : element("DATA-CONSTR", shortName("C") +
                                                          element("DATA-CONSTR-RULES",
                                                                  element("DATA-CONSTR-RULE",
                                                                          element("INTERNAL-CONSTRS",
                                                                                  element("LOWER-LIMIT", c.lower) +
                                                                                      element("UPPER-LIMIT", "9")))));
      const auto props = [](const std::string& refs) {
        return element("SW-DATA-DEF-PROPS-VARIANTS", element("SW-DATA-DEF-PROPS-CONDITIONAL", refs));
      };
      const std::string signalProps =
          c.onSystemSignal ? props(constraintRef) : props(baseRef + constraintRef);
      const std::string systemProps = c.onSystemSignal ? element("PHYSICAL-PROPS", props(baseRef)) : "";
      auto result = readCan(document(
          package("T", types + constraint) +
          package("S", element("I-SIGNAL", shortName("Sig") + element("LENGTH", "16") +
                                               element("NETWORK-REPRESENTATION-PROPS", signalProps) +
                                               ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/S/Sys")) +
                           element("SYSTEM-SIGNAL", shortName("Sys") + systemProps))));
      ASSERT_FALSE(result->hasErrors()) << ::testing::PrintToString(problemTexts(*result));
      const ReferrableMap& map = mapOf(*result);
      const auto* signal = map.getReferrableById<ISignalAr4>("/S/Sig");
      ASSERT_NE(nullptr, signal);
      EXPECT_EQ(c.isUnsigned, signal->isUnsigned(map)) << "release 4";
      EXPECT_EQ(c.isUnsigned, signal->getCoding(map).isUnsigned) << "release 4 coding";
    }
    // Release 3: the base type named in the integer type's properties, its limits as the lower
    // limit (an integer type without limits has a minimum of 0).
    if (!c.onSystemSignal) {
      const std::string limits =
          c.lower != nullptr ? element("LOWER-LIMIT", c.lower) + element("UPPER-LIMIT", "9") : "";
      auto result = readCan(document(
          package("T", types + element("INTEGER-TYPE", shortName("Int") + element("SW-DATA-DEF-PROPS", baseRef) +
                                                           limits)) +
              package("S", element("SYSTEM-SIGNAL", shortName("Sys") + ref("DATA-TYPE-REF", "INTEGER-TYPE", "/T/Int") +
                                                        element("LENGTH", "16"))),
          kRelease3));
      ASSERT_FALSE(result->hasErrors()) << ::testing::PrintToString(problemTexts(*result));
      const ReferrableMap& map = mapOf(*result);
      const auto* signal = map.getReferrableById<SystemSignalAr3>("/S/Sys");
      ASSERT_NE(nullptr, signal);
      EXPECT_EQ(c.isUnsigned, signal->isUnsigned(map)) << "release 3";
    }
  }
}

}  // namespace autosarreadertest
