#include "support/ScopedEnv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <utility>

namespace testsupport {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = getenv(name_.c_str())) old_ = old;
  set(value);
}

void ScopedEnv::set(const std::optional<std::string>& value) {
  if (value) {
    EXPECT_EQ(setenv(name_.c_str(), value->c_str(), 1), 0) << name_;
  } else {
    unsetenv(name_.c_str());
  }
}

void ScopedEnv::restore() { set(old_); }

ScopedTimeZone::ScopedTimeZone(std::optional<std::string> tz) : tz_("TZ", std::move(tz)) { tzset(); }

ScopedTimeZone::~ScopedTimeZone() {
  tz_.restore();
  tzset();
}

void ScopedTimeZone::set(const std::optional<std::string>& tz) {
  tz_.set(tz);
  tzset();
}

}  // namespace testsupport
