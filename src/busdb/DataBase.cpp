#include "busdb/DataBase.h"

#include <rapidxml/rapidxml.hpp>

#include <filesystem>
#include <utility>

#include "common/CommonFunc.h"
#include "common/RapidXmlParse.h"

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

}  // namespace database_detail

DataBase::~DataBase() = default;

void DataBase::clearMessages() { messages_.clear(); }

bool DataBase::loadFile(const std::string& path) {
  clearMessages();
  idBlackList_.clear();
  nameBlackList_.clear();
  filePath_ = path;
  valid_ = true;
  if (path.empty()) {
    valid_ = false;
    return false;
  }
  // The file's extension picks the reader, in any letter case; the same letters elsewhere in
  // the path (a folder "x.dbc", a file "a.dbc.bak") do not.
  const std::string extension = database_detail::asciiLower(std::filesystem::path(path).extension().string());
  bool result = false;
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
        result = false;
        break;
    }
  } else if (extension == ".arxml") {
    result = readAutosar(path);
  }
  if (!result) valid_ = false;
  return result;
}

int32_t DataBase::detectXmlRoot(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!CommonFunc::readFileToBuffer(path, bytes)) return kUnknownRoot;
  std::vector<char> buffer;
  rapidxml::xml_document<> document;
  std::string error;
  if (!RapidXmlParse::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), buffer,
                            document, error)) {
    return kUnknownRoot;
  }
  const rapidxml::xml_node<>* root = document.first_node();
  if (root == nullptr) return kUnknownRoot;
  const std::string name(root->name(), root->name_size());
  if (name.find("FIBEX") != std::string::npos) return kFibexRoot;
  if (name.find("AUTOSAR") != std::string::npos) return kAutosarRoot;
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
      auto held = messages_.find(key);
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
      messages_.erase(held);
    }
  }

  for (auto& [otherKey, arriving] : other.messages_) {
    const uint64_t id = arriving->getId();
    if (idBlackList_.count(id) == 0 && nameBlackList_.count(arriving->getName()) == 0) {
      const uint64_t key = keyForTakenMessage(*arriving);
      storeMessage(key, std::move(arriving));
    } else {
      logWarning(kMethod, "Don't add message: ID(dec)=" + database_detail::idText(id) +
                              ", name=" + arriving->getName() + " because it's black listed.");
      arriving.reset();
    }
  }
  // Nothing of the other database may be reached through it any more.
  other.messages_.clear();
  other.handedOver_ = true;
  return clashes;
}

void DataBase::storeMessage(uint64_t key, std::unique_ptr<IDBMessage> message) {
  messages_[key] = std::move(message);
}

IDBMessage* DataBase::getMessage(uint64_t key) const {
  const auto it = messages_.find(key);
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

bool DataBase::lessByFoldedName(const std::string& left, const std::string& right) {
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char l = static_cast<unsigned char>(left[i]);
    unsigned char r = static_cast<unsigned char>(right[i]);
    if (l >= 'A' && l <= 'Z') l = static_cast<unsigned char>(l - 'A' + 'a');
    if (r >= 'A' && r <= 'Z') r = static_cast<unsigned char>(r - 'A' + 'a');
    if (l != r) return l < r;
  }
  return left.size() < right.size();
}
