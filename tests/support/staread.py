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

import re
import sys

from textreadcommon import Damaged, run, strict_crlf_lines, utc_micros

HEAD = re.compile(rb"(\d{7,}) (\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d)  ")
MARKER = re.compile(rb"========== Marker (\d+) ==========\Z")


def read(data, out):
    expected_number = None
    for index, line in enumerate(strict_crlf_lines(data)):
        head = HEAD.match(line)
        if not head:
            raise Damaged("line %d has no number and time: %r" % (index, line[:30]))
        number = int(head.group(1))
        if expected_number is not None and number != expected_number:
            raise Damaged("line %d has number %d, expected %d" % (index, number, expected_number))
        expected_number = number + 1
        day, month, year, hour, minute, second, tenths = (int(g) for g in head.groups()[1:])
        micros = utc_micros(year, month, day, hour, minute, second, tenths * 100000)
        rest = line[head.end():]
        if rest.startswith(b"| "):
            out.append("%d %d %s" % (number, micros, rest[2:].hex()))
            continue
        marker = MARKER.match(rest)
        if marker:
            out.append("%d %d marker %d" % (number, micros, int(marker.group(1))))
            continue
        raise Damaged("line %d is neither data nor marker" % index)


if __name__ == "__main__":
    sys.exit(run(read, __doc__, blank_when_empty=False))
