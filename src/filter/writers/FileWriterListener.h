#pragma once

#include <cstdint>
#include <string>

// Told by the complex filter's output writers about their files: whether an existing file may
// be replaced, and every file that was completed under its final name.
class FileWriterListener {
 public:
  virtual ~FileWriterListener() = default;
  // A file is complete at finalPath; startTime (µs UTC) is its first data's, timeZone the
  // time zone of the trace it came from.
  virtual void fileClosed(const std::string& finalPath, uint64_t startTime, const std::string& timeZone) = 0;
  // Whether the existing file at path may be replaced by a new one.
  virtual bool mayOverwrite(const std::string& path) = 0;
};
