#include "device/base/PasswordHandler.h"

#include <charconv>

#include "common/ClientLogHandler.h"
#include "common/PasswordKey.h"
#include "device/base/PwdFileParser.h"

namespace {

constexpr const char* kPasswordHandlerRoot = "qdng:PasswordProtection";

constexpr std::pair<const char*, PwdPrivilegesFuncId> kPasswordHandlerPrivileges[] = {
    {"rm_data", PWD_RM_DATA},
    {"set_time", PWD_SET_TIME},
    {"set_event", PWD_SET_EVENT},
    {"reconfig", PWD_RECONFIG},
    {"reconfig_pw", PWD_RECONFIG_PW},
    {"reconfig_complex_filter", PWD_RECONFIG_COMPLEX_FILTER},
    {"upload_wine_dlls", PWD_UPLOAD_WINE_DLLS},
    {"update_fw", PWD_UPDATE_FW},
};

}  // namespace

PasswordHandler::Table& PasswordHandler::passwordFiles() {
  static Table table;
  return table;
}

std::mutex& PasswordHandler::tableMutex() {
  static std::mutex mutex;
  return mutex;
}

PasswordHandler::Table PasswordHandler::copyPasswordFiles() {
  std::lock_guard<std::mutex> lock(tableMutex());
  return passwordFiles();
}

bool PasswordHandler::readPasswordFile(Table& table, uint64_t number, const std::string& path) {
  // Parsed before the lock: the file is ours alone, the table is shared.
  PwdFileParser file(path);
  if (!file.isParsed()) {
    ClientLogHandler::log(LogLevel::Error, "PasswordHandler::readPasswordFile",
                          "cannot read password file " + path + ": " + file.getError());
    return false;
  }
  LoggerPWStatus status;
  status.mainboardNumber = number;
  // Only the root's own direct children count: a user's "active" never switches the whole
  // protection, wherever the root's own element stands.
  if (file.getRootName() == kPasswordHandlerRoot) {
    const PwdFileParser::Path root;
    status.protectionActive = file.getDirectChildText(root, "active", 0) == "true";
    status.adminHash = file.getDirectChildText(root, "adminPasswordHash", 0);
    status.adminSalt = file.getDirectChildText(root, "adminPasswordSalt", 0);
    const size_t users = file.getDirectChildCount(root, "user");
    for (size_t i = 0; i < users; ++i) {
      const PwdFileParser::Path user{{"user", i}};
      PWUser u;
      u.enabled = file.getDirectChildText(user, "active", 0) == "true";
      u.name = file.getDirectChildText(user, "name", 0);
      u.hash = file.getDirectChildText(user, "passwordHash", 0);
      u.salt = file.getDirectChildText(user, "passwordSalt", 0);
      const size_t privileges = file.getDirectChildCount(user, "privilege");
      for (size_t j = 0; j < privileges; ++j) {
        const std::string text = file.getDirectChildText(user, "privilege", j);
        for (const auto& [name, right] : kPasswordHandlerPrivileges)
          if (text == name) u.rights.insert(right);
      }
      status.users.push_back(std::move(u));
    }
  }
  std::lock_guard<std::mutex> lock(tableMutex());
  if (const auto old = table.find(number); old != table.end()) status.loggedInUser = old->second.loggedInUser;
  table[number] = std::move(status);
  return true;
}

bool PasswordHandler::validatePasswordFileText(const std::string& text) {
  PwdFileParser file(text, "myxml (in memory)");
  if (file.isParsed()) return true;
  ClientLogHandler::log(LogLevel::Error, "PasswordHandler::validatePasswordFileText",
                        "errors: " + std::to_string(file.getErrorCount()) + " (" + file.getError() + ")");
  return false;
}

bool PasswordHandler::loginUser(Table& table, uint64_t number, const std::string& user, const std::string& hash) {
  std::lock_guard<std::mutex> lock(tableMutex());
  const auto it = table.find(number);
  if (it == table.end()) return false;
  LoggerPWStatus& s = it->second;
  if (s.protectionActive && user == s.adminName && hash == s.adminHash) {
    s.loggedInUser = user;
    return true;
  }
  for (const auto& u : s.users) {
    if (u.enabled && u.name == user && u.hash == hash) {
      s.loggedInUser = user;
      return true;
    }
  }
  return false;
}

std::set<PwdPrivilegesFuncId> PasswordHandler::getUserRights(const Table& table, uint64_t number) {
  std::lock_guard<std::mutex> lock(tableMutex());
  const auto it = table.find(number);
  if (it == table.end()) return {};
  const LoggerPWStatus& s = it->second;
  if (!s.protectionActive || s.loggedInUser == s.adminName) {
    std::set<PwdPrivilegesFuncId> all;
    for (const auto& entry : kPasswordHandlerPrivileges) all.insert(entry.second);
    return all;
  }
  for (const auto& u : s.users)
    if (u.enabled && u.name == s.loggedInUser) return u.rights;
  return {};
}

std::string PasswordHandler::getPasswordSalt(const Table& table, uint64_t number, const std::string& user) {
  std::lock_guard<std::mutex> lock(tableMutex());
  const auto it = table.find(number);
  if (it == table.end()) return {};
  const LoggerPWStatus& s = it->second;
  if (user == s.adminName) return s.adminSalt;
  for (const auto& u : s.users)
    if (u.name == user) return u.salt;
  return {};
}

bool PasswordHandler::isPasswordProtectionActive(const Table& table, uint64_t number) {
  std::lock_guard<std::mutex> lock(tableMutex());
  const auto it = table.find(number);
  return it != table.end() && it->second.protectionActive;
}

std::string PasswordHandler::passwordHashText(const std::string& password, const std::string& saltText) {
  if (saltText.empty()) return {};
  std::vector<uint8_t> salt;
  for (size_t i = 0; i < saltText.size(); i += 2) {
    const char* first = saltText.data() + i;
    const char* last = first + std::min<size_t>(2, saltText.size() - i);
    unsigned value = 0;
    std::from_chars(first, last, value, 16);  // leading hex digits; none gives 0
    salt.push_back(static_cast<uint8_t>(value));
  }
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : passwordkey::pbkdf2HmacSha1(password, salt, 4096, 32)) {
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

bool PasswordHandler::verifyLogin(Table& table, uint64_t number, const std::string& user, const std::string& password) {
  const std::string hash = passwordHashText(password, getPasswordSalt(table, number, user));
  return !hash.empty() && loginUser(table, number, user, hash);
}
