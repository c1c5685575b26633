#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPRequestTemplates.h"

// Makes the logger take a new configuration (QDPID_RECONFIG).
//
// Payload:
//    0   1   type: 0 folder, 1 zip archive, 2 "rm temp"
//    1   1   flags: bit 0 rm, bit 1 temp
//    2   1   L1
//    3   L1  path of the configuration on the logger
//    .   1   L2, only when the second text is not empty
//    .   L2  second text
class QDPRequestReConfig : public Simple2MessageRequest<QDPMessageBase::QDPID_RECONFIG, uint8_t, uint8_t> {
  using Base = Simple2MessageRequest<QDPMessageBase::QDPID_RECONFIG, uint8_t, uint8_t>;

 public:
  // A text over 255 bytes throws std::length_error.
  QDPRequestReConfig(uint8_t type, bool rm, bool temp, const std::string& path, const std::string& extraText = {});
  QDPRequestReConfig(const uint8_t* data, size_t length);
  QDPRequestReConfig(const QDPRequestReConfig& other);
  ~QDPRequestReConfig() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getType() const { return getValue1(); }
  uint8_t getFlags() const { return getValue2(); }
  bool rm() const { return (getValue2() & 0x01) != 0; }
  bool temp() const { return (getValue2() & 0x02) != 0; }
  const std::string& getPath() const { return path_; }
  const std::string& getExtraText() const { return extraText_; }

 private:
  std::string path_;
  std::string extraText_;
};
