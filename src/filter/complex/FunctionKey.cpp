#include "filter/complex/FunctionKey.h"

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <mutex>
#include <sstream>

#include "common/LogInstance.h"
#include "common/TimeStampTexts.h"
#include "messages/inputs/KeyboardMessage.h"

namespace functionkey {

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

FunctionKey*& instance() {
  static FunctionKey* pointer = nullptr;
  return pointer;
}

constexpr int kTriggerKey = 16;
constexpr int kColumn = 20;

}  // namespace functionkey

std::ostream& printKeyCode(std::ostream& os, FunctionKey::keyCode_t code) {
  if (code >= 1 && code <= 19) return os << static_cast<KeyboardMessage::keyCode_t>(code);
  return os << code;
}

std::ostream& operator<<(std::ostream& os, const FunctionKey::fkey_t& key) {
  os << "code=";
  printKeyCode(os, key.code);
  return os << ", text=\"" << key.text << "\", " << (key.edge ? "EDGE" : "LEVEL");
}

FunctionKey* FunctionKey::getInstance() {
  std::lock_guard<std::mutex> lock(functionkey::instanceMutex());
  FunctionKey*& pointer = functionkey::instance();
  if (pointer == nullptr) pointer = new FunctionKey();
  return pointer;
}

void FunctionKey::releaseInstance() {
  std::lock_guard<std::mutex> lock(functionkey::instanceMutex());
  delete functionkey::instance();
  functionkey::instance() = nullptr;
}

bool FunctionKey::registerFKey(const fkey_t& key) {
  if (!keys_.emplace(key.code, key).second) return false;
  if (!states_.emplace(key.code, false).second) return false;
  std::ostringstream text;
  text << "FunctionKey registered: " << key;
  LogInstance().logInfo("FunctionKey::registerFKey", text.str());
  return true;
}

bool FunctionKey::getFKey(keyCode_t code, fkey_t& key) const {
  const auto found = keys_.find(code);
  if (found == keys_.end()) return false;
  key = found->second;
  return true;
}

bool FunctionKey::getState(keyCode_t code) const {
  const auto found = states_.find(code);
  return found != states_.end() && found->second;
}

bool FunctionKey::setState(keyCode_t code, bool state) {
  const auto found = states_.find(code);
  if (found == states_.end()) return false;
  found->second = state;
  return true;
}

bool FunctionKey::toggleState(keyCode_t code) {
  const auto found = states_.find(code);
  if (found == states_.end()) return false;
  found->second = !found->second;
  return true;
}

bool FunctionKey::resetState(keyCode_t code) { return setState(code, false); }

bool FunctionKey::keyEvent(keyCode_t code, int32_t& pressed) {
  const auto key = keys_.find(code);
  const auto state = states_.find(code);
  if (key == keys_.end() || state == states_.end()) return false;
  if (key->second.edge) {
    state->second = pressed != 0;
  } else {
    state->second = state->second != (pressed != 0);
    pressed = state->second ? 1 : 0;
  }
  return true;
}

std::string FunctionKey::toString(keyCode_t code) const {
  using functionkey::kColumn;
  const auto key = keys_.find(code);
  if (key == keys_.end()) return std::string();
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "    Trigger #";
  if (code >= 1 && code <= 10) {
    out << 'F' << std::left << std::setw(2) << code << "    ";
  } else if (code == functionkey::kTriggerKey) {
    out << "TRG    ";
  } else {
    out << std::string(kColumn, ' ');
  }
  out << std::left << std::setw(kColumn) << key->second.text;
  if (key->second.edge) {
    out << std::string(kColumn, ' ');
  } else {
    out << std::left << std::setw(kColumn) << (getState(code) ? "Start" : "Stop");
  }
  std::tm now{};
  safeUtcTime(currentTime(), now);
  char time[80];  // room for any int the fields may hold
  std::snprintf(time, sizeof time, "%02d.%02d.%04d  %02d:%02d:%02d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900,
                now.tm_hour, now.tm_min, now.tm_sec);
  out << time;
  return out.str();
}

void FunctionKey::clear() {
  states_.clear();
  keys_.clear();
}
