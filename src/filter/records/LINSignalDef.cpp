/*
 * Writes a LIN definition as the general text plus its identifier.
 */
#include "filter/records/LINSignalDef.h"

std::ostream& operator<<(std::ostream& os, const linSignalDef_t& def) {
  return os << static_cast<const signalDef_t&>(def) << ",msgId=" << def.msgId;
}
