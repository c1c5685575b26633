#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPRequestTemplates.h"

// Makes the logger update the firmware of its power-backup unit (QDPID_PBU_UPDATE).
//
// Payload of type 1 (an update from a package file):
//    0    1  type
//    1    2  L
//    3    L  path of the package on the logger
//    3+L  1  number1
//    4+L  2  number2
// Every other type is its type byte alone; the logger refuses a type-0 request that carries
// more.
class QDPRequestPBUUpdate : public Simple1MessageRequest<QDPMessageBase::QDPID_PBU_UPDATE, uint8_t> {
  using Base = Simple1MessageRequest<QDPMessageBase::QDPID_PBU_UPDATE, uint8_t>;

 public:
  // Path and numbers belong to type 1 only; for any other type they are not kept. A path over
  // 65535 bytes throws std::length_error.
  QDPRequestPBUUpdate(uint8_t type, const std::string& path, uint8_t number1, uint16_t number2);
  QDPRequestPBUUpdate(const uint8_t* data, size_t length);
  QDPRequestPBUUpdate(const QDPRequestPBUUpdate& other);
  ~QDPRequestPBUUpdate() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getType() const { return getValue1(); }
  const std::string& getPath() const { return path_; }
  uint8_t getNumber1() const { return number1_; }
  uint16_t getNumber2() const { return number2_; }

 private:
  std::string path_;
  uint8_t number1_ = 0;
  uint16_t number2_ = 0;
};
