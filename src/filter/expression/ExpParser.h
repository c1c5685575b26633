#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filter/expression/BaseSignalCompare.h"
#include "filter/expression/ExpInstruction.h"
#include "filter/expression/ExpValueStack.h"
#include "filter/expression/expFlexLexer.h"

struct signalRegistry_t;

// One compiled event expression (the trigger condition of a complex filter) and the stack
// machine that evaluates it against the current values of its signals.
//
// The constructor compiles the text with the expression grammar (an LALR(1) parser generated
// from ExpGrammar.y, fed by expFlexLexer) into a postfix program: the steps of the left
// operand, those of the right operand, then the operator. Signal names are looked up once, in
// the registry given; a name that is not there loads 0 and is listed in getUnknownSignals. A
// text that does not compile (a syntax error, nesting beyond the parser's stack, a text
// longer than kMaxExpressionBytes, exhausted memory) gives a parser whose getCompileError
// says why; its program holds the steps made before the error. Nothing is printed and nothing
// ends the process.
//
// Values are doubles; a condition is 1 or 0; a missing value (a signal never received, or a
// result computed from one) is a NaN. evaluate runs the program without lookups or
// allocation.
//
// Every parser that compiled stands in a process-wide registry until it is destroyed (or
// deleteAll destroys it). A parser is used by one thread at a time; parsers on several threads
// share nothing but the registry, which has its own lock.
class ExpParser {
 public:
  // Longer texts are refused before they are scanned.
  static constexpr size_t kMaxExpressionBytes = 16u << 20;
  // The invalid value the routines produce: the quiet NaN 0xFFF8000000000000.
  static double invalidValue();

  ExpParser(const std::string& expression, signalRegistry_t* registry);
  virtual ~ExpParser();
  ExpParser(const ExpParser&) = delete;
  ExpParser& operator=(const ExpParser&) = delete;

  // Appending steps (the grammar's actions). add loads the named signal, or 0 for a name the
  // registry does not hold.
  void add(std::string_view name);
  void addConstant(double value);
  void addOperation(ExpRoutine routine);

  // Runs the program. True, with result set to whether the value is not 0, when it leaves
  // exactly one valid value; false with result false otherwise (getEvaluationError tells when
  // that was not an invalid value).
  bool evaluate(bool& result);

  // The signals the program loads, each once.
  const BaseSignalSet& getSignals() const { return signals_; }
  const std::string& getExpression() const { return expression_; }
  const std::vector<ExpInstruction>& getProgram() const { return program_; }
  // Empty when the text compiled.
  const std::string& getCompileError() const { return compileError_; }
  bool isCompiled() const { return compileError_.empty(); }
  // Names that load 0 because the registry does not hold them, in the order met, each once.
  const std::vector<std::string>& getUnknownSignals() const { return unknownSignals_; }
  // Why the last evaluation failed other than by an invalid value (a program cut short by a
  // syntax error); empty after a successful one.
  const std::string& getEvaluationError() const { return evaluationError_; }
  // The program as text, one step per line ("load signal x", "LAND").
  std::string listing() const;

  // Destroys every parser of the registry. Only for parsers nobody else owns: a complex filter
  // destroys its own parser.
  static void deleteAll();
  // Parsers that compiled and are not destroyed yet.
  static size_t registeredCount();
  static bool isRegistered(const ExpParser* parser);

 private:
  // The form evaluate runs: the program with every operator whose operands are loads taking
  // them directly, and without the steps that change nothing (D2BOOL). Built from the program
  // when it changed; used only for a program that never takes more values than it has.
  enum class Operand : uint8_t { Stack, Constant, Signal };
  struct Step;
  // The stack between steps: the top value is kept in a register (tos), the values below it
  // in the slots up to top - 1; top - base is the number of values.
  struct Stack {
    double* top;
    double tos;
  };
  // Runs one step; returns the stack after it.
  using StepRoutine = Stack (*)(const Step& step, double* top, double tos);
  struct Step {
    StepRoutine run;
    ExpRoutine routine;
    Operand left;
    Operand right;
    double leftConstant;
    double rightConstant;
    BaseSignal* leftSignal;
    BaseSignal* rightSignal;
  };
  void noteLoad();
  bool operandCheckFailed(unsigned needed, uint64_t held);
  void buildSteps();
  template <ExpRoutine R, Operand L, Operand Rk>
  static Stack runStep(const Step& step, double* top, double tos);
  template <ExpRoutine R, Operand L>
  static StepRoutine stepRoutine(Operand right);
  template <ExpRoutine R>
  static StepRoutine stepRoutine(Operand left, Operand right);
  static StepRoutine stepRoutine(ExpRoutine routine, Operand left, Operand right);
  // The checked run of the program as compiled, for a program that may take more values than
  // it has (a text cut short by an error, steps appended afterwards).
  bool evaluateChecked(bool& result);
  bool finishEvaluation(const double* base, double* top, bool& result);

  std::vector<Step> steps_;
  bool stepsSafe_ = false;
  bool stepsBuilt_ = false;

  std::vector<ExpInstruction> program_;
  ExpValueStack stack_;
  expFlexLexer lexer_;
  std::string expression_;
  BaseSignalSet signals_;
  signalRegistry_t* registry_;
  std::string compileError_;
  std::vector<std::string> unknownSignals_;
  std::string evaluationError_;
};
