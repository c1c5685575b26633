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

import calendar
import re
import sys

LINE = re.compile(
    r"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d{4})  SERIAL #([1-9][0-9]*)   \| "
    r"([0-9A-F]{2}(?: [0-9A-F]{2})*)\Z")


class Damaged(Exception):
    pass


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    out = []
    try:
        if data and not data.endswith(b"\r\n"):
            raise Damaged("last line has no CR LF")
        for number, raw in enumerate(data[:-2].split(b"\r\n") if data else []):
            text = raw.decode("ascii", errors="replace")
            match = LINE.match(text)
            if not match:
                raise Damaged("line %d does not follow the layout: %r" % (number, text[:80]))
            day, month, year, hour, minute, second, tenths, channel, hexes = match.groups()
            seconds = calendar.timegm((int(year), int(month), int(day), int(hour), int(minute), int(second), 0, 0, 0))
            out.append("line %d %s %s" % (seconds * 1000000 + int(tenths) * 100, channel,
                                          hexes.replace(" ", "").lower()))
    except Damaged as damage:
        out.append("error " + str(damage))
        print("\n".join(out))
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
