#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace KRNXClientParser {

// One message of a document reader: its level (0 error, 1 warning, 2 info) and text.
class ParserProblem {
 public:
  static constexpr int32_t kError = 0;
  static constexpr int32_t kWarning = 1;
  static constexpr int32_t kInfo = 2;

  ParserProblem(int32_t level, std::string text) : level_(level), text_(std::move(text)) {}

  int32_t getLevel() const { return level_; }
  const std::string& getText() const { return text_; }

 private:
  int32_t level_;
  std::string text_;
};

// "[E] ", "[W] " or "[I] " (any other level) and the text.
std::ostream& operator<<(std::ostream& out, const ParserProblem& problem);

}  // namespace KRNXClientParser
