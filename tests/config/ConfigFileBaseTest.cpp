/*
 * Runs a small reader derived from ConfigFileBase on XML files in a temporary folder and checks
 * what it stores, what it prints and when it falls back to its defaults. The fixture lays out an
 * "opt" folder with the schema and any default copy, a "var" folder for the instance, and a
 * console capture. Building a TestReader normally performs the whole read: the parsers table ties
 * element names to places in Values, and a refused file leads to setDefaults(). A test therefore
 * has to write its files and adjust the paths record before it builds the reader.
 */
#include "config/ConfigFileBase.h"

#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <xercesc/sax2/Attributes.hpp>

#include "common/XmlTestEncodings.h"
#include "config/ConfigTestSupport.h"
#include "support/TempDir.h"

namespace ConfigFileBaseTest {
namespace {

namespace fs = std::filesystem;
using configtest::CapturedConsole;
using configtest::ScopedDefaultFolder;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

const std::string kNs = kConfigurationNamespaceUri;

// The children form a sequence, so their order in a test body matters although each may be left
// out. Three looser spots are needed by tests: "extra" is declared here but has no parser, the id
// of "item" is optional so that the reader's own check is reached, and anyNest contains itself so
// that any depth is valid. kNs must be defined above, because this initializer reads it.
const std::string kSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:qdng=")" + kNs + R"("
           targetNamespace=")" + kNs + R"(" elementFormDefault="qualified">
  <xs:include schemaLocation="Globals.xsd"/>
  <xs:include schemaLocation="CANTypes.xsd"/>
  <xs:element name="TestConfiguration">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="name" type="qdng:nameText" minOccurs="0"/>
        <xs:element name="count" type="qdng:decimalText" minOccurs="0"/>
        <xs:element name="ratio" type="qdng:floatText" minOccurs="0"/>
        <xs:element name="enabled" type="qdng:boolText" minOccurs="0"/>
        <xs:element name="bytes" type="qdng:hexByteList" minOccurs="0"/>
        <xs:element name="byteOrder" type="qdng:byteOrderType" minOccurs="0"/>
        <xs:element name="item" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType><xs:attribute name="id" type="xs:string"/></xs:complexType>
        </xs:element>
        <xs:element name="extra" type="xs:string" minOccurs="0"/>
        <xs:element name="nest" type="qdng:anyNest" minOccurs="0"/>
      </xs:sequence>
      <xs:attributeGroup ref="qdng:rootAttributes"/>
    </xs:complexType>
  </xs:element>
  <xs:complexType name="anyNest">
    <xs:sequence><xs:element name="nest" type="qdng:anyNest" minOccurs="0"/></xs:sequence>
  </xs:complexType>
</xs:schema>
)";

std::string document(const std::string& body, const std::string& rootAttributes = "") {
  return "<?xml version=\"1.0\"?>\n<qdng:TestConfiguration xmlns:qdng=\"" + kNs + "\" xmlns=\"" + kNs + "\"" +
         rootAttributes + ">\n" + body + "\n</qdng:TestConfiguration>\n";
}

// The initial name, count and byteOrder differ from everything the tests expect to read, so a
// leftover default can be told from a parsed value.
struct Values {
  std::string name = "default";
  unsigned count = 7;
  double ratio = 0;
  bool enabled = false;
  std::vector<unsigned char> bytes;
  uint8_t byteOrder = 9;
  std::vector<std::string> ids;
};

// Reading happens in the constructor body, when v and the parsers table are ready. Virtual calls
// made from there reach the overrides of this class but not those of a class derived from it,
// hence the read flag.
class TestReader : public ConfigFileBase {
 public:
  // read: read the file at once (a reader that changes a handler reads from its own constructor).
  explicit TestReader(const LoggerConfigPaths* paths, bool read = true)
      : ConfigFileBase(8, "TestConfiguration", paths) {
    // The parsers hold pointers into v. A null parser marks a name as known but without text to
    // store; "extra" is left out on purpose, since the unknown element test needs a name with no
    // entry.
    parsers = {{"TestConfiguration", nullptr},
               {"name", std::make_shared<StringParser>(&v.name)},
               {"count", std::make_shared<IntParser<unsigned>>(&v.count)},
               {"ratio", std::make_shared<DoubleParser>(&v.ratio)},
               {"enabled", std::make_shared<BoolParser>(&v.enabled)},
               {"bytes", std::make_shared<IntVectorHexParser<unsigned char>>(&v.bytes)},
               {"byteOrder", std::make_shared<SignalEndianParser>(&v.byteOrder)},
               {"item", nullptr},
               {"nest", nullptr}};
    if (read) readConfigFile();
  }
  void dump(std::ostream&) const override {}
  void setDefaults() override {
    // Assigning in place keeps the addresses held by the parsers valid and drops whatever was read
    // before the failure, so a count of 3 already stored goes back to 7.
    v = Values{};
    ++defaultsCalls;
  }
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override {
    // The base class has to see the element first, because currentElement is read right after this
    // call.
    ConfigFileBase::startElement(uri, localname, qname, attributes);
    if (currentElement != "item") return;
    const auto idName = XmlSafety::fromUtf8("id");
    const XMLCh* id = attributes.getValue(idName.c_str());
    // getValue() returns null for an absent attribute. The throw must leave the method here, or
    // the null pointer would reach toUtf8().
    if (!id) throwParseError("missing required attribute 'id'");
    // The text belongs to the parser and is only good during this callback, so a converted copy is
    // kept.
    v.ids.push_back(XmlSafety::toUtf8(id));
  }

  Values v;
  int defaultsCalls = 0;
};

class ConfigFileBaseFixture : public ::testing::Test {
 protected:
  ConfigFileBaseFixture() : defaults(dir.path() / "opt") {
    // The schema lies in the default folder; a test that wants another one sets the schema
    // directory in the record.
    writeFile(dir.path() / "opt" / "TestConfiguration.xsd", kSchema);
    fs::create_directories(dir.path() / "var");
    paths.schemaFile = "TestConfiguration.xsd";
    paths.instanceFile = "TestConfiguration.xml";
    paths.schemaDirectory = "";
    paths.instanceDirectory = dir.str() + "/var/";
  }
  // Must match the path the reader builds character for character, since getFilePath() and console
  // lines are compared with it as text.
  std::string instancePath() const { return dir.str() + "/var/TestConfiguration.xml"; }
  void writeInstance(const std::string& text) { writeFile(instancePath(), text); }

  // Matches a part of a line, for messages whose full wording or position does not matter to the
  // test. An empty console gives false.
  bool anyLineContains(const std::string& part) const {
    for (const auto& line : console.lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // dir must stay the first member: defaults is initialized from its path, and members are
  // destroyed in reverse order, so the folder outlives the rest.
  TempDir dir;
  ScopedDefaultFolder defaults;
  LoggerConfigPaths paths;
  CapturedConsole console;
};

TEST_F(ConfigFileBaseFixture, ValidFileReadsEveryValueAndWritesNoLine) {
  writeInstance(document(
      "<name>a&amp;b</name><count>1&#50;3</count><ratio>1.5</ratio><enabled>true</enabled>"
      "<bytes>01 ff  1ff zz 2</bytes><byteOrder>BIGendian</byteOrder><item id=\"4\"/>",
      " qdng:backupArchive=\"backup_1.zip\""));
  TestReader reader(&paths);
  EXPECT_TRUE(reader.isValid());
  EXPECT_EQ(reader.v.name, "a&b");
  // A number split by a character reference is read whole, not by its last piece.
  EXPECT_EQ(reader.v.count, 123u);
  EXPECT_EQ(reader.v.ratio, 1.5);
  EXPECT_TRUE(reader.v.enabled);
  // The double blank adds no entry, 1ff keeps its low byte FF, and "zz" is reported and skipped
  // while the reading goes on to 2.
  EXPECT_EQ(reader.v.bytes, (std::vector<unsigned char>{0x01, 0xFF, 0xFF, 0x02}));
  // The mixed-case spelling is accepted, and 1 replaces the initial 9.
  EXPECT_EQ(reader.v.byteOrder, 1);
  EXPECT_EQ(reader.v.ids, std::vector<std::string>{"4"});
  EXPECT_EQ(reader.getBackupArchive(), "backup_1.zip");
  EXPECT_EQ(reader.getFilePath(), instancePath());
  EXPECT_EQ(reader.defaultsCalls, 0);
  // The one line is the hex parser's report of "zz", meant for standard error.
  EXPECT_EQ(console.lines, std::vector<std::string>{"\t[ERROR] parse() failed to parse hex value"});
}

// The prefix x is bound to the same namespace, so the file is valid, yet the attribute is not
// picked up: its name counts as written, prefix included.
TEST_F(ConfigFileBaseFixture, BackupArchiveUnderAnotherPrefixIsNotTaken) {
  writeInstance("<?xml version=\"1.0\"?><x:TestConfiguration xmlns:x=\"" + kNs + "\" x:backupArchive=\"b.zip\"/>");
  TestReader reader(&paths);
  EXPECT_TRUE(reader.isValid());
  EXPECT_EQ(reader.getBackupArchive(), "");
}

TEST_F(ConfigFileBaseFixture, NoLocaleChangeAndNumbersReadLocaleFree) {
  // A null argument only queries the locale. The result is copied into a string because a later
  // setlocale() call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  writeInstance(document("<ratio>2.25</ratio>"));
  // Where a locale with a decimal comma exists, it must not change how numbers read.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // If the locale is not installed, the call above changes nothing and this equals the starting
  // locale; the test then still checks that reading leaves it alone.
  const std::string chosen = std::setlocale(LC_ALL, nullptr);
  TestReader reader(&paths);
  const std::string after = std::setlocale(LC_ALL, nullptr);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(reader.v.ratio, 2.25);
  EXPECT_EQ(after, chosen);
}

TEST_F(ConfigFileBaseFixture, MissingOrEmptyFileIsReplacedByTheDefaultCopy) {
  const std::string defaultText = document("<count>41</count>");
  writeFile(dir.path() / "opt" / "TestConfiguration.xml", defaultText);
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty file" : "missing file");
    // The second round finds the copy made by the first one and has to clear it. Removing a file
    // that does not exist is no error.
    fs::remove(instancePath());
    if (empty) writeInstance("");
    console.lines.clear();
    TestReader reader(&paths);
    EXPECT_TRUE(reader.isValid());
    EXPECT_EQ(reader.v.count, 41u);
    // The replacement is a plain copy, equal to the default file byte for byte.
    EXPECT_EQ(readFile(instancePath()), defaultText);
    const std::string defaultFile = dir.str() + "/opt/TestConfiguration.xml";
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{
                  "[ERROR] assureFileExistenceAndContent() " + instancePath() + " does not exist or has no size",
                  "[INFO] assureFileExistenceAndContent() using default configuration from " + defaultFile}));
    // No temporary file is left beside the configuration.
    EXPECT_EQ(testsupport::treeOf(dir.path() / "var"), std::set<std::string>{"TestConfiguration.xml"});
  }
}

TEST_F(ConfigFileBaseFixture, NoFileAndNoDefaultGivesDefaultsOnce) {
  // The two names cover both ways to have no usable default: TestConfiguration.xml has no file in
  // "opt" at all, Empty.xml has one of size zero.
  writeFile(dir.path() / "opt" / "Empty.xml", "");
  for (const char* instance : {"TestConfiguration.xml", "Empty.xml"}) {
    SCOPED_TRACE(instance);
    paths.instanceFile = instance;
    console.lines.clear();
    TestReader reader(&paths);
    EXPECT_FALSE(reader.isValid());
    // Several steps fail in a row here, but the defaults may be set just once.
    EXPECT_EQ(reader.defaultsCalls, 1);
    EXPECT_TRUE(anyLineContains("failed to copy default configuration"));
    // back() on an empty vector is undefined, so the test stops here if nothing was printed.
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back(),
              std::string("[ERROR] readConfigFile() invalid configuration file \"") + instance + "\", using defaults");
  }
}

// Only a missing file or an empty regular file counts as absent: whatever else stands under
// the name, or a name whose status cannot be read, is reported and left as it is.
TEST_F(ConfigFileBaseFixture, AnythingButAMissingOrEmptyFileIsLeftAlone) {
  // A usable default is present, so a wrong decision to replace would succeed and be noticed.
  writeFile(dir.path() / "opt" / "TestConfiguration.xml", document("<count>41</count>"));
  fs::create_directories(instancePath());
  writeFile(fs::path(instancePath()) / "keep.txt", "x");
  {
    TestReader reader(&paths);
    EXPECT_FALSE(reader.isValid());
    EXPECT_TRUE(fs::is_directory(instancePath()));
    EXPECT_EQ(readFile(fs::path(instancePath()) / "keep.txt"), "x");
    EXPECT_TRUE(anyLineContains("is not a regular file"));
  }
  // A path through a regular file: the status check fails with another reason than "missing".
  writeFile(dir.path() / "file", "keep");
  // The instance path now runs through a regular file, which the system reports as ENOTDIR and not
  // as ENOENT.
  paths.instanceDirectory = dir.str() + "/file/";
  console.lines.clear();
  TestReader reader(&paths);
  EXPECT_FALSE(reader.isValid());
  EXPECT_EQ(readFile(dir.path() / "file"), "keep");
  EXPECT_TRUE(anyLineContains("cannot be checked"));
}

TEST_F(ConfigFileBaseFixture, UnknownElementWarnsAndIsIgnored) {
  writeInstance(document("<count>5</count><extra>99</extra>"));
  TestReader reader(&paths);
  EXPECT_TRUE(reader.isValid());
  EXPECT_EQ(reader.v.count, 5u);
  EXPECT_EQ(console.lines, std::vector<std::string>{
                               "[WARNING] startElement() parsing XML configuration: read unknown element \"extra\""});
}

TEST_F(ConfigFileBaseFixture, RejectedTextsAndParseErrorsGiveTheDefaults) {
  // Each row gives a body and a part of one expected console line. The number exceeds the 32-bit
  // maximum of 4294967295, the schema row puts ratio before count against the sequence, and the
  // last row passes the schema and is refused by TestReader::startElement().
  struct Case {
    const char* name;
    std::string body;
    const char* line;
  } cases[] = {
      {"parser rejects", "<count>3</count><byteOrder>middle</byteOrder>",
       "[ERROR] parse() read unknown byte order: middle"},
      {"number out of range", "<count>99999999999</count>", "invalid configuration file"},
      {"schema violation", "<ratio>1</ratio><count>3</count>", "[ERROR] error() parsing XML configuration: "},
      {"reader's own error", "<count>3</count><item/>", "missing required attribute 'id' in file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeInstance(document(c.body));
    // Clearing in each round means the check after the loop sees just the lines of the last case.
    console.lines.clear();
    TestReader reader(&paths);
    EXPECT_FALSE(reader.isValid());
    EXPECT_EQ(reader.defaultsCalls, 1);
    EXPECT_EQ(reader.v.count, 7u);
    EXPECT_TRUE(anyLineContains(c.line));
  }
  // Error lines name the file and the line.
  EXPECT_TRUE(anyLineContains(instancePath() + " at line: 3"));
}

TEST_F(ConfigFileBaseFixture, NoPathsRecordReadsNothing) {
  TestReader reader(nullptr);
  EXPECT_FALSE(reader.isValid());
  // Without a record the read ends before setDefaults(), so the values stay as the member
  // initializers left them.
  EXPECT_EQ(reader.defaultsCalls, 0);
  EXPECT_EQ(console.lines, std::vector<std::string>{"[ERROR] readConfigFile() cannot read XML file for Complex "
                                                    "Filter, no meta data (i.e. XML file path) available"});
}

TEST_F(ConfigFileBaseFixture, SchemaComesFromTheRecordsFolderFirst) {
  // The record's folder (with a blank, written "%20") holds a schema without "extra".
  std::string strict = kSchema;
  // Cuts the whole declaration of "extra". The text must match kSchema exactly; if it is not
  // found, replace() throws std::out_of_range.
  strict.replace(strict.find("<xs:element name=\"extra\""), std::string("<xs:element name=\"extra\" type=\"xs:string\" minOccurs=\"0\"/>").size(), "");
  writeFile(dir.path() / "my schemas" / "TestConfiguration.xsd", strict);
  paths.setSchemaDirectory(dir.str() + "/my schemas/");
  writeInstance(document("<extra>1</extra>"));
  // The schema in "opt" allows "extra", so a refusal shows that the record's folder was used. The
  // valid file below rules out that the strict schema simply failed to load.
  EXPECT_FALSE(TestReader(&paths).isValid());
  writeInstance(document("<count>2</count>"));
  EXPECT_TRUE(TestReader(&paths).isValid());
}

// Hostile files end as an invalid configuration with the defaults, nothing read from outside
// and nothing fetched.
TEST_F(ConfigFileBaseFixture, HostileFilesAreRefused) {
  writeFile(dir.path() / "secret.txt", "SECRET");
  // A schema that the document names for itself and that would accept its content.
  std::string lax = kSchema;
  // A length of 0 makes this an insertion: "evil" is declared just before "extra", and the schema
  // in "opt" does not know it.
  lax.replace(lax.find("<xs:element name=\"extra\" type=\"xs:string\""), 0,
              "<xs:element name=\"evil\" type=\"xs:string\" minOccurs=\"0\"/>");
  writeFile(dir.path() / "lax" / "TestConfiguration.xsd", lax);
  // 300 levels are valid under the recursive anyNest, so the schema is not what refuses this
  // document.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<nest>";
  for (int i = 0; i < 300; ++i) deep += "</nest>";
  // The explicit length in the last row is needed: the literal begins with a zero byte and would
  // otherwise become an empty string, which means an empty file and a different path through the
  // reader.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"malformed", document("<name>x</nam>")},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + dir.str() +
           "/secret.txt\">]>" + document("<name>&e;</name>")},
      {"entity expansion", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
                               document("<name>&b;&b;&b;</name>")},
      {"deep nesting", document(deep)},
      {"schema named by the document",
       document("<evil>1</evil>", " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
                                      kNs + " " + dir.str() + "/lax/TestConfiguration.xsd\"")},
      {"schema location on http",
       document("<evil>1</evil>", " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
                                      kNs + " http://127.0.0.1:9/TestConfiguration.xsd\"")},
      {"not XML", std::string("\x00\x01\xff", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeInstance(c.text);
    console.lines.clear();
    TestReader reader(&paths);
    EXPECT_FALSE(reader.isValid());
    EXPECT_EQ(reader.v.name, "default");
    EXPECT_EQ(reader.defaultsCalls, 1);
    // Error lines may quote document text, so they are searched for the file's content as well.
    for (const auto& line : console.lines) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  }
}

// Behind the DOCTYPE refusal, the text the parser hands out is capped as a whole, entity
// expansions included, so that even an entity that got in could not fill memory. Seen through a
// reader that lets the DOCTYPE pass.
class DoctypeTolerantReader : public TestReader {
 public:
  // The base is told not to read, because during its constructor the overrides below would not be
  // called yet.
  explicit DoctypeTolerantReader(const LoggerConfigPaths* paths) : TestReader(paths, false) { readConfigFile(); }
  void startDTD(const XMLCh*, const XMLCh*, const XMLCh*) override {}
  // Counts before passing on, so the piece that makes the base class refuse is included in handed.
  void characters(const XMLCh* chars, const XMLSize_t length) override {
    handed += length;
    TestReader::characters(chars, length);
  }
  uint64_t handed = 0;
};

TEST_F(ConfigFileBaseFixture, TextHandedOutIsCappedAsAWhole) {
  // 900 references to an entity of 20000 characters: 18 million characters from 23 kilobytes,
  // in UTF-16 so that nothing looks for the DOCTYPE in the bytes.
  const size_t entitySize = 20000;
  // The 900 references expand to 900 x 20000 = 18000000 characters. The cap must stay below that,
  // or the refusal is not reached.
  std::string references;
  for (int i = 0; i < 900; ++i) references += "&e;";
  const std::string body = document("<name>" + references + "</name>");
  // An XML declaration may stand only at the very start, so the one from document() is cut off
  // after "?>" to let the DOCTYPE precede the root.
  writeInstance(xmltest::encodeDocument("<!DOCTYPE qdng:TestConfiguration [<!ENTITY e \"" +
                                            std::string(entitySize, 'x') + "\">]>\n" +
                                            body.substr(body.find("?>") + 2),
                                        xmltest::Encoding::Utf16Big));
  DoctypeTolerantReader reader(&paths);
  EXPECT_FALSE(reader.isValid());
  EXPECT_EQ(reader.v.name, "default");
  EXPECT_TRUE(anyLineContains(XmlSafety::textRefused(XmlSafety::kMaxConfigurationBytes)));
  // The piece that crosses the cap has already been counted, hence the allowance of one entity's
  // length.
  EXPECT_LE(reader.handed, XmlSafety::kMaxConfigurationBytes + entitySize);
}

TEST_F(ConfigFileBaseFixture, SchemaLocationsInTheDocumentAreIgnored) {
  // The document's own hints (a URL and a local path) change nothing: our schema validates.
  writeInstance(document("<count>2</count>", " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                             "xsi:schemaLocation=\"" + kNs + " http://127.0.0.1:9/x.xsd\""));
  TestReader reader(&paths);
  EXPECT_TRUE(reader.isValid());
  EXPECT_EQ(reader.v.count, 2u);
  // The hints must not even cause a warning.
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(ConfigFileBaseFixture, OversizeAndSpecialFilesAreNotRead) {
  {
    std::ofstream big(instancePath(), std::ios::binary);
    big << document("<name>x</name>");
    // Blanks after the root element are legal XML, so size is the one thing wrong: the cap plus
    // the length of the document. The inner block closes the stream, which flushes it before the
    // read.
    big << std::string(XmlSafety::kMaxConfigurationBytes, ' ');
  }
  TestReader reader(&paths);
  EXPECT_FALSE(reader.isValid());
  EXPECT_TRUE(anyLineContains("larger than"));

  // A FIFO under the name is neither waited on nor replaced.
  fs::remove(instancePath());
  // A blocking open of a FIFO for reading waits for a writer, and there is none, so a reader that
  // tried it would hang the test here.
  ASSERT_EQ(::mkfifo(instancePath().c_str(), 0600), 0);
  console.lines.clear();
  TestReader fifo(&paths);
  EXPECT_FALSE(fifo.isValid());
  EXPECT_TRUE(fs::is_fifo(instancePath()));
}

}  // namespace
}  // namespace ConfigFileBaseTest
