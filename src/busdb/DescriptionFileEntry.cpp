#include "busdb/DescriptionFileEntry.h"

#include <algorithm>

#include "busdb/ParserLogger.h"
#include "busdb/parsers/ModelFileReader.h"
#include "common/XmlSafety.h"

using namespace KRNXClientParser;

namespace DescriptionFileEntry {

void logFailure(std::string_view owner, std::string_view entry, const std::string& name, const std::string& cause,
                std::string* failure) {
  std::string method(owner);
  method.append("::").append(entry);
  Parser::Logger::getInstance().logError(method, name + ": " + cause);
  if (failure != nullptr) *failure = cause;
}

std::string errorCause(const ParseResult& result) {
  const std::vector<const ParserProblem*> problems = result.getProblems();
  for (size_t i = 0; i < problems.size(); ++i) {
    if (problems[i]->getLevel() != ParserProblem::kError) continue;
    std::string cause = problems[i]->getText();
    if (i + 1 < problems.size() && problems[i + 1]->getLevel() == ParserProblem::kInfo) {
      cause.append(": ").append(problems[i + 1]->getText());
    }
    return cause;
  }
  return "the document could not be read";
}

void logBanner(std::string_view entry) { Parser::Logger::logErrorString(std::string(entry) + " :\n"); }

void logProblems(const ParseResult& result) {
  const std::vector<const ParserProblem*> problems = result.getProblems();
  const size_t logged = std::min(problems.size(), kMaxLoggedProblems);
  for (size_t i = 0; i < logged; ++i) Parser::Logger::logProblem(problems[i]->getLevel(), problems[i]->getText());
  if (logged < problems.size()) {
    const ParserProblem* error = result.getFirstError();
    Parser::Logger::logProblem(error != nullptr ? ParserProblem::kError : ParserProblem::kInfo,
                               std::to_string(problems.size() - logged) + " further problems not logged");
  }
}

bool readFile(std::string_view owner, std::string_view entry, const std::string& path, ReusedMemory::Arena& memory,
              char*& text, size_t& size, std::string* failure) {
  std::string error;
  if (!XmlSafety::readRegularFile(path, ModelFileReader::maxDocumentBytes(), memory, text, size, error)) {
    logFailure(owner, entry, path, error, failure);
    return false;
  }
  if (size == 0) {
    logFailure(owner, entry, path, "the file is empty", failure);
    return false;
  }
  return true;
}

}  // namespace DescriptionFileEntry
