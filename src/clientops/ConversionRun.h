#pragma once

#include <cstdint>
#include <string>

class ConversionRunHost;
class ConversionSet;
class IConversionSet;
class MessageBase;

// The standard way from a conversion request to closed output files: checks, reset of the
// conversion state, the set in the log, the file selection, the camera-in-zip question, the
// total size, the events file, the trace data, the camera and audio files, and one judgement.
// Results: 1 success, 0 failure, -1 cancelled. The caller holds the client lock for the run.
// A standard exception becomes error 51; any other leaves for the caller's guard.
class ConversionRun {
 public:
  static constexpr const char* kLogTag = "KRNXClient::convertDataStandard";

  static int32_t convertDataStandard(ConversionRunHost& host, const IConversionSet* set, const std::string& target,
                                     const MessageBase* resume);
};
