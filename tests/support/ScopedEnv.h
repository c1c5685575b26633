#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Sets or unsets an environment variable for one scope; the earlier state comes back at its end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv() { restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets (no value: unsets) the variable again within the scope.
  void set(const std::optional<std::string>& value);
  // Puts the earlier state back now.
  void restore();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets the host's time zone (TZ; no value: unset) for one scope and makes the C library
// take it up, before and after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(std::optional<std::string> tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  void set(const std::optional<std::string>& tz);

 private:
  ScopedEnv tz_;
};

}  // namespace testsupport
