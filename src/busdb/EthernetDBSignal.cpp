#include "busdb/EthernetDBSignal.h"

#include <cstdint>
#include <string>

#include "busdb/EthernetPduPositionField.h"

bool EthernetDBSignal::addPositionField(std::unique_ptr<PositionField> field) {
  if (!field || field->getType() != PositionField::ETHERNET_PDU) return false;
  return insertPositionField(std::move(field));
}

std::unique_ptr<PositionField> EthernetDBSignal::createDefaultPositionField() const {
  return std::make_unique<EthernetPduPositionField>(-1, std::string(), std::string(), UINT64_MAX);
}

std::unique_ptr<DBSignal> EthernetDBSignal::createEmpty() const { return std::make_unique<EthernetDBSignal>(); }
