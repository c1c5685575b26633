#include "messages/system/HostIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <vector>

namespace {

std::string environmentValue(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

std::string getComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname may leave a cut name unterminated; the last byte stays NUL.
  if (::gethostname(name, sizeof(name) - 1) == 0 && name[0] != '\0') return name;
  return environmentValue({"HOSTNAME", "COMPUTERNAME"});
}

std::string getUserName() {
  long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return environmentValue({"USER", "LOGNAME", "username"});
}
