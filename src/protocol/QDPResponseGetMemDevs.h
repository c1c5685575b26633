#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "messages/system/MemoryDeviceTypes.h"
#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_MEMDEVS: connection and status of each of a logger's five memory devices.
//
// Payload: for the devices MD_DISK, MD_CF, MD_USB, MD_NAS and MD_LSS in this order, the
// connection (1) and the status (1); ten bytes.
//
// The table is filled from the payload whatever the status, as far as the bytes reach; missing
// bytes leave their fields 0 and the response is never invalid. Values outside the named ones
// stay as received. The received payload is written back unchanged.
class QDPResponseGetMemDevs : public QDPMessageResponse {
 public:
  QDPResponseGetMemDevs(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the ten bytes of the table (the low byte of each field).
  explicit QDPResponseGetMemDevs(const MemDevInfos& memDevs);
  QDPResponseGetMemDevs(const QDPResponseGetMemDevs& other);
  ~QDPResponseGetMemDevs() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const MemDevInfos& getMemDevs() const { return memDevs_; }

 private:
  MemDevInfos memDevs_{};
};

// Common response line, then for status OK per device in index order
// "[MD_DISK: [connection: MDCONN_CONNECTED, status: MDSTATUS_OK]] ", values without a name in
// the "<unknown: 0x..>" form.
std::ostream& operator<<(std::ostream& os, const QDPResponseGetMemDevs& response);
