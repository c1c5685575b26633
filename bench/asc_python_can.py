#!/usr/bin/python3
"""Times python-can's ASC writer on the frames of the ASC writer benchmark.

Usage: asc_python_can.py FRAMES OUTPUT RESULT

FRAMES holds the frames one after another, each as
  time (float64 seconds, little-endian), channel (uint8, from 0), flags (uint8: 1 extended
  identifier, 2 CAN FD, 4 bit-rate switch, 8 error state indicator, 16 error frame, 32 sent),
  identifier (uint32 little-endian), data length (uint8), the data bytes.
The frames become can.Message objects first (not timed); then can.ASCWriter writes them all to
OUTPUT, its stop() included, and the frames per second of that go to RESULT as one number.
"""

import struct
import sys
import time

import can


def frames(path):
    data = open(path, "rb").read()
    head = struct.Struct("<dBBIB")
    messages = []
    at = 0
    while at < len(data):
        stamp, channel, flags, ident, length = head.unpack_from(data, at)
        at += head.size
        payload = data[at:at + length]
        at += length
        messages.append(can.Message(timestamp=stamp, channel=channel, arbitration_id=ident,
                                    is_extended_id=bool(flags & 1), is_fd=bool(flags & 2),
                                    bitrate_switch=bool(flags & 4), error_state_indicator=bool(flags & 8),
                                    is_error_frame=bool(flags & 16), is_rx=not flags & 32,
                                    dlc=length, data=payload))
    return messages


def main():
    messages = frames(sys.argv[1])
    start = time.perf_counter()
    writer = can.ASCWriter(sys.argv[2])
    for message in messages:
        writer.on_message_received(message)
    writer.stop()
    took = time.perf_counter() - start
    with open(sys.argv[3], "w") as out:
        out.write("%.1f\n" % (len(messages) / took if took > 0 else 0))


if __name__ == "__main__":
    main()
