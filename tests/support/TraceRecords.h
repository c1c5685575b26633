#pragma once

// Records for the independent trace file writer (tests/support/qdtwrite.py), as the JSON
// objects it takes. Header-only and free of the test framework, so that the demo logger can
// make its recording with them too.

#include <cstdint>
#include <string>

namespace tracerecords {

// A raw record: message id and payload bytes.
inline std::string rawRecord(uint64_t time, uint16_t id, const std::string& payload) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(payload.size() * 2);
  for (const char c : payload) {
    hex.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    hex.push_back(kDigits[static_cast<uint8_t>(c) & 15]);
  }
  return R"({"kind": "raw", "time": )" + std::to_string(time) + R"(, "id": )" + std::to_string(id) +
         R"(, "payload": ")" + hex + R"("})";
}

inline std::string markerRecord(uint64_t time, int number) {
  return R"({"kind": "marker", "time": )" + std::to_string(time) + R"(, "number": )" + std::to_string(number) + "}";
}

}  // namespace tracerecords
