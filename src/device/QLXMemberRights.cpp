// User rights and the logger's password file.
//
// The file comes from the logger, so it is only ever read through the password-file parser's
// safe rules (no DTD, no entities, size and depth capped). The login text the client's listener
// hands over is a secret: it is split, used for the hash and wiped, never logged.
#include "device/QLXMember.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/IMemberEvents.h"
#include "messages/core/MemoryCache.h"

namespace {

// Where a replacement file goes on the logger before the logger is asked to take it.
constexpr const char* kQLXMemberRightsUploadPath = "/tmp/PwdFile.xml";

void qlxMemberRightsRemoveEntry(uint64_t number) {
  const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
  PasswordHandler::passwordFiles().erase(number);
}

// Overwrites the text with zeros before it is released, so the password does not linger in
// freed memory.
void qlxMemberRightsWipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

std::string qlxMemberRightsText(const MemoryCache& content) {
  std::string text(static_cast<size_t>(content.getSize()), '\0');
  content.copyTo(text.data(), text.size());
  return text;
}

// Writes the bytes to path readable by the owner only: a private temporary file in the same
// folder (mkstemp: mode 0600) renamed over the old copy, so another user never sees the file
// and a failed write leaves the old copy. False with the reason in `error`.
bool qlxMemberRightsWritePrivate(const std::string& path, const std::string& bytes, std::string& error) {
  std::string pattern = path + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot create " + pattern + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot write " + pattern + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(pattern.c_str());
      return false;
    }
    written += static_cast<size_t>(n);
  }
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::close(fd) != 0) {
    error = "cannot finish " + pattern + ": " + std::strerror(errno);
    ::unlink(pattern.c_str());
    return false;
  }
  if (std::rename(pattern.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(pattern.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool QLXMember::checkUserRight(PwdPrivilegesFuncId right) {
  const uint64_t number = getMainboardNumber();
  if (PasswordHandler::getUserRights(PasswordHandler::passwordFiles(), number).count(right) != 0) return true;
  for (;;) {
    std::optional<std::string> answer;
    IMemberEvents* const events = getClientListener();
    if (events != nullptr) answer = events->getLoginData(static_cast<uint32_t>(number));
    if (!answer) {
      setLastError(kErrorNoPermission, getLoggerName());
      return false;
    }
    if (answer->empty()) {
      setLastError(kErrorLoginCanceled, getLoggerName());
      events->onLoginCanceled();
      return false;
    }
    // An answer without "/" names no password: it cannot match and counts as a failed login.
    const size_t slash = answer->find('/');
    bool matched = false;
    if (slash != std::string::npos) {
      const std::string user = answer->substr(0, slash);
      std::string password = answer->substr(slash + 1);
      matched = PasswordHandler::verifyLogin(PasswordHandler::passwordFiles(), number, user, password);
      qlxMemberRightsWipe(password);
    }
    qlxMemberRightsWipe(*answer);
    if (!matched) {
      setLastError(kErrorLoginFailed, getLoggerName());
      logInfo("QLXMember::checkUserRight", "Login failed");
      events->onLoginFailed();
      continue;
    }
    if (PasswordHandler::getUserRights(PasswordHandler::passwordFiles(), number).count(right) == 0) {
      setLastError(kErrorNoPermission, getLoggerName());
      events->onPermissionDenied();
      continue;
    }
    setLastError(0, "");
    return true;
  }
}

bool QLXMember::isUserAuthentificated(PwdPrivilegesFuncId right) {
  const uint64_t number = getMainboardNumber();
  return !PasswordHandler::isPasswordProtectionActive(PasswordHandler::passwordFiles(), number) ||
         checkUserRight(right);
}

bool QLXMember::isPrivilegeMissing(PwdPrivilegesFuncId right) {
  return PasswordHandler::getUserRights(PasswordHandler::passwordFiles(), getMainboardNumber()).count(right) == 0;
}

bool QLXMember::initPassword() {
  static constexpr const char* kMethod = "QLXMember::initPassword";
  const uint64_t number = getMainboardNumber();
  std::string remotePath;
  if (!loggerCommunication_.getPwdFile(remotePath)) return false;
  if (remotePath.empty()) {
    qlxMemberRightsRemoveEntry(number);
    return true;
  }
  uint32_t size = 0;
  if (!loggerCommunication_.getFileSize(remotePath, size)) return false;

  // Has the logger fall back to its default file and names that file's path (empty when the
  // second question fails; the download then fails).
  const auto resetToDefault = [&]() {
    if (IMemberEvents* const events = getClientListener())
      events->onInvalidPwConfigFound(static_cast<uint32_t>(number));
    if (!loggerCommunication_.resetPasswordProtectionToDefault()) return false;
    loggerCommunication_.getPwdFile(remotePath);
    return true;
  };
  const auto download = [&](MemoryCache& content) {
    content.clear();
    if (loggerCommunication_.downloadFileContent(remotePath, content, size)) return true;
    logError(kMethod, "Download password files failed");
    copyCommunicationError();
    return false;
  };

  if (size == 0) {
    logInfo(kMethod, "password file size == " + std::to_string(size) +
                         ", may be corrupt. Call of onInvalidPwConfigFound listener function");
    if (!resetToDefault()) {
      qlxMemberRightsRemoveEntry(number);
      return false;
    }
  }
  MemoryCache content;
  if (!download(content)) {
    qlxMemberRightsRemoveEntry(number);
    return false;
  }
  std::string text = qlxMemberRightsText(content);
  if (!PasswordHandler::validatePasswordFileText(text)) {
    logInfo(kMethod,
            "Invalid password file XML, seems to be corrupt. Call of onInvalidPwConfigFound listener function");
    if (!resetToDefault()) {
      qlxMemberRightsRemoveEntry(number);
      return false;
    }
    if (!download(content)) {
      qlxMemberRightsRemoveEntry(number);
      return false;
    }
    text = qlxMemberRightsText(content);
  }

  // The copy holds hashes and salts: private to the user, and loaded through the safe parser,
  // which refuses the default file too if that one is broken.
  const std::string localPath = getTempDirectory() + "PWFile_" + std::to_string(number) + ".xml";
  std::string error;
  if (!qlxMemberRightsWritePrivate(localPath, text, error)) {
    logError(kMethod, error);
    setLastError(kErrorPasswordInit, error);
    qlxMemberRightsRemoveEntry(number);
    return false;
  }
  if (!PasswordHandler::readPasswordFile(PasswordHandler::passwordFiles(), number, localPath)) {
    setLastError(kErrorPasswordInit, "password file of " + getLoggerName() + " cannot be read");
    qlxMemberRightsRemoveEntry(number);
    return false;
  }
  return true;
}

bool QLXMember::setPwdFile(const std::string& localPath) {
  static constexpr const char* kMethod = "QLXMember::setPwdFile";
  // Always checked: an inactive file grants every right, a logger without any file none.
  if (!checkUserRight(PWD_RECONFIG_PW)) return false;
  std::string remotePath = kQLXMemberRightsUploadPath;
  const bool taken = loggerCommunication_.isFTPConnected() &&
                     loggerCommunication_.uploadFile(localPath, remotePath) &&
                     loggerCommunication_.setPwdFile(remotePath);
  if (!taken) {
    copyCommunicationError();
    return false;
  }
  if (!PasswordHandler::readPasswordFile(PasswordHandler::passwordFiles(), getMainboardNumber(), localPath)) {
    const std::string text = "the logger took " + localPath + ", which cannot be read here";
    logError(kMethod, text);
    setLastError(kErrorPasswordInit, text);
    return false;
  }
  return true;
}

bool QLXMember::getPasswordFile(std::string& path) {
  const MutexLocker lock(operationMutex_);
  if (PasswordHandler::isPasswordProtectionActive(PasswordHandler::passwordFiles(), getMainboardNumber()) &&
      !checkUserRight(PWD_RECONFIG_PW)) {
    return false;
  }
  if (loggerCommunication_.getPwdFile(path)) return true;
  copyCommunicationError();
  return false;
}

PasswordHandler::Table QLXMember::getPasswordFiles() { return PasswordHandler::copyPasswordFiles(); }

bool QLXMember::isPasswordProtectionSupported() {
  const MutexLocker lock(operationMutex_);
  if (!isDiscoverable() || !ensureConnected()) return false;
  return loggerCommunication_.isPasswordProtectionSupported();
}
