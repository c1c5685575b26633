#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

// The memory devices a logger records onto; also the index of per-device arrays.
enum memDev_t : int32_t {
  MD_DISK = 0,
  MD_CF = 1,
  MD_USB = 2,
  MD_NAS = 3,
  MD_LSS = 4,
};

// How a memory device is attached.
enum memDevConn_t : int32_t {
  MDCONN_CONNECTED = 0,
  MDCONN_ACTIVE = 1,
  MDCONN_DISCONNECTED = 2,
  MDCONN_RECORDING = 3,
  MDCONN_UNKNOWN = 4,
};

// What a memory device reports of itself; see isMemDevStatusError for the failures.
enum memDevStatus_t : int32_t {
  MDSTATUS_OK = 0,
  MDSTATUS_FULL = 1,
  MDSTATUS_REMOVED = 2,
  MDSTATUS_WRITE_ERR = 3,
  MDSTATUS_SIZE_ERR = 4,
  MDSTATUS_MOUNT_ERR = 5,
  MDSTATUS_READ_ONLY = 6,
  MDSTATUS_UNKNOWN = 7,
  MDSTATUS_FW_UPDATE_ERR = 8,
  MDSTATUS_UNREACHABLE = 9,
};

// Where the logger writes when an external device is present.
enum extLogMode_t : int32_t {
  ELM_OFF = 0,
  ELM_EXT_ONLY = 1,
  ELM_PARALLEL = 2,
  ELM_NAS = 3,
};

constexpr size_t kMemoryDeviceCount = 5;

// The state of one memory device; fields hold memDevConn_t and memDevStatus_t values, but
// stay plain integers because they come from the logger as they are.
struct memDevInfo_t {
  int32_t connection = MDCONN_CONNECTED;
  int32_t status = MDSTATUS_OK;
  bool operator==(const memDevInfo_t& other) const = default;
};

// Per-device state, indexed by memDev_t.
using MemDevInfos = std::array<memDevInfo_t, kMemoryDeviceCount>;

// The name printers write a value inside its table by name ("MD_USB") and any other value in
// the unknown-value form ("<unknown: 0xfa>"). The device type counts only its low 8 bits.
std::ostream& printMemoryDeviceType(std::ostream& os, uint8_t type);
std::ostream& printMemDevConnection(std::ostream& os, int32_t connection);
std::ostream& printMemDevStatus(std::ostream& os, int32_t status);
std::ostream& printExtLogMode(std::ostream& os, int32_t mode);

// "[connection: MDCONN_ACTIVE, status: MDSTATUS_OK]"
std::ostream& operator<<(std::ostream& os, const memDevInfo_t& info);

// Every device in index order as "[MD_DISK: [connection: ..., status: ...]] ", the last group
// with its trailing blank too.
std::ostream& printMemDevInfos(std::ostream& os, const MemDevInfos& infos);

// True for the statuses that mean the device failed: write, size, mount and firmware-update
// errors and an unreachable device.
bool isMemDevStatusError(int32_t status);
