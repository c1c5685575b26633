#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "messages/core/BusTypeNames.h"

class ChannelStartOffsets;

// The channel mapping of one logger ("ChannelMapping.xml"): per bus, which channel number is
// shown as which other one. Trace-file readers look each message up after shifting it by the
// logger's start offsets; device images mark their channels with it.
class ChannelMapping {
 public:
  struct Entry {
    busid_t bus;
    uint8_t source;
    uint8_t target;
  };

  // Appends an entry to the bus's list (the first entry of a source channel wins lookups).
  void addMapping(busid_t bus, uint8_t source, uint8_t target);

  // Whether the mapping holds a list (even an empty one) for the bus of the message ID.
  bool hasMappingForMessage(uint16_t messageId) const;
  // The first entry of the bus whose source is `channel`.
  bool findMapping(busid_t bus, uint8_t channel, Entry& entry) const;
  bool findMappingForMessage(uint16_t messageId, uint8_t channel, Entry& entry) const;

  // Becomes a copy of `other` without its empty lists.
  void assign(const ChannelMapping& other);

  // Shifts every source channel by its bus's start offset − 1 (modulo 256), so that lookups
  // with a cluster member's shifted numbers succeed; targets stay. Ethernet sources of 100 and
  // more take the FPGA Ethernet offset. Nothing changes when no offset is set.
  void applyStartOffsets(const ChannelStartOffsets& offsets);

  const std::map<busid_t, std::vector<Entry>>& getMappings() const { return mappings_; }

  // The bus whose channel numbering a message ID uses; none for IDs that are not mapped.
  static std::optional<busid_t> busOfMessage(uint16_t messageId);

 private:
  std::map<busid_t, std::vector<Entry>> mappings_;
};
