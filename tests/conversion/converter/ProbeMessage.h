#pragma once

// A message made by hand for the converter tests: any message ID, no payload, and a note in a
// set when it is destroyed, so a test sees who deleted it.

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "messages/core/MessageBase.h"

namespace convertertest {

class ProbeMessage final : public MessageBase {
 public:
  ProbeMessage(uint16_t messageId, uint64_t timeStamp, std::string name = {}, std::set<std::string>* destroyed = nullptr)
      : MessageBase(messageId, timeStamp), name_(std::move(name)), destroyed_(destroyed) {}
  ~ProbeMessage() override {
    if (destroyed_ != nullptr) destroyed_->insert(name_);
  }

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<ProbeMessage>(getMessageId(), getTimeStamp()); }
  bool equals(const MessageBase& other) const override { return &other == this; }
  std::ostream& print(std::ostream& os) const override { return os << name_; }

 private:
  std::string name_;
  std::set<std::string>* destroyed_;
};

}  // namespace convertertest
