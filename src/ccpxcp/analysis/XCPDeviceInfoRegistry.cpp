#include "ccpxcp/analysis/XCPDeviceInfoRegistry.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "protocol/XCPDeviceInfo.h"

namespace XCPDeviceInfoRegistry {

namespace {

struct Records {
  std::mutex mutex;
  std::unordered_map<const XCPDeviceInfo*, std::unique_ptr<XCPDeviceInfo>> held;
};

// Never destroyed: hosts may call until the library is unmapped.
Records& records() {
  static auto* r = new Records;
  return *r;
}

}  // namespace

XCPDeviceInfo* create() {
  auto record = std::unique_ptr<XCPDeviceInfo>(new (std::nothrow) XCPDeviceInfo{});
  if (!record) return nullptr;
  XCPDeviceInfo* address = record.get();
  Records& r = records();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.held.emplace(address, std::move(record));
  return address;
}

void free(const XCPDeviceInfo* record) {
  std::unique_ptr<XCPDeviceInfo> taken;
  Records& r = records();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.held.find(record);
  if (it == r.held.end()) return;
  taken = std::move(it->second);
  r.held.erase(it);
}

void freeAll() {
  Records& r = records();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.held.clear();
}

bool with(const XCPDeviceInfo* record, const std::function<void(XCPDeviceInfo&)>& use) {
  Records& r = records();
  const std::lock_guard<std::mutex> lock(r.mutex);
  const auto it = r.held.find(record);
  if (it == r.held.end()) return false;
  use(*it->second);
  return true;
}

}  // namespace XCPDeviceInfoRegistry
