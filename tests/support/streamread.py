#!/usr/bin/python3
"""Independent reader of trace records as a streaming listener receives them: records one after
the other, each from its big-endian length word on, without sync word. Written from the record
layout alone (struct), so that the records a host received are checked without our decoder.

Record: length L (2, the bytes after it), message ID (2), header word (2), time stamp (8, µs
since 1970), payload. The channel byte by message ID: offset 14 for IDs 0x03 serial, 0x04 and
0x08 Ethernet, 0x06 LIN, 0x0B CAN; 16 for 0x0E MII, 0x17 CCP command, 0x19 XCP, 0x1E ECU log;
15 for 0x15 FlexRay, 0x1F and 0x20 PHY status; the low byte of the word at 14 for 0x12 analog
and 0x13 digital inputs; none for the others.

Prints one line per record:
  record INDEX ID FLAGS TIME CHANNEL PAYLOADHEX
      (ID as 4 hex digits, CHANNEL "-" when the ID has none, PAYLOADHEX "-" when empty)
  error TEXT   (then exit status 1): a length word that runs past the end of the file

Usage: streamread.py FILE
"""

import struct
import sys

CHANNEL_AT = {0x03: 14, 0x04: 14, 0x06: 14, 0x08: 14, 0x0B: 14, 0x0E: 16, 0x17: 16, 0x19: 16, 0x1E: 16,
              0x15: 15, 0x1F: 15, 0x20: 15, 0x12: 15, 0x13: 15}


def records(data):
    pos = 0
    index = 0
    while pos < len(data):
        if len(data) - pos < 14:
            raise ValueError("record header cut at offset %d" % pos)
        length, msg_id, flags, stamp = struct.unpack_from(">HHHQ", data, pos)
        end = pos + 2 + length
        if length < 12 or end > len(data):
            raise ValueError("record at offset %d runs past the end (length %d)" % (pos, length))
        record = data[pos:end]
        at = CHANNEL_AT.get(msg_id)
        channel = record[at] if at is not None and at < len(record) else None
        yield index, msg_id, flags, stamp, channel, record[14:]
        index += 1
        pos = end


def main(argv):
    if len(argv) != 2:
        print("usage: streamread.py FILE", file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        for index, msg_id, flags, stamp, channel, payload in records(data):
            print("record %d %04x %d %d %s %s" % (index, msg_id, flags, stamp, "-" if channel is None else channel,
                                                  payload.hex() or "-"))
    except ValueError as e:
        print("error " + str(e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
