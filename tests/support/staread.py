#!/usr/bin/python3
"""Independent reader of the serial trace analyser text format.

Written from the text layout alone: a text file of lines ended by CR LF, none holding a bare
CR or LF. Every line is

  NNNNNNN DD.MM.YYYY hh:mm:ss.t  | bytes of the line
  NNNNNNN DD.MM.YYYY hh:mm:ss.t  ========== Marker M ==========

with N the line number (at least seven digits, zero-filled, counting from 0 without gaps) and
the time in tenths of a second. The bytes of a data line may be any except CR and LF.

Prints one line per file line:

  N US HEX              (US the time read as UTC microseconds, HEX the line's bytes in
                         lowercase hexadecimal)
  N US marker M
  error TEXT            (then exit status 1)

Usage: staread.py FILE
"""

import calendar
import re
import sys

HEAD = re.compile(rb"(\d{7,}) (\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d)  ")
MARKER = re.compile(rb"========== Marker (\d+) ==========\Z")


class Damaged(Exception):
    pass


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    out = []
    try:
        if data and not data.endswith(b"\r\n"):
            raise Damaged("last line has no CR LF")
        lines = data[:-2].split(b"\r\n") if data else []
        expected_number = None
        for index, line in enumerate(lines):
            if b"\r" in line or b"\n" in line:
                raise Damaged("line %d holds a bare CR or LF" % index)
            head = HEAD.match(line)
            if not head:
                raise Damaged("line %d has no number and time: %r" % (index, line[:30]))
            number = int(head.group(1))
            if expected_number is not None and number != expected_number:
                raise Damaged("line %d has number %d, expected %d" % (index, number, expected_number))
            expected_number = number + 1
            day, month, year, hour, minute, second, tenths = (int(g) for g in head.groups()[1:])
            micros = calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0)) * 1000000 + tenths * 100000
            rest = line[head.end():]
            if rest.startswith(b"| "):
                out.append("%d %d %s" % (number, micros, rest[2:].hex()))
                continue
            marker = MARKER.match(rest)
            if marker:
                out.append("%d %d marker %d" % (number, micros, int(marker.group(1))))
                continue
            raise Damaged("line %d is neither data nor marker" % index)
    except Damaged as damage:
        out.append("error " + str(damage))
        print("\n".join(out))
        return 1
    if out:
        print("\n".join(out))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
