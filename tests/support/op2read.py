#!/usr/bin/python3
"""Independent reader of the MOST25 analyser log (OP2).

Written from the byte layout alone: a file of fixed 44-byte records, little-endian, with no
header and no trailer.

   0  4  record number, 1 for the first record, then consecutive
   4  4  milliseconds since local midnight of the file's first record
   8  1  2
   9  1  0
  10 34  body; every byte not named is 0
         control frame: 10 1, 11 4, 12 source (2), 14 target (2), 16 RType, 17 data (17),
                        34 0 (2), 36 CRC (2), 38 transmission status, 39 the same again
         status change: 10 code (0x81, 0x82 or 0x83), 11 1, 12 value, 13 tag
                        (tag 0: light/lock, value code & 0x0F; 0x90: MPR; 0x96: SBC)

Prints one line per record:

  ctrl N MS source=XXXX target=XXXX rtype=XX data=HEX(17 bytes) crc=XXXX tx=XX
  light N MS code=XX     mpr N MS code=XX value=XX     sbc N MS code=XX value=XX
  error TEXT            (then exit status 1)

Usage: op2read.py FILE
"""

import struct
import sys

from textreadcommon import Damaged, run

SIZE = 44


def zeros(record, start, end, what):
    if any(record[start:end]):
        raise Damaged("%s: bytes %d to %d are not 0" % (what, start, end - 1))


def read(data):
    if len(data) % SIZE:
        raise Damaged("file size %d is not a whole number of records" % len(data))
    out = []
    for k in range(len(data) // SIZE):
        r = data[k * SIZE:(k + 1) * SIZE]
        number, ms = struct.unpack_from("<II", r, 0)
        where = "record %d" % (k + 1)
        if number != k + 1:
            raise Damaged("%s: number %d" % (where, number))
        if r[8] != 2 or r[9] != 0:
            raise Damaged("%s: bytes 8 and 9 are %d %d" % (where, r[8], r[9]))
        if r[10] == 1 and r[11] == 4:
            source, target = struct.unpack_from("<HH", r, 12)
            crc, = struct.unpack_from("<H", r, 36)
            zeros(r, 34, 36, where)
            zeros(r, 40, 44, where)
            if r[38] != r[39]:
                raise Damaged("%s: transmission status bytes differ" % where)
            out.append("ctrl %d %d source=%04x target=%04x rtype=%02x data=%s crc=%04x tx=%02x" %
                       (number, ms, source, target, r[16], r[17:34].hex(), crc, r[38]))
        elif r[10] in (0x81, 0x82, 0x83) and r[11] == 1:
            code, value, tag = r[10], r[12], r[13]
            zeros(r, 14, 44, where)
            if tag == 0:
                if value != code & 0x0F:
                    raise Damaged("%s: light/lock value %d with code %02x" % (where, value, code))
                out.append("light %d %d code=%02x" % (number, ms, code))
            elif tag == 0x90:
                out.append("mpr %d %d code=%02x value=%02x" % (number, ms, code, value))
            elif tag == 0x96:
                out.append("sbc %d %d code=%02x value=%02x" % (number, ms, code, value))
            else:
                raise Damaged("%s: status tag %02x" % (where, tag))
        else:
            raise Damaged("%s: body kind %02x %02x" % (where, r[10], r[11]))
    return out


if __name__ == "__main__":
    # A damaged file shows the error alone, without the records before it.
    sys.exit(run(lambda data, out: out.extend(read(data)), __doc__, blank_when_empty=False))
