#include "platform/KnownFolders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform {

namespace {

// A set, non-empty variable, or null.
const char* envValue(const char* name) {
  const char* v = getenv(name);
  return v && *v ? v : nullptr;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeFolder() {
  if (const char* home = envValue("HOME")) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

[[noreturn]] void refuse(const std::string& folder, const std::string& reason) {
  throw std::runtime_error("private temporary folder " + folder + ": " + reason);
}

// Makes the missing folders of an absolute path, each private to this user; folders that are
// there are left as they are. False with errno set when one cannot be made.
bool makeMissingFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string userAppDataFolder() {
  if (const char* v = envValue("KRNX_APPDATA_DIR")) return withoutTrailingSlashes(v);
  // Relative values of the XDG variables are invalid by their definition and ignored.
  if (const char* v = envValue("XDG_DATA_HOME"); v && v[0] == '/') return withoutTrailingSlashes(v);
  std::string home = withoutTrailingSlashes(homeFolder());
  if (home.empty()) return {};
  return (home == "/" ? std::string() : home) + "/.local/share";
}

std::string commonAppDataFolder() {
  if (const char* v = envValue("KRNX_COMMON_APPDATA_DIR")) return withoutTrailingSlashes(v);
  return "/var/lib";
}

std::string systemTempFolder() {
  if (const char* v = envValue("TMPDIR"); v && v[0] == '/') return withoutTrailingSlashes(v);
  return "/tmp";
}

std::string folderOfLoadedFile(const void* address) {
  Dl_info info{};
  std::string file;
  if (::dladdr(address, &info) != 0 && info.dli_fname != nullptr && *info.dli_fname != '\0') file = info.dli_fname;
  // The program itself may be named by the bare name it was started with; its file is known
  // for sure only to the kernel. A relative name with a folder is taken from the working folder.
  const bool program = file.empty() || file.find('/') == std::string::npos;
  if (program) file = "/proc/self/exe";
  std::unique_ptr<char, decltype(&::free)> real(::realpath(file.c_str(), nullptr), &::free);
  if (real) {
    file = real.get();
  } else if (program || file[0] != '/') {
    return {};
  }
  const size_t slash = file.find_last_of('/');
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string privateTempFolder(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw std::invalid_argument("private temporary folder: invalid name \"" + name + "\"");
  std::string base = systemTempFolder();
  std::string folder = (base == "/" ? base : base + "/") + name + "-" + std::to_string(geteuid());

  // A TMPDIR that names a folder not made yet is made, as the user asked for that place.
  if (base != "/" && !makeMissingFolders(base)) refuse(folder, base + ": " + std::strerror(errno));
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is new and ours, so set them exactly.
    if (::chmod(folder.c_str(), 0700) != 0) refuse(folder, std::strerror(errno));
  } else if (errno != EEXIST) {
    refuse(folder, std::strerror(errno));
  }

  // lstat: a symbolic link in this place is refused, whatever it points to.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) refuse(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) refuse(folder, "exists but is not a folder");
  if (st.st_uid != geteuid()) refuse(folder, "belongs to another user");
  if ((st.st_mode & 07777) != 0700) refuse(folder, "has access rights other than 0700");
  return folder + "/";
}

std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += prefix;
  path += "XXXXXX";
  path += suffix;
  int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return {};
  ::close(fd);
  return path;
}

std::string createUniqueFolder(const std::string& folder, const std::string& prefix) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += prefix;
  path += "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return {};
  return path;
}

}  // namespace platform
