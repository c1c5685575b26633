#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

// The logger's function keys as triggers: per key code a description (label and kind) and a
// current state. A level key toggles its state with each press; an edge key takes the state
// each key event reports. One instance per process, made on first use and dropped by
// releaseInstance (the end of a filter run). Used by one thread at a time; the instance pointer
// itself is guarded, so two threads never make two instances.
class FunctionKey {
 public:
  // Key codes: 1 to 10 F1 to F10, 11 UP, 12 DOWN, 13 ACCEPT, 14 CANCEL, 15 STATUS, 16 TRIGGER,
  // 17 RECORD, 18 PLAY, 19 STOP.
  using keyCode_t = int32_t;

  struct fkey_t {
    keyCode_t code = 0;
    std::string text;   // label in listings
    bool edge = false;  // true: edge trigger ("EDGE"); false: level trigger ("LEVEL")
  };

  static FunctionKey* getInstance();
  static void releaseInstance();

  // False when the code is registered already (the first description stays).
  bool registerFKey(const fkey_t& key);
  // Every operation taking a code answers false and changes nothing for an unregistered one.
  bool getFKey(keyCode_t code, fkey_t& key) const;
  bool getState(keyCode_t code) const;
  bool setState(keyCode_t code, bool state);
  bool toggleState(keyCode_t code);
  bool resetState(keyCode_t code);
  // Edge key: the state becomes pressed != 0. Level key: the state flips when pressed != 0, and
  // pressed becomes the new state (0 or 1).
  bool keyEvent(keyCode_t code, int32_t& pressed);
  // "    Trigger #", the key column, the label (20 wide), the state column ("Start"/"Stop" for
  // a level key, blanks for an edge key; 20 wide) and the current UTC time
  // "dd.mm.yyyy  hh:mm:ss"; empty for an unregistered code.
  std::string toString(keyCode_t code) const;
  void clear();

 private:
  FunctionKey() = default;

  std::map<keyCode_t, const fkey_t> keys_;
  std::map<keyCode_t, bool> states_;
};

// "F1" ... "F10", "UP" ... "STOP"; any other code in decimal.
std::ostream& printKeyCode(std::ostream& os, FunctionKey::keyCode_t code);
// "code=<name>, text=\"<text>\", EDGE" or LEVEL.
std::ostream& operator<<(std::ostream& os, const FunctionKey::fkey_t& key);
