#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// One logger whose ports the answering logger forwards within its cluster.
struct ForwardedPortEntry {
  // Positions 11 to 19 are the logger's online-monitor ports.
  std::vector<uint16_t> ports;
  // Not used by the client; kept so the entry prints and encodes as received.
  std::vector<std::pair<uint16_t, uint16_t>> portPairs;
  std::string serialNumber;
  // Mainboard number as decimal digits.
  std::string mbnr;

  // The mainboard number as a number: empty unless the whole text is a decimal number within
  // 32 signed bits (an empty text, blanks, letters or an overflow give none, never an
  // exception).
  std::optional<int32_t> mbnrNumber() const;

  bool operator==(const ForwardedPortEntry& other) const = default;
};

// Answer to QDPID_GET_FORWARDED_PORTS: the ports a logger forwards for the other loggers of its
// cluster. An empty list means the answering logger is not the cluster's WLAN master.
//
// Payload of status OK (big-endian):
//   2      Count, number of entries
//   then Count entries, each:
//   2      P, number of ports      2 x P  ports
//   2      M, number of port pairs 4 x M  pairs (first, second)
//   1 + s  serial number behind a one-byte length
//   1 + m  mainboard number behind a one-byte length
//
// Only status OK is decoded; other statuses keep their status payload and have no entries. Fewer
// than 2 bytes make an OK response invalid. The list ends where the payload ends between two
// entries (the response stays valid); an entry that the payload cuts off is dropped and makes
// the response invalid, so a cut-off port list is never taken for a whole one.
class QDPResponseGetForwardedPorts : public QDPMessageResponse {
 public:
  static constexpr size_t kPortPositions = 29;
  static constexpr size_t kPairPositions = 2;

  QDPResponseGetForwardedPorts(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the encoded entries as payload; throws std::length_error (nothing built) for
  // a list, text or payload its length field cannot state.
  explicit QDPResponseGetForwardedPorts(std::vector<ForwardedPortEntry> entries);
  QDPResponseGetForwardedPorts(const QDPResponseGetForwardedPorts& other);
  ~QDPResponseGetForwardedPorts() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<ForwardedPortEntry>& getEntries() const { return entries_; }
  // One value per entry, in entry order: the entry's port (or pair) at the position, or 0
  // (the pair 0, 0) when the entry's list is shorter or the position is 29 (2) or more.
  std::vector<uint16_t> getPortsAt(size_t position) const;
  std::vector<std::pair<uint16_t, uint16_t>> getPortPairsAt(size_t position) const;

  // Appends the entries in the payload layout above to the stored payload (which is not
  // cleared first). A list over 65535 entries, a text over 255 bytes or a payload too long for
  // the record throws std::length_error and appends nothing.
  void encodeEntries();

 private:
  std::vector<ForwardedPortEntry> entries_;
};

// Common response line, then for status OK "[]" or per entry
// " [ 80; 81; {1:2}; serialNumber: A1 mbnr: 7]".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetForwardedPorts& response);
