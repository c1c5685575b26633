#include "busdb/model/ParserProblem.h"

namespace KRNXClientParser {

std::ostream& operator<<(std::ostream& out, const ParserProblem& problem) {
  switch (problem.getLevel()) {
    case ParserProblem::kError:
      out << "[E] ";
      break;
    case ParserProblem::kWarning:
      out << "[W] ";
      break;
    default:
      out << "[I] ";
      break;
  }
  return out << problem.getText();
}

}  // namespace KRNXClientParser
