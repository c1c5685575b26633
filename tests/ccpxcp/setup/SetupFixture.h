#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

// What the tests of the CCP/XCP set-up share: a folder with the input schemas and the two input
// files of a scenario written by the independent writer (tests/support/ccpxcpsetup.py), a DBC
// folder, and the writer's checks of what came out.
namespace ccpxcpsetuptest {

namespace fs = std::filesystem;

inline fs::path sourceTree() {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  return fs::path(root ? root : ".");
}
inline std::string script() { return (sourceTree() / "tests" / "support" / "ccpxcpsetup.py").string(); }

class Fixture {
 public:
  explicit Fixture(const std::string& scenario) {
    fs::create_directories(xml());
    fs::create_directories(dbc());
    for (const char* name :
         {"Globals.xsd", "CANTypes.xsd", "CCPXCPConfiguration.xsd", "CCPXCPMeasurement.xsd", "CCPXCPSequence.xsd"})
      fs::copy_file(sourceTree() / "data" / "xsd" / name, xml() / name);
    if (run("write '" + xml().string() + "' " + scenario) != 0) ADD_FAILURE() << "no fixture " << scenario;
  }
  fs::path xml() const { return dir.path() / "xml"; }
  fs::path dbc() const { return dir.path() / "dbc"; }

  // The script's exit status; its standard output in output.
  int run(const std::string& arguments, std::string* output = nullptr) const {
    const int status = testsupport::runPython(dir, "'" + script() + "' " + arguments, output);
    while (output != nullptr && !output->empty() && output->back() == '\n') output->pop_back();
    return status;
  }
  // "ok" when every DBC file matches the layout computed from the measurement file.
  std::string checkDbc() const {
    std::string out;
    run("dbc '" + xml().string() + "' '" + dbc().string() + "'", &out);
    return out;
  }
  std::string checkSequences() const {
    std::string out;
    run("seq '" + xml().string() + "'", &out);
    return out;
  }
  std::vector<std::string> files(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir;
};

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty()) out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace ccpxcpsetuptest
