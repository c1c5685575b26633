#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_AVAILABLE_CAMERAS: the cameras available to a logger.
//
// Payload (status OK):
//   0       1  L1, then text1 (L1)
//   1+L1    1  L2, then text2 (L2)
//   2+L1+L2 1  N, number of cameras
//   then       N camera entries: id (2), K (1), K names (each a length byte and its bytes)
//   then       N value blocks: M (1), M value bytes; value i belongs to name i of camera k
//
// Only an OK response is decoded, and only a payload under 2 bytes is invalid: the decoding
// keeps whatever it read before the first field that does not fit, and counts the payload does
// not fill leave the response valid. The received payload is written back unchanged.
class QDPResponseGetAvailableCameras : public QDPMessageResponse {
 public:
  struct cameraInfo_t {
    uint16_t id = 0;
    std::vector<std::string> names;
    std::vector<uint8_t> values;
    bool operator==(const cameraInfo_t& other) const = default;
  };

  QDPResponseGetAvailableCameras(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetAvailableCameras(const QDPResponseGetAvailableCameras& other);
  ~QDPResponseGetAvailableCameras() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Appends the encoding of the members to the stored payload (it does not clear it first).
  // Every count and length is one byte here: more than 255 cameras, names or values, a text or
  // name over 255 bytes, or a payload over the record's limit throws std::length_error and
  // changes nothing.
  void encodePayload();

  std::string& getText1() { return text1_; }
  const std::string& getText1() const { return text1_; }
  std::string& getText2() { return text2_; }
  const std::string& getText2() const { return text2_; }
  std::vector<cameraInfo_t>& getCameras() { return cameras_; }
  const std::vector<cameraInfo_t>& getCameras() const { return cameras_; }

 private:
  std::string text1_;
  std::string text2_;
  std::vector<cameraInfo_t> cameras_;
};

// One camera: id, "[", per name name ":" value (0 where the value list is shorter), separated
// by ",", "]".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetAvailableCameras::cameraInfo_t& camera);

// Common response line, then for status OK text1 " " text2 " [" the cameras separated by " | ",
// each id ":" its names separated by ",", each name followed by "-" and its value (0 where the
// value list is shorter), and "]".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetAvailableCameras& response);
