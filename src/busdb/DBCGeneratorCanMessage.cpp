#include "busdb/DBCGeneratorCanMessage.h"

#include <algorithm>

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
  for (DBCCanSignal& signal : signals_) signal.setParentMessageName(name);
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

bool DBCCanMessage::appendSignal(const DBCCanSignal& signal) {
  if (signalNames_.count(signal.getName()) != 0) {
    dbcgen::writeErrorLine(false,
                           "[ERROR] DBCCanMessage::appendSignal: signal with equal name already exists, name=" +
                               signal.getName());
    return false;
  }
  signalNames_.insert(signal.getName());
  signals_.push_back(signal);
  DBCCanSignal& copy = signals_.back();
  copy.setMessageId(id_);
  // Without a valid message name yet this only reports; the signal is appended all the same.
  copy.setParentMessageName(name_);
  sorted_ = sorted_ && (signals_.size() < 2 || signals_[signals_.size() - 2].getStartBit() >= copy.getStartBit());
  return true;
}

const std::vector<DBCCanSignal>& DBCCanMessage::getSignals() const {
  if (!sorted_) {
    std::stable_sort(signals_.begin(), signals_.end(), [](const DBCCanSignal& a, const DBCCanSignal& b) {
      return a.getStartBit() > b.getStartBit();
    });
    sorted_ = true;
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
