// The FIBEX readers: versions, prefixes, the walk over the top-level nodes, clusters of the
// reader's bus only, the failures that become problems and those that pass, and what each
// element parser stores.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "busdb/FibexTestDocument.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/CanCluster.h"
#include "busdb/model/fibex/Coding.h"
#include "busdb/model/fibex/Ecu.h"
#include "busdb/model/fibex/FIBEX.h"
#include "busdb/model/fibex/FIBEXChannel.h"
#include "busdb/model/fibex/FlexRayCluster.h"
#include "busdb/model/fibex/Frame.h"
#include "busdb/model/fibex/Pdu.h"
#include "busdb/model/fibex/Signal.h"
#include "busdb/model/fibex/Unit.h"
#include "busdb/parsers/FIBEXReader.h"
#include "busdb/parsers/ParseResultTexts.h"

namespace fibexreadertest {

using namespace KRNXClientParser;
using namespace KRNXClientParser::FIBEX;
using namespace fibextest;
using parseresulttest::mapOf;
using parseresulttest::problemTexts;

// Each call makes its own reader, which is gone when the call returns, so nothing carries over
// between documents and the result has to stand without its reader. The text is taken by value:
// callers may pass literals, and the reader works on a string that nobody else holds.
std::unique_ptr<ParseResult> readCan(std::string text) { return createFIBEXCanReader()->readDocument(text); }
std::unique_ptr<ParseResult> readFlexRay(std::string text) { return createFIBEXFlexRayReader()->readDocument(text); }

// ---- the document

TEST(FIBEXReaderDocument, AnEmptyTextIsADocumentWithoutObjects) {
  // The two ways of having no root element: no characters at all, and a declaration with a comment
  // but no element. Neither counts as broken XML, so no problem is raised.
  for (const char* text : {"", "<?xml version=\"1.0\"?><!-- nothing -->"}) {
    auto result = readCan(text);
    EXPECT_TRUE(result->getProblems().empty()) << text;
    EXPECT_TRUE(mapOf(*result).empty()) << text;
  }
  ParseResult unused;
  std::string text = "<FIBEX/>";
  // This calls the step below readDocument directly. The text is one that reads without a problem
  // elsewhere in this test, so the null second argument alone is what makes the answer null.
  EXPECT_EQ(nullptr, createFIBEXCanReader()->parseDocument(text, nullptr));
}

TEST(FIBEXReaderDocument, TheKnownVersionsWithAnyPrefixAreRead) {
  struct Case {
    std::string text;
    std::string version;
  };
  // The prefix may be fx, x or none, and the namespace behind it may even be urn:other: only the
  // local name and the version decide. A root without a VERSION attribute is read and answers an
  // empty version, while an attribute that is present but empty is refused (see the next test).
  const Case cases[] = {
      {"<fx:FIBEX xmlns:fx=\"http://www.asam.net/xml/fbx\" VERSION=\"3.1.0\"/>", "3.1.0"},
      {"<FIBEX VERSION=\"4.1.1\"><PROJECT ID=\"p\"/></FIBEX>", "4.1.1"},
      {"<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<x:FIBEX xmlns:x=\"urn:other\" VERSION=\"4.0.0\"/>", "4.0.0"},
      {"<FIBEX/>", ""},
  };
  for (const Case& c : cases) {
    auto result = readCan(c.text);
    EXPECT_TRUE(result->getProblems().empty()) << c.text;
    // The root is looked up by its type because most of these documents have no PROJECT, and so no
    // ID that the test could ask for.
    const std::vector<FIBEX::FIBEX*> roots = mapOf(*result).getReferrablesByType<FIBEX::FIBEX>(TypeId::FIBEX);
    ASSERT_EQ(1u, roots.size()) << c.text;
    EXPECT_EQ(c.version, roots[0]->getVersion());
  }
  // The root takes the ID of its project.
  auto result = readCan("<FIBEX VERSION=\"4.1.1\"><PROJECT ID=\"p\"/></FIBEX>");
  EXPECT_NE(nullptr, mapOf(*result).getReferrableById<FIBEX::FIBEX>("p"));
}

TEST(FIBEXReaderDocument, AnotherVersionRaisesTheRootParsersText) {
  // The version is compared as a whole: "3.1" is only the beginning of a known one and "3.1.0 "
  // has a blank too many, and both are refused. Nothing is trimmed or completed.
  for (const char* version : {"3.1", "3.1.0 ", "4.2.0", "4.1.2", "3.0", ""}) {
    try {
      readCan(std::string("<FIBEX VERSION=\"") + version + "\"><ELEMENTS/></FIBEX>");
      // Reached only when the reading returns normally. Without it a reader that accepted the
      // version would pass, as the other check sits in the handler.
      ADD_FAILURE() << "no exception for " << version;
    } catch (const char* text) {
      // The refusal leaves readDocument as a plain character pointer instead of becoming a problem
      // in the result. The handler matches that type only, so a change to std::string or an
      // exception class would get past it and fail the test. The comparison is of the characters,
      // not of the pointers.
      EXPECT_STREQ("FIBEXRootParser.unsupportedFIBEXVersion", text);
    }
  }
}

TEST(FIBEXReaderDocument, AWrapperElementsFirstChildIsReadAsTheRoot) {
  // Both IDs must answer, so one text can give two root objects: one for the PROJECT directly
  // under the wrapper and one for the FIBEX element that follows it.
  auto result = readCan("<WRAPPER><PROJECT ID=\"first\"/><FIBEX><PROJECT ID=\"second\"/></FIBEX></WRAPPER>");
  EXPECT_TRUE(result->getProblems().empty());
  EXPECT_NE(nullptr, mapOf(*result).getReferrableById<FIBEX::FIBEX>("first"));
  EXPECT_NE(nullptr, mapOf(*result).getReferrableById<FIBEX::FIBEX>("second"));
  // Nothing to read: no problem either.
  EXPECT_TRUE(readCan("<NOTHING>just text</NOTHING>")->getProblems().empty());
}

TEST(FIBEXReaderDocument, BrokenTextIsOneErrorWithItsReasonAndNoObjects) {
  struct Case {
    std::string text;
    std::string reason;  // part of the info problem that follows the error
  };
  std::string deep = "<FIBEX>";
  // With the FIBEX element around them the 300 elements make 301 levels, beyond the limit of 256.
  // They are all closed again, so the depth is the only reason to refuse this text.
  for (int i = 0; i < 300; ++i) deep += "<E>";
  for (int i = 0; i < 300; ++i) deep += "</E>";
  deep += "</FIBEX>";
  // The first text breaks only after a complete document with a cluster, which shows that nothing
  // read before the break is kept. The third is well-formed XML and is refused for its document
  // type declaration alone.
  const Case cases[] = {
      {document(group("CLUSTERS", cluster("CL", "CAN", {"CH"}))) + "<after", "malformed XML"},
      {"<FIBEX><open></FIBEX>", "malformed XML"},
      {"<!DOCTYPE FIBEX [<!ENTITY e \"x\">]><FIBEX>&e;</FIBEX>", "document type declarations"},
      {deep, "nested deeper than 256"},
  };
  for (const Case& c : cases) {
    auto result = readCan(c.text);
    const std::vector<std::string> problems = problemTexts(*result);
    ASSERT_EQ(2u, problems.size()) << c.text.substr(0, 60);
    // The digit in front of a problem's text is its severity: 0 for an error, 1 for a warning, 2
    // for an info. The order counts as well: the general error comes first and its reason follows
    // as an info.
    EXPECT_EQ("0 Building DOM document has failed", problems[0]);
    EXPECT_NE(std::string::npos, problems[1].find(c.reason)) << problems[1];
    EXPECT_TRUE(mapOf(*result).empty());
  }
}

TEST(FIBEXReaderDocument, ATextBeyondTheSizeSettingIsRefusedUnparsed) {
  const size_t before = ModelFileReader::maxDocumentBytes();
  // The limit is static and so shared by every reader in the process. It is put back right after
  // the reading and before the first check, because a failing ASSERT leaves the test at once and
  // would let the later tests run with 64 bytes.
  ModelFileReader::setMaxDocumentBytes(64);
  auto result = readCan(document(""));
  ModelFileReader::setMaxDocumentBytes(before);
  const std::vector<std::string> problems = problemTexts(*result);
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ("2 XML text larger than 64 bytes", problems[1]);
  // The same text is read without a problem under the old limit, so its size was the only reason
  // for the refusal above.
  EXPECT_TRUE(readCan(document(""))->getProblems().empty());
}

TEST(FIBEXReaderDocument, ANumberThatDoesNotConvertEndsTheWalk) {
  const std::string elements = group("SIGNALS", signal("S1", "Before", "C1")) +
                               group("FRAMES", frame("F1", "Broken", "x8", "")) + group("PDUS", pdu("P1", 8, ""));
  // Two ways for a BYTE-LENGTH to fail: "x8" does not start with a number, and 2147483648 is one
  // more than the largest 32-bit int.
  for (const auto& [length, error] : std::vector<std::pair<std::string, std::string>>{
           {"x8", "0 invalid stoi argument"}, {"2147483648", "0 stoi argument out of range"}}) {
    auto result =
        readCan(document(group("SIGNALS", signal("S1", "Before", "C1")) +
                         group("FRAMES", frame("F1", "Broken", length, "")) + group("PDUS", pdu("P1", 8, ""))));
    EXPECT_EQ(std::vector<std::string>{error}, problemTexts(*result));
    EXPECT_TRUE(result->hasErrors());
    // The groups stand in the order signals, frames, PDUs, and the failure is in the middle one.
    // S1 was already in the map and stays; F1 fails before it gets there; P1 is never reached. The
    // root is missing too, so a result with an error can hold objects without holding their root.
    EXPECT_NE(nullptr, mapOf(*result).getReferrableById<Signal>("S1"));
    EXPECT_EQ(nullptr, mapOf(*result).getReferrableById<Frame>("F1"));
    EXPECT_EQ(nullptr, mapOf(*result).getReferrableById<Pdu>("P1"));
    EXPECT_EQ(nullptr, mapOf(*result).getReferrableById<FIBEX::FIBEX>("project"));
  }
}

// ---- clusters

TEST(FIBEXReaderClusters, EachReaderKeepsTheClustersOfItsBus) {
  // One text goes to both readers, so the two halves of the test differ only in the reader. A
  // cluster of the other bus is not passed over in silence: it is reported as an info, which does
  // not make the result one with errors.
  const std::string text =
      document(group("CLUSTERS", cluster("CAN1", "CAN", {"CH1"}) + cluster("FR1", "FlexRay", {"A", "B"},
                                                                           "<flexray:NUMBER-OF-STATIC-SLOTS>60"
                                                                           "</flexray:NUMBER-OF-STATIC-SLOTS>")));
  auto can = readCan(text);
  EXPECT_EQ(std::vector<std::string>{"2 FR1 is not valid and is not added to object list."}, problemTexts(*can));
  const auto canClusters = mapOf(*can).getReferrablesByType<CanCluster>(TypeId::FIBEX_CAN_CLUSTER);
  ASSERT_EQ(1u, canClusters.size());
  EXPECT_EQ("CAN1", canClusters[0]->getId());
  // The text above names no speed, and a cluster without one reads as 0 (see ClusterFields), so
  // the 500000 is written by the cluster helper.
  EXPECT_EQ(500000, canClusters[0]->getSpeed());
  EXPECT_EQ("CH1", canClusters[0]->getChannelRef());
  EXPECT_FALSE(canClusters[0]->getIsHighLowBitOrder());

  auto flexRay = readFlexRay(text);
  EXPECT_EQ(std::vector<std::string>{"2 CAN1 is not valid and is not added to object list."}, problemTexts(*flexRay));
  const auto* frCluster = mapOf(*flexRay).getReferrableById<FlexRayCluster>("FR1");
  ASSERT_NE(nullptr, frCluster);
  EXPECT_EQ(60, frCluster->getNumberOfStaticSlots());
  // With several channels the single getter answers the first reference, while the list keeps them
  // all in document order.
  EXPECT_EQ("A", frCluster->getChannelRef());
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), frCluster->getChannelRefs());
}

TEST(FIBEXReaderClusters, ClusterFields) {
  struct Case {
    std::string body;  // children of the CLUSTER after its SHORT-NAME
    bool valid;
    int64_t speed;
    std::string channel;
  };
  // What a valid CAN cluster needs besides its name. The last three cases leave this prefix out to
  // show that each part is required and that both are compared with their letter case: "can" and
  // "monotone" are refused.
  const std::string can = "<fx:PROTOCOL>CAN</fx:PROTOCOL><fx:BIT-COUNTING-POLICY>SAWTOOTH</fx:BIT-COUNTING-POLICY>";
  // A speed is read leniently: " 125000 bit/s" gives 125000, the blank before and the unit after
  // being ignored, and "fast" gives 0 without ending the walk, unlike a frame's BYTE-LENGTH. For
  // the channel the first reference counts even if it names nothing: an empty CHANNEL-REF before
  // "second" leaves the channel empty.
  const Case cases[] = {
      {can + "<fx:SPEED>fast</fx:SPEED>", true, 0, ""},
      {can + "<fx:SPEED> 125000 bit/s</fx:SPEED>", true, 125000, ""},
      {can + "<fx:SPEED>-1</fx:SPEED>", true, -1, ""},
      {can + "<fx:CHANNEL-REFS><fx:CHANNEL-REF/><fx:CHANNEL-REF ID-REF=\"second\"/></fx:CHANNEL-REFS>", true, 0, ""},
      {can + "<fx:CHANNEL-REFS><fx:CHANNEL-REF ID-REF=\"a\"/><fx:CHANNEL-REF ID-REF=\"b\"/></fx:CHANNEL-REFS>", true, 0,
       "a"},
      {"<fx:PROTOCOL>can</fx:PROTOCOL><fx:BIT-COUNTING-POLICY>MONOTONE</fx:BIT-COUNTING-POLICY>", false, 0, ""},
      {"<fx:PROTOCOL>CAN</fx:PROTOCOL>", false, 0, ""},
      {"<fx:PROTOCOL>CAN</fx:PROTOCOL><fx:BIT-COUNTING-POLICY>monotone</fx:BIT-COUNTING-POLICY>", false, 0, ""},
  };
  for (const Case& c : cases) {
    auto result = readCan(document(
        group("CLUSTERS", "<fx:CLUSTER ID=\"CL\"><ho:SHORT-NAME>c</ho:SHORT-NAME>" + c.body + "</fx:CLUSTER>")));
    const auto* read = mapOf(*result).getReferrableById<CanCluster>("CL");
    EXPECT_EQ(c.valid, read != nullptr) << c.body;
    // A cluster that is not valid never gets into the map, so there are no fields to compare.
    if (read == nullptr) continue;
    EXPECT_EQ(c.speed, read->getSpeed()) << c.body;
    EXPECT_EQ(c.channel, read->getChannelRef()) << c.body;
  }
}

// ---- the element parsers

TEST(FIBEXReaderElements, FramesPdusAndTriggerings) {
  // FT1 and FT2 differ in how they write the identifier and the flag, FT3 has two identifier
  // values and no flag, and FT4 has no children at all. The frame's length " 8" has a leading
  // blank, which the conversion accepts.
  const std::string elements =
      group("CHANNELS",
            channel("CH", canTriggering("FT1", "F1", "291", "true") + canTriggering("FT2", "F1", "0x123", "False") +
                              "<fx:FRAME-TRIGGERING ID=\"FT3\"><fx:FRAME-REF ID-REF=\"F1\"/><fx:IDENTIFIER>"
                              "<fx:IDENTIFIER-VALUE>7</fx:IDENTIFIER-VALUE><fx:IDENTIFIER-VALUE>8</fx:IDENTIFIER-VALUE>"
                              "</fx:IDENTIFIER></fx:FRAME-TRIGGERING>"
                              "<fx:FRAME-TRIGGERING ID=\"FT4\"/>")) +
      group("FRAMES", frame("F1", "Frame", " 8", pduInstance("P1", 0, false) + pduInstance("P2", 32, true, 0))) +
      group("PDUS", pdu("P1", 4, signalInstance("S1", "3") + signalInstance("S2", "12", true)));
  auto result = readCan(document(elements));
  // An identifier that is no decimal number is named and not read (not taken as 0).
  EXPECT_EQ(std::vector<std::string>{"1 IDENTIFIER-VALUE \"0x123\" in /CH is no number: not read"},
            problemTexts(*result));
  const auto* channelRead = mapOf(*result).getReferrableById<FIBEXChannel>("CH");
  ASSERT_NE(nullptr, channelRead);
  const std::vector<FrameTriggering*> triggerings = channelRead->getFrameTriggerings();
  // All four are kept, also FT2, which lost its identifier, and FT4, which never had one. A
  // missing identifier does not make a triggering invalid here.
  ASSERT_EQ(4u, triggerings.size());
  EXPECT_EQ("FT1", triggerings[0]->getId());
  EXPECT_EQ(291, triggerings[0]->getIdentifierValue());
  // The getter answers a number, not a flag: 2 for "true", and 1 both for "False" and for a
  // missing element (FT3). Testing it for non-zero would take every triggering for an extended
  // one.
  EXPECT_EQ(2, triggerings[0]->getExtendedAddressing());
  EXPECT_EQ("F1", triggerings[0]->getFrameRef());
  // -1 marks a triggering without a readable identifier. 0 could not serve for that, as it is a
  // valid CAN identifier.
  EXPECT_EQ(-1, triggerings[1]->getIdentifierValue());
  EXPECT_EQ(1, triggerings[1]->getExtendedAddressing());
  // Of the two values 7 and 8 the first one stays.
  EXPECT_EQ(7, triggerings[2]->getIdentifierValue());
  EXPECT_EQ(1, triggerings[2]->getExtendedAddressing());
  EXPECT_EQ(-1, triggerings[3]->getIdentifierValue());
  EXPECT_TRUE(triggerings[3]->getAbsolutelyScheduledTimings().empty());

  const auto* frameRead = mapOf(*result).getReferrableById<Frame>("F1");
  ASSERT_NE(nullptr, frameRead);
  EXPECT_EQ("Frame", frameRead->getShortName());
  EXPECT_EQ(8, frameRead->getByteLength());
  const auto instances = frameRead->getPduInstances();
  ASSERT_EQ(2u, instances.size());
  EXPECT_FALSE(instances[0]->hasPduUpdateBitPosition());
  // The position is 0 both for P1, which has no update bit, and for an update bit that really lies
  // at bit 0, as P2's does. Only hasPduUpdateBitPosition tells the two apart, so it must be asked
  // first.
  EXPECT_EQ(0, instances[0]->getPduUpdateBitPosition());
  EXPECT_TRUE(instances[1]->hasPduUpdateBitPosition());
  EXPECT_EQ(32, instances[1]->getBitPosition());
  EXPECT_TRUE(instances[1]->getIsHighLowByteOrder());
  // The document defines no PDU named P2 and yet no problem is reported: references are stored as
  // IDs and are not resolved while reading.
  EXPECT_EQ("P2", instances[1]->getPduRef());

  const auto* pduRead = mapOf(*result).getReferrableById<Pdu>("P1");
  ASSERT_NE(nullptr, pduRead);
  const auto signals = pduRead->getSignalInstances();
  ASSERT_EQ(2u, signals.size());
  EXPECT_EQ(3, signals[0]->getBitPosition());
  EXPECT_FALSE(signals[0]->getIsHighLowByteOrder());
  EXPECT_EQ("S2", signals[1]->getSignalRef());
  EXPECT_TRUE(signals[1]->getIsHighLowByteOrder());
}

// The instances of a PDU keep document order however its SIGNAL-INSTANCES groups them: one
// large group, many groups of one (each making room for itself), empty groups in between.
TEST(FIBEXReaderElements, SignalInstancesKeepDocumentOrderAcrossTheirGroups) {
  // The number is in the reference as well as in the ID, so the check at the end can tell from the
  // reference alone which instance it has.
  const auto instance = [](int n) {
    return "<fx:SIGNAL-INSTANCE ID=\"SI" + std::to_string(n) + "\"><fx:SIGNAL-REF ID-REF=\"S" + std::to_string(n) +
           "\"/></fx:SIGNAL-INSTANCE>";
  };
  std::string body = "<fx:SIGNAL-INSTANCES>";
  // Declared outside the loops so that the numbering runs on: 0 to 39 in the first group, then,
  // after an empty group, 40 to 2999 in groups of one.
  int n = 0;
  for (; n < 40; ++n) body += instance(n);
  body += "</fx:SIGNAL-INSTANCES><fx:SIGNAL-INSTANCES/>";
  for (; n < 3000; ++n) body += "<fx:SIGNAL-INSTANCES>" + instance(n) + "</fx:SIGNAL-INSTANCES>";
  auto result = readCan(document(group("PDUS", "<fx:PDU ID=\"P\">" + body + "</fx:PDU>")));
  const auto* read = mapOf(*result).getReferrableById<Pdu>("P");
  ASSERT_NE(nullptr, read);
  const auto instances = read->getSignalInstances();
  ASSERT_EQ(size_t(n), instances.size());
  // The position in the list must equal the number in the reference, so an instance lost, doubled
  // or moved shows at the first wrong place. ASSERT stops there and does not report thousands of
  // follow-up failures.
  for (int i = 0; i < n; ++i) ASSERT_EQ("S" + std::to_string(i), instances[size_t(i)]->getSignalRef()) << i;
}

TEST(FIBEXReaderElements, FlagsAreTrueInAnyLetterCase) {
  // Only the word "true" counts. "1", which XML Schema also allows for a boolean, reads as false,
  // and so does " TRUE": a leading blank is not trimmed here, although numbers such as " 8" accept
  // one.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{
           {"true", true}, {"True", true}, {"TRUE", true}, {"1", false}, {"yes", false}, {" TRUE", false}}) {
    auto result = readCan(document(group(
        "PDUS", "<fx:PDU ID=\"P\"><fx:SIGNAL-INSTANCES><fx:SIGNAL-INSTANCE ID=\"SI\"><fx:IS-HIGH-LOW-BYTE-ORDER>" +
                    text + "</fx:IS-HIGH-LOW-BYTE-ORDER></fx:SIGNAL-INSTANCE></fx:SIGNAL-INSTANCES></fx:PDU>")));
    const auto* read = mapOf(*result).getReferrableById<Pdu>("P");
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(1u, read->getSignalInstances().size());
    EXPECT_EQ(expected, read->getSignalInstances()[0]->getIsHighLowByteOrder()) << text;
  }
}

TEST(FIBEXReaderElements, MultiplexersKeepTheirLastPartsAndNeedASwitchAndADynamicPart) {
  const std::string elements =
      group("PDUS", pdu("P", 8, "",
                        multiplexer("Sel", 0, 4, {{0, "A"}, {1, "B"}}, "S", "TRUE") +
                            // a second SWITCH replaces the first
                            "<fx:MULTIPLEXER><fx:SWITCH><ho:BIT-LENGTH>3</ho:BIT-LENGTH></fx:SWITCH><fx:SWITCH>"
                            "<ho:BIT-LENGTH>5</ho:BIT-LENGTH></fx:SWITCH><fx:DYNAMIC-PART/></fx:MULTIPLEXER>"
                            // no dynamic part: dropped
                            "<fx:MULTIPLEXER><fx:SWITCH/><fx:STATIC-PART/></fx:MULTIPLEXER>"));
  auto result = readCan(document(elements));
  // The multiplexer without a dynamic part is dropped without a problem, unlike a cluster that is
  // not valid. The count of two out of three below is the only sign of it.
  ASSERT_TRUE(result->getProblems().empty());
  const auto* read = mapOf(*result).getReferrableById<Pdu>("P");
  ASSERT_NE(nullptr, read);
  const auto multiplexers = read->getMultiplexers();
  ASSERT_EQ(2u, multiplexers.size());
  // Here the flag is a real boolean, unlike the getter of the same name on a frame triggering,
  // which answers 1 or 2.
  EXPECT_TRUE(multiplexers[0]->getExtendedAddressing());
  EXPECT_EQ("Sel", multiplexers[0]->getSwitch()->getShortName());
  EXPECT_EQ(4, multiplexers[0]->getSwitch()->getBitLength());
  const auto switched = multiplexers[0]->getDynamicPart()->getSwitchedPduInstances();
  ASSERT_EQ(2u, switched.size());
  EXPECT_EQ(1, switched[1]->getSwitchCode());
  EXPECT_EQ("B", switched[1]->getPduRef());
  ASSERT_NE(nullptr, multiplexers[0]->getStaticPart()->getStaticPduInstance());
  EXPECT_EQ("S", multiplexers[0]->getStaticPart()->getStaticPduInstance()->getPduRef());
  // The static PDU instance is mapped: the map holds it under its ID.
  EXPECT_NE(nullptr, mapOf(*result).findReferrableById("STPI_Sel"));
  EXPECT_FALSE(multiplexers[1]->getExtendedAddressing());
  // A reader that kept the first SWITCH would answer 3.
  EXPECT_EQ(5, multiplexers[1]->getSwitch()->getBitLength());
}

TEST(FIBEXReaderElements, CodingsComputationMethodsAndUnits) {
  // Four methods, of which three remain: linear, text table and, in third place, IDENTICAL.
  // SCALE-LINEAR is dropped although its scale is complete, so the index of a kept method need not
  // be its index in the document.
  const std::string methods =
      linearMethod("-40", "5e-1", "U1") + textTableMethod({{"3", "On"}, {"3", "Twice"}}) +
      "<ho:COMPU-METHOD><ho:CATEGORY>SCALE-LINEAR</ho:CATEGORY><ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES>"
      "<ho:COMPU-SCALE><ho:LOWER-LIMIT>0</ho:LOWER-LIMIT><ho:UPPER-LIMIT>1</ho:UPPER-LIMIT><ho:COMPU-RATIONAL-COEFFS>"
      "<ho:COMPU-NUMERATOR><ho:V>0</ho:V><ho:V>1</ho:V></ho:COMPU-NUMERATOR></ho:COMPU-RATIONAL-COEFFS>"
      "</ho:COMPU-SCALE></ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS></ho:COMPU-METHOD>"
      "<ho:COMPU-METHOD><ho:CATEGORY>IDENTICAL</ho:CATEGORY></ho:COMPU-METHOD>";
  // C1 to C4 differ in their encoding: a float, two's complement, none stated and one without a
  // value of its own. C5 has two bit lengths to show that the first one stays.
  const std::string codings =
      group("CODINGS", coding("C1", "12", methods, "IEEE-FLOATING-TYPE") + coding("C2", "8", "", "2C") +
                           coding("C3", "16", "", "") + coding("C4", "4", "", "BCD-P") +
                           "<fx:CODING ID=\"C5\"><ho:CODED-TYPE ENCODING=\"SIGNED\"><ho:BIT-LENGTH>7</ho:BIT-LENGTH>"
                           "<ho:BIT-LENGTH>9</ho:BIT-LENGTH></ho:CODED-TYPE></fx:CODING>") +
      units(unit("U1", "volt", "V") + unit("U2", "bare", ""));
  auto result = readCan(document("", codings));
  ASSERT_TRUE(result->getProblems().empty()) << ::testing::PrintToString(problemTexts(*result));
  const ReferrableMap& map = mapOf(*result);
  const auto* c1 = map.getReferrableById<Coding>("C1");
  ASSERT_NE(nullptr, c1);
  EXPECT_EQ(3, c1->getEncoding());
  EXPECT_EQ(12, c1->getBitLength());
  // The method of another category was dropped; IDENTICAL made its own scale.
  const auto kept = c1->getCompuMethods();
  ASSERT_EQ(3u, kept.size());
  EXPECT_EQ(CompuMethod::kLinear, kept[0]->getCategory());
  EXPECT_EQ("U1", kept[0]->getUnitRef());
  const CompuNumerator* numerator = kept[0]->getCompuScales().at(0)->getCompuNumerator();
  ASSERT_NE(nullptr, numerator);
  // The first V is the offset and the second the factor, so a raw value of 100 stands for -40 +
  // 0.5 * 100 = 10. Both numbers are exact in binary, which allows comparing them without a
  // tolerance.
  EXPECT_EQ(-40.0, numerator->getOffset());
  EXPECT_EQ(0.5, numerator->getFactor());
  EXPECT_EQ(1, kept[0]->getCompuScales().at(0)->getLowerLimitIntervalType());
  EXPECT_EQ(CompuMethod::kTextTable, kept[1]->getCategory());
  EXPECT_EQ("On", kept[1]->getCompuScales().at(0)->getCompuConst());
  EXPECT_EQ(CompuMethod::kIdentical, kept[2]->getCategory());
  EXPECT_EQ(1u, kept[2]->getCompuScales().size());
  // 0 is the answer for two's complement, not for a missing encoding: an empty one (C3) and BCD-P
  // (C4) both give 1.
  EXPECT_EQ(0, map.getReferrableById<Coding>("C2")->getEncoding());
  EXPECT_EQ(1, map.getReferrableById<Coding>("C3")->getEncoding());
  EXPECT_EQ(1, map.getReferrableById<Coding>("C4")->getEncoding());
  EXPECT_EQ(7, map.getReferrableById<Coding>("C5")->getBitLength());
  EXPECT_EQ("V", map.getReferrableById<Unit>("U1")->getDisplayName());
  // A unit without a display name answers an empty text; its short name "bare" does not stand in
  // for it.
  EXPECT_EQ("", map.getReferrableById<Unit>("U2")->getDisplayName());
}

TEST(FIBEXReaderElements, ScalesReadTheirConstantAndLimits) {
  struct Case {
    std::string scale;  // the inside of COMPU-SCALE
    // Either the first problem's text, or the constant of the first scale, or, where a warning was
    // raised, both joined by a bar.
    std::string outcome;
  };
  // The constant is taken from the first child that is a V or a VT: "first" wins over the VT after
  // it, and the X is passed over. Numbers that are no number end the walk, but those out of range
  // do not: 1e999 is above the largest double and becomes infinite, -1e-999 is too small for one
  // and becomes -0, and the constant after them is still read.
  const Case cases[] = {
      {"<ho:LOWER-LIMIT>1</ho:LOWER-LIMIT><ho:UPPER-LIMIT>1</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:V>first</ho:V>"
       "<ho:VT>second</ho:VT></ho:COMPU-CONST>",
       "first"},
      {"<ho:LOWER-LIMIT>1</ho:LOWER-LIMIT><ho:UPPER-LIMIT>1</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:X>no</ho:X>"
       "<ho:VT>text</ho:VT></ho:COMPU-CONST>",
       "text"},
      {"<ho:LOWER-LIMIT></ho:LOWER-LIMIT>", "0 invalid stod argument"},
      // Beyond the range of a number: read as infinite, named in a warning, the rest read.
      {"<ho:LOWER-LIMIT>1e999</ho:LOWER-LIMIT><ho:UPPER-LIMIT>1e999</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:VT>wide</ho:VT>"
       "</ho:COMPU-CONST>",
       "1 LOWER-LIMIT \"1e999\" in /C is beyond the range of a number: read as inf|wide"},
      {"<ho:LOWER-LIMIT>-1e-999</ho:LOWER-LIMIT><ho:UPPER-LIMIT>0</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:VT>zero</ho:VT>"
       "</ho:COMPU-CONST>",
       "1 LOWER-LIMIT \"-1e-999\" in /C is beyond the range of a number: read as -0|zero"},
      {"<ho:COMPU-NUMERATOR><ho:V>a</ho:V></ho:COMPU-NUMERATOR>", "0 invalid stod argument"},
  };
  for (const Case& c : cases) {
    auto result = readCan(document(
        "", group("CODINGS", coding("C", "8",
                                    "<ho:COMPU-METHOD><ho:CATEGORY>TEXTTABLE</ho:CATEGORY><ho:COMPU-INTERNAL-TO-PHYS>"
                                    "<ho:COMPU-SCALES><ho:COMPU-SCALE>" +
                                        c.scale +
                                        "</ho:COMPU-SCALE></ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS>"
                                        "</ho:COMPU-METHOD>"))));
    std::string outcome;
    // An error ends the walk before the coding is registered, so the problem's text is all there
    // is to compare. If the coding were missing without an error, the outcome would stay empty and
    // match no case.
    if (result->hasErrors()) {
      outcome = problemTexts(*result).at(0);
    } else if (const auto* read = mapOf(*result).getReferrableById<Coding>("C")) {
      // A warning, then what was read.
      if (!result->getProblems().empty()) outcome = problemTexts(*result).at(0) + "|";
      const auto methods = read->getCompuMethods();
      // The operand of decltype is not evaluated: it only names the type for an empty list, so
      // at(0) cannot throw when there is no method.
      const auto scales = methods.empty() ? decltype(methods.at(0)->getCompuScales()){} : methods[0]->getCompuScales();
      outcome += scales.empty() ? "no scale" : scales[0]->getCompuConst();
    }
    EXPECT_EQ(c.outcome, outcome) << c.scale;
  }
}

TEST(FIBEXReaderElements, TimingsEcusAndSignals) {
  // Each triggering is one case of a timing, given as slot, base cycle and repetition. FT2 fails
  // for its repetition of 3, which is no power of two. FT3 differs from the first timing of FT4,
  // which is kept, only in its slot 2047, so the slot is what rules it out.
  const std::string elements =
      group("CHANNELS", channel("A", flexRayTriggering("FT1", "F1", timing(5, 1, 4)) +
                                         flexRayTriggering("FT2", "F1", timing(5, 0, 3)) +
                                         flexRayTriggering("FT3", "F1", timing(2047, 0, 1)) +
                                         flexRayTriggering("FT4", "F1", timing(1, 0, 1) + timing(2, 1, 2)))) +
      group("ECUS", ecu("E1", "Gateway", {"FT1"}) +
                        "<fx:ECU ID=\"E2\"><ho:SHORT-NAME>Listener</ho:SHORT-NAME><fx:CONNECTORS><fx:CONNECTOR>"
                        "<fx:CHANNEL-REF ID-REF=\"A\"/><fx:OUTPUTS/></fx:CONNECTOR></fx:CONNECTORS></fx:ECU>"
                        "<fx:ECU ID=\"E3\"><fx:CONNECTORS><fx:CONNECTOR><fx:CHANNEL-REF ID-REF=\"A\"/><fx:OUTPUTS>"
                        "<fx:OUTPUT-PORT><fx:COMPLETE-FRAME>false</fx:COMPLETE-FRAME></fx:OUTPUT-PORT></fx:OUTPUTS>"
                        "</fx:CONNECTOR></fx:CONNECTORS></fx:ECU>") +
      group("SIGNALS",
            "<fx:SIGNAL ID=\"S\"><ho:SHORT-NAME>s</ho:SHORT-NAME><ho:DESC>says what</ho:DESC>"
            "<fx:CODING-REF ID-REF=\"C\"/></fx:SIGNAL>");
  auto result = readFlexRay(document(elements));
  // Only E2, whose OUTPUTS is empty, is reported. The timings dropped from FT2 and FT3 raise no
  // problem, so a caller learns of them only from the empty lists.
  EXPECT_EQ(std::vector<std::string>{"2 E2 is not valid and is not added to object list."}, problemTexts(*result));
  const ReferrableMap& map = mapOf(*result);
  // An invalid timing is dropped before its frame triggering sees it: the triggering has none.
  const auto triggerings = map.getReferrableById<FIBEXChannel>("A")->getFrameTriggerings();
  ASSERT_EQ(4u, triggerings.size());
  EXPECT_EQ("FT1", triggerings[0]->getId());
  // The getter for a single timing is used only where one was kept; for the other triggerings the
  // test asks for the list.
  const AbsolutelyScheduledTiming* timing1 = triggerings[0]->getAbsolutelyScheduledTiming();
  EXPECT_EQ(5, timing1->getSlotId());
  EXPECT_EQ(1, timing1->getBaseCycle());
  EXPECT_EQ(4, timing1->getCycleRepetition());
  EXPECT_TRUE(triggerings[1]->getAbsolutelyScheduledTimings().empty());
  EXPECT_TRUE(triggerings[2]->getAbsolutelyScheduledTimings().empty());
  EXPECT_EQ(2u, triggerings[3]->getAbsolutelyScheduledTimings().size());
  const auto* gateway = map.getReferrableById<Ecu>("E1");
  ASSERT_NE(nullptr, gateway);
  const auto ports = gateway->getConnectors().at(0)->getOutputs().at(0)->getOutputPorts();
  ASSERT_EQ(1u, ports.size());
  EXPECT_EQ("FT1", ports[0]->getFrameTriggeringRef());
  EXPECT_FALSE(ports[0]->getCompleteFrame());
  EXPECT_TRUE(map.getReferrableById<Ecu>("E3")
                  ->getConnectors()
                  .at(0)
                  ->getOutputs()
                  .at(0)
                  ->getOutputPorts()
                  .at(0)
                  ->getCompleteFrame());
  EXPECT_EQ("says what", map.getReferrableById<Signal>("S")->getDesc());
  // The document has no coding C: as with PDUs, the signal keeps the ID and whoever uses it has to
  // look it up and allow for its absence.
  EXPECT_EQ("C", map.getReferrableById<Signal>("S")->getCodingRef());
}

}  // namespace fibexreadertest
