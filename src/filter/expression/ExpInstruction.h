#pragma once

#include <cstdint>
#include <string>

class BaseSignal;

// The operations of the expression machine. Each takes its operands off the value stack (the
// right one on top) and leaves its result there; the loads take none and push one value.
enum class ExpRoutine : uint8_t {
  LoadConstant,
  LoadSignal,
  D2Bool,        // a number used as a condition: kept as it is
  Equal,         // numeric and condition ==
  NotEqual,      // numeric and condition !=
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Not,
  LogicalAnd,
  LogicalOr,
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  Negate,
};

// Values each routine takes off the stack.
constexpr unsigned expOperandCount(ExpRoutine routine) {
  switch (routine) {
    case ExpRoutine::LoadConstant:
    case ExpRoutine::LoadSignal: return 0;
    case ExpRoutine::D2Bool:
    case ExpRoutine::Not:
    case ExpRoutine::Negate: return 1;
    default: return 2;
  }
}

// Its name in diagnostics and program listings ("LAND", "load signal").
const char* expRoutineName(ExpRoutine routine);

// One step of a program: the routine and, for a load, its operand; name is the signal name
// of a signal load and empty for every other step.
struct ExpInstruction {
  ExpRoutine routine = ExpRoutine::LoadConstant;
  double constant = 0.0;
  BaseSignal* signal = nullptr;
  std::string name;
};
