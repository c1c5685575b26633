#include "filter/signals/ValueSlot.h"

#include <cstring>

void initSignalValueRecord(signalValueRecord_t& record, const std::string& name) {
  record.size = kSignalValueRecordSize;
  std::memset(record.name, 0, sizeof(record.name));
  std::memcpy(record.name, name.data(), name.size() < kSignalValueNameLength ? name.size() : kSignalValueNameLength);
  record.valid = 0;
  std::memset(record.padding, 0, sizeof(record.padding));
  record.raw = kSignalValueInitialRaw;
  record.timestamp = kSignalValueInitialTimestamp;
}
