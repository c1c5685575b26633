/*
 * Converts between a response payload and two texts plus a list of cameras, and prints the result.
 * On the wire a camera is split: ids and names of all cameras come first, their values follow in a
 * second run of blocks, so decoding and encoding both take two passes and match the halves by
 * position. Decoding is lenient and stops quietly at a cut, while encoding throws rather than
 * shorten a count. Names and values are separate lists that may differ in length, which the
 * printing allows for.
 */
#include "protocol/QDPResponseGetAvailableCameras.h"

#include <stdexcept>

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPResponseTemplates.h"

namespace {

// Reads the cameras and then their value blocks; returns at the first field that does not fit,
// keeping what was read.
void decodeCameras(QDPPayloadCursor& in, std::string& text1, std::string& text2,
                   std::vector<QDPResponseGetAvailableCameras::cameraInfo_t>& cameras) {
  uint8_t count = 0;
  // When either text or the count does not fit, the function ends here with no cameras and
  // whatever text was already read.
  if (!in.readPrefixedText<1>(text1) || !in.readPrefixedText<1>(text2) || !in.read(count)) return;
  while (cameras.size() < count && in.remaining() != 0) {
    QDPResponseGetAvailableCameras::cameraInfo_t camera;
    uint8_t nameCount = 0;
    // A camera whose id or name count is cut off is dropped entirely, unlike one cut inside its
    // names.
    if (!in.read(camera.id) || !in.read(nameCount)) return;
    bool cut = false;
    while (camera.names.size() < nameCount && in.remaining() != 0) {
      std::string name;
      if (!in.readPrefixedText<1>(name)) {
        cut = true;
        break;
      }
      camera.names.push_back(std::move(name));
    }
    // The camera is stored even when a name was cut, with the names that did fit. The return after
    // it is needed because the cursor no longer stands at a field boundary, so what follows must
    // not be taken for another camera or a value block.
    cameras.push_back(std::move(camera));
    if (cut) return;
  }
  // Bytes can be left here only if all announced cameras were read, so block k belongs to camera
  // k. Names "A" and "B" followed by a block 2, 5, 7 give A the value 5 and B the value 7.
  for (size_t k = 0; k < count && in.remaining() != 0; ++k) {
    uint8_t valueCount = 0;
    in.read(valueCount);
    std::vector<uint8_t> values;
    uint8_t value = 0;
    while (values.size() < valueCount && in.read(value)) values.push_back(value);
    // A block that ends early still delivers its values: a count of 3 with two bytes left stores
    // two.
    if (k < cameras.size()) cameras[k].values = std::move(values);
  }
}

// Throws before adding anything, so the cast below cannot lose bits: 255 is written as 0xFF, 256
// is refused.
void appendCount8(std::vector<uint8_t>& bytes, size_t count, const char* what) {
  if (count > 0xFF) {
    throw std::length_error(std::string("QDPResponseGetAvailableCameras: ") + std::to_string(count) + " " + what +
                            " exceed the one-byte count");
  }
  appendUInt8(bytes, static_cast<uint8_t>(count));
}

}  // namespace

QDPResponseGetAvailableCameras::QDPResponseGetAvailableCameras(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_AVAILABLE_CAMERAS, status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  // Two zero bytes are enough to pass: both texts are then empty, the missing camera count ends
  // the decoding, and the response stays valid.
  if (getPayloadSize() < 2) {
    setInvalid();
    return;
  }
  QDPPayloadCursor in(getPayloadBytes());
  decodeCameras(in, text1_, text2_, cameras_);
}

QDPResponseGetAvailableCameras::QDPResponseGetAvailableCameras(const QDPResponseGetAvailableCameras& other) =
    default;
QDPResponseGetAvailableCameras::~QDPResponseGetAvailableCameras() = default;

std::unique_ptr<MessageBase> QDPResponseGetAvailableCameras::clone() const {
  return std::make_unique<QDPResponseGetAvailableCameras>(*this);
}

std::ostream& QDPResponseGetAvailableCameras::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetAvailableCameras::encodePayload() {
  std::vector<uint8_t> bytes = getPayloadBytes();
  appendString(bytes, text1_);
  appendString(bytes, text2_);
  appendCount8(bytes, cameras_.size(), "cameras");
  for (const cameraInfo_t& camera : cameras_) {
    appendUInt16(bytes, camera.id);
    appendCount8(bytes, camera.names.size(), "camera names");
    for (const std::string& name : camera.names) appendString(bytes, name);
  }
  // The values need their own loop after all camera entries; written next to the names, they would
  // be decoded as the id of the following camera.
  for (const cameraInfo_t& camera : cameras_) {
    appendCount8(bytes, camera.values.size(), "camera values");
    bytes.insert(bytes.end(), camera.values.begin(), camera.values.end());
  }
  qdp_response_detail::checkResponsePayloadSize(bytes.size());
  payload() = std::move(bytes);
}

namespace {

// Returns unsigned rather than uint8_t because a stream prints the latter as a character. With
// values {5} and three names the results are 5, 0, 0.
unsigned valueAt(const QDPResponseGetAvailableCameras::cameraInfo_t& camera, size_t index) {
  return index < camera.values.size() ? camera.values[index] : 0u;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const QDPResponseGetAvailableCameras::cameraInfo_t& camera) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill(' ');
  os << camera.id << "[";
  for (size_t i = 0; i < camera.names.size(); ++i) {
    if (i != 0) os << ",";
    os << camera.names[i] << ":" << valueAt(camera, i);
  }
  return os << "]";
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetAvailableCameras& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  os.fill(' ');
  os << response.getText1() << " " << response.getText2() << " [";
  const auto& cameras = response.getCameras();
  for (size_t k = 0; k < cameras.size(); ++k) {
    if (k != 0) os << " | ";
    os << cameras[k].id << ":";
    for (size_t i = 0; i < cameras[k].names.size(); ++i) {
      if (i != 0) os << ",";
      os << cameras[k].names[i] << "-" << valueAt(cameras[k], i);
    }
  }
  return os << "]";
}
