#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

// A key of the logger's keypad or remote control (record ID 0x8031). Payload after the 14-byte
// header:
//    0  1  key code (keyCode_t), 0 to 19
//    1  1  key state (keyState_t), 0 to 3
class KeyboardMessage : public MessageBase {
 public:
  // Code 0 is valid but has no name.
  enum keyCode_t : int32_t {
    KEY_F1 = 1,
    KEY_F2 = 2,
    KEY_F3 = 3,
    KEY_F4 = 4,
    KEY_F5 = 5,
    KEY_F6 = 6,
    KEY_F7 = 7,
    KEY_F8 = 8,
    KEY_F9 = 9,
    KEY_F10 = 10,
    KEY_UP = 11,
    KEY_DOWN = 12,
    KEY_ACCEPT = 13,
    KEY_CANCEL = 14,
    KEY_STATUS = 15,
    KEY_TRIGGER = 16,
    KEY_RECORD = 17,
    KEY_PLAY = 18,
    KEY_STOP = 19,
  };
  enum keyState_t : int32_t {
    KEYSTATE_RELEASED = 0,
    KEYSTATE_PRESSED = 1,
    KEYSTATE_LONG_PRESSED = 2,
    KEYSTATE_TOGGLED = 3,
  };

  KeyboardMessage(keyCode_t keyCode, keyState_t keyState, uint64_t timeStamp);
  KeyboardMessage(const KeyboardMessage& other) = default;

  // Parse factory of ID 0x8031: a record shorter than 16 bytes is refused with code 3
  // ("KeyboardMessage too short"), a key code of 20 or more with code 2 ("keyCode_t"), a key
  // state above 3 with code 2 ("keyState_t").
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  keyCode_t getKeyCode() const { return keyCode_; }
  keyState_t getKeyState() const { return keyState_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when the capacity cannot hold the record, or when code or
  // state do not fit their byte (the byte would name another key or state).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class, code and state; the time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  keyCode_t keyCode_;
  keyState_t keyState_;
};

// "F1" ... "F10", "UP", "DOWN", "ACCEPT", "CANCEL", "STATUS", "TRIGGER", "RECORD", "PLAY",
// "STOP"; 0 and every other value "<unknown: 0x..>".
std::ostream& operator<<(std::ostream& os, KeyboardMessage::keyCode_t keyCode);
// "released", "pressed", "long pressed", "toggled"; any other value "<unknown: 0x..>".
std::ostream& operator<<(std::ostream& os, KeyboardMessage::keyState_t keyState);
// Header text, "  KEYBOARD    | code = ", the code's name, ", state = ", the state's name.
std::ostream& operator<<(std::ostream& os, const KeyboardMessage& message);
