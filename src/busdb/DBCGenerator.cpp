#include "busdb/DBCGenerator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "busdb/DBCGeneratorUtilities.h"
#include "common/FileSystem.h"

namespace dbcgenerator {

// The symbols a DBC file declares in its NS_ section, in the order they are listed.
constexpr const char* kNewSymbols[] = {
    "NS_DESC_",       "CM_",         "BA_DEF_",         "BA_",        "VAL_",          "CAT_DEF_",
    "CAT_",           "FILTER",      "BA_DEF_DEF_",     "EV_DATA_",   "ENVVAR_DATA_",  "SGTYPE_",
    "SGTYPE_VAL_",    "BA_DEF_SGTYPE_", "BA_SGTYPE_",   "SIG_TYPE_REF_", "VAL_TABLE_", "SIG_GROUP_",
    "SIG_VALTYPE_",   "SIGTYPE_VALTYPE_", "BO_TX_BU_",  "BA_DEF_REL_", "BA_REL_",      "BA_DEF_DEF_REL_",
    "BU_SG_REL_",     "BU_EV_REL_",  "BU_BO_REL_"};

void appendLine(std::string& text, const std::string& line) {
  if (line.empty()) return;
  text += line;
  text += '\n';
}

// The file's lines end with CR LF; the text is assembled with LF alone.
std::string withCrLf(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

std::atomic<uint64_t> temporaryCounter{0};

// A file written under a hidden temporary name in the target's folder, which takes the
// target's name only when every byte is stored; until then a file already there stays as it
// was. Dropped unless committed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  bool open(const std::string& target) {
    target_ = target;
    const size_t separator = target.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? "" : target.substr(0, separator + 1);
    while (fd_ < 0) {
      temporary_ = folder + ".krnx" + std::to_string(::getpid()) + "_" + std::to_string(temporaryCounter.fetch_add(1)) +
                   ".tmp";
      fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) {
        temporary_.clear();
        return false;
      }
    }
    return true;
  }

  bool writeAndCommit(const std::string& bytes) {
    std::string written;
    if (!writeAndKeep(bytes, written)) return false;
    if (::rename(written.c_str(), target_.c_str()) != 0) {
      ::unlink(written.c_str());
      return false;
    }
    return true;
  }

  // Stores the bytes and closes the file, which keeps its temporary name for the caller to
  // rename or remove.
  bool writeAndKeep(const std::string& bytes, std::string& temporary) {
    const bool written = writeFully(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed) return false;
    temporary = std::move(temporary_);
    temporary_.clear();
    return true;
  }

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace dbcgenerator

bool DBCGenerator::addMessage(const DBCCanMessage& message) { return addMessage(DBCCanMessage(message)); }

bool DBCGenerator::addMessage(DBCCanMessage&& message) {
  if (ids_.count(message.getId()) != 0 || names_.count(message.getName()) != 0) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCGenerator::addMessage: Message with equal ID or name already exists");
    return false;
  }
  ids_.insert(message.getId());
  names_.insert(message.getName());
  messages_.push_back(std::move(message));
  return true;
}

bool DBCGenerator::createFile(const std::string& path) { return write(path, nullptr); }

bool DBCGenerator::createUncommittedFile(const std::string& path, std::string& temporary) {
  temporary.clear();
  return write(path, &temporary);
}

bool DBCGenerator::write(const std::string& path, std::string* kept) {
  dbcgenerator::TemporaryFile file;
  if (!file.open(path)) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCGenerator::createFile: can't open file");
    return false;
  }
  for (const DBCCanMessage& message : messages_) {
    const std::string problem = message.findFileProblem();
    if (!problem.empty()) {
      dbcgen::writeErrorLine(true, "[ERROR] DBCGenerator::createFile: " + problem + ", message = " + message.getName() +
                                       ", ID = " + std::to_string(message.getId()));
      return false;
    }
  }
  std::string text;
  writeVersion(text);
  writeNewSymbols(text);
  writeBitTiming(text);
  writeNodes(text);
  writeMessages(text);
  writeComments(text);
  writeValueDescriptions(text);
  writeSignalValueTypes(text);
  const std::string bytes = dbcgenerator::withCrLf(text);
  if (kept != nullptr ? !file.writeAndKeep(bytes, *kept) : !file.writeAndCommit(bytes)) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCGenerator::createFile: can't write file");
    return false;
  }
  return true;
}

void DBCGenerator::writeVersion(std::string& text) const { text += "VERSION \"\"\n\n\n"; }

void DBCGenerator::writeNewSymbols(std::string& text) const {
  text += "NS_ :\n";
  for (const char* symbol : dbcgenerator::kNewSymbols) {
    text += '\t';
    text += symbol;
    text += '\n';
  }
  text += '\n';
}

void DBCGenerator::writeBitTiming(std::string& text) const { text += "BS_:\n\n"; }

void DBCGenerator::writeNodes(std::string& text) const {
  std::vector<const std::string*> nodes;
  std::unordered_set<std::string> seen;
  auto collect = [&](const std::string& name) {
    if (!name.empty() && seen.insert(name).second) nodes.push_back(&name);
  };
  for (const DBCCanMessage& message : messages_) {
    collect(message.getSenderName());
    for (const DBCCanSignal& signal : message.getSignals())
      for (const std::string& receiver : signal.getReceivers()) collect(receiver);
  }
  text += "BU_: ";
  for (const std::string* node : nodes) {
    text += *node;
    text += ' ';
  }
  text += "\n\n";
}

void DBCGenerator::writeMessages(std::string& text) {
  std::sort(messages_.begin(), messages_.end(),
            [](const DBCCanMessage& a, const DBCCanMessage& b) { return a.getId() < b.getId(); });
  for (const DBCCanMessage& message : messages_) {
    text += message.toBoBlock();
    text += '\n';
  }
}

void DBCGenerator::writeComments(std::string& text) const {
  text += "\n\n";
  for (const DBCCanMessage& message : messages_) dbcgenerator::appendLine(text, message.toCmLine());
  for (const DBCCanMessage& message : messages_)
    for (const DBCCanSignal& signal : message.getSignals()) dbcgenerator::appendLine(text, signal.toCmLine());
}

void DBCGenerator::writeValueDescriptions(std::string& text) const {
  for (const DBCCanMessage& message : messages_)
    for (const DBCCanSignal& signal : message.getSignals())
      if (signal.getValueType() != DBCCanSignal::IEEE_FLOAT && signal.getValueType() != DBCCanSignal::IEEE_DOUBLE)
        dbcgenerator::appendLine(text, signal.toValLine());
}

void DBCGenerator::writeSignalValueTypes(std::string& text) const {
  for (const DBCCanMessage& message : messages_)
    for (const DBCCanSignal& signal : message.getSignals())
      dbcgenerator::appendLine(text, signal.toSigValTypeLine());
}
