#include "busdb/CanDataBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "busdb/AutosarDatabaseEntry.h"
#include "busdb/DbcParser.h"
#include "busdb/DbcParserReport.h"
#include "busdb/FIBEXDatabaseEntry.h"

namespace candatabase_detail {

// The whole file followed by one NUL byte, as the DBC reader takes it; an empty file gives
// the NUL alone. False when the file cannot be opened or read completely.
// Only regular files: the size a folder or device reports says nothing about what it holds.
bool readTerminatedText(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (ok) {
    const size_t size = static_cast<size_t>(status.st_size);
    text.assign(size + 1, '\0');
    size_t done = 0;
    while (ok && done < size) {
      const ssize_t got = ::read(fd, text.data() + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) ok = false;  // shrank or failed while being read
      else done += static_cast<size_t>(got);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace candatabase_detail

bool CanDataBase::readDbc(const std::string& path) {
  std::string text;
  if (!candatabase_detail::readTerminatedText(path, text)) return false;
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  // The whole text, so that a zero byte inside is reported rather than ending the file.
  DbcReadReport report;
  parseDbcText(std::string_view(text.data(), text.size() - 1), messages, report);
  text = std::string();
  addMessages(std::move(messages));
  return true;
}

bool CanDataBase::readFibex(const std::string& path) {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  if (!FIBEXDatabase::createCanDBMessagesForFile(path, messages)) return false;
  addMessages(std::move(messages));
  return true;
}

bool CanDataBase::readAutosar(const std::string& path) {
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  if (!AutosarDatabase::createCanDBMessagesForFile(path, messages)) return false;
  addMessages(std::move(messages));
  return true;
}

void CanDataBase::addMessages(std::vector<std::unique_ptr<CanDBMessage>> messages) {
  for (auto& message : messages) {
    if (!message) continue;
    sortSignalsByName(*message);
    const uint64_t key = message->getId();
    storeMessage(key, std::move(message));
  }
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
