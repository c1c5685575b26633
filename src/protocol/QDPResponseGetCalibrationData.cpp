/*
 * Decodes a run of fixed-size calibration entries behind a one-byte count and prints them. The
 * count serves only as a minimum: it decides whether the payload is long enough, while the
 * payload's length decides how many entries are read.
 */
#include "protocol/QDPResponseGetCalibrationData.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/QDPDateTimeText.h"
#include "protocol/QDPNames.h"

QDPResponseGetCalibrationData::QDPResponseGetCalibrationData(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_CALIBRATION_DATA, status, data, length) {
  if (getStatus() != QDPSTATUS_OK || getPayloadSize() == 0) return;
  const size_t announced = *getPayload(0);
  const size_t rest = getPayloadSize() - 1;
  // A count of 0 ends the decoding even when bytes follow it.
  if (announced == 0) return;
  if (rest < announced * kCalibrationEntrySize) {
    setInvalid();
    return;
  }
  // The offset advances by one entry only after that much was found left, so it cannot pass the
  // payload's end and the unsigned subtraction cannot wrap. With a count of 1 and 30 payload
  // bytes, entries are read at 1 and 14; at 27 only 3 bytes remain and the loop ends.
  for (size_t at = 1; getPayloadSize() - at >= kCalibrationEntrySize; at += kCalibrationEntrySize) {
    calibrationEntries_.push_back(readCalibrationEntry(getPayload(at)));
  }
}

QDPResponseGetCalibrationData::QDPResponseGetCalibrationData(const QDPResponseGetCalibrationData& other) = default;
QDPResponseGetCalibrationData::~QDPResponseGetCalibrationData() = default;

std::unique_ptr<MessageBase> QDPResponseGetCalibrationData::clone() const {
  return std::make_unique<QDPResponseGetCalibrationData>(*this);
}

std::ostream& QDPResponseGetCalibrationData::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetCalibrationData& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed | std::ios_base::boolalpha);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getCalibrationEntries().empty()) return os << "[no calibration data available]";
  for (const calibrationEntry_t& entry : response.getCalibrationEntries()) {
    os << " [" << static_cast<unsigned>(entry.number) << ",";
    writeQdpDateTime(os, entry.time) << "," << entry.intValue << "," << entry.floatValue << "]";
  }
  return os;
}
