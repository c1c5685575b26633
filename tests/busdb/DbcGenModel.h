#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "busdb/DBCGenerator.h"

namespace dbcgentest {

// A message set described as plain values: the tests fill a generator from it and derive from
// it, independently of the writer, what a reader of the file must find.
struct SignalSpec {
  explicit SignalSpec(std::string signalName, uint8_t start = 0, uint8_t bits = 8)
      : name(std::move(signalName)), startBit(start), length(bits) {}

  std::string name;
  uint8_t startBit = 0;
  uint8_t length = 8;
  bool intel = true;
  int32_t valueType = 1;
  double factor = 1;
  double offset = 0;
  double minimum = 0;
  double maximum = 0;
  std::string unit;
  int32_t multiplexType = 0;
  uint32_t multiplexValue = 0;
  std::vector<std::string> receivers;
  std::string comment;
  std::vector<std::pair<uint32_t, std::string>> values;
};

struct MessageSpec {
  uint32_t id = 0;
  std::string name;
  uint8_t dlc = 8;
  std::string sender;
  std::string comment;
  std::vector<SignalSpec> signals;
};

// Fills a generator through the caller's calling order; false when any setter refuses.
bool fillGenerator(DBCGenerator& generator, const std::vector<MessageSpec>& messages);

// The JSON document tests/support/dbcdump.py writes for a file holding these messages.
std::string expectedDump(const std::vector<MessageSpec>& messages);

// Runs dbcdump.py on the file; the JSON text, or "failed: " and what the script said.
std::string dumpWithCanmatrix(const std::string& dbcPath, const std::string& scratchFolder);

}  // namespace dbcgentest
