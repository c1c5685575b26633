#pragma once

#include <cstdint>
#include <ostream>

#include "ccpxcp/TransportTypes.h"

// How one CCP or XCP device is reached: the common part of every transport. The configuration
// file's reader makes one object per transport element and keys them by id; a device names its
// transport by that id. Plain data with public fields; every class of the family copies
// member by member.
class TransportBase {
 public:
  TransportBase() { TransportBase::init(); }
  virtual ~TransportBase() = default;
  TransportBase(const TransportBase&) = default;
  TransportBase& operator=(const TransportBase&) = default;

  // Every field of the object's class to its default, the kind included.
  virtual void init();
  // Same class and equal fields; the common fields are compared first, so transports of
  // different kinds are unequal.
  virtual bool operator==(const TransportBase& other) const;
  bool operator!=(const TransportBase& other) const { return !(*this == other); }

  ccp_xcp::transportKind_t getTransportType() const { return type; }
  // id and version only; the kind stays.
  void assignTransportBase(const TransportBase& other);

  uint16_t id;
  ccp_xcp::transportVersion_t version;
  ccp_xcp::transportKind_t type;
};

// "[DEBUG] ccp_xcp::TransportBase", then "id = ", "version = " and "type = " each on a line of
// its own; no line end after the last.
std::ostream& operator<<(std::ostream& os, const TransportBase& transport);
