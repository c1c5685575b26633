/*
 * Turns the text of a script into rules for answering requests and looks them up again.
 * parseScript takes the text line by line, a rule set is split at "|" into one rule per
 * occurrence, a rule at ";" into steps, and parseStep reads one step word by word from a stream.
 * What a level rejects is thrown as ScriptError, to which parseScript adds the line number. Files
 * named by a script are not opened here; their paths are only kept in the steps.
 */
#include "simlogger/SimScript.h"

#include <arpa/inet.h>

#include <algorithm>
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

// Base 0 lets the prefix choose the base: "0x17" is 23 and "010" is 8. Comparing used with the
// word's length rejects trailing characters, as in "12x", where stol stops after 2 of 3.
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

// Takes what the stream has not yet read; the blank that >> leaves behind the last word is trimmed
// away.
std::string restOf(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  return trim(rest);
}

// A text behind a length of `width` bytes (1 or 2, big-endian).
std::vector<uint8_t> lengthText(const std::string& text, int width) {
  const size_t max = width == 1 ? 0xFF : 0xFFFF;
  if (text.size() > max) throw ScriptError("text too long for its length field: " + text.substr(0, 40) + "...");
  std::vector<uint8_t> bytes;
  // The high byte comes first: a text of 300 bytes gets 01 2c.
  if (width == 2) bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
  bytes.push_back(static_cast<uint8_t>(text.size() & 0xFF));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// Paths on the logger are absolute and stay inside the served tree.
std::string checkedRemotePath(const std::string& path) {
  if (path.empty() || path[0] != '/') throw ScriptError("a path on the logger starts with \"/\": " + path);
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');)
    if (part == "..") throw ScriptError("a path on the logger has no \"..\": " + path);
  return path;
}

// "text T", "hex H", "from FILE", "size N" or nothing: the content of a written file.
void parseContent(std::istringstream& in, Step& step) {
  std::string how;
  in >> how;
  if (how.empty()) return;
  if (how == "text") {
    const std::string text = restOf(in);
    step.bytes.assign(text.begin(), text.end());
  } else if (how == "hex") {
    step.bytes = parseHex(restOf(in));
  } else if (how == "from") {
    step.sourceFile = restOf(in);
    if (step.sourceFile.empty()) throw ScriptError("\"from\" needs a file");
  } else if (how == "size") {
    std::string count;
    in >> count;
    const long size = parseNumber(count, 64L * 1024 * 1024, "size");
    // A pattern that does not repeat every few bytes, so a misplaced block shows.
    step.bytes.resize(static_cast<size_t>(size));
    // The i / 251 term shifts the pattern: i * 7 alone would start again at byte 256, but there
    // the value is 1, while byte 0 is 0.
    for (size_t i = 0; i < step.bytes.size(); ++i) step.bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    if (!restOf(in).empty()) throw ScriptError("\"size\" takes one number");
  } else {
    throw ScriptError("file content is \"text\", \"hex\", \"from\" or \"size\", not \"" + how + "\"");
  }
}

void parseRestart(std::istringstream& in, Step& step) {
  step.kind = Step::Kind::Restart;
  std::string when;
  in >> when;
  // -1 stands for a logger that does not come back; other delays are milliseconds, up to ten
  // minutes.
  step.delayMs = when == "never" ? -1 : static_cast<int>(parseNumber(when, 600000, "restart delay"));
  for (std::string option; in >> option;) {
    std::string value;
    in >> value;
    if (option == "at") {
      in_addr address{};
      if (::inet_pton(AF_INET, value.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127)
        throw ScriptError("a restarted logger comes back on a loopback address, not \"" + value + "\"");
      step.path = value;
    } else if (option == "ftp" && (value == "silent" || value == "close" || value == "up")) {
      // Both flags are set anew each time, so the last "ftp" option wins; "close" leaves both
      // false.
      step.silentFtp = value == "silent";
      step.keepFtp = value == "up";
    } else {
      throw ScriptError("unknown restart option \"" + option + " " + value + "\"");
    }
  }
}

void parseStep(const std::string& text, Rule& rule) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  Step step;
  // Reads the prefixes in whatever order they come until a word is none of them; that word is the
  // step. "answer 0x24 ok 01" sets answerId to 36 and leaves "ok".
  for (;;) {
    std::string value;
    if (word == "answer") {
      in >> value;
      step.answerId = static_cast<uint8_t>(parseNumber(value, 255, "protocol ID"));
    } else if (word == "ownid") {
      in >> value;
      step.ownId = static_cast<uint8_t>(parseNumber(value, 255, "own identifier"));
    } else if (word == "short") {
      in >> value;
      step.announcedLength = static_cast<uint16_t>(parseNumber(value, 0xFFFF, "announced length"));
    } else {
      break;
    }
    in >> word;
  }
  if (word == "ok") {
    step.kind = Step::Kind::Ok;
    std::string rest = restOf(in);
    // A "t" is no hex digit, so this prefix cannot be mistaken for a payload. "text1 ab" gives 02
    // 61 62, "text2 ab" gives 00 02 61 62.
    if (rest.rfind("text1", 0) == 0 || rest.rfind("text2", 0) == 0) {
      const int width = rest[4] == '1' ? 1 : 2;
      step.bytes = lengthText(trim(rest.substr(5)), width);
    } else {
      step.bytes = parseHex(rest);
    }
  } else if (word == "error" || word == "progress") {
    step.kind = word == "error" ? Step::Kind::Error : Step::Kind::Progress;
    std::string code;
    in >> code;
    step.code = static_cast<uint8_t>(parseNumber(code, 255, "code"));
    step.text = restOf(in);
    if (step.text.size() > 255) throw ScriptError("text too long for its length byte");
  } else if (word == "error2" || word == "keyerror") {
    // Both are error answers with a layout of their own: built here as a status step.
    std::string code, type;
    in >> code;
    // The script names the type before the text, since the text runs to the end of the step, but
    // the answer carries it last: "keyerror 5 2 no" gives 05 02 6e 6f 02.
    if (word == "keyerror") in >> type;
    step.kind = Step::Kind::Status;
    step.code = 2;
    step.bytes.push_back(static_cast<uint8_t>(parseNumber(code, 255, "code")));
    const std::vector<uint8_t> text = lengthText(restOf(in), word == "error2" ? 2 : 1);
    step.bytes.insert(step.bytes.end(), text.begin(), text.end());
    if (word == "keyerror") step.bytes.push_back(static_cast<uint8_t>(parseNumber(type, 255, "error type")));
  } else if (word == "status") {
    std::string status;
    in >> status;
    step.kind = Step::Kind::Status;
    step.code = static_cast<uint8_t>(parseNumber(status, 255, "status"));
    step.bytes = parseHex(restOf(in));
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
  } else if (word == "write" || word == "prepare") {
    std::string width = "0";
    if (word == "prepare") in >> width;
    if (width != "0" && width != "1" && width != "2") throw ScriptError("\"prepare\" takes the length width 1 or 2");
    std::string path;
    in >> path;
    step.kind = Step::Kind::Write;
    step.path = checkedRemotePath(path);
    parseContent(in, step);
    // "prepare" becomes two steps: the file is written first, then an OK answer tells the client
    // its path, so the file is there when the client fetches it.
    if (word == "prepare") {
      rule.push_back(step);
      Step answer;
      answer.kind = Step::Kind::Ok;
      answer.bytes = lengthText(path, width == "1" ? 1 : 2);
      rule.push_back(answer);
      return;
    }
  } else if (word == "restart") {
    parseRestart(in, step);
  } else {
    throw ScriptError("unknown step: \"" + text + "\"");
  }
  if (step.answerId && step.kind != Step::Kind::Ok && step.kind != Step::Kind::Error &&
      step.kind != Step::Kind::Progress && step.kind != Step::Kind::Status)
    throw ScriptError("\"answer\" needs ok, error, progress or status: \"" + text + "\"");
  if ((step.ownId || step.announcedLength) && step.kind != Step::Kind::Ok && step.kind != Step::Kind::Status)
    throw ScriptError("\"ownid\" and \"short\" need ok or status: \"" + text + "\"");
  rule.push_back(step);
}

}  // namespace

// The last rule serves all later occurrences: with two rules, occurrences 0, 1 and 2 get rules 0,
// 1 and 1. The list must not be empty, or size() - 1 would wrap around; parseRuleSet sees to that.
const Rule& RuleSet::forOccurrence(size_t occurrence) const {
  return byOccurrence[std::min(occurrence, byOccurrence.size() - 1)];
}

// A rule for the ID goes before the default. The result points into this object and is null when
// neither exists.
const RuleSet* Rules::find(uint8_t protocolId) const {
  const auto it = requests.find(protocolId);
  if (it != requests.end()) return &it->second;
  return fallback ? &*fallback : nullptr;
}

const Rule* Script::find(uint8_t protocolId) const {
  const auto it = destinations.find(kClientHandler);
  if (it == destinations.end()) return nullptr;
  const RuleSet* rules = it->second.find(protocolId);
  return rules ? &rules->forOccurrence(0) : nullptr;
}

std::vector<uint8_t> parseHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2 != 0) throw ScriptError("odd number of hex digits: " + text);
  for (size_t i = 0; i < digits.size(); i += 2) {
    // Both characters are tested first because stoi would take "1x" as 1 without an error.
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
  // The split comes before any step is read, so a step's text cannot contain ";". Empty parts are
  // skipped below.
  while (std::getline(in, part, ';')) {
    part = trim(part);
    // "after 300 ok 01" is a delay and the step it delays.
    while (part.rfind("after ", 0) == 0) {
      std::istringstream words(part);
      std::string keyword, ms;
      words >> keyword >> ms;
      // For "after 300 ok 01" this adds the delay as its own step and goes on with "ok 01";
      // several delays in a row are taken one by one.
      parseStep(keyword + " " + ms, rule);
      part = restOf(words);
    }
    if (!part.empty()) parseStep(part, rule);
  }
  if (rule.empty()) throw ScriptError("a rule needs at least one step");
  return rule;
}

RuleSet parseRuleSet(const std::string& text) {
  RuleSet rules;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, '|')) rules.byOccurrence.push_back(parseSteps(part));
  // getline gives no piece for nothing behind a final "|", so that case is tested here; an empty
  // piece further forward already fails in parseSteps.
  if (rules.byOccurrence.empty() || (!text.empty() && text.back() == '|'))
    throw ScriptError("every occurrence needs a rule: \"" + text + "\"");
  return rules;
}

// A comment starts at a "#" that begins the line or follows a blank, so that texts such as
// the logger's firmware progress "STEP#3" can stand in a rule.
static size_t scriptCommentStart(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
  }
  // Without a comment this is the line's length, so the caller's erase removes nothing.
  return line.size();
}

Script parseScript(const std::string& text) {
  Script script;
  // Holds for all following lines until a "destination" line changes it, also for those marked
  // "restarted".
  std::string destination = Script::kClientHandler;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number matches the script's text.
    ++number;
    line.erase(scriptCommentStart(line));
    line = trim(line);
    if (line.empty()) continue;
    try {
      std::istringstream words(line);
      std::string keyword;
      words >> keyword;
      std::map<std::string, Rules>* target = &script.destinations;
      if (keyword == "restarted") {
        target = &script.restarted;
        words >> keyword;
      }
      if (keyword == "request") {
        std::string id;
        words >> id;
        // A later line for the same ID replaces the earlier one.
        const auto protocolId = static_cast<uint8_t>(parseNumber(id, 255, "protocol ID"));
        (*target)[destination].requests[protocolId] = parseRuleSet(restOf(words));
      } else if (keyword == "default") {
        (*target)[destination].fallback = parseRuleSet(restOf(words));
      } else if (keyword == "destination" && target == &script.destinations) {
        destination = restOf(words);
        if (destination.empty() || destination.size() > 255 || destination.find(' ') != std::string::npos)
          throw ScriptError("a destination is one bus name");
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
