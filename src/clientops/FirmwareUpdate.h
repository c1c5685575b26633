#pragma once

#include <cstdint>
#include <optional>
#include <string>

class LogInstance;
class QLXMemberList;

// Firmware and power-backup firmware updates of one logger of a client, named by its mainboard
// number. The update sequences are the member's; this decides whether the logger suppresses
// its own restart (the members then restart together), keeps the process-wide update status
// map in step while an update runs, and hands the member's failure back for the client's last
// error. Neither takes the client lock: the member's own lock and the map's serialise them.
class FirmwareUpdate {
 public:
  static constexpr int32_t kErrorNotConnected = 2;
  // Cluster members from this firmware on suppress their own restart.
  static constexpr const char* kClusterSuppressFrom = "3.1.0.1";
  // A single logger suppresses it from the first version up to, not including, the second.
  static constexpr const char* kSingleSuppressFrom = "2.4.6.12";
  static constexpr const char* kSingleSuppressBelow = "3.0.0.1";
  static constexpr const char* kCancelText = "Firmware update     canceled (error)";

  struct Error {
    int32_t code = 0;
    std::string text;
  };
  struct Outcome {
    // The member's result; 0 also when no member has the number.
    int32_t result = 0;
    std::optional<Error> lastError;
  };

  // Whether a logger on `version` suppresses its own restart after the update; memberCount:
  // the loggers of the client.
  static bool suppressesRestart(const std::string& version, size_t memberCount);
  // The mainboard number a request names: decimal digits with an optional sign, within 32 bits.
  // Nothing for anything else, so that a mistyped number never falls back to the first logger.
  static std::optional<int32_t> requestedMainboardNumber(const std::string& text);

  // client: the identity under which the map holds the client's members (never dereferenced).
  // option: the member's update option is whether it equals 1.
  static Outcome updateFirmware(const void* client, QLXMemberList& members, const std::string& mainboardNumber,
                                const std::string& package, int32_t option, const LogInstance& log);
  static Outcome updatePBFirmware(QLXMemberList& members, const std::string& mainboardNumber,
                                  const std::string& package, int32_t option);
};
