// The shipped schemas are well-formed schemas, and a document that uses their types validates
// with an independent validator as well as with ours.

#include <filesystem>

#include <gtest/gtest.h>

#include "common/LoggerConfigPaths.h"
#include "config/ConfigTestSupport.h"
#include "support/TempDir.h"

namespace SchemaFilesTest {
namespace {

using testsupport::TempDir;

TEST(SchemaFiles, ValidateWithXmllint) {
  if (!testsupport::haveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  TempDir dir;
  const std::string ns = kConfigurationNamespaceUri;
  for (const char* name : {"Globals.xsd", "CANTypes.xsd"}) {
    SCOPED_TRACE(name);
    const auto schema = configtest::sourceSchemaFolder() / name;
    ASSERT_TRUE(std::filesystem::exists(schema));
    // Its namespace is the one the code declares.
    EXPECT_NE(testsupport::readFile(schema).find("targetNamespace=\"" + ns + "\""), std::string::npos);
  }
  // A schema that includes both and a document that uses a type of each.
  testsupport::writeFile(dir.path() / "Check.xsd",
                         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:qdng=\"" + ns +
                             "\" targetNamespace=\"" + ns +
                             "\" elementFormDefault=\"qualified\">"
                             "<xs:include schemaLocation=\"" +
                             (configtest::sourceSchemaFolder() / "Globals.xsd").string() +
                             "\"/><xs:include schemaLocation=\"" +
                             (configtest::sourceSchemaFolder() / "CANTypes.xsd").string() +
                             "\"/><xs:element name=\"Check\"><xs:complexType><xs:sequence>"
                             "<xs:element name=\"b\" type=\"qdng:boolText\"/>"
                             "<xs:element name=\"o\" type=\"qdng:byteOrderType\"/>"
                             "</xs:sequence><xs:attributeGroup ref=\"qdng:rootAttributes\"/>"
                             "</xs:complexType></xs:element></xs:schema>");
  testsupport::writeFile(dir.path() / "check.xml", "<qdng:Check xmlns:qdng=\"" + ns +
                                                       "\" qdng:backupArchive=\"a.zip\"><qdng:b>odd</qdng:b>"
                                                       "<qdng:o>middle</qdng:o></qdng:Check>");
  EXPECT_EQ(testsupport::runCommand("xmllint --noout --nonet --schema '" + dir.file("Check.xsd") + "' '" +
                                    dir.file("check.xml") + "' 2>/dev/null"),
            0);
  testsupport::writeFile(dir.path() / "bad.xml", "<qdng:Check xmlns:qdng=\"" + ns + "\"><qdng:o/></qdng:Check>");
  EXPECT_NE(testsupport::runCommand("xmllint --noout --nonet --schema '" + dir.file("Check.xsd") + "' '" +
                                    dir.file("bad.xml") + "' 2>/dev/null"),
            0);
}

}  // namespace
}  // namespace SchemaFilesTest
