#include "tracefiles/TraceBlockNaming.h"

#include <cstdio>
#include <map>

#include "common/CivilDate.h"
#include "messages/BusTypeNames.h"
#include "platform/ArchivePath.h"
#include "rdb/RdbTraceBlock.h"

namespace {

constexpr uint64_t kTraceBlockNamingMicros = 1000000;

RdbText* traceBlockNamingColumn(RdbTraceBlock& b, int32_t bus) {
  switch (bus) {
    case BUSID_CAN: return &b.CAN_CANextData;
    case BUSID_SERIAL: return &b.SerialData;
    case BUSID_MOST25: return &b.MOST25Data;
    case BUSID_FLEXRAY: return &b.FlexRayData;
    case BUSID_LIN: return &b.LINData;
    case BUSID_ETHERNET: return &b.EthernetData;
    case BUSID_CAMERA: return &b.CameraData;
    case BUSID_MOST150: return &b.MOST150Data;
    case BUSID_ANALOG: return &b.AnalogData;
    case BUSID_CCP_XCP: return &b.CCPXCPData;
    case BUSID_GPIO: return &b.GpioData;
    case BUSID_GPS: return &b.GPSData;
    case BUSID_ECL: return &b.ECLData;
    case BUSID_COMPLEXFILTER: return &b.ComplexFilterData;
    case BUSID_TTY: return &b.TTYData;
    case BUSID_MII: return &b.MIIData;
    default: return nullptr;
  }
}

// MOST sub-channels by the names the channel selection looks for.
std::string traceBlockNamingChannel(int32_t bus, uint8_t channel) {
  if (bus == BUSID_MOST25 || bus == BUSID_MOST150) {
    switch (channel) {
      case 0: return "Ctr";
      case 1: return bus == BUSID_MOST25 ? "Async" : "MDP";
      case 2: return bus == BUSID_MOST25 ? "Sync" : "MEP";
      default: break;
    }
  }
  return std::to_string(channel);
}

}  // namespace

std::string TraceBlockNaming::utcTimeText(uint64_t micros) {
  if (micros == UINT64_MAX) return "MAX_TIME";
  const auto seconds = static_cast<int64_t>(micros / kTraceBlockNamingMicros);
  const int64_t days = civil::floorDays(seconds);
  const civil::Date date = civil::dateFromDays(days);
  const int64_t inDay = seconds - days * civil::kSecondsPerDay;
  char text[64];
  snprintf(text, sizeof text, "%lld%02d%02d_%02lld%02lld%02lld", static_cast<long long>(date.year), date.month,
           date.day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
           static_cast<long long>(inDay % 60));
  return text;
}

void TraceBlockNaming::setChannelColumns(RdbTraceBlock& block, const std::set<int64_t>& keys) {
  for (int32_t bus = BUSID_CAN; bus <= BUSID_MII; ++bus) {
    if (RdbText* column = traceBlockNamingColumn(block, bus)) *column = "n/a";
  }
  std::map<int32_t, std::set<uint8_t>> channels;
  for (int64_t key : keys) {
    channels[static_cast<int8_t>((key >> 8) & 0xFF)].insert(static_cast<uint8_t>(key & 0xFF));
  }
  for (const auto& [bus, numbers] : channels) {
    RdbText* column = traceBlockNamingColumn(block, bus);
    if (column == nullptr) continue;
    std::string text;
    for (uint8_t number : numbers) text += (text.empty() ? "" : ",") + traceBlockNamingChannel(bus, number);
    *column = text;
  }
}

bool TraceBlockNaming::isSafeBlockFile(const RdbTraceBlock& block, std::string& reason) {
  std::string relative;
  if (!platform::makeSafeEntryPath(block.FilePath.str() + block.FileName, relative, reason)) return false;
  if (relative.empty() || !isPlainFileName(block.FileName)) {
    reason = "no file name";
    return false;
  }
  return true;
}

bool TraceBlockNaming::isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}
