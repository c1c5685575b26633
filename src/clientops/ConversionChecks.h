#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ConversionHost;
class ConversionRunHost;
class ConversionSet;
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
//
// checkConversionRequest, after the reset of the run and before any file is selected, checks
// what the set asks for; the first request that cannot be met fails the run, nothing written:
//   a channel the data lack                 34 "CAN #2 of mainboard 0: no such channel in the data"
//   a format id the library lacks           43 "NO_SUCH_FORMAT: no such output format (for CAN #1 ...)"
//   a format that does not take the channel 43 "GPX takes no CAN channels (CAN #1 of mainboard 26)"
//   a signal format without a bus database  43 "MDF_CAN_SIG needs a bus database for CAN #1 ..."
// A refusal is logged, shows status text 15 and goes to the loggers' displays as an error.
// The channels of a set that passes are the image's own (ConversionSet::validate), so the
// selection, the writers and the output names all speak of the channel whose data they hold.
// Channels whose format is FILTER_FORMAT write nothing and are not checked against formats.
class ConversionChecks {
 public:
  static constexpr const char* kLogTag = "KRNXClient::checkConversionConditions";
  static constexpr const char* kRequestLogTag = "KRNXClient::checkConversionRequest";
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
  static constexpr int32_t kErrorFormat = 43;
  static constexpr int32_t kErrorException = 51;
  static constexpr int32_t kErrorUnknown = 53;
  static constexpr int32_t kErrorDiskSpace = 57;
  static constexpr int32_t kErrorConfigBackup = 60;
  static constexpr int32_t kErrorNamePattern = 91;
  static constexpr int32_t kErrorAborted = 49;
  static constexpr int32_t kErrorStructuredException = 101;

  static bool checkConversionConditions(ConversionHost& host, const IConversionSet* set, const std::string& target);
  static bool checkConversionRequest(ConversionRunHost& host, ConversionSet& set);
  // Whether a trace-cutter name pattern can name files: not empty, none of the forbidden
  // characters.
  static bool isValidNamePattern(const std::string& pattern);
};
