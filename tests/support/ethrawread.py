#!/usr/bin/python3
"""Independent reader of the raw Ethernet dump (RAW_ETHERNET).

Written from the layout alone: the file is the frames' bytes one after the other, with
nothing between or around them, so the reader is told the frames' lengths in record order
and cuts the file by them. For each frame it prints its Ethernet II head when the frame has
one (14 bytes or more):

  frame N LENGTH DST SRC TYPE HEX     (DST, SRC as aa:bb:..; TYPE four hex digits)
  frame N LENGTH - - - HEX            (a frame shorter than an Ethernet head)
  error TEXT                          (the file is shorter or longer; exit status 1)

Usage: ethrawread.py FILE [LENGTH ...]
"""

import sys


def mac(b):
    return ":".join("%02x" % x for x in b)


def main():
    if len(sys.argv) < 2:
        print("usage: ethrawread.py FILE [LENGTH ...]")
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    pos = 0
    for n, text in enumerate(sys.argv[2:]):
        length = int(text)
        if pos + length > len(data):
            print("error frame %d ends at %d, past the file's %d bytes" % (n, pos + length, len(data)))
            return 1
        frame = data[pos:pos + length]
        pos += length
        if length >= 14:
            print("frame %d %d %s %s %04x %s" % (n, length, mac(frame[0:6]), mac(frame[6:12]),
                                                  int.from_bytes(frame[12:14], "big"), frame.hex()))
        else:
            print("frame %d %d - - - %s" % (n, length, frame.hex()))
    if pos != len(data):
        print("error %d bytes after the last frame" % (len(data) - pos))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
