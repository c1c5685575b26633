// Hostile documents for the three readers: a document type declaration (the way to entities of
// the document's own) in every encoding a parser reads, and text beyond the size cap. Each is
// refused and leaves the reader empty. (Nesting ends at the schema's first undeclared element,
// long before the base's depth cap.)

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "ccpxcp/files/CCPXCPSequenceFile.h"
#include "common/XmlSafety.h"
#include "common/XmlTestEncodings.h"
#include "config/ConfigTestSupport.h"

namespace CCPXCPHostileFilesTest {
namespace {

using namespace ccpxcpfiletest;

struct Reader {
  const char* root;
  std::function<LoggerConfigPaths(const Folder&)> paths;
  // Reads the text; true when the reader is valid and holds something.
  std::function<std::pair<bool, bool>(const LoggerConfigPaths&, const std::string&)> read;
  std::string content;  // a valid body with one entry
};

std::vector<Reader> readers() {
  return {
      {"CCPXCPConfiguration", [](const Folder& f) { return f.configurationPaths(); },
       [](const LoggerConfigPaths& p, const std::string& text) {
         CCPXCPConfigFile r(&p, text, "hostile.xml");
         return std::pair{r.isValid(), r.getNumberOfDevices() > 0};
       },
       "<CCPConfig><CCPDevice><deviceID>1</deviceID><name>&amp;</name></CCPDevice></CCPConfig>"},
      {"CCPXCPMeasurement", [](const Folder& f) { return f.measurementPaths(); },
       [](const LoggerConfigPaths& p, const std::string& text) {
         CCPXCPMeasurement r(&p, text, "hostile.xml");
         return std::pair{r.isValid(), r.getNumberOfDevices() > 0};
       },
       "<CCPDevice><deviceID>1</deviceID></CCPDevice>"},
      {"CCPXCPSequence", [](const Folder& f) { return f.sequencePaths(); },
       [](const LoggerConfigPaths& p, const std::string& text) {
         CCPXCPSequenceFile r(&p, text, "hostile.xml");
         return std::pair{r.isValid(), !r.getCCPSequences().empty()};
       },
       "<CCPSequence><name>n</name><sequenceID>1</sequenceID><deviceID>1</deviceID><startCondition><condition>off"
       "</condition><complexTriggerID>0</complexTriggerID></startCondition><sequenceExecution><mode>oneTime</mode>"
       "<timePeriod>0</timePeriod></sequenceExecution></CCPSequence>"},
  };
}

std::string rootElement(const char* root, const std::string& body) {
  return std::string("<qdng:") + root + " xmlns:qdng=\"" + kConfigurationNamespaceUri + "\">" + body +
         "</qdng:" + root + ">";
}

TEST(CcpXcpHostileFiles, RefusedInEveryEncoding) {
  Folder folder;
  configtest::CapturedConsole console;
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.root);
    const LoggerConfigPaths paths = reader.paths(folder);
    // The valid document reads, in every encoding.
    for (const auto encoding : xmltest::kEveryEncoding) {
      SCOPED_TRACE(xmltest::encodingLabel(encoding));
      EXPECT_EQ(reader.read(paths, xmltest::encodeDocument(rootElement(reader.root, reader.content), encoding)),
                (std::pair{true, true}));
    }
    const std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
    struct Hostile {
      const char* what;
      std::string body;
      const char* reason;
    };
    for (const auto& h :
         {Hostile{"document type", laughs + rootElement(reader.root, reader.content), XmlSafety::kDoctypeRefused}}) {
      SCOPED_TRACE(h.what);
      for (const auto encoding : xmltest::kEveryEncoding) {
        SCOPED_TRACE(xmltest::encodingLabel(encoding));
        console.lines.clear();
        EXPECT_EQ(reader.read(paths, xmltest::encodeDocument(h.body, encoding)), (std::pair{false, false}));
        EXPECT_NE(::testing::PrintToString(console.lines).find(h.reason), std::string::npos)
            << ::testing::PrintToString(console.lines);
      }
    }
    // A document larger than the cap is refused before it is parsed.
    const std::string huge =
        rootElement(reader.root, "<!--" + std::string(XmlSafety::kMaxConfigurationBytes, '-') + "-->" + reader.content);
    EXPECT_EQ(reader.read(paths, huge), (std::pair{false, false}));
  }
}

}  // namespace
}  // namespace CCPXCPHostileFilesTest
