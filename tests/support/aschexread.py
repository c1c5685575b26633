#!/usr/bin/python3
"""Independent reader of ASCII-hex files.

Written from the layout alone: a text file of lines ended by CR LF, one per burst of serial
bytes:

  DD.MM.YYYY hh:mm:ss.ffff  SERIAL #N   | HH HH HH

(time of the burst's first record, ffff in units of 100 us; N the channel counted from 1;
every byte two upper-case hexadecimal digits, one blank between two bytes, none after the
last). The time is read as UTC (the tests write UTC files).

Prints one line per line of the file:

  line US N HEX         (US the time as microseconds; N as written; HEX the bytes, lower case)
  error TEXT            (then exit status 1)

Usage: aschexread.py FILE
"""

import re
import sys

from textreadcommon import Damaged, crlf_lines, run, utc_micros

LINE = re.compile(
    r"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d{4})  SERIAL #([1-9][0-9]*)   \| "
    r"([0-9A-F]{2}(?: [0-9A-F]{2})*)\Z")


def read(data, out):
    for number, raw in enumerate(crlf_lines(data)):
        text = raw.decode("ascii", errors="replace")
        match = LINE.match(text)
        if not match:
            raise Damaged("line %d does not follow the layout: %r" % (number, text[:80]))
        day, month, year, hour, minute, second, tenths, channel, hexes = match.groups()
        micros = utc_micros(int(year), int(month), int(day), int(hour), int(minute), int(second), int(tenths) * 100)
        out.append("line %d %s %s" % (micros, channel, hexes.replace(" ", "").lower()))


if __name__ == "__main__":
    sys.exit(run(read, __doc__))
