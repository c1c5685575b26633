#include "busdb/EthernetDataBase.h"

#include <utility>

#include "busdb/AutosarDatabaseEntry.h"

// Neither format describes PDUs on Ethernet.
bool EthernetDataBase::readDbc(const std::string& /*path*/) {
  setLoadError("a DBC file describes no Ethernet PDUs");
  return false;
}

bool EthernetDataBase::readFibex(const std::string& /*path*/) {
  setLoadError("a FIBEX file describes no Ethernet PDUs");
  return false;
}

bool EthernetDataBase::readAutosar(const std::string& path) {
  std::vector<std::unique_ptr<EthernetDBPdu>> pdus;
  std::string failure;
  if (!AutosarDatabase::createEthernetDBFramesForFile(path, pdus, &failure)) {
    setLoadError(std::move(failure));
    return false;
  }
  addPdus(std::move(pdus));
  return true;
}

void EthernetDataBase::addPdus(std::vector<std::unique_ptr<EthernetDBPdu>> pdus) {
  // PDU ids come in any order: stored together, the table is sorted once.
  std::vector<KeyedMessage> keyed;
  keyed.reserve(pdus.size());
  for (auto& pdu : pdus) {
    if (!pdu) continue;
    sortSignalsByName(*pdu);
    const uint64_t key = pdu->getId();
    keyed.emplace_back(key, std::move(pdu));
  }
  storeMessages(std::move(keyed));
}

EthernetDBPdu* EthernetDataBase::getPdu(uint64_t pduId) const {
  return dynamic_cast<EthernetDBPdu*>(getMessage(pduId));
}

std::vector<EthernetDBPdu*> EthernetDataBase::getPdus() const {
  std::vector<EthernetDBPdu*> found;
  for (const auto& [key, message] : getMessages()) {
    if (auto* pdu = dynamic_cast<EthernetDBPdu*>(message)) found.push_back(pdu);
  }
  return found;
}
