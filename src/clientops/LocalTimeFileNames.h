#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ClientLogHandler.h"

class BlockRecoveryListener;
class RdbTraceBlock;

// Renames the trace files of an offline data set folder so that their names show each block's
// start and end in the local time of the block's own zone, followed by the offsets to UTC, and
// stores the new names in the set's reference database. Corrupt trace files are recovered
// first. A name that already has this form is rebuilt to the same text and left alone.
//
// A block's folder and file name come from the set's database: a row whose file would lie
// outside the set's "data/" folder, or that is reached through a link, is not renamed (error 23
// for it; the run goes on), and a rename never replaces an existing file, so two rows that
// map to one name cannot make one file disappear.
//
// The caller holds the client's set-up mutex for the whole run.
class LocalTimeFileNames {
 public:
  // Client error codes and status texts used here.
  static constexpr int32_t kErrCreateFolder = 20;
  static constexpr int32_t kErrPathNotFound = 21;
  static constexpr int32_t kErrReadFile = 22;
  static constexpr int32_t kErrWriteFile = 23;
  static constexpr int32_t kErrOpenDatabase = 31;
  static constexpr int32_t kErrInvalidOfflineSet = 46;
  static constexpr int32_t kTextRecoveryFailed = 83;
  static constexpr int32_t kTextWriteDenied = 84;
  static constexpr int32_t kTextNotForZip = 85;

  // What the client lends the renaming.
  class Host {
   public:
    virtual std::string clientText(int32_t number) = 0;
    virtual std::string errorText(int32_t code) = 0;
    virtual std::string temporaryFolder() = 0;
    // Receives status text 32 when corrupt files are found; may be null.
    virtual BlockRecoveryListener* recoveryListener() = 0;
    virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

   protected:
    ~Host() = default;
  };

  explicit LocalTimeFileNames(Host& host) : host_(host) {}

  // True when the run reached the end of the block list (a single rename may still have failed:
  // then code is 23 and text its new path). False with code and text set otherwise.
  bool renameSet(const std::string& path, int32_t& code, std::string& text);

  // ---- names, without side effects

  // "%d%02d%02d_%02d%02d%02d" in the zone (the host's when empty); "invalid_timestamp" when
  // it cannot be converted.
  static std::string localTimeText(uint64_t timeUs, const std::string& zone);
  // The whole minutes from the local time back to UTC: sign and at least three digits
  // ("-060" an hour east of Greenwich); "----" when the time cannot be converted.
  static std::string offsetText(uint64_t timeUs, const std::string& zone);
  // The block's local-time file name, built from its current one; the current one when it
  // has not the expected form.
  static std::string blockFileName(const RdbTraceBlock& block);

 private:
  Host& host_;
};
