#pragma once

// What the LIN and FlexRay signal tests share: case names for parameterised tables and a
// signal's raw value as read (from the common signal test support).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/signals/BaseSignal.h"
#include "filter/signals/BaseSignalTestSupport.h"

namespace linfrtest {

// A table row's name field as a test name (letters and digits, the rest as "_").
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

using signaltest::RawValue;
using signaltest::readRaw;

}  // namespace linfrtest
