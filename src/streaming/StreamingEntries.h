#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "streaming/StreamingChannel.h"

class DataStreamingThread;

// The streaming ports of a logger: 11300 to 11310, reached under these port numbers unless a
// cluster forwards them.
inline constexpr uint16_t kFirstStreamingPort = 11300;
inline constexpr size_t kStreamingPortCount = 11;

// One streaming port of a logger that carries channels: the port it is reached under (-1 when
// the logger named a streaming port that has no forwarded port), its channels, and its data
// thread while streaming is set up. The thread is shared so that a walk over the threads
// (telling them the listener mode) never meets one that a teardown has deleted.
struct PortEntry {
  int32_t port = -1;
  StreamingChannelList channels;
  std::shared_ptr<DataStreamingThread> dataThread;
};

// One logger of the streaming connection, in the order of the caller's records.
struct LoggerEntry {
  std::string ipAddress;
  int32_t mainboardNumber = 0;
  int controlSocket = -1;
  ChannelStartOffsets channelStarts;
  ChannelMapping channelMapping;
  std::array<uint16_t, kStreamingPortCount> forwardedPorts{};
  std::vector<PortEntry> ports;

  LoggerEntry() {
    for (size_t i = 0; i < kStreamingPortCount; ++i) forwardedPorts[i] = static_cast<uint16_t>(kFirstStreamingPort + i);
  }
};
