#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

#ifndef KRNX_QDTREAD_SCRIPT
#error "the test program must define KRNX_QDTREAD_SCRIPT"
#endif

namespace qdtreadtest {

// The lines that the independent reader prints for a trace file. A reader that fails without
// saying why ends them with "status N"; one that found the file unsound ends them with its
// "error ..." line.
inline std::vector<std::string> readWithPython(const testsupport::TempDir& dir, const std::string& file) {
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_QDTREAD_SCRIPT + "' '" + file + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (status != 0 && (lines.empty() || lines.back().rfind("error", 0) != 0)) {
    lines.push_back("status " + std::to_string(status));
  }
  return lines;
}

}  // namespace qdtreadtest
