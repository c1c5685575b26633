#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/base/IMessageList.h"
#include "messages/core/MessageBase.h"

// The message list: its producer appends messages in order and then hands the list over; the
// list owns them and deletes them with itself.
class MessageList : public IMessageList {
 public:
  MessageList() = default;
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;
  ~MessageList() override = default;

  void add(std::unique_ptr<MessageBase> message);

  int32_t getSize() const override;
  MessageBase* getMessageAt(int32_t index) const override;

 private:
  std::vector<std::unique_ptr<MessageBase>> messages_;
};
