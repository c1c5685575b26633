#include <gtest/gtest.h>

#include "filter/signals/BaseSignal.h"

namespace BaseSignalTest {
namespace {

TEST(BaseSignalLayout, Placeholder) {
  signalRegistry_t registry;
  signalDef_t def;
  def.instance = "x";
  BaseSignal s(def, false, &registry);
  EXPECT_EQ(BaseSignal::findSignal("x", &registry), &s);
}

}  // namespace
}  // namespace BaseSignalTest
