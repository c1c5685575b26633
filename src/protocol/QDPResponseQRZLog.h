#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/QDPResponseQRZLogBase.h"

// The script-package log response of one request identifier (0x63 compile, 0x66 run log).
template <QDPMessageBase::qdpMsgID_t ID>
class QDPResponseQRZLog : public QDPResponseQRZLogBase {
 public:
  QDPResponseQRZLog(uint8_t status, const uint8_t* data, size_t length)
      : QDPResponseQRZLogBase(ID, status, data, length) {}
  QDPResponseQRZLog(const QDPResponseQRZLog& other) = default;
  ~QDPResponseQRZLog() override = default;

  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<QDPResponseQRZLog>(*this); }
};
