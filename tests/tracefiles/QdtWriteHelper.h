#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace testsupport {

// Writes a trace file with the independent writer tests/support/qdtwrite.py from a JSON
// spec (its documentation lists the fields) and returns the file's content before any
// compression. The file lands at dir/name.
inline std::string writeTraceFile(const TempDir& dir, const std::string& name, const std::string& spec) {
  const std::string specPath = dir.file(name + ".json");
  const std::string outPath = dir.file(name);
  const std::string plainSpec = spec.substr(0, spec.rfind('}')) + ", \"form\": \"plain\"}";
  writeFile(specPath, spec);
  writeFile(specPath + ".plain", plainSpec);
  std::string output;
  const int status = runPython(dir, "'" KRNX_QDTWRITE_SCRIPT "' '" + specPath + "' '" + outPath + "'", &output);
  EXPECT_EQ(status, 0) << output;
  // The same spec once more in plain form gives the content to compare with.
  const int plain = runPython(dir, "'" KRNX_QDTWRITE_SCRIPT "' '" + specPath + ".plain' '" + outPath + ".content'",
                              &output);
  EXPECT_EQ(plain, 0) << output;
  return readFile(outPath + ".content");
}

}  // namespace testsupport
