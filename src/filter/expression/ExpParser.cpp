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

void ExpParser::noteLoad() { stack_.reserve(program_.size()); }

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
}

bool ExpParser::operandCheckFailed(unsigned needed, uint64_t held) {
  evaluationError_ = "Less than " + std::to_string(needed) + " elements on bool stack (" + std::to_string(held) + ")";
  return true;
}

bool ExpParser::evaluate(bool& result) {
  using expparser::kInvalid;
  result = false;
  if (!evaluationError_.empty()) evaluationError_.clear();
  double* const base = stack_.base();
  double* top = base;  // the top value's slot; base itself when empty
  for (const ExpInstruction& step : program_) {
    const unsigned needed = expOperandCount(step.routine);
    if (static_cast<uint64_t>(top - base) < needed) {
      operandCheckFailed(needed, static_cast<uint64_t>(top - base));
      stack_.setSize(static_cast<uint64_t>(top - base));
      return false;
    }
    switch (step.routine) {
      case ExpRoutine::LoadConstant: *++top = step.constant; break;
      case ExpRoutine::LoadSignal: {
        double value = 0;
        uint64_t time = 0;
        *++top = step.signal->read(value, time) ? value : kInvalid;
        break;
      }
      case ExpRoutine::D2Bool: break;
      case ExpRoutine::Not: *top = std::isnan(*top) ? kInvalid : (*top == 0.0 ? 1.0 : 0.0); break;
      case ExpRoutine::Negate: *top = std::isnan(*top) ? kInvalid : -*top; break;
      default: {
        const double r = *top--;
        const double l = *top;
        const bool invalid = std::isnan(l) || std::isnan(r);
        double v = 0;
        switch (step.routine) {
          case ExpRoutine::Equal: v = invalid ? kInvalid : (l == r ? 1.0 : 0.0); break;
          case ExpRoutine::NotEqual: v = invalid ? kInvalid : (l != r ? 1.0 : 0.0); break;
          case ExpRoutine::Less: v = invalid ? kInvalid : (l < r ? 1.0 : 0.0); break;
          case ExpRoutine::LessEqual: v = invalid ? kInvalid : (l <= r ? 1.0 : 0.0); break;
          case ExpRoutine::Greater: v = invalid ? kInvalid : (l > r ? 1.0 : 0.0); break;
          case ExpRoutine::GreaterEqual: v = invalid ? kInvalid : (l >= r ? 1.0 : 0.0); break;
          case ExpRoutine::LogicalAnd:
            // One valid false operand decides without the other.
            if (!invalid) v = (l != 0.0 && r != 0.0) ? 1.0 : 0.0;
            else v = (r == 0.0 || l == 0.0) ? 0.0 : kInvalid;
            break;
          case ExpRoutine::LogicalOr:
            // One valid operand above 0 decides without the other.
            if (!invalid) v = (l != 0.0 || r != 0.0) ? 1.0 : 0.0;
            else v = (r > 0.0 || l > 0.0) ? 1.0 : kInvalid;
            break;
          case ExpRoutine::Add: v = l + r; break;
          case ExpRoutine::Subtract: v = l - r; break;
          case ExpRoutine::Multiply: v = l * r; break;
          case ExpRoutine::Divide: v = l / r; break;
          case ExpRoutine::Modulo: v = invalid ? kInvalid : expparser::modulo(l, r); break;
          default: v = kInvalid; break;
        }
        *top = v;
        break;
      }
    }
  }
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
