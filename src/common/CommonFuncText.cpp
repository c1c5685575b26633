#include "common/CommonFunc.h"

std::vector<std::string> CommonFunc::splitString(const std::string& text, const std::string& delimiter,
                                                 bool wholeDelimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t hit = wholeDelimiter ? text.find(delimiter, pos) : text.find_first_of(delimiter, pos);
    if (hit == std::string::npos) {
      pieces.push_back(text.substr(pos));
      break;
    }
    pieces.push_back(text.substr(pos, hit - pos));
    pos = hit + (wholeDelimiter ? delimiter.size() : 1);
  }
  return pieces;
}
