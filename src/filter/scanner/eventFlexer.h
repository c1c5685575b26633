#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

// The scanner class flex generates for the event rules, under its own name so that other
// scanners of the process can have theirs.
#ifndef yyFlexLexerOnce
#undef yyFlexLexer
#define yyFlexLexer eventFlexLexer
#include <FlexLexer.h>
#endif

// Lists the signals an event expression names, without parsing the expression: the complex
// filter creates the function-key and input signals of an event from these results before it
// compiles the expression. Anything that is not a signal name is skipped; nothing is an error.
class eventFlexer : public eventFlexLexer {
 public:
  eventFlexer();
  // Scans the whole expression; the results are final when the constructor returns.
  explicit eventFlexer(const std::string& expression);
  ~eventFlexer() override;

  eventFlexer(const eventFlexer&) = delete;
  eventFlexer& operator=(const eventFlexer&) = delete;

  // Scans until the end of the input; returns 0 there.
  int yylex() override;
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
  // Rule actions of the generated scanner.
  void addSignal(uint16_t& counter);
  void addNamed(std::set<std::string>& kind, uint16_t& counter);
  void startInput(const char* prefix, uint16_t& counter, int condition);
  void addInputNumber(std::map<int32_t, std::string>& inputs);

  // "AI." or "DI." between an input name's prefix and its number. Kept per scanner so that two
  // filters scanning their events on their own threads do not mix their inputs up.
  const char* inputPrefix = "";
};
