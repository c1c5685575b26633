#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "protocol/CalibrationEntry.h"
#include "protocol/QDPMessageRequest.h"

// A list of calibration entries for the logger (QDPID_SET_CALIBRATION_DATA).
//
// Payload:
//    0  1       C, the number of entries
//    1  13 x C  the entries (calibrationEntry_t)
// Decoding takes every whole entry that follows a complete list, also beyond C; a partial
// entry behind them is ignored.
class QDPRequestSetCalibrationData : public QDPMessageRequest {
 public:
  // More than 255 entries throws std::length_error.
  explicit QDPRequestSetCalibrationData(const std::vector<calibrationEntry_t>& entries);
  QDPRequestSetCalibrationData(const uint8_t* data, size_t length);
  QDPRequestSetCalibrationData(const QDPRequestSetCalibrationData& other);
  ~QDPRequestSetCalibrationData() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<calibrationEntry_t>& getEntries() const { return entries_; }

 private:
  std::vector<calibrationEntry_t> entries_;
};
