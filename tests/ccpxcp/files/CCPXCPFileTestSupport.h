#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/LoggerConfigPaths.h"
#include "support/TempDir.h"

// What the tests of the CCP/XCP files share: a scratch folder holding the project's schemas,
// the path records of the three files in it, the fixtures and the independent validators.
namespace ccpxcpfiletest {

namespace fs = std::filesystem;

inline fs::path sourceTree() {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  return fs::path(root ? root : ".");
}
inline fs::path schemaFolder() { return sourceTree() / "data" / "xsd"; }
inline fs::path fixtureFolder() { return sourceTree() / "tests" / "ccpxcp" / "data"; }

// A folder with the schemas, where the files are written and read.
class Folder {
 public:
  Folder() {
    for (const char* name :
         {"Globals.xsd", "CANTypes.xsd", "CCPXCPConfiguration.xsd", "CCPXCPMeasurement.xsd", "CCPXCPSequence.xsd"})
      fs::copy_file(schemaFolder() / name, dir.path() / name);
  }
  LoggerConfigPaths paths(const std::string& instance, const std::string& schema) const {
    LoggerConfigPaths p;
    p.schemaFile = schema;
    p.instanceFile = instance;
    p.schemaDirectory = dir.str() + "/";
    p.instanceDirectory = dir.str() + "/";
    return p;
  }
  LoggerConfigPaths configurationPaths() const { return paths("CCPXCPConfiguration.xml", "CCPXCPConfiguration.xsd"); }
  LoggerConfigPaths measurementPaths() const { return paths("CCPXCPMeasurement.xml", "CCPXCPMeasurement.xsd"); }
  LoggerConfigPaths sequencePaths() const { return paths("CCPXCPSequence.xml", "CCPXCPSequence.xsd"); }
  void write(const std::string& name, const std::string& text) const {
    testsupport::writeFile(dir.path() / name, text);
  }

  testsupport::TempDir dir;
};

// A document of the file with the given root and body, root in the system's namespace.
inline std::string document(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:" + root + " xmlns:qdng=\"" + kConfigurationNamespaceUri +
         "\">\n" + body + "\n</qdng:" + root + ">\n";
}

// xmllint and python3-xmlschema on the file; both must accept it. Empty when they do, else what
// they said.
inline std::string independentValidation(const fs::path& schema, const fs::path& file) {
  testsupport::TempDir scratch;
  std::string said;
  const std::string lint = scratch.file("lint.out");
  if (testsupport::runCommand("xmllint --noout --nonet --schema '" + schema.string() + "' '" + file.string() + "' >'" +
                              lint + "' 2>&1") != 0)
    said += "xmllint: " + testsupport::readFile(lint);
  std::string output;
  if (testsupport::runPython(scratch,
                             "'" + (sourceTree() / "tests" / "support" / "xsdvalidate.py").string() + "' '" +
                                 schema.string() + "' '" + file.string() + "'",
                             &output) != 0)
    said += "xmlschema: " + output;
  return said;
}

}  // namespace ccpxcpfiletest
