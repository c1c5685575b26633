#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ConversionHost;
class IConversionSet;

// The checks every conversion runs before it touches anything, and the error codes a
// conversion leaves as the client's last error (or in its conversion error list).
//
// checkConversionConditions, in this order, the first failure ends it with false:
//   not initialised                         29, ERROR line
//   normalised target longer than 247       26 with the normalised path; nothing created
//   target folder cannot be created         20 with the normalised path, ERROR line
//   set not in the registry (released)      33; the folder stays
//   trace cutter on, name pattern empty or
//   holding one of * : ? " < > |            91 with the pattern, and still true: the run goes
//                                           on and ends with result 0 by this last error
// No client lock of its own: the standard run holds it already.
class ConversionChecks {
 public:
  static constexpr const char* kLogTag = "KRNXClient::checkConversionConditions";
  // The client's init state after an initialisation from an offline data set.
  static constexpr int32_t kInitOffline = 2;
  static constexpr size_t kMaxTargetLength = 247;
  static constexpr const char* kForbiddenPatternCharacters = "*:?\"<>|";

  static constexpr int32_t kErrorCreateFolder = 20;
  static constexpr int32_t kErrorPathTooLong = 26;
  static constexpr int32_t kErrorNotInitialised = 29;
  static constexpr int32_t kErrorConversionErrors = 32;
  static constexpr int32_t kErrorSetNotFound = 33;
  static constexpr int32_t kErrorNothingSelected = 34;
  static constexpr int32_t kErrorNullMessage = 38;
  static constexpr int32_t kErrorException = 51;
  static constexpr int32_t kErrorUnknown = 53;
  static constexpr int32_t kErrorDiskSpace = 57;
  static constexpr int32_t kErrorConfigBackup = 60;
  static constexpr int32_t kErrorNamePattern = 91;
  static constexpr int32_t kErrorStructuredException = 101;

  static bool checkConversionConditions(ConversionHost& host, const IConversionSet* set, const std::string& target);
  // Whether a trace-cutter name pattern can name files: not empty, none of the forbidden
  // characters.
  static bool isValidNamePattern(const std::string& pattern);
};
