#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busdb/DBSignal.h"
#include "busdb/IDBMessage.h"

// The fields every database message has, over the signal class of its bus. The message shares
// its signals: a builder may list the same signal in several messages.
template <class Signal>
class DBMessage : public IDBMessage {
 public:
  using SignalList = std::vector<std::shared_ptr<Signal>>;

  void setName(std::string name) override { name_ = std::move(name); }
  const std::string& getName() const override { return name_; }
  void setLength(uint8_t length) override { length_ = length; }
  uint8_t getLength() const override { return length_; }
  void setTransmitter(std::string transmitter) override { transmitter_ = std::move(transmitter); }
  const std::string& getTransmitter() const override { return transmitter_; }
  bool hasSignal(const std::string& name) const override {
    for (const auto& signal : signals_) {
      if (signal && signal->getName() == name) return true;
    }
    return false;
  }
  void addNodeName(std::string name) override { extras().nodeNames.push_back(std::move(name)); }
  const std::vector<std::string>& getNodeNames() const override {
    static const std::vector<std::string> kNone;
    return extras_ ? extras_->nodeNames : kNone;
  }
  void setComment(std::string comment) override {
    // A comment once held stays where it is, so that a reference to it shows what is set later.
    if (extras_ || !comment.empty()) extras().comment = std::move(comment);
  }
  const std::string& getComment() const override {
    static const std::string kNone;
    return extras_ ? extras_->comment : kNone;
  }
  DBSignal* getMultiplexerSignal() const override {
    for (const auto& signal : signals_) {
      if (signal && signal->getMultiplexType() == DBSignal::kMultiplexerSwitch) return signal.get();
    }
    return nullptr;
  }
  bool isMultiplexed() const override { return getMultiplexerSignal() != nullptr; }
  std::vector<std::shared_ptr<DBSignal>> getDBSignals() const override {
    return std::vector<std::shared_ptr<DBSignal>>(signals_.begin(), signals_.end());
  }

  // The message's own list, for reading and for sorting in place.
  SignalList& getSignals() { return signals_; }
  const SignalList& getSignals() const { return signals_; }
  // Appends the signal; a signal already listed is listed again.
  void addSignal(std::shared_ptr<Signal> signal) { signals_.push_back(std::move(signal)); }
  // Room for that many more signals, for a builder that knows how many come next; the list
  // still grows at least as appending one by one would make it, however small the steps.
  void reserveSignals(size_t more) {
    const size_t needed = signals_.size() + more;
    if (needed > signals_.capacity()) signals_.reserve(std::max(needed, 2 * signals_.capacity()));
  }

 protected:
  DBMessage() = default;

 private:
  // Most messages have no comment and no node names, and a database may hold hundreds of
  // thousands of messages: they are held apart, only when there are any.
  struct Extras {
    std::vector<std::string> nodeNames;
    std::string comment;
  };
  Extras& extras() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
  }

  std::string name_;
  std::string transmitter_;
  SignalList signals_;
  std::unique_ptr<Extras> extras_;
  // Last, so that the bus class's first small fields fill the room after it.
  uint8_t length_ = 0;
};
