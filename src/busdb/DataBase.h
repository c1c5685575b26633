#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "busdb/IDBMessage.h"
#include "common/LogInstance.h"

// A bus database: the messages of one bus description file for one bus, by key (the message's
// getId when it was stored). It owns its messages. The file's kind is told by its name:
// ".dbc", ".xml" (FIBEX or AUTOSAR by the root element) or ".arxml". Further files of one
// channel go into fresh databases that are merged in with addDBMessagesFrom, which keeps
// message ids and names unique: a clash drops both messages and black-lists the id or name.
// Used by one thread at a time.
class DataBase : public LogInstance {
 public:
  using MessageMap = std::map<uint64_t, IDBMessage*>;

  // What detectXmlRoot finds.
  static constexpr int32_t kAutosarRoot = 0;
  static constexpr int32_t kFibexRoot = 1;
  static constexpr int32_t kUnknownRoot = 2;

  DataBase() = default;
  virtual ~DataBase();
  DataBase(const DataBase&) = delete;
  DataBase& operator=(const DataBase&) = delete;

  // Loaders of each format; they store messages only on success.
  virtual bool readDbc(const std::string& path) = 0;
  virtual bool readFibex(const std::string& path) = 0;
  virtual bool readAutosar(const std::string& path) = 0;

  // Empties the database, then loads the file by its name. False for an empty path, a name
  // of no known kind, an XML file of neither kind, and a failing loader; valid says the same,
  // and getLoadError why.
  bool loadFile(const std::string& path);
  // Why the last loadFile failed, in a few words ("the file is empty", "stod argument out of
  // range"); empty after one that loaded.
  const std::string& getLoadError() const { return loadError_; }
  // What the last loadFile that loaded left out of the file, a line each ("line 12: signal
  // skipped: ..."), for the conversion's warnings; the same lines went to the readers' log.
  const std::vector<std::string>& getLeftOut() const { return leftOut_; }

  // What the last loadFile on this thread found, for a caller that reaches a database only
  // through a layer that answers yes or no (an output writer's addDatabase): the path, whether
  // it loaded, how many messages it holds and why it failed.
  struct LoadReport {
    std::string path;
    bool loaded = false;
    size_t messages = 0;
    std::string error;
    std::vector<std::string> leftOut;
  };
  static const LoadReport& lastLoadOnThisThread();
  // Forgets it, so that a caller can tell whether a load happened since.
  static void clearLastLoadOnThisThread();
  // kAutosarRoot or kFibexRoot by the local name of the root element ("FIBEX", "AUTOSAR", with
  // any namespace prefix), read from the beginning of the file; kUnknownRoot for another root,
  // a file that cannot be read, and one whose root cannot be told (text or a DOCTYPE before it).
  // Whether the rest is well-formed is for the reader of the format to say.
  static int32_t detectXmlRoot(const std::string& path);

  // Moves the messages of other into this database, leaving out those whose id or name is
  // black-listed or clashes with a held message (the held one is removed and released too).
  // Returns the id of the arriving message once per clash. other is left empty and handed over.
  std::vector<uint64_t> addDBMessagesFrom(DataBase& other);

  IDBMessage* getMessage(uint64_t key) const;
  // Every message whose getId is id, in key order.
  std::vector<IDBMessage*> getMessagesWithId(uint64_t id) const;
  // The table in key order; the database keeps the messages.
  MessageMap getMessages() const;
  size_t getMessageCount() const { return messages_.size(); }

  // Channel types that take a database: CAN (2), FlexRay (6), MII (23).
  static bool supportsChannelType(int32_t channelType);

  bool isValid() const { return valid_; }
  const std::string& getFilePath() const { return filePath_; }
  bool isHandedOver() const { return handedOver_; }
  const std::set<uint64_t>& getIdBlackList() const { return idBlackList_; }
  const std::set<std::string>& getNameBlackList() const { return nameBlackList_; }

 protected:
  using KeyedMessage = std::pair<uint64_t, std::unique_ptr<IDBMessage>>;
  // Why the loader of a format fails, for getLoadError; a loader that fails without one gets a
  // text of its format's kind.
  void setLoadError(std::string error) { loadError_ = std::move(error); }
  void noteLeftOut(std::string what) { leftOut_.push_back(std::move(what)); }
  // Stores a message under the key, releasing one held there before.
  void storeMessage(uint64_t key, std::unique_ptr<IDBMessage> message);
  // Stores each message under its key, as storeMessage one after the other would: a later one
  // replaces an earlier one with the same key, and both replace one held before.
  void storeMessages(std::vector<KeyedMessage> messages);
  // Key under which addDBMessagesFrom stores a message it takes over: its getId, unless the
  // bus keys its table otherwise.
  virtual uint64_t keyForTakenMessage(const IDBMessage& message) { return message.getId(); }
  // Sorts signals by name, letters A-Z compared as a-z, equal names keeping their order.
  template <class Message>
  static void sortSignalsByName(Message& message);
  static bool lessByFoldedName(std::string_view left, std::string_view right);

 private:
  void clearMessages();
  std::vector<KeyedMessage>::const_iterator findKey(uint64_t key) const;
  static constexpr size_t kInsertionSortSignals = 32;
  static void sortKeepingLast(std::vector<KeyedMessage>& messages);

  bool valid_ = false;
  std::string filePath_;
  std::string loadError_;
  std::vector<std::string> leftOut_;
  // In ascending key order, each key once: a tree node per message would cost more than the
  // table itself for databases of hundreds of thousands of messages. Loaders whose keys come
  // in any order store them together through storeMessages (n log n); reads never change it.
  std::vector<KeyedMessage> messages_;
  std::set<uint64_t> idBlackList_;
  std::set<std::string> nameBlackList_;
  bool handedOver_ = false;
};

template <class Message>
void DataBase::sortSignalsByName(Message& message) {
  auto& signals = message.getSignals();
  if (signals.size() < 2) return;
  // Each signal's name is read once into a view beside it, so that the comparisons do not reach
  // through the holder to the signal for each of them. A missing signal sorts as an empty name.
  // The list is the thread's own and kept for the next message: a load sorts every message.
  using Held = typename std::decay_t<decltype(signals)>::value_type;
  static thread_local std::vector<std::pair<std::string_view, Held>> named;
  named.clear();
  named.reserve(signals.size());
  for (Held& signal : signals) {
    const std::string_view name = signal ? std::string_view(signal->getName()) : std::string_view();
    named.emplace_back(name, std::move(signal));
  }
  const auto less = [](const auto& left, const auto& right) { return lessByFoldedName(left.first, right.first); };
  // Most messages hold a few dozen signals: an insertion sort needs no buffer for them.
  if (named.size() <= kInsertionSortSignals) {
    for (size_t i = 1; i < named.size(); ++i) {
      if (!less(named[i], named[i - 1])) continue;
      auto moving = std::move(named[i]);
      size_t j = i;
      for (; j > 0 && less(moving, named[j - 1]); --j) named[j] = std::move(named[j - 1]);
      named[j] = std::move(moving);
    }
  } else {
    std::stable_sort(named.begin(), named.end(), less);
  }
  for (size_t i = 0; i < named.size(); ++i) signals[i] = std::move(named[i].second);
  named.clear();
}
