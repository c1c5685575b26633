#pragma once

#include <cstdint>

// The kind byte of the MOST25 and MOST150 records (payload byte 0). MOST25 records use only
// CTRL, DATA, CUT_DATA and STATUS; the others occur in MOST150 records alone.
enum mostmsgType_t : uint8_t {
  MOSTMSG_CTRL = 0,
  MOSTMSG_DATA = 1,
  MOSTMSG_ETHERNET = 2,
  MOSTMSG_SYNC = 3,
  MOSTMSG_CUT_DATA = 17,
  MOSTMSG_CUT_ETHERNET = 18,
  MOSTMSG_SYNC_ALLOC = 32,
  MOSTMSG_STATUS = 240,
};
