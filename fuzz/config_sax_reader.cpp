// The configuration reader base on any text from memory: it never crashes or hangs, never
// reads a file of the input's choosing, and a read that fails leaves the reader's defaults.
// The schema is a small one of our own, written once into a scratch folder.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "config/ConfigFileBase.h"

namespace {

// Traps instead of using assert, so the check also holds in builds with NDEBUG, and the fuzzer
// sees a crash and keeps the input.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Each value is a plain xs:string, so text such as "12x" for u passes the schema and reaches the
// value parsers. The unbounded choice allows any order and repeats, and g may hold another g to
// any depth.
const char* const kFuzzSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:q="http://www.ostrelin.com/krnx"
           targetNamespace="http://www.ostrelin.com/krnx" elementFormDefault="qualified">
  <xs:element name="Fuzz">
    <xs:complexType>
      <xs:choice minOccurs="0" maxOccurs="unbounded">
        <xs:element name="s" type="xs:string"/>
        <xs:element name="u" type="xs:string"/>
        <xs:element name="b" type="xs:string"/>
        <xs:element name="h" type="xs:string"/>
        <xs:element name="v" type="xs:string"/>
        <xs:element name="d" type="xs:string"/>
        <xs:element name="t" type="xs:string"/>
        <xs:element name="bus" type="xs:string"/>
        <xs:element name="g" type="q:group"/>
      </xs:choice>
      <xs:anyAttribute processContents="lax"/>
    </xs:complexType>
  </xs:element>
  <xs:complexType name="group">
    <xs:sequence><xs:element name="g" type="q:group" minOccurs="0"/></xs:sequence>
  </xs:complexType>
</xs:schema>
)";

// The numeric defaults are nonzero and differ from each other, so a value left behind, zeroed or
// stored in the wrong member shows up in the comparison.
struct FuzzValues {
  std::string s;
  unsigned u = 3;
  unsigned char b = 4;
  unsigned long long h = 5;
  std::vector<unsigned char> v;
  double d = 6;
  uint32_t t = 7;
  uint32_t bus = 8;
  bool operator==(const FuzzValues&) const = default;
};

class FuzzReader : public ConfigFileBase {
 public:
  // The parsers keep pointers into v, so v must stay at its address while they are in use. Fuzz
  // and g have no parser because they only hold other elements.
  explicit FuzzReader(const LoggerConfigPaths* paths) : ConfigFileBase(8, "Fuzz", paths) {
    parsers = {{"Fuzz", nullptr},
               {"s", std::make_shared<StringParser>(&v.s)},
               {"u", std::make_shared<IntParser<unsigned>>(&v.u)},
               {"b", std::make_shared<IntParser<unsigned char>>(&v.b)},
               {"h", std::make_shared<HexParser<unsigned long long>>(&v.h)},
               {"v", std::make_shared<IntVectorHexParser<unsigned char>>(&v.v)},
               {"d", std::make_shared<DoubleParser>(&v.d)},
               {"t", std::make_shared<SignalValueTypeParser>(&v.t)},
               {"bus", std::make_shared<BusIdParser>(&v.bus)},
               {"g", nullptr}};
  }
  void dump(std::ostream&) const override {}
  // Assigns in place, which keeps the parsers' pointers valid.
  void setDefaults() override { v = FuzzValues{}; }
  FuzzValues v;
};

std::string& fuzzFolder() {
  static std::string folder;
  return folder;
}

void removeFuzzFolder() {
  // With the error_code overload, a failed removal does not throw during exit.
  std::error_code ignored;
  std::filesystem::remove_all(fuzzFolder(), ignored);
}

LoggerConfigPaths& fuzzPaths() {
  // The initialiser runs once, on the first input; later inputs share the folder and schema.
  static LoggerConfigPaths paths = [] {
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    char folder[] = "/tmp/krnx-fuzz-sax-XXXXXX";
    // mkdtemp overwrites the X's in place, hence the writable array.
    check(::mkdtemp(folder) != nullptr);
    fuzzFolder() = folder;
    // Registered after fuzzFolder() has built its string, so at exit the handler runs before that
    // string is destroyed.
    std::atexit(removeFuzzFolder);
    // The temporary stream closes at the end of this statement, so the schema is complete before a
    // reader opens it.
    std::ofstream(std::string(folder) + "/Fuzz.xsd") << kFuzzSchema;
    LoggerConfigPaths p;
    p.schemaDirectory = std::string(folder) + "/";
    p.instanceDirectory = p.schemaDirectory;
    p.schemaFile = "Fuzz.xsd";
    p.instanceFile = "Fuzz.xml";
    // Nothing may come from the installation's folder.
    XmlSafety::setDefaultSchemaFolder(std::string(folder) + "/none/");
    return p;
  }();
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader reader(&fuzzPaths());
  reader.readConfigText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  // For example, if u was read as 12 before the read failed, it must be 3 again.
  if (!reader.isValid()) check(reader.v == FuzzValues{});
  return 0;
}
