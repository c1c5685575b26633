#include "filter/expression/ExpParser.h"

#include <bit>
#include <cmath>
#include <exception>
#include <mutex>
#include <set>
#include <sstream>

#include "filter/expression/ExpGrammar.h"
#include "filter/signals/BaseSignal.h"

namespace expparser {

constexpr uint64_t kInvalidBits = 0xFFF8000000000000ull;
const double kInvalid = std::bit_cast<double>(kInvalidBits);

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<ExpParser*>& registry() {
  static std::set<ExpParser*> parsers;
  return parsers;
}

// The remainder of the operands truncated toward zero and taken as unsigned 64-bit numbers (a
// negative one as its two's-complement pattern). Invalid where no such number exists: a right
// operand that truncates to 0, an operand outside [-2^63, 2^64).
double modulo(double left, double right) {
  const auto asUnsigned = [](double value, uint64_t& out) {
    const double t = std::trunc(value);
    if (!(t >= -9223372036854775808.0 && t < 18446744073709551616.0)) return false;
    out = t < 0 ? static_cast<uint64_t>(static_cast<int64_t>(t)) : static_cast<uint64_t>(t);
    return true;
  };
  uint64_t l = 0, r = 0;
  if (!asUnsigned(left, l) || !asUnsigned(right, r) || r == 0) return kInvalid;
  return static_cast<double>(l % r);
}

// a when the condition holds, else b, without a branch: conditions over measured values are
// as often true as false, so a jump on them is mispredicted half the time.
inline double pick(bool condition, double a, double b) {
  const uint64_t mask = 0 - static_cast<uint64_t>(condition);
  return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) | (std::bit_cast<uint64_t>(b) & ~mask));
}

inline double truth(bool condition) { return pick(condition, 1.0, 0.0); }

// The result of a routine of two operands (L, R).
inline double binary(ExpRoutine routine, double l, double r) {
  const bool invalid = std::isnan(l) | std::isnan(r);
  switch (routine) {
    case ExpRoutine::Equal: return pick(invalid, kInvalid, truth(l == r));
    case ExpRoutine::NotEqual: return pick(invalid, kInvalid, truth(l != r));
    case ExpRoutine::Less: return pick(invalid, kInvalid, truth(l < r));
    case ExpRoutine::LessEqual: return pick(invalid, kInvalid, truth(l <= r));
    case ExpRoutine::Greater: return pick(invalid, kInvalid, truth(l > r));
    case ExpRoutine::GreaterEqual: return pick(invalid, kInvalid, truth(l >= r));
    case ExpRoutine::LogicalAnd:
      // One valid false operand decides without the other (a NaN equals nothing).
      return pick((l == 0.0) | (r == 0.0), 0.0, pick(invalid, kInvalid, 1.0));
    case ExpRoutine::LogicalOr:
      // One valid operand above 0 decides without the other.
      return pick(invalid, pick((r > 0.0) | (l > 0.0), 1.0, kInvalid), truth((l != 0.0) | (r != 0.0)));
    case ExpRoutine::Add: return l + r;
    case ExpRoutine::Subtract: return l - r;
    case ExpRoutine::Multiply: return l * r;
    case ExpRoutine::Divide: return l / r;
    case ExpRoutine::Modulo: return invalid ? kInvalid : modulo(l, r);
    default: return kInvalid;
  }
}

inline double unary(ExpRoutine routine, double v) {
  if (routine == ExpRoutine::Not) return pick(std::isnan(v), kInvalid, truth(v == 0.0));
  if (routine == ExpRoutine::Negate) return pick(std::isnan(v), kInvalid, -v);
  return pick(std::isnan(v), kInvalid, v);
}

inline double valueOf(BaseSignal* signal) {
  double value = 0;
  const bool valid = signal->readValue(value);
  return pick(valid, value, kInvalid);
}

}  // namespace expparser

const char* expRoutineName(ExpRoutine routine) {
  switch (routine) {
    case ExpRoutine::LoadConstant: return "load constant";
    case ExpRoutine::LoadSignal: return "load signal";
    case ExpRoutine::D2Bool: return "D2BOOL";
    case ExpRoutine::Equal: return "EQ";
    case ExpRoutine::NotEqual: return "NE";
    case ExpRoutine::Less: return "LT";
    case ExpRoutine::LessEqual: return "LE";
    case ExpRoutine::Greater: return "GT";
    case ExpRoutine::GreaterEqual: return "GE";
    case ExpRoutine::Not: return "NOT";
    case ExpRoutine::LogicalAnd: return "LAND";
    case ExpRoutine::LogicalOr: return "LOR";
    case ExpRoutine::Add: return "ADD";
    case ExpRoutine::Subtract: return "SUB";
    case ExpRoutine::Multiply: return "MUL";
    case ExpRoutine::Divide: return "DIV";
    case ExpRoutine::Modulo: return "MOD";
    case ExpRoutine::Negate: return "NEG";
  }
  return "?";
}

double ExpParser::invalidValue() { return expparser::kInvalid; }

ExpParser::ExpParser(const std::string& expression, signalRegistry_t* registry)
    : expression_(expression), registry_(registry) {
  if (expression.size() > kMaxExpressionBytes) {
    compileError_ = "expression of " + std::to_string(expression.size()) + " bytes is longer than the " +
                    std::to_string(kMaxExpressionBytes) + " bytes taken";
    return;
  }
  int result = 0;
  try {
    // The grammar wants a line: the text and a line feed.
    lexer_.switchInput(expression + "\n");
    result = expParseProgram(*this, lexer_, compileError_);
    if (result != 0 && compileError_.empty()) compileError_ = "parser error";
  } catch (const std::exception& e) {
    compileError_ = e.what();
  }
  // The program no longer needs the text's copy.
  lexer_.switchInput({});
  if (!compileError_.empty()) return;
  std::lock_guard<std::mutex> lock(expparser::registryMutex());
  expparser::registry().insert(this);
}

ExpParser::~ExpParser() {
  std::lock_guard<std::mutex> lock(expparser::registryMutex());
  expparser::registry().erase(this);
}

void ExpParser::noteLoad() {
  stack_.reserve(program_.size());
  stepsBuilt_ = false;
}

void ExpParser::add(std::string_view name) {
  BaseSignal* signal = BaseSignal::findSignal(std::string(name), registry_);
  if (signal == nullptr) {
    bool listed = false;
    for (const std::string& unknown : unknownSignals_) listed = listed || unknown == name;
    if (!listed) unknownSignals_.emplace_back(name);
    addConstant(0.0);
    return;
  }
  ExpInstruction step;
  step.routine = ExpRoutine::LoadSignal;
  step.signal = signal;
  step.name = std::string(name);
  program_.push_back(std::move(step));
  signals_.insert(signal);
  noteLoad();
}

void ExpParser::addConstant(double value) {
  ExpInstruction step;
  step.routine = ExpRoutine::LoadConstant;
  step.constant = value;
  program_.push_back(std::move(step));
  noteLoad();
}

void ExpParser::addOperation(ExpRoutine routine) {
  ExpInstruction step;
  step.routine = routine;
  program_.push_back(std::move(step));
  stepsBuilt_ = false;
}

bool ExpParser::operandCheckFailed(unsigned needed, uint64_t held) {
  evaluationError_ = "Less than " + std::to_string(needed) + " elements on bool stack (" + std::to_string(held) + ")";
  return true;
}

// Each step runs a routine made for its operator and the places of its operands, so that
// evaluation takes one call per step and no decisions besides the operator's own. The top
// value stays in a register from one step to the next: a step's result is mostly the next
// one's operand, and a round trip through memory would chain every step to the one before.
template <ExpRoutine R, ExpParser::Operand L, ExpParser::Operand Rk>
ExpParser::Stack ExpParser::runStep(const Step& step, double* top, double tos) {
  using namespace expparser;
  const auto fetch = [](Operand kind, double constant, BaseSignal* signal) {
    return kind == Operand::Constant ? constant : valueOf(signal);
  };
  if constexpr (R == ExpRoutine::LoadConstant) {
    *top = tos;
    return {top + 1, step.rightConstant};
  } else if constexpr (R == ExpRoutine::LoadSignal) {
    *top = tos;
    return {top + 1, valueOf(step.rightSignal)};
  } else if constexpr (R == ExpRoutine::Not || R == ExpRoutine::Negate) {
    if constexpr (Rk == Operand::Stack) {
      return {top, unary(R, tos)};
    } else {
      *top = tos;
      return {top + 1, unary(R, fetch(Rk, step.rightConstant, step.rightSignal))};
    }
  } else if constexpr (L == Operand::Stack && Rk == Operand::Stack) {
    return {top - 1, binary(R, top[-1], tos)};
  } else if constexpr (L == Operand::Stack) {
    return {top, binary(R, tos, fetch(Rk, step.rightConstant, step.rightSignal))};
  } else if constexpr (Rk == Operand::Stack) {
    return {top, binary(R, fetch(L, step.leftConstant, step.leftSignal), tos)};
  } else {
    *top = tos;
    const double r = fetch(Rk, step.rightConstant, step.rightSignal);
    return {top + 1, binary(R, fetch(L, step.leftConstant, step.leftSignal), r)};
  }
}

template <ExpRoutine R, ExpParser::Operand L>
ExpParser::StepRoutine ExpParser::stepRoutine(Operand right) {
  switch (right) {
    case Operand::Constant: return &runStep<R, L, Operand::Constant>;
    case Operand::Signal: return &runStep<R, L, Operand::Signal>;
    default: return &runStep<R, L, Operand::Stack>;
  }
}

template <ExpRoutine R>
ExpParser::StepRoutine ExpParser::stepRoutine(Operand left, Operand right) {
  switch (left) {
    case Operand::Constant: return stepRoutine<R, Operand::Constant>(right);
    case Operand::Signal: return stepRoutine<R, Operand::Signal>(right);
    default: return stepRoutine<R, Operand::Stack>(right);
  }
}

ExpParser::StepRoutine ExpParser::stepRoutine(ExpRoutine routine, Operand left, Operand right) {
  using R = ExpRoutine;
  switch (routine) {
    case R::LoadConstant: return &runStep<R::LoadConstant, Operand::Stack, Operand::Constant>;
    case R::LoadSignal: return &runStep<R::LoadSignal, Operand::Stack, Operand::Signal>;
    case R::Not: return stepRoutine<R::Not, Operand::Stack>(right);
    case R::Negate: return stepRoutine<R::Negate, Operand::Stack>(right);
    case R::Equal: return stepRoutine<R::Equal>(left, right);
    case R::NotEqual: return stepRoutine<R::NotEqual>(left, right);
    case R::Less: return stepRoutine<R::Less>(left, right);
    case R::LessEqual: return stepRoutine<R::LessEqual>(left, right);
    case R::Greater: return stepRoutine<R::Greater>(left, right);
    case R::GreaterEqual: return stepRoutine<R::GreaterEqual>(left, right);
    case R::LogicalAnd: return stepRoutine<R::LogicalAnd>(left, right);
    case R::LogicalOr: return stepRoutine<R::LogicalOr>(left, right);
    case R::Add: return stepRoutine<R::Add>(left, right);
    case R::Subtract: return stepRoutine<R::Subtract>(left, right);
    case R::Multiply: return stepRoutine<R::Multiply>(left, right);
    case R::Divide: return stepRoutine<R::Divide>(left, right);
    case R::Modulo: return stepRoutine<R::Modulo>(left, right);
    case R::D2Bool: break;
  }
  return nullptr;
}

void ExpParser::buildSteps() {
  steps_.clear();
  const auto isLoad = [](const Step& s) {
    return s.routine == ExpRoutine::LoadConstant || s.routine == ExpRoutine::LoadSignal;
  };
  const auto operand = [](const Step& load, Operand& kind, double& constant, BaseSignal*& signal) {
    kind = load.routine == ExpRoutine::LoadConstant ? Operand::Constant : Operand::Signal;
    constant = load.rightConstant;
    signal = load.rightSignal;
  };
  // Depth of the stack the steps need, and whether any step takes more than there is.
  int64_t depth = 0;
  stepsSafe_ = true;
  for (const ExpInstruction& in : program_) {
    const unsigned needed = expOperandCount(in.routine);
    if (depth < static_cast<int64_t>(needed)) stepsSafe_ = false;
    depth += 1 - static_cast<int64_t>(needed);
    Step step{nullptr, in.routine, Operand::Stack, Operand::Stack, 0.0, 0.0, nullptr, nullptr};
    switch (in.routine) {
      case ExpRoutine::LoadConstant:
        step.right = Operand::Constant;
        step.rightConstant = in.constant;
        break;
      case ExpRoutine::LoadSignal:
        step.right = Operand::Signal;
        step.rightSignal = in.signal;
        break;
      case ExpRoutine::D2Bool: continue;  // a number as a condition keeps its value
      case ExpRoutine::Not:
      case ExpRoutine::Negate:
        if (!steps_.empty() && isLoad(steps_.back())) {
          operand(steps_.back(), step.right, step.rightConstant, step.rightSignal);
          steps_.pop_back();
        }
        break;
      default:
        // In postfix order the values of R and L are the last two complete steps: loads there
        // are the operands themselves.
        if (!steps_.empty() && isLoad(steps_.back())) {
          operand(steps_.back(), step.right, step.rightConstant, step.rightSignal);
          steps_.pop_back();
          if (!steps_.empty() && isLoad(steps_.back())) {
            operand(steps_.back(), step.left, step.leftConstant, step.leftSignal);
            steps_.pop_back();
          }
        }
        break;
    }
    steps_.push_back(step);
  }
  for (Step& step : steps_) step.run = stepRoutine(step.routine, step.left, step.right);
  stepsBuilt_ = true;
}

// The stack after the last step: one value, the result unless it is invalid.
bool ExpParser::finishEvaluation(const double* base, double* top, bool& result) {
  const uint64_t count = static_cast<uint64_t>(top - base);
  stack_.setSize(count);
  if (count != 1) {
    evaluationError_ = "stack size wrong at end of program: " + std::to_string(count);
    return false;
  }
  if (std::isnan(*top)) return false;
  result = *top != 0.0;
  return true;
}

bool ExpParser::evaluate(bool& result) {
  using namespace expparser;
  if (!stepsBuilt_) buildSteps();
  if (!stepsSafe_) return evaluateChecked(result);
  result = false;
  if (!evaluationError_.empty()) evaluationError_.clear();
  double* const base = stack_.base();
  // Empty: the first load stores the (meaningless) register value into slot 0, never used.
  Stack stack{base, 0.0};
  for (const Step& step : steps_) stack = step.run(step, stack.top, stack.tos);
  // The top value into its slot, where the stack keeps it.
  if (stack.top != base) *stack.top = stack.tos;
  if (stack.top != base + 1) return finishEvaluation(base, stack.top, result);
  // One value, as a program that compiled leaves: the result unless it is invalid.
  stack_.setSize(1);
  if (std::isnan(stack.tos)) return false;
  result = stack.tos != 0.0;
  return true;
}

bool ExpParser::evaluateChecked(bool& result) {
  using namespace expparser;
  result = false;
  if (!evaluationError_.empty()) evaluationError_.clear();
  double* const base = stack_.base();
  double* top = base;
  for (const ExpInstruction& step : program_) {
    const unsigned needed = expOperandCount(step.routine);
    if (static_cast<uint64_t>(top - base) < needed) {
      operandCheckFailed(needed, static_cast<uint64_t>(top - base));
      stack_.setSize(static_cast<uint64_t>(top - base));
      return false;
    }
    switch (step.routine) {
      case ExpRoutine::LoadConstant: *++top = step.constant; break;
      case ExpRoutine::LoadSignal: *++top = valueOf(step.signal); break;
      case ExpRoutine::D2Bool:
      case ExpRoutine::Not:
      case ExpRoutine::Negate: *top = unary(step.routine, *top); break;
      default: {
        const double r = *top--;
        *top = binary(step.routine, *top, r);
        break;
      }
    }
  }
  return finishEvaluation(base, top, result);
}

std::string ExpParser::listing() const {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  for (const ExpInstruction& step : program_) {
    out << expRoutineName(step.routine);
    if (step.routine == ExpRoutine::LoadConstant) out << ' ' << step.constant;
    if (step.routine == ExpRoutine::LoadSignal) out << ' ' << step.name;
    out << '\n';
  }
  return out.str();
}

void ExpParser::deleteAll() {
  for (;;) {
    ExpParser* first = nullptr;
    {
      std::lock_guard<std::mutex> lock(expparser::registryMutex());
      if (expparser::registry().empty()) return;
      first = *expparser::registry().begin();
    }
    // The destructor leaves the registry.
    delete first;
  }
}

size_t ExpParser::registeredCount() {
  std::lock_guard<std::mutex> lock(expparser::registryMutex());
  return expparser::registry().size();
}

bool ExpParser::isRegistered(const ExpParser* parser) {
  std::lock_guard<std::mutex> lock(expparser::registryMutex());
  return expparser::registry().count(const_cast<ExpParser*>(parser)) != 0;
}
