#pragma once

#include <cstdint>
#include <string>

// One row of the version table: the version of one component of the database file.
class RdbVersion {
 public:
  RdbVersion() = default;
  RdbVersion(std::string component, std::string version)
      : Component(std::move(component)), Version(std::move(version)) {}
  RdbVersion(const RdbVersion&) = default;
  RdbVersion(RdbVersion&&) noexcept = default;
  RdbVersion& operator=(const RdbVersion&) = default;
  RdbVersion& operator=(RdbVersion&&) noexcept = default;
  virtual ~RdbVersion() = default;

  uint16_t VersionEntryId = 0;  // row key
  std::string Component;
  std::string Version;
};
