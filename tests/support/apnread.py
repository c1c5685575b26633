#!/usr/bin/python3
"""Independent reader of APN files.

Written from the layout alone: the file holds the bytes of a serial stream unchanged; its
lines end with CR LF (inside the data); a line whose first data byte is 0xAA or 0xBB is
preceded by the time stamp of its record and one blank:

  DD.MM.YYYY hh:mm:ss.ffff <0xAA or 0xBB> ... CR LF      (ffff in units of 100 us)

Other lines carry no time stamp. The time is shown in UTC here (the tests write UTC files).

Prints one line per line of the stream:

  stamped US HEX        (US the time stamp read as UTC microseconds; HEX the line's bytes
                         without the time stamp, CR LF included, as lower-case hex)
  plain HEX             (a line without a time stamp)
  error TEXT            (then exit status 1)

A last line without CR LF is printed as well. A line that begins with 0xAA or 0xBB but has no
time stamp is printed as "plain", so that a missing stamp shows.

Usage: apnread.py FILE
"""

import re
import sys

from textreadcommon import Damaged, run, utc_micros

STAMP = re.compile(rb"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d{4}) ")
STAMP_SIZE = 25
LEADS = (0xAA, 0xBB)


def lines_of(data):
    start = 0
    while start < len(data):
        end = data.find(b"\r\n", start)
        end = len(data) if end < 0 else end + 2
        yield data[start:end]
        start = end


def read_stamp(line):
    match = STAMP.match(line)
    if not match or len(line) <= STAMP_SIZE or line[STAMP_SIZE] not in LEADS:
        return None
    day, month, year, hour, minute, second, tenths = (int(g) for g in match.groups())
    if not (1 <= month <= 12 and 1 <= day <= 31 and hour < 24 and minute < 60 and second < 60):
        raise Damaged("time stamp out of range: %r" % line[:STAMP_SIZE])
    return utc_micros(year, month, day, hour, minute, second, tenths * 100)


def read(data, out):
    for line in lines_of(data):
        stamp = read_stamp(line)
        if stamp is None:
            out.append("plain " + line.hex())
        else:
            out.append("stamped %d %s" % (stamp, line[STAMP_SIZE:].hex()))


if __name__ == "__main__":
    sys.exit(run(read, __doc__))
