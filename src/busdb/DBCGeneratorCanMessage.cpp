#include "busdb/DBCGeneratorCanMessage.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "busdb/DBCGeneratorUtilities.h"

void DBCCanMessage::setId(uint32_t id) {
  id_ = id;
  for (DBCCanSignal& signal : signals_) signal.setMessageId(id);
}

bool DBCCanMessage::setDlc(uint8_t dlc) {
  if (dlc > 8) return false;
  dlc_ = dlc;
  return true;
}

bool DBCCanMessage::setName(const std::string& name) {
  if (!DBCUtilities::isValidName(name)) {
    dbcgen::writeErrorLine(false, "[ERROR] CanDBSignal::setName: name isn't valid");
    return false;
  }
  name_ = name;
  return true;
}

bool DBCCanMessage::setSenderName(const std::string& name) {
  if (!DBCUtilities::isValidName(name)) {
    dbcgen::writeErrorLine(false, "[ERROR] CanDBSignal::setSenderName: name isn't valid");
    return false;
  }
  senderName_ = name;
  return true;
}

bool DBCCanMessage::setComment(const std::string& comment) {
  if (!DBCUtilities::checkComment(comment)) return false;
  comment_ = comment;
  return true;
}

bool DBCCanMessage::setComment(const char* comment) {
  if (!DBCUtilities::checkComment(comment)) return false;
  comment_ = comment == nullptr ? "" : comment;
  return true;
}

bool DBCCanMessage::appendSignal(const DBCCanSignal& signal) { return appendSignal(DBCCanSignal(signal)); }

void DBCCanMessage::reserveSignals(size_t more) {
  const size_t wanted = signals_.size() + more;
  if (wanted > signals_.capacity()) signals_.reserve(std::max(wanted, 2 * signals_.capacity()));
  // The names' slots too, so that the appends rehash no name.
  if (2 * wanted > nameSlots_.size()) rebuildNameSlots(wanted);
}

size_t DBCCanMessage::findNameSlot(std::string_view name, size_t hash) const {
  const size_t mask = nameSlots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const NameSlot& slot = nameSlots_[i];
    if (slot.place == 0) return i;
    if (slot.tag == static_cast<uint32_t>(hash) && signals_[slot.place - 1].getName() == name) return i;
  }
}

void DBCCanMessage::rebuildNameSlots(size_t room) {
  size_t slots = std::max<size_t>(16, nameSlots_.size());
  while (slots < 2 * room) slots *= 2;
  nameSlots_.assign(slots, NameSlot{});
  for (size_t i = 0; i < signals_.size(); ++i) {
    const std::string& name = signals_[i].getName();
    const size_t hash = std::hash<std::string_view>{}(name);
    nameSlots_[findNameSlot(name, hash)] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(i + 1)};
  }
  namesStale_ = false;
}

bool DBCCanMessage::appendSignal(DBCCanSignal&& signal) {
  if (namesStale_ || 2 * (signals_.size() + 1) > nameSlots_.size()) rebuildNameSlots(signals_.size() + 1);
  const size_t hash = std::hash<std::string_view>{}(signal.getName());
  const size_t free = findNameSlot(signal.getName(), hash);
  if (nameSlots_[free].place != 0) {
    dbcgen::writeErrorLine(false,
                           "[ERROR] DBCCanMessage::appendSignal: signal with equal name already exists, name=" +
                               signal.getName());
    return false;
  }
  signals_.push_back(std::move(signal));
  nameSlots_[free] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(signals_.size())};
  DBCCanSignal& held = signals_.back();
  held.setMessageId(id_);
  // The message's own name stands for the signal's parent, so it is not copied into each signal;
  // without a valid one yet the signal only reports, and is appended all the same.
  if (name_.empty()) held.setParentMessageName(name_);
  sorted_ = sorted_ && (signals_.size() < 2 || signals_[signals_.size() - 2].getStartBit() >= held.getStartBit());
  return true;
}

const std::vector<DBCCanSignal>& DBCCanMessage::getSignals() const {
  if (!sorted_) {
    // A stable counting sort over the 64 possible start bits, highest first: equal start bits
    // keep the order appended, and every signal moves once.
    constexpr size_t kBits = 64;
    auto slot = [](const DBCCanSignal& signal) { return kBits - 1 - (signal.getStartBit() & (kBits - 1)); };
    size_t next[kBits + 1] = {};
    for (const DBCCanSignal& signal : signals_) ++next[slot(signal) + 1];
    for (size_t i = 1; i <= kBits; ++i) next[i] += next[i - 1];
    std::vector<uint32_t> from(signals_.size());
    for (size_t i = 0; i < signals_.size(); ++i) from[next[slot(signals_[i])]++] = static_cast<uint32_t>(i);
    std::vector<DBCCanSignal> ordered;
    ordered.reserve(signals_.size());
    for (const uint32_t i : from) ordered.push_back(std::move(signals_[i]));
    signals_ = std::move(ordered);
    sorted_ = true;
    namesStale_ = true;
  }
  return signals_;
}

std::string DBCCanMessage::toBoBlock() const {
  std::string block = "BO_ " + std::to_string(id_) + ' ' + name_ + ": " + std::to_string(dlc_) + ' ' +
                      (senderName_.empty() ? std::string("Vector__XXX") : senderName_) + '\n';
  for (const DBCCanSignal& signal : getSignals()) {
    block += signal.toSgLine();
    block += '\n';
  }
  return block;
}

std::string DBCCanMessage::toCmLine() const {
  if (comment_.empty()) return {};
  return "CM_ BO_ " + std::to_string(id_) + " \"" + comment_ + "\";";
}

std::string DBCCanMessage::findFileProblem() const {
  if (name_.empty()) return "message without name";
  // Readers take bit 31 as the extended-frame mark and keep the 29 bits below it.
  constexpr uint32_t kExtended = 0x80000000u;
  if ((id_ & kExtended) != 0 ? (id_ & ~kExtended) > 0x1FFFFFFFu : id_ > 0x7FFu)
    return "identifier beyond its " + std::string((id_ & kExtended) != 0 ? "29" : "11") + " bits";
  size_t switches = 0;
  const DBCCanSignal* multiplexed = nullptr;
  for (const DBCCanSignal& signal : signals_) {
    const std::string problem = signal.findFileProblem(dlc_);
    if (!problem.empty()) return problem + ", signal = " + signal.getName();
    if (signal.getMultiplexType() == DBCCanSignal::MULTIPLEXER) ++switches;
    if (signal.getMultiplexType() == DBCCanSignal::MULTIPLEXED && multiplexed == nullptr) multiplexed = &signal;
  }
  // Without extended multiplexing the file says nothing about which switch a multiplexed
  // signal follows, so a message may have one switch at most, and needs it for such signals.
  if (switches > 1) return "more than one multiplexer switch";
  if (switches == 0 && multiplexed != nullptr)
    return "multiplexed signal without multiplexer switch, signal = " + multiplexed->getName();
  return {};
}
