#pragma once

#include <array>
#include <cstdint>

namespace RequestState {

// The nine forwarded ports of one cluster member, in the order of the logger's port list
// positions 11 to 19. Discovery's cluster record of the same name is another thing: this one
// lives with the request state that fills it.
struct SimpleQLXCluster {
  static constexpr size_t kFirstPosition = 11;
  static constexpr size_t kPortCount = 9;
  std::array<uint16_t, kPortCount> ports{};

  bool operator==(const SimpleQLXCluster& other) const = default;
};

}  // namespace RequestState
