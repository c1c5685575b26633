#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace simlogger {

// What the simulated logger does with one request, step by step. The script text has one
// rule per line; "#" starts a comment:
//
//   request 0x17 ok 0a0b                     answer OK with payload 0a 0b
//   request 0x05 error 7 logger busy         answer an error, code 7, text "logger busy"
//   request 0x0e progress 10 copy ; progress 60 copy ; ok
//   request 0x20 silent                      never answer
//   request 0x21 after 300 ok 01             answer 300 ms late
//   request 0x22 close                       drop the connection instead of answering
//   request 0x23 answer 0x24 ok 01 ; ok      also answer an ID nobody asked for
//   request 0x25 raw 00ff55aa                write raw bytes (damaged streams)
//   default error 1 not available            rule for every ID without one (else silence)
//
// Steps of one rule are separated by ";". The same step syntax serves the control commands
// that a test writes to the peer's standard input (see SimLogger.h).
struct Step {
  enum class Kind { Ok, Error, Progress, Silent, After, Close, Raw };
  Kind kind = Kind::Silent;
  // The answer's request ID; empty: the ID of the request being answered.
  std::optional<uint8_t> answerId;
  uint8_t code = 0;          // error code or progress percent
  std::string text;          // error or progress text
  std::vector<uint8_t> bytes;  // OK payload or raw bytes
  int delayMs = 0;           // After
};

using Rule = std::vector<Step>;

struct Script {
  std::map<uint8_t, Rule> requests;
  std::optional<Rule> fallback;

  const Rule* find(uint8_t protocolId) const;
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ScriptError with the line number and the reason.
Script parseScript(const std::string& text);
// One rule's steps ("ok 01 ; after 20 ; error 3 x").
Rule parseSteps(const std::string& text);
std::vector<uint8_t> parseHex(const std::string& text);
std::string toHex(const uint8_t* bytes, size_t count);

}  // namespace simlogger
