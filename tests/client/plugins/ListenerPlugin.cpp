// A listener plug-in of the tests: LISTENER_COUNT listeners, of which the one at LISTENER_NULL_AT
// (when given) is null; without LISTENER_GETTER it lacks getTavreloListener, with
// LISTENER_THROWING_COUNT its count throws. Each listener reports every call through the probe
// passed as the first value, named "<file name>#<index>"; listener 0 throws instead when the
// second value is kProbeThrowRequest.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "OwnName.h"
#include "PluginProbe.h"
#include "client/ITavreloListener.h"
#include "platform/Export.h"

namespace listenerplugin {

class Listener final : public ITavreloListener {
 public:
  explicit Listener(uint32_t index) : index_(index), name_(pluginOwnName() + "#" + std::to_string(index)) {}
  void onLoggerDetectedByTerminal(uintptr_t first, uintptr_t second, uintptr_t third) override {
    if (index_ == 0 && second == kProbeThrowRequest) throw std::runtime_error("listener broke");
    const auto* probe = reinterpret_cast<const PluginProbe*>(first);
    if (probe != nullptr) probe->heard(probe->context, name_.c_str(), second, third);
  }

 private:
  uint32_t index_;
  std::string name_;
};

std::vector<Listener>& listeners() {
  static std::vector<Listener> all = [] {
    std::vector<Listener> made;
    for (int i = 0; i < LISTENER_COUNT; ++i) made.emplace_back(static_cast<uint32_t>(i));
    return made;
  }();
  return all;
}

}  // namespace listenerplugin

extern "C" {

KRNX_EXPORT int getNumOfTavreloListeners() {
#ifdef LISTENER_THROWING_COUNT
  throw std::runtime_error("count unknown");
#else
  return LISTENER_COUNT;
#endif
}

#ifdef LISTENER_GETTER
KRNX_EXPORT ITavreloListener* getTavreloListener(uint32_t index) {
#ifdef LISTENER_NULL_AT
  if (index == LISTENER_NULL_AT) return nullptr;
#endif
  return index < listenerplugin::listeners().size() ? &listenerplugin::listeners()[index] : nullptr;
}
#endif

}  // extern "C"
