#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "protocol/CalibrationEntry.h"
#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_CALIBRATION_DATA: the logger's calibration entries.
//
// Payload (status OK):
//   0  1  N, number of entries
//   1     13-byte calibration entries one after the other
//
// Only an OK response is decoded. An empty payload or N = 0 gives no entries and stays valid.
// Fewer than N × 13 bytes after the count make the response invalid with no entries; otherwise
// every complete entry is read, also more than N, and fewer than 13 trailing bytes are ignored.
// The received payload is written back unchanged.
class QDPResponseGetCalibrationData : public QDPMessageResponse {
 public:
  QDPResponseGetCalibrationData(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetCalibrationData(const QDPResponseGetCalibrationData& other);
  ~QDPResponseGetCalibrationData() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<calibrationEntry_t>& getCalibrationEntries() const { return calibrationEntries_; }

 private:
  std::vector<calibrationEntry_t> calibrationEntries_;
};

// Common response line, then whatever the status "[no calibration data available]" for no
// entries, else per entry " [" number "," time as UTC "YYYY-MM-DD hh:mm:ss" "," intValue ","
// floatValue "]" (the float in fixed notation with the stream's precision).
std::ostream& operator<<(std::ostream& os, const QDPResponseGetCalibrationData& response);
