// The output formats the library enters at start-up, as the format registry and the client's
// format list show them, and a repeated registration that changes nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "LibraryStartOnce.h"
#include "client/KRNXClient.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/LibraryTempFolder.h"
#include "conversion/base/FormatRegistry.h"
#include "device/base/ChannelTypeCodes.h"
#include "support/TempDir.h"
#include "tracefiles/XQDTraceFile.h"

namespace OutputFormatRegistrationTest {

namespace {

// Searches by exact, case-sensitive id and gives null when nothing matches. The pointer is used
// after the local handler is gone, so it must refer to a description the handler does not own.
const IFormatInfo* listed(const std::string& id) {
  const FormatHandler list;
  for (uint64_t i = 0; i < list.getSize(); ++i) {
    const IFormatInfo* info = list.getFormat(static_cast<int32_t>(i));
    if (id == info->getId()) return info;
  }
  return nullptr;
}

// Keeps the addresses in list order. Comparing two such snapshots therefore notices a description
// that was replaced by an equal one, as well as an added, removed or moved format.
std::vector<const IFormatInfo*> everyListed() {
  const FormatHandler list;
  std::vector<const IFormatInfo*> all;
  for (uint64_t i = 0; i < list.getSize(); ++i) all.push_back(list.getFormat(static_cast<int32_t>(i)));
  return all;
}

class BuiltInFormats : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this runs before every test body. The tests
  // can then read the registry without registering anything themselves, whichever of them runs
  // first.
  BuiltInFormats() { clienttest::startLibraryOnce(); }
};

// Looks each row up by id and compares the whole description. A format missing from the registry
// fails the test, but one that is registered without a row here goes unnoticed, so a new format
// needs its own row.
TEST_F(BuiltInFormats, DescriptionsAsListed) {
  struct Case {
    const char* id;
    const char* extension;
    bool binary;
    bool multi;
    std::vector<int32_t> channelTypes;
    const char* english;
    const char* german;
  };
  // The VE-Rer extension carries the year in which the library was loaded.
  std::tm today{};
  const time_t now = std::time(nullptr);
  ASSERT_NE(localtime_r(&now, &today), nullptr);
  // tm_year counts from 1900: for 2031 it is 131, and 131 + 1900 - 2000 gives "_GNLog.31aa". The
  // string has to outlive the table, because the GNLOG row keeps only its c_str().
  const std::string yearExtension = "_GNLog." + std::to_string(today.tm_year + 1900 - 2000) + "aa";
  // Channel types are compared in order, so a row must list them as the format does; TCLOG_TS has
  // none. In the German MPEG4_BLOCKS name the literal is split after \xB6 because a hex escape
  // takes every hex digit that follows and would swallow the c of "cke".
  const Case cases[] = {
      {"APN", "_APN.txt", true, false, {CH_SERIAL}, "APN ASCII Format", "APN ASCII Format"},
      {"ASCHEX", ".txt", false, false, {CH_SERIAL}, "ASCII Hexadecimal Format", "ASCII Hexadezimal Format"},
      {"CANCORDER", "_CANCORDER.asc", false, true, {CH_CAN}, "CANCorder Format", "CANCorder Format"},
      {"ESO_TRACE", ".esotrace", true, false, {CH_ETHERNET, CH_SERIAL}, "Eso Trace File", "Eso Trace Datei"},
      {"DLT_VRN", ".dlt", true, true, {CH_SERIAL, CH_ETHERNET}, "DLT Logging Format", "DLT Logging Format"},
      {"FILTER_FORMAT", ".*", true, false, {CH_COMPLEXFILTER}, "No Format changes", "Format wird beibehalten"},
      {"MPEG4_BLOCKS", ".mpeg4", true, false, {CH_CAMERA}, "MPEG4 - Video format, separate files",
       "MPEG4 - Video Format, einzelne Bl\xC3\xB6" "cke"},
      {"MPEG4_JOINED", ".mpeg4", true, false, {CH_CAMERA}, "MPEG4 - Video format, one file",
       "MPEG4 - Video Format, eine Datei"},
      {"QDASC", ".txt", false, true,
       {CH_MOST150_CTRL, CH_MOST150_MEP, CH_MOST150_MDP, CH_MOST25_CTRL, CH_MOST25_MDP, CH_CAN, CH_SERIAL, CH_ETHERNET,
        CH_MII, CH_FLEXRAY, CH_LIN, CH_ANALOG_IN, CH_DIGITAL_IN, CH_CCPXCP, CH_GPS, CH_ECL, CH_TTY},
       "Ostrelin ASCII Format", "Ostrelin ASCII Format"},
      {"GNLOG", yearExtension.c_str(), true, true, {CH_SERIAL, CH_ETHERNET}, "VE-Rer Format", "VE-Rer Format"},
      {"RAW_ETHERNET", ".raw", true, false, {CH_ETHERNET, CH_MII}, "Ethernet Raw Format", "Ethernet Raw Format"},
      {"QXDM_RAW_SERIAL", ".qmdl", true, false, {CH_TTY}, "Qualcomm Memory Device Log File",
       "Qualcomm Memory Device Log File"},
      {"RAW_SERIAL", "_RAW.txt", true, false, {CH_SERIAL, CH_TTY}, "Raw Serial Format", "Raw Serial Format"},
      {"SERIAL_DEBUG", ".txt", false, true, {CH_SERIAL, CH_TTY}, "Serial Debug Format", "Serial Debug Format"},
      {"STA", ".txt", false, false, {CH_SERIAL}, "Serial Trace Analyser Format", "Serial Trace Analyser Format"},
      {"TCLOG", "_TC.trc", false, false, {CH_SERIAL}, "Trace Client Format", "Trace Client Format"},
      {"TCLOG_TS", "_TC.trc", false, false, {}, "Trace Client Format plus time stamp (*.trc)",
       "Trace Client Format plus Zeitstempel(*.trc)"},
      {"OP2", ".op2", true, true, {CH_MOST25_CTRL}, "OptoLyzer Format", "OptoLyzer Format"},
      {"IMG", ".img", true, true,
       {CH_MOST25_CTRL, CH_MOST25_MDP, CH_MOST150_CTRL, CH_MOST150_MDP, CH_MOST150_MEP, CH_MOST150_STREAM, CH_ECL},
       "MOST Data Analyser Format", "MOST Data Analyser Format"},
      {"TS", ".ts", true, true, {CH_MOST150_STREAM}, "Isochronous raw format", "Isochron Rohdaten Format"},
      {"PCAPNG", ".pcapng", true, true, {CH_MOST150_MEP, CH_ETHERNET, CH_MII}, "Wireshark - pcapng",
       "Wireshark - pcapng"},
      {"TCPDUMP", ".pcap", true, true, {CH_MOST150_MEP, CH_ETHERNET, CH_MII}, "TCP dump", "TCP dump"},
      {"KML", ".kml", false, false, {CH_GPS}, "KML - Google Maps format", "KML - Google Maps Format"},
      {"KMZ", ".kmz", true, false, {CH_GPS}, "KMZ - Compressed Google Maps Format",
       "KMZ - Komprimiertes Google Maps Format"},
      {"MDF_CAN_SIG", ".mdf", true, true, {CH_CAN}, "MDF CAN Signal Format v3.3", "MDF CAN Signal Format v3.3"},
      {"MDF_CCP_XCP_SIG", ".mdf", true, false, {CH_CCPXCP}, "MDF CCP XCP Signal Format v3.3",
       "MDF CCP XCP Signal Format v3.3"},
      {"MDF", ".log", true, true, {CH_CAN}, "MDF Logging Format", "MDF Logging Format"},
      {"MDF_BUS_LOG_4_10", ".mf4", true, true,
       {CH_ANALOG_IN, CH_CAN, CH_LIN, CH_DIGITAL_IN, CH_FLEXRAY, CH_ETHERNET, CH_MII}, "MDF Bus Logging Format v4.1",
       "MDF Bus Logging Format v4.1"},
      {"MDF_SIG_LOG_4_10", ".mf4", true, true, {CH_CAN, CH_CCPXCP, CH_FLEXRAY, CH_MII, CH_ETHERNET},
       "MDF Signal Logging Format v4.1", "MDF Signal Logging Format v4.1"},
      {"XQDT", ".xqdt", true, true,
       {CH_CAN, CH_LIN, CH_SERIAL, CH_ETHERNET, CH_MII, CH_FLEXRAY, CH_MOST25_CTRL, CH_MOST25_MDP, CH_MOST25_SYNC,
        CH_MOST150_CTRL, CH_MOST150_MDP, CH_MOST150_MEP, CH_MOST150_STREAM, CH_ANALOG_IN, CH_DIGITAL_IN, CH_CCPXCP,
        CH_DIAG, CH_GPS, CH_ECL, CH_TTY},
       "Extended Ostrelin Trace File", "Extended Ostrelin Trace Datei"},
  };
  for (const Case& c : cases) {
    const IFormatInfo* info = listed(c.id);
    // An assertion and not an expectation, since the lines below dereference the pointer. It ends
    // the whole test, so later rows stay unchecked until the missing format is back.
    ASSERT_NE(info, nullptr) << c.id;
    EXPECT_STREQ(info->getExtension(), c.extension) << c.id;
    EXPECT_EQ(info->isBinary(), c.binary) << c.id;
    EXPECT_EQ(info->isMultiChannelSupport(), c.multi) << c.id;
    // Collecting the types first lets one comparison cover their number, values and order.
    std::vector<int32_t> types;
    for (int32_t i = 0; i < info->getNumSupportedChannelTypes(); ++i) types.push_back(info->getChannelType(i));
    EXPECT_EQ(types, c.channelTypes) << c.id;
    EXPECT_STREQ(info->getName("en"), c.english) << c.id;
    EXPECT_STREQ(info->getName("de"), c.german) << c.id;
    // The lookup by id must agree with the flag in the description, since callers may ask either
    // way.
    EXPECT_EQ(isMultiChannelFormat(c.id), c.multi) << c.id;
  }
}

// Ids match exactly here too: "XQDT" gives a writer, "xqdt" does not. A format can also be listed
// and still have no writer, as MPEG4_BLOCKS and FILTER_FORMAT are.
TEST_F(BuiltInFormats, OnlyWriterFormatsGiveWriters) {
  struct Case {
    const char* id;
    bool writer;
  };
  const Case cases[] = {
      {"XQDT", true},
      {"xqdt", false},
      {"QDASC", true},
      {"qdasc", false},
      {"APN", true},
      {"ASCHEX", true},
      {"CANCORDER", true},
      {"cancorder", false},
      {"GNLOG", true},
      {"RAW_ETHERNET", true},
      {"PCAPNG", true},
      {"TCPDUMP", true},
      {"MDF_CAN_SIG", true},
      {"MDF_CCP_XCP_SIG", true},
      {"MDF", true},
      {"MDF_BUS_LOG_4_10", true},
      {"MDF_SIG_LOG_4_10", true},
      {"SERIAL_DEBUG", true},
      {"STA", true},
      {"TCLOG", true},
      {"TCLOG_TS", true},
      {"RAW_SERIAL", true},
      {"QXDM_RAW_SERIAL", true},
      {"OP2", true},
      {"IMG", true},
      {"ESO_TRACE", true},
      {"DLT_VRN", true},
      {"TS", true},  // the creator that makes one writer per streaming channel
      {"KML", true},
      {"KMZ", true},
      {"MPEG4_BLOCKS", false},
      {"MPEG4_JOINED", false},
      {"FILTER_FORMAT", false},
      {"QDBIN", false},  // the plain trace file writer is not offered by name
      {"M150STREAM", false},
  };
  for (const Case& c : cases) {
    const auto writer = createOutputFormat(c.id);
    EXPECT_EQ(writer != nullptr, c.writer) << c.id;
  }
  // A null writer alone does not tell a listed format without a writer from an unknown id. These
  // two must be absent from the list as well, unlike MPEG4_BLOCKS.
  EXPECT_EQ(listed("QDBIN"), nullptr);
  EXPECT_EQ(listed("M150STREAM"), nullptr);
}

TEST_F(BuiltInFormats, EachXqdtWriterIsNewAndCarriesItsOwnDescription) {
  const auto first = createOutputFormat("XQDT");
  const auto second = createOutputFormat("XQDT");
  // The cast gives null both for a failed creation and for a writer of another class, so one check
  // covers both.
  ASSERT_NE(dynamic_cast<XQDTraceFile*>(first.get()), nullptr);
  ASSERT_NE(dynamic_cast<XQDTraceFile*>(second.get()), nullptr);
  EXPECT_NE(first.get(), second.get());
  // Compares addresses: the writer holds a description object separate from the registry's, though
  // both carry the same id.
  EXPECT_NE(&first->getFormatInfo(), listed("XQDT"));
  EXPECT_STREQ(first->getFormatInfo().getId(), "XQDT");
}

TEST_F(BuiltInFormats, RepeatedRegistrationChangesNothing) {
  // Taken before any repetition. Both routes below, the free function and a client's
  // registerFactories, are measured against this one snapshot.
  const std::vector<const IFormatInfo*> before = everyListed();
  registerOutputFormats();
  EXPECT_EQ(everyListed(), before);

  testsupport::TempDir dir;
  // The folder setting is static and outlives the test, so it is set again at the end and does not
  // go on naming this test's directory.
  LibraryTempFolder::set(dir.str() + "/lib/");
  KRNXClient* client = KRNXClient::create("");
  ASSERT_NE(client, nullptr);
  client->registerFactories();
  EXPECT_EQ(everyListed(), before);
  client->release();
  LibraryTempFolder::set("");
}

TEST_F(BuiltInFormats, EveryClientHandsOutTheOneProcessWideList) {
  testsupport::TempDir dir;
  LibraryTempFolder::set(dir.str() + "/lib/");
  KRNXClient* first = KRNXClient::create("");
  KRNXClient* second = KRNXClient::create("");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The second client must return this very pointer, which shows that the list belongs to neither
  // client. A handler constructed on the spot has to report the same size, so it looks at the same
  // registry.
  IFormatList* list = static_cast<IKRNXClient*>(first)->getAvailableFormats();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<IKRNXClient*>(second)->getAvailableFormats(), list);
  EXPECT_EQ(list->getSize(), FormatHandler().getSize());
  // In ascending id order, the smallest first (which one that is changes as formats are added).
  ASSERT_NE(list->getFormat(0), nullptr);
  EXPECT_STREQ(list->getFormat(0)->getId(), "APN");
  // Starts at 1 because each entry is compared with the one before it. Strictly less also rules
  // out duplicate ids. The conversion to std::string matters, since < on the raw pointers would
  // compare addresses. A prefix sorts first: "MDF" comes before "MDF_BUS_LOG_4_10".
  for (uint64_t i = 1; i < list->getSize(); ++i)
    EXPECT_LT(std::string(list->getFormat(static_cast<int32_t>(i - 1))->getId()),
              std::string(list->getFormat(static_cast<int32_t>(i))->getId()));
  // Valid indices run from 0 to size - 1. One past the end and a negative index both give null, so
  // a caller may stop at the first null.
  EXPECT_EQ(list->getFormat(static_cast<int32_t>(list->getSize())), nullptr);
  EXPECT_EQ(list->getFormat(-1), nullptr);
  first->release();
  second->release();
  LibraryTempFolder::set("");
}

}  // namespace

}  // namespace OutputFormatRegistrationTest
