// A stand-in for the product's uninstaller, copied as "uninst.exe" beside the launcher in a
// test's folder. It reads what to do from "uninst.cfg" beside itself (key=value lines):
//   log=FILE     the bytes of FILE (beside it) become the log; without it no log is written
//   marker=now|late|never   the ready marker at once, LATE_MS later from a child process, or not
//   late=MS      delay of a late marker (default 30)
//   exit=N       exit code (default 0)
//   hang=1       never end (until killed)
// It records its arguments, NUL-separated, in "args.bin" beside itself, and refuses (exit 90)
// any call other than: "/S", "/LOG", an absolute log path in a folder of mode 0700 owned by
// the caller's user. Log and marker are created exclusively, so a file planted or left under
// either name makes it fail (exit 91).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string ownFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string self(buffer, static_cast<size_t>(n));
  return self.substr(0, self.find_last_of('/'));
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool createExclusive(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

bool privateFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  struct stat st;
  if (::lstat(path.substr(0, slash).c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 && st.st_uid == ::getuid();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = ownFolder();
  std::string args;
  for (int i = 1; i < argc; ++i) args.append(argv[i]).push_back('\0');
  std::ofstream(folder + "/args.bin", std::ios::binary) << args;

  std::map<std::string, std::string> cfg;
  std::istringstream lines(readAll(folder + "/uninst.cfg"));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) cfg[line.substr(0, eq)] = line.substr(eq + 1);
  }

  if (argc != 4 || std::string(argv[1]) != "/S" || std::string(argv[2]) != "/LOG" || argv[3][0] != '/' ||
      !privateFolderOf(argv[3]))
    return 90;
  const std::string log = argv[3];

  if (cfg.count("log") && !createExclusive(log, readAll(folder + "/" + cfg["log"]))) return 91;

  if (cfg["hang"] == "1")
    for (;;) ::pause();

  const std::string marker = cfg.count("marker") ? cfg["marker"] : "now";
  if (marker == "now" && !createExclusive(log + ".ready", "")) return 91;
  if (marker == "late" && ::fork() == 0) {
    ::usleep(1000 * (cfg.count("late") ? std::atoi(cfg["late"].c_str()) : 30));
    createExclusive(log + ".ready", "");
    _exit(0);
  }
  return cfg.count("exit") ? std::atoi(cfg["exit"].c_str()) : 0;
}
