#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/DataBase.h"
#include "busdb/EthernetDBPdu.h"

// The database of the PDUs carried over Ethernet, each stored under its PDU id. Only AUTOSAR
// system descriptions describe such PDUs: DBC and FIBEX files are refused without a log line.
class EthernetDataBase : public DataBase {
 public:
  EthernetDataBase() = default;

  bool readDbc(const std::string& path) override;
  bool readFibex(const std::string& path) override;
  // Takes the PDUs of an AUTOSAR system description's Ethernet channels
  // (AutosarDatabase::createEthernetDBFramesForFile).
  bool readAutosar(const std::string& path) override;

  // Takes the PDUs of one load in list order: each one's signals sorted by name (letters A-Z
  // compared as a-z, equal names keeping their order), then stored under its PDU id, a later
  // PDU replacing (and releasing) an earlier one with the same id. Empty entries are skipped.
  void addPdus(std::vector<std::unique_ptr<EthernetDBPdu>> pdus);

  // The PDU stored under the PDU id, or none; the database keeps it.
  EthernetDBPdu* getPdu(uint64_t pduId) const;
  // Every PDU in ascending PDU id order; the database keeps them.
  std::vector<EthernetDBPdu*> getPdus() const;
};
