#include "busdb/CanDataBase.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "busdb/AutosarDatabaseEntry.h"
#include "busdb/DbcParser.h"
#include "busdb/DbcParserReport.h"
#include "busdb/FIBEXDatabaseEntry.h"

namespace candatabase_detail {

// The text of a file in memory of its own, whose pages are given back as the reader leaves
// them behind: a database loaded from a large file then never holds the model and the whole
// text at once.
class FileText {
 public:
  FileText() = default;
  ~FileText() {
    if (base_ != nullptr) ::munmap(base_, mapped_);
  }
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  // The whole file; an empty file gives an empty text. False, with why, when the file cannot be
  // opened or read completely. Only regular files: the size a folder or device reports says
  // nothing about what it holds.
  bool read(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = "the file cannot be opened: " + std::generic_category().message(errno);
      return false;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!ok) error = "not a regular file";
    if (ok && status.st_size > 0) {
      size_ = static_cast<size_t>(status.st_size);
      mapped_ = size_;
      void* base = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      ok = base != MAP_FAILED;
      base_ = ok ? static_cast<char*>(base) : nullptr;
      size_t done = 0;
      while (ok && done < size_) {
        const ssize_t got = ::read(fd, base_ + done, size_ - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          // Shrank or failed while being read.
          ok = false;
          error = got < 0 ? "the file cannot be read: " + std::generic_category().message(errno)
                          : std::string("the file shrank while it was read");
        } else {
          done += static_cast<size_t>(got);
        }
      }
      if (base_ == nullptr && error.empty()) error = "no memory for the file's text";
    }
    ::close(fd);
    return ok;
  }

  std::string_view view() const { return base_ != nullptr ? std::string_view(base_, size_) : std::string_view(); }

  // The whole pages before upTo go back to the system; they are not read again.
  void release(const char* upTo) {
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(base_) + released_;
    const uintptr_t end = reinterpret_cast<uintptr_t>(upTo) / page * page;
    if (base_ == nullptr || end <= start) return;
    if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
      released_ = end - reinterpret_cast<uintptr_t>(base_);
  }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
  size_t released_ = 0;  // bytes from base_ given back
};

}  // namespace candatabase_detail

bool CanDataBase::readDbc(const std::string& path) {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  {
    candatabase_detail::FileText text;
    std::string error;
    if (!text.read(path, error)) {
      setLoadError(std::move(error));
      return false;
    }
    // The whole text, so that a zero byte inside is reported rather than ending the file.
    DbcReadReport report;
    parseDbcText(text.view(), messages, report, [&text](const char* upTo) { text.release(upTo); });
    // The statements skipped whole are what the file loses; the rest loads.
    size_t listed = 0;
    for (const DbcProblem& problem : report.problems) {
      if (problem.level != DbcProblem::Error) continue;
      noteLeftOut("line " + std::to_string(problem.line) + ": " + problem.text);
      ++listed;
    }
    if (report.errors > listed) noteLeftOut(std::to_string(report.errors - listed) + " further statements skipped");
  }
  addMessages(std::move(messages));
  return true;
}

bool CanDataBase::readFibex(const std::string& path) {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  std::string failure;
  if (!FIBEXDatabase::createCanDBMessagesForFile(path, messages, &failure)) {
    setLoadError(std::move(failure));
    return false;
  }
  addMessages(std::move(messages));
  return true;
}

bool CanDataBase::readAutosar(const std::string& path) {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  std::string failure;
  if (!AutosarDatabase::createCanDBMessagesForFile(path, messages, &failure)) {
    setLoadError(std::move(failure));
    return false;
  }
  addMessages(std::move(messages));
  return true;
}

void CanDataBase::addMessages(std::vector<std::unique_ptr<CanDBMessage>> messages) {
  std::vector<KeyedMessage> keyed;
  keyed.reserve(messages.size());
  for (auto& message : messages) {
    if (!message) continue;
    sortSignalsByName(*message);
    const uint64_t key = message->getId();
    keyed.emplace_back(key, std::move(message));
  }
  // The reader's list goes before the table is built.
  std::vector<std::unique_ptr<CanDBMessage>>().swap(messages);
  storeMessages(std::move(keyed));
}

std::vector<CanDBMessage*> CanDataBase::getCanDBMessages() const {
  std::vector<CanDBMessage*> found;
  for (const auto& [key, message] : getMessages()) {
    if (auto* can = dynamic_cast<CanDBMessage*>(message)) found.push_back(can);
  }
  return found;
}

CanDBMessage* CanDataBase::getCanMessage(uint64_t id) const { return dynamic_cast<CanDBMessage*>(getMessage(id)); }

std::string CanDataBase::toDbcString() const {
  std::string text;
  for (CanDBMessage* message : getCanDBMessages()) text += message->toDbcString();
  return text;
}
