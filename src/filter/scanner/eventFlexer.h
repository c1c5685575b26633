#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Lists the signals an event expression names, without parsing the expression: the complex
// filter creates the function-key and input signals of an event from these results before it
// compiles the expression. Anything that is not a signal name is skipped; nothing is an error.
//
// The scanner is flex's reentrant form over one buffer that holds the whole expression: a
// token is read once, however long it is (a scanner that refills its buffer a block at a time
// rescans the token from its start after every block, quadratic in the token's length). Each
// object has a state of its own, so scanners on several threads never meet.
class eventFlexer {
 public:
  // A scanner over the empty text.
  eventFlexer();
  // Scans the whole expression; the results are final when the constructor returns. A text of
  // 2 GiB or more is refused with std::length_error; exhausted memory throws (std::bad_alloc or,
  // inside the generated scanner, std::runtime_error naming it).
  explicit eventFlexer(const std::string& expression);
  ~eventFlexer();

  eventFlexer(const eventFlexer&) = delete;
  eventFlexer& operator=(const eventFlexer&) = delete;

  // Scans until the end of the text; returns 0 there.
  int yylex();
  void clearResults();

  std::set<std::string> signalNames;         // every recognised name, as written
  std::set<std::string> functionKeys;        // "RC.F<n>", "RC.TRG"
  std::map<int32_t, std::string> digitalInputs;  // input number -> "DI.<n>"
  std::map<int32_t, std::string> analogInputs;   // input number -> "AI.<n>"
  std::set<std::string> loggerSignals;
  std::set<std::string> gpsSignals;
  // Occurrences, every one counted; they stop at their largest value instead of wrapping.
  uint16_t canCount = 0;
  uint16_t linCount = 0;
  uint16_t flexRayCount = 0;
  uint16_t functionKeyCount = 0;
  uint16_t digitalCount = 0;
  uint16_t analogCount = 0;
  uint16_t loggerCount = 0;
  uint16_t loggerTimerCount = 0;
  uint16_t gpsCount = 0;
  uint16_t miiCount = 0;

 private:
  // The generated scanner, run as a member so that its rule actions reach the results.
  int scan(void* scanner);
  // Rule actions, with the token's text.
  void addSignal(const char* text, size_t length, uint16_t& counter);
  void addNamed(const char* text, size_t length, std::set<std::string>& kind, uint16_t& counter);
  void startInput(const char* prefix, uint16_t& counter);
  void addInputNumber(const char* text, size_t length, std::map<int32_t, std::string>& inputs);

  // flex's state over a copy of the expression; null for the empty scanner.
  void* scanner_ = nullptr;
  // "AI." or "DI." between an input name's prefix and its number.
  const char* inputPrefix = "";
};
