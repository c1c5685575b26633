/*
 * Checks the table of function keys, which is a single shared instance: registration, the pressed
 * state of level and edge keys, the listing lines and the release of the instance. Keys must be
 * registered before their state can be read or set.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "filter/complex/FunctionKey.h"

namespace FunctionKeyTest {

namespace {

// Releasing the instance after each test lets the next one start with no keys. The reference
// dangles once a test releases the instance itself, so such a test has to call getInstance again.
class Keys : public ::testing::Test {
 protected:
  ~Keys() override { FunctionKey::releaseInstance(); }
  FunctionKey& keys = *FunctionKey::getInstance();
};

TEST_F(Keys, ARegisteredDescriptionStays) {
  EXPECT_TRUE(keys.registerFKey({3, "Marker", false}));
  EXPECT_FALSE(keys.registerFKey({3, "Other", true}));
  FunctionKey::fkey_t key;
  ASSERT_TRUE(keys.getFKey(3, key));
  EXPECT_EQ(key.text, "Marker");
  EXPECT_FALSE(keys.getFKey(4, key));
  EXPECT_FALSE(keys.getState(4));
  EXPECT_FALSE(keys.setState(4, true));
  std::ostringstream text;
  // The failed lookup of key 4 left the record untouched, so it still prints as F3.
  text << key;
  EXPECT_EQ(text.str(), "code=F3, text=\"Marker\", LEVEL");
}

TEST_F(Keys, LevelKeysToggleAndEdgeKeysTakeTheEvent) {
  keys.registerFKey({1, "Level", false});
  keys.registerFKey({2, "Edge", true});
  int32_t pressed = 1;
  // A level key flips on each press and writes its new state back into the argument: the second
  // press turns 1 into 0. A release, passed as 0, changes nothing. An edge key follows the event,
  // and any non-zero value counts as pressed.
  keys.keyEvent(1, pressed);
  EXPECT_TRUE(keys.getState(1));
  EXPECT_EQ(pressed, 1);
  EXPECT_NE(keys.toString(1).find("Start"), std::string::npos);
  pressed = 1;
  keys.keyEvent(1, pressed);
  EXPECT_FALSE(keys.getState(1));
  EXPECT_EQ(pressed, 0);
  EXPECT_NE(keys.toString(1).find("Stop"), std::string::npos);
  pressed = 0;
  keys.keyEvent(1, pressed);
  EXPECT_FALSE(keys.getState(1));
  pressed = 5;
  keys.keyEvent(2, pressed);
  EXPECT_TRUE(keys.getState(2));
  pressed = 0;
  keys.keyEvent(2, pressed);
  EXPECT_FALSE(keys.getState(2));
  EXPECT_TRUE(keys.toggleState(2));
  EXPECT_TRUE(keys.getState(2));
  EXPECT_TRUE(keys.resetState(2));
  EXPECT_FALSE(keys.getState(2));
}

TEST_F(Keys, ListingLinesHaveFixedColumns) {
  keys.registerFKey({16, "Brake", true});
  keys.registerFKey({10, "Ten", false});
  keys.registerFKey({19, "Stop", false});
  const std::string trigger = keys.toString(16);
  EXPECT_EQ(trigger.substr(0, 13 + 7 + 20 + 20), "    Trigger #TRG    Brake" + std::string(15, ' ') + std::string(20, ' '));
  // "dd.mm.yyyy  hh:mm:ss"
  EXPECT_EQ(trigger.size(), 13u + 7 + 20 + 20 + 20);
  EXPECT_EQ(trigger[13 + 7 + 20 + 20 + 2], '.');
  EXPECT_EQ(keys.toString(10).substr(13, 7), "F10    ");
  EXPECT_EQ(keys.toString(19).substr(13, 20), std::string(20, ' '));
  EXPECT_EQ(keys.toString(5), "");
}

TEST_F(Keys, ReleaseDropsEverythingAndMayComeTwice) {
  keys.registerFKey({7, "x", true});
  FunctionKey::releaseInstance();
  FunctionKey::releaseInstance();
  FunctionKey::fkey_t key;
  EXPECT_FALSE(FunctionKey::getInstance()->getFKey(7, key));
}

}  // namespace

}  // namespace FunctionKeyTest
