#include "busdb/CanDataBase.h"

#include <fstream>

#include "busdb/DbcParser.h"
#include "busdb/DbcParserReport.h"

namespace candatabase_detail {

// The whole file followed by one NUL byte, as the DBC reader takes it; an empty file gives
// the NUL alone. False when the file cannot be opened or read completely.
bool readTerminatedText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) return false;
  file.seekg(0, std::ios::beg);
  text.assign(static_cast<size_t>(size) + 1, '\0');
  if (size > 0 && !file.read(text.data(), size)) return false;
  return true;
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

// The FIBEX and AUTOSAR readers of CAN networks are not part of this build yet.
bool CanDataBase::readFibex(const std::string& /*path*/) { return false; }
bool CanDataBase::readAutosar(const std::string& /*path*/) { return false; }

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
