#include "simlogger/SimScript.h"

#include <cctype>
#include <sstream>

namespace simlogger {

namespace {

std::string trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

long parseNumber(const std::string& word, long max, const char* what) {
  size_t used = 0;
  long value = 0;
  try {
    value = std::stol(word, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != word.size() || value < 0 || value > max) throw ScriptError(std::string("bad ") + what + ": " + word);
  return value;
}

std::string restOf(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  return trim(rest);
}

Step parseStep(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  Step step;
  if (word == "answer") {
    std::string id;
    in >> id;
    step.answerId = static_cast<uint8_t>(parseNumber(id, 255, "protocol ID"));
    in >> word;
  }
  if (word == "ok") {
    step.kind = Step::Kind::Ok;
    step.bytes = parseHex(restOf(in));
  } else if (word == "error" || word == "progress") {
    step.kind = word == "error" ? Step::Kind::Error : Step::Kind::Progress;
    std::string code;
    in >> code;
    step.code = static_cast<uint8_t>(parseNumber(code, 255, "code"));
    step.text = restOf(in);
  } else if (word == "silent" || word == "close") {
    step.kind = word == "silent" ? Step::Kind::Silent : Step::Kind::Close;
    if (!restOf(in).empty()) throw ScriptError("\"" + word + "\" takes nothing: \"" + text + "\"");
  } else if (word == "after") {
    std::string ms;
    in >> ms;
    step.kind = Step::Kind::After;
    step.delayMs = static_cast<int>(parseNumber(ms, 60000, "delay"));
  } else if (word == "raw") {
    step.kind = Step::Kind::Raw;
    step.bytes = parseHex(restOf(in));
  } else {
    throw ScriptError("unknown step: \"" + text + "\"");
  }
  if (step.answerId && step.kind != Step::Kind::Ok && step.kind != Step::Kind::Error &&
      step.kind != Step::Kind::Progress)
    throw ScriptError("\"answer\" needs ok, error or progress: \"" + text + "\"");
  return step;
}

}  // namespace

const Rule* Script::find(uint8_t protocolId) const {
  const auto it = requests.find(protocolId);
  if (it != requests.end()) return &it->second;
  return fallback ? &*fallback : nullptr;
}

std::vector<uint8_t> parseHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2 != 0) throw ScriptError("odd number of hex digits: " + text);
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
      throw ScriptError("not hex: " + text);
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string toHex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

Rule parseSteps(const std::string& text) {
  Rule rule;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ';')) {
    part = trim(part);
    // "after 300 ok 01" is a delay and the step it delays.
    while (part.rfind("after ", 0) == 0) {
      std::istringstream words(part);
      std::string keyword, ms;
      words >> keyword >> ms;
      rule.push_back(parseStep(keyword + " " + ms));
      part = restOf(words);
    }
    if (!part.empty()) rule.push_back(parseStep(part));
  }
  if (rule.empty()) throw ScriptError("a rule needs at least one step");
  return rule;
}

Script parseScript(const std::string& text) {
  Script script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    line = trim(line);
    if (line.empty()) continue;
    try {
      std::istringstream words(line);
      std::string keyword;
      words >> keyword;
      if (keyword == "request") {
        std::string id;
        words >> id;
        const auto protocolId = static_cast<uint8_t>(parseNumber(id, 255, "protocol ID"));
        script.requests[protocolId] = parseSteps(restOf(words));
      } else if (keyword == "default") {
        script.fallback = parseSteps(restOf(words));
      } else {
        throw ScriptError("unknown keyword \"" + keyword + "\"");
      }
    } catch (const ScriptError& e) {
      throw ScriptError("script line " + std::to_string(number) + ": " + e.what());
    }
  }
  return script;
}

}  // namespace simlogger
