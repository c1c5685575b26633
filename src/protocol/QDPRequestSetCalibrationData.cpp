/*
 * Encodes, decodes and prints a list of calibration entries behind a one-byte count. The entries
 * have a fixed size, so decoding can check the announced list with one multiplication before it
 * reads an entry.
 */
#include "protocol/QDPRequestSetCalibrationData.h"

#include <stdexcept>
#include <string>

#include "protocol/PayloadValues.h"
#include "protocol/QDPDateTimeText.h"
#include "protocol/QDPRequestTemplates.h"

QDPRequestSetCalibrationData::QDPRequestSetCalibrationData(const std::vector<calibrationEntry_t>& entries)
    : QDPMessageRequest(QDPID_SET_CALIBRATION_DATA), entries_(entries) {
  // A list of 256 entries would be cast to a count of 0, so it is refused before a byte is
  // written.
  if (entries_.size() > 0xFF) {
    throw std::length_error("calibration data: " + std::to_string(entries_.size()) +
                            " entries exceed the one-byte count");
  }
  appendUInt8(payload(), static_cast<uint8_t>(entries_.size()));
  for (const calibrationEntry_t& entry : entries_) appendCalibrationEntry(payload(), entry);
}

QDPRequestSetCalibrationData::QDPRequestSetCalibrationData(const uint8_t* data, size_t length)
    : QDPMessageRequest(QDPID_SET_CALIBRATION_DATA, data, length) {
  const size_t size = getPayloadSize();
  if (size == 0) {
    setInvalid();
    return;
  }
  const size_t count = *getPayload(0);
  // A count of 0 is a valid empty list, and bytes behind it are not read as entries.
  if (count == 0) return;
  if (size - 1 < count * kCalibrationEntrySize) {
    setInvalid();
    return;
  }
  // With 13-byte entries and a 45-byte payload, at takes 1, 14 and 27 and stops at 40 with 5 bytes
  // left, which gives three entries. It never passes size, so the subtraction cannot wrap.
  for (size_t at = 1; size - at >= kCalibrationEntrySize; at += kCalibrationEntrySize) {
    entries_.push_back(readCalibrationEntry(getPayload(at)));
  }
}

QDPRequestSetCalibrationData::QDPRequestSetCalibrationData(const QDPRequestSetCalibrationData& other) = default;
QDPRequestSetCalibrationData::~QDPRequestSetCalibrationData() = default;

std::unique_ptr<MessageBase> QDPRequestSetCalibrationData::clone() const {
  return std::make_unique<QDPRequestSetCalibrationData>(*this);
}

std::ostream& QDPRequestSetCalibrationData::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os.setf(std::ios_base::boolalpha);
    for (const calibrationEntry_t& entry : entries_) {
      os << " [" << static_cast<unsigned>(entry.number) << ",";
      writeQdpDateTime(os, entry.time);
      os << "," << entry.intValue << "," << entry.floatValue << "]";
    }
  });
}
