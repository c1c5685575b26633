#include "busdb/DataBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace database_detail {

std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Ids in log lines: the low 29 bits and the extended mark as a value (0 or 2147483648).
std::string idText(uint64_t id) {
  return std::to_string(id & 0x1FFFFFFFu) + ", extended=" + std::to_string(id & 0x80000000u);
}

template <class Key>
void eraseIndexEntry(std::multimap<Key, uint64_t>& index, const Key& key, uint64_t tableKey) {
  auto [first, last] = index.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == tableKey) {
      index.erase(it);
      return;
    }
  }
}

// Where the root element's name is in a document's beginning: found, or more bytes needed, or
// the document cannot tell (text before the root, a DOCTYPE, a CDATA section).
enum class RootScan { kFound, kMore, kRefused };

RootScan scanRootName(std::string_view text, std::string& name) {
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size()) return RootScan::kMore;
    const std::string_view rest = text.substr(i);
    if (rest.size() < 4 && std::string_view("<!--").substr(0, rest.size()) == rest) return RootScan::kMore;
    if (rest.substr(0, 2) == "<?" || rest.substr(0, 4) == "<!--") {
      const std::string_view close = rest[1] == '?' ? "?>" : "-->";
      const size_t end = text.find(close, i + 2);
      if (end == std::string_view::npos) return RootScan::kMore;
      i = end + close.size();
      continue;
    }
    if (rest[0] != '<' || rest.size() < 2) return rest[0] == '<' ? RootScan::kMore : RootScan::kRefused;
    if (rest[1] == '!') return RootScan::kRefused;
    size_t end = 1;
    while (end < rest.size() && std::string_view(" \t\r\n/>").find(rest[end]) == std::string_view::npos) ++end;
    if (end == rest.size()) return RootScan::kMore;
    name.assign(rest.substr(1, end - 1));
    return name.empty() ? RootScan::kRefused : RootScan::kFound;
  }
}

// The qualified name of the document's root element, read from the file's beginning only:
// descriptions of hundreds of megabytes are told apart without being read twice. Whether the
// document is well-formed is for its reader to say. None for anything but a regular file, and
// when the root does not start within kMaxPrologBytes.
std::optional<std::string> rootElementName(const std::string& path) {
  static constexpr size_t kMaxPrologBytes = size_t{1} << 20;
  static constexpr size_t kChunk = 64 * 1024;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> found;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::string head;
    std::string name;
    while (head.size() < kMaxPrologBytes) {
      const size_t have = head.size();
      head.resize(have + kChunk);
      ssize_t got;
      do {
        got = ::read(fd, head.data() + have, kChunk);
      } while (got < 0 && errno == EINTR);
      head.resize(have + static_cast<size_t>(got > 0 ? got : 0));
      const RootScan scan = scanRootName(head, name);
      if (scan == RootScan::kFound) found = name;
      if (scan != RootScan::kMore || got <= 0) break;
    }
  }
  ::close(fd);
  return found;
}

}  // namespace database_detail

DataBase::~DataBase() = default;

void DataBase::clearMessages() { messages_.clear(); }

namespace database_detail {

thread_local DataBase::LoadReport lastLoad;

}  // namespace database_detail

const DataBase::LoadReport& DataBase::lastLoadOnThisThread() { return database_detail::lastLoad; }

void DataBase::clearLastLoadOnThisThread() { database_detail::lastLoad = LoadReport(); }

bool DataBase::loadFile(const std::string& path) {
  clearMessages();
  idBlackList_.clear();
  nameBlackList_.clear();
  filePath_ = path;
  loadError_.clear();
  leftOut_.clear();
  valid_ = true;
  bool result = false;
  if (path.empty()) {
    loadError_ = "no file named";
  } else {
    // The file's extension picks the reader, in any letter case; the same letters elsewhere in
    // the path (a folder "x.dbc", a file "a.dbc.bak") do not.
    const std::string extension = database_detail::asciiLower(std::filesystem::path(path).extension().string());
    if (extension == ".dbc") {
      result = readDbc(path);
    } else if (extension == ".xml") {
      switch (detectXmlRoot(path)) {
        case kAutosarRoot:
          result = readAutosar(path);
          break;
        case kFibexRoot:
          result = readFibex(path);
          break;
        default:
          loadError_ = "the file cannot be read, or its root element is neither FIBEX nor AUTOSAR";
          break;
      }
    } else if (extension == ".arxml") {
      result = readAutosar(path);
    } else {
      loadError_ = "the file name ends in none of .dbc, .xml and .arxml";
    }
    if (!result && loadError_.empty()) loadError_ = "the file cannot be read";
  }
  if (!result) {
    valid_ = false;
    leftOut_.clear();
  }
  database_detail::lastLoad = LoadReport{path, result, result ? messages_.size() : 0, loadError_, leftOut_};
  return result;
}

int32_t DataBase::detectXmlRoot(const std::string& path) {
  const std::optional<std::string> root = database_detail::rootElementName(path);
  if (!root) return kUnknownRoot;
  // The local name, after the namespace prefix, and nothing else.
  const size_t colon = root->find(':');
  const std::string_view local = colon == std::string::npos ? std::string_view(*root)
                                                            : std::string_view(*root).substr(colon + 1);
  if (local == "FIBEX") return kFibexRoot;
  if (local == "AUTOSAR") return kAutosarRoot;
  return kUnknownRoot;
}

std::vector<uint64_t> DataBase::addDBMessagesFrom(DataBase& other) {
  static constexpr const char* kMethod = "DataBase::addDBMessagesFrom";
  std::vector<uint64_t> clashes;
  if (&other == this) return clashes;

  // Held messages by id and by name, so that each arriving message finds its clashes without
  // walking the whole table.
  std::multimap<uint64_t, uint64_t> heldById;
  std::multimap<std::string, uint64_t> heldByName;
  size_t removed = 0;
  for (const auto& [key, message] : messages_) {
    heldById.emplace(message->getId(), key);
    heldByName.emplace(message->getName(), key);
  }

  for (const auto& [otherKey, arriving] : other.messages_) {
    const uint64_t id = arriving->getId();
    const std::string& name = arriving->getName();
    if (idBlackList_.count(id) != 0 || nameBlackList_.count(name) != 0) continue;
    std::set<uint64_t> clashingKeys;  // in key order, as a walk of the table would meet them
    for (auto [it, last] = heldById.equal_range(id); it != last; ++it) clashingKeys.insert(it->second);
    for (auto [it, last] = heldByName.equal_range(name); it != last; ++it) clashingKeys.insert(it->second);
    for (const uint64_t key : clashingKeys) {
      auto held = messages_.begin() + (findKey(key) - messages_.cbegin());
      const uint64_t heldId = held->second->getId();
      const std::string heldName = held->second->getName();
      if (heldId == id) {
        logWarning(kMethod, "Set message ID(dec)=" + database_detail::idText(id) + " on ID black list.");
        idBlackList_.insert(id);
      }
      if (heldName == name) {
        logWarning(kMethod, "Set message name=" + name + " on name black list.");
        nameBlackList_.insert(name);
      }
      clashes.push_back(id);
      database_detail::eraseIndexEntry(heldById, heldId, key);
      database_detail::eraseIndexEntry(heldByName, heldName, key);
      // Released now, taken out of the table below in one pass.
      held->second.reset();
      ++removed;
    }
  }
  if (removed != 0)
    std::erase_if(messages_, [](const KeyedMessage& entry) { return entry.second == nullptr; });

  std::vector<KeyedMessage> taken;
  taken.reserve(other.messages_.size());
  for (auto& [otherKey, arriving] : other.messages_) {
    const uint64_t id = arriving->getId();
    if (idBlackList_.count(id) == 0 && nameBlackList_.count(arriving->getName()) == 0) {
      const uint64_t key = keyForTakenMessage(*arriving);
      taken.emplace_back(key, std::move(arriving));
    } else {
      logWarning(kMethod, "Don't add message: ID(dec)=" + database_detail::idText(id) +
                              ", name=" + arriving->getName() + " because it's black listed.");
      arriving.reset();
    }
  }
  storeMessages(std::move(taken));
  // Nothing of the other database may be reached through it any more.
  other.messages_.clear();
  other.handedOver_ = true;
  return clashes;
}

std::vector<DataBase::KeyedMessage>::const_iterator DataBase::findKey(uint64_t key) const {
  const auto it = std::lower_bound(messages_.begin(), messages_.end(), key,
                                   [](const KeyedMessage& entry, uint64_t wanted) { return entry.first < wanted; });
  return it != messages_.end() && it->first == key ? it : messages_.end();
}

void DataBase::storeMessage(uint64_t key, std::unique_ptr<IDBMessage> message) {
  // Loaders store in key order or through storeMessages; a message out of order is put in its
  // place at once, so that a read never changes the table.
  if (messages_.empty() || messages_.back().first < key) {
    messages_.emplace_back(key, std::move(message));
    return;
  }
  const auto it = std::lower_bound(messages_.begin(), messages_.end(), key,
                                   [](const KeyedMessage& entry, uint64_t wanted) { return entry.first < wanted; });
  if (it != messages_.end() && it->first == key) {
    it->second = std::move(message);
  } else {
    messages_.emplace(it, key, std::move(message));
  }
}

void DataBase::sortKeepingLast(std::vector<KeyedMessage>& messages) {
  // Equal keys keep their order, so that the last of them is the one that stays.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const KeyedMessage& left, const KeyedMessage& right) { return left.first < right.first; });
  size_t kept = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (kept != 0 && messages[kept - 1].first == messages[i].first) {
      messages[kept - 1].second = std::move(messages[i].second);
    } else {
      if (kept != i) messages[kept] = std::move(messages[i]);
      ++kept;
    }
  }
  messages.resize(kept);
}

void DataBase::storeMessages(std::vector<KeyedMessage> messages) {
  sortKeepingLast(messages);
  if (messages_.empty()) {
    messages.shrink_to_fit();
    messages_ = std::move(messages);
    return;
  }
  std::vector<KeyedMessage> merged;
  merged.reserve(messages_.size() + messages.size());
  size_t held = 0, arriving = 0;
  while (held < messages_.size() || arriving < messages.size()) {
    if (arriving == messages.size() || (held < messages_.size() && messages_[held].first < messages[arriving].first)) {
      merged.push_back(std::move(messages_[held++]));
    } else {
      // The arriving message replaces a held one with its key.
      if (held < messages_.size() && messages_[held].first == messages[arriving].first) ++held;
      merged.push_back(std::move(messages[arriving++]));
    }
  }
  merged.shrink_to_fit();
  messages_ = std::move(merged);
}

IDBMessage* DataBase::getMessage(uint64_t key) const {
  const auto it = findKey(key);
  return it == messages_.end() ? nullptr : it->second.get();
}

std::vector<IDBMessage*> DataBase::getMessagesWithId(uint64_t id) const {
  std::vector<IDBMessage*> found;
  for (const auto& [key, message] : messages_) {
    if (message->getId() == id) found.push_back(message.get());
  }
  return found;
}

DataBase::MessageMap DataBase::getMessages() const {
  MessageMap copy;
  for (const auto& [key, message] : messages_) copy.emplace_hint(copy.end(), key, message.get());
  return copy;
}

bool DataBase::supportsChannelType(int32_t channelType) {
  return channelType == 2 || channelType == 6 || channelType == 23;
}

bool DataBase::lessByFoldedName(std::string_view left, std::string_view right) {
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char l = static_cast<unsigned char>(left[i]);
    unsigned char r = static_cast<unsigned char>(right[i]);
    // Names share long prefixes: equal bytes need no folding.
    if (l == r) continue;
    if (l >= 'A' && l <= 'Z') l = static_cast<unsigned char>(l - 'A' + 'a');
    if (r >= 'A' && r <= 'Z') r = static_cast<unsigned char>(r - 'A' + 'a');
    if (l != r) return l < r;
  }
  return left.size() < right.size();
}
