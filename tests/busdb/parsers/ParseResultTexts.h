#pragma once

// What the reader tests read of a parse result: its problems as "<level> <text>" lines and its
// ID map.

#include <string>
#include <vector>

#include "busdb/model/ParseResult.h"
#include "busdb/model/ReferrableMap.h"

namespace parseresulttest {

inline std::vector<std::string> problemTexts(const KRNXClientParser::ParseResult& result) {
  std::vector<std::string> texts;
  for (const KRNXClientParser::ParserProblem* problem : result.getProblems()) {
    texts.push_back(std::to_string(problem->getLevel()) + " " + problem->getText());
  }
  return texts;
}

inline const KRNXClientParser::ReferrableMap& mapOf(const KRNXClientParser::ParseResult& result) {
  return *result.getReferrableMap();
}

}  // namespace parseresulttest
