#!/usr/bin/python3
"""Reads a DBC file with canmatrix and prints what it found, for the bus database tests.

    ModelCanmatrixPeer.py DBC [FRAMES]

Prints one line per message and signal, in file order:
    F <id> <extended 0|1> <name> <size> <transmitters, "," joined or "-">
    S <name> <dbc start bit> <size> <little 0|1> <signed 0|1> <float 0|1> <factor> <offset> <min> <max>
      <unit or "-"> <receivers or "-">
With FRAMES (lines "<message id> <payload hex>"), decodes each payload with canmatrix and prints
    V <line number> <signal> <raw> <physical value>
for every signal canmatrix gives for it (multiplexed signals only for the switch value in the
payload). Numbers are printed with repr(float(...)), "nan" for NaN.
"""
import math
import sys

import canmatrix.formats


def number(value):
    value = float(value)
    return "nan" if math.isnan(value) else repr(value)


def main():
    db = canmatrix.formats.loadp_flat(sys.argv[1])
    by_id = {}
    for frame in db.frames:
        aid = frame.arbitration_id
        by_id[(aid.id, aid.extended)] = frame
        print("F %d %d %s %d %s" % (aid.id, 1 if aid.extended else 0, frame.name, frame.size,
                                    ",".join(frame.transmitters) or "-"))
        for s in frame.signals:
            print("S %s %d %d %d %d %d %s %s %s %s %s %s" % (
                s.name, s.get_startbit(bit_numbering=1), s.size, 1 if s.is_little_endian else 0,
                1 if s.is_signed else 0, 1 if s.is_float else 0, number(s.factor), number(s.offset),
                number(s.min), number(s.max), s.unit or "-", ",".join(s.receivers) or "-"))
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as frames:
            for line_number, line in enumerate(frames, 1):
                ident, payload = line.split()
                ident = int(ident)
                frame = by_id[(ident & 0x1FFFFFFF, bool(ident & 0x80000000))]
                for name, decoded in frame.decode(bytearray.fromhex(payload)).items():
                    print("V %d %s %s %s" % (line_number, name, number(decoded.raw_value), number(decoded.phys_value)))


if __name__ == "__main__":
    main()
