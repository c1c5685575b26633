#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Rights that a logger's password-protection file can grant, by their privilege texts.
enum PwdPrivilegesFuncId : int32_t {
  PWD_RM_DATA = 0,                  // "rm_data"
  PWD_SET_TIME = 1,                 // "set_time"
  PWD_SET_EVENT = 2,                // "set_event"
  PWD_RECONFIG = 3,                 // "reconfig"
  PWD_RECONFIG_PW = 4,              // "reconfig_pw"
  PWD_RECONFIG_COMPLEX_FILTER = 5,  // "reconfig_complex_filter"
  PWD_UPLOAD_WINE_DLLS = 6,         // "upload_wine_dlls"
  PWD_UPDATE_FW = 7,                // "update_fw"
};

// The loggers' password-protection files as read into memory, and the checks made on them.
// One process-wide table, keyed by mainboard number, is shared by every member and client; the
// operations take the table (or a copy of it) as their first argument and all of them hold one
// process-wide mutex, since the members of a cluster read their files at the same time.
// Passwords, hashes and typed login texts never reach a log line.
class PasswordHandler {
 public:
  struct PWUser {
    bool enabled = false;
    std::string name;
    std::string salt;
    std::string hash;
    std::set<PwdPrivilegesFuncId> rights;
  };

  struct LoggerPWStatus {
    uint64_t mainboardNumber = 0;
    bool protectionActive = false;
    std::string adminName = "admin";
    std::string adminHash;
    std::string adminSalt;
    std::vector<PWUser> users;
    std::string loggedInUser;
  };

  using Table = std::map<uint64_t, LoggerPWStatus>;

  // The process-wide table, and a copy of it taken under the lock.
  static Table& passwordFiles();
  static Table copyPasswordFiles();
  static std::mutex& tableMutex();

  // Reads the file at path into the entry for number (a login on that logger survives).
  // A file that cannot be read or is not well-formed is logged and leaves the table as it was:
  // false.
  static bool readPasswordFile(Table& table, uint64_t number, const std::string& path);
  // True when the text is a well-formed document; the error count goes to the client log.
  static bool validatePasswordFileText(const std::string& text);
  static bool loginUser(Table& table, uint64_t number, const std::string& user, const std::string& hash);
  static std::set<PwdPrivilegesFuncId> getUserRights(const Table& table, uint64_t number);
  static std::string getPasswordSalt(const Table& table, uint64_t number, const std::string& user);
  static bool isPasswordProtectionActive(const Table& table, uint64_t number);

  // The derived key of a password as the file stores it: PBKDF2-HMAC-SHA1, 4096 iterations,
  // 32 bytes, 64 upper-case hexadecimal digits. Salt text: hexadecimal pairs (a last single
  // digit is one byte). Empty for an empty salt.
  static std::string passwordHashText(const std::string& password, const std::string& saltText);
  // The whole check of a typed user name and password: salt, key, login. False for an empty salt.
  static bool verifyLogin(Table& table, uint64_t number, const std::string& user, const std::string& password);
};
