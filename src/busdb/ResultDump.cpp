#include "busdb/ResultDump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include "busdb/CanDBMessage.h"
#include "busdb/DBSignal.h"
#include "client/base/LibraryTempFolder.h"
#include "platform/KnownFolders.h"

namespace ResultDump {

namespace resultdump_detail {

constexpr const char* kFileName = "Result.txt";

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace resultdump_detail

std::string folder() {
  // The library's private temporary folder, never a fixed shared place: another user could read
  // the listing or plant a link there.
  return LibraryTempFolder::get();
}

std::string filePath() {
  const std::string where = folder();
  return where.empty() ? std::string() : where + resultdump_detail::kFileName;
}

std::string hex(uint64_t value, int minDigits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", minDigits, static_cast<unsigned long long>(value));
  return text;
}

size_t appendPduGroups(std::string& text, const IDBMessage& message, int32_t positionKind, bool canStyle) {
  std::map<uint64_t, std::vector<std::string>> groups;
  for (const auto& signal : message.getDBSignals()) {
    if (!signal) continue;
    for (const PositionField* field : signal->getPositionFields()) {
      if (field->getType() == positionKind) groups[field->getPduId()].push_back(signal->getName());
    }
  }
  size_t count = 0;
  for (auto& [pduId, names] : groups) {
    if (canStyle) {
      text += "\t PDU 0x" + hex(pduId) + " Signals: " + std::to_string(names.size()) + "\n";
    } else {
      text += "\t Signals: " + std::to_string(names.size()) + "\n";
    }
    count += names.size();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) text += "\t\t" + name + "\n";
  }
  return count;
}

void writeEthernetResultDump(const std::vector<IDBMessage*>& pdus) {
  std::string text;
  size_t total = 0;
  for (const IDBMessage* pdu : pdus) {
    if (pdu == nullptr) continue;
    text += "PDU " + pdu->getName() + " ID 0x" + hex(pdu->getId(), 8) + "\n";
    text += "\t DLC: " + std::to_string(pdu->getLength()) + "\n";
    total += appendPduGroups(text, *pdu, PositionField::ETHERNET_PDU, false);
  }
  text += "Total signals: " + std::to_string(total) + "\n";
  writeDumpFile(text);
}

void writeCanResultDump(const std::vector<CanDBMessage*>& messages) {
  std::string text;
  for (const CanDBMessage* message : messages) {
    if (message == nullptr) continue;
    text += message->getName() + " 0x" + hex(message->getId()) + "\n";
    appendPduGroups(text, *message, PositionField::CANFD, true);
  }
  writeDumpFile(text);
}

bool writeDumpFile(const std::string& text) {
  const std::string target = filePath();
  if (target.empty()) return false;
  const std::string temporary = platform::createUniqueFile(folder(), "Result", ".tmp");
  if (temporary.empty()) return false;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  bool written = fd >= 0 && resultdump_detail::writeAll(fd, text);
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace ResultDump
