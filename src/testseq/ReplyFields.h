#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testseq/ReplyReader.h"

namespace testseq {

// Decoders of the fields that follow the reply code, one per reply layout. Each returns true
// when the reply was read completely; on false the reader's problem() says what was missing
// and the fields hold what arrived before.

// The reply code; 0 when it could not be read.
uint32_t readReplyCode(ReplyReader& reader);

// One number that carries nothing (log level, abort, quit).
bool readAcknowledgement(ReplyReader& reader);

// A count n, then one number when n is `expectedCount` (or, with expectedCount 0, whenever n
// is not 0).
struct OptionalNumber {
  uint32_t count = 0;
  bool present = false;
  uint32_t value = 0;
};
bool readOptionalNumber(ReplyReader& reader, uint32_t expectedCount, OptionalNumber& out);

// A count n, then the texts and the number of a variable when n is 5 (by index: index text,
// name, first text, second text) or 3 (by name: first text, second text).
struct VariableFields {
  uint32_t count = 0;
  bool present = false;
  std::string indexText;
  std::string name;
  std::string firstText;
  std::string secondText;
  uint32_t number = 0;
};
bool readVariableByIndex(ReplyReader& reader, VariableFields& out);
bool readVariableByName(ReplyReader& reader, VariableFields& out);

// A count n, then three texts when n is 3.
struct VersionFields {
  uint32_t count = 0;
  bool present = false;
  std::string texts[3];
};
bool readVersions(ReplyReader& reader, VersionFields& out);

// A count n, then n records of number, text, number, number, text, text, text.
struct RuntimeErrorFields {
  uint32_t firstNumber = 0;
  std::string firstText;
  uint32_t secondNumber = 0;
  uint32_t thirdNumber = 0;
  std::string secondText;
  std::string thirdText;
  std::string fourthText;
};
bool readRuntimeErrors(ReplyReader& reader, std::vector<RuntimeErrorFields>& out);

}  // namespace testseq
