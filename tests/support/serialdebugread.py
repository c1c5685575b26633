#!/usr/bin/python3
"""Independent reader of the serial debug text format.

Written from the text layout alone: a text file of lines ended by CR LF, none holding a bare CR
or LF. Every line begins with a time column of four fraction digits and then is one of

  DD.MM.YYYY hh:mm:ss.ffff  SERIAL #N   | bytes of the line
  DD.MM.YYYY hh:mm:ss.ffff     TTY #N   | bytes of the line
  DD.MM.YYYY hh:mm:ss.ffff  MARKER      | #M  ...

N the channel counted from 1; the bytes of a data line may be any except CR and LF.

Prints one line per file line:

  line US KIND N HEX    (US the time read as UTC microseconds, KIND SERIAL or TTY, HEX the
                         line's bytes in lowercase hexadecimal)
  marker US M
  error TEXT            (then exit status 1)

Usage: serialdebugread.py FILE
"""

import re
import sys

from textreadcommon import Damaged, run, strict_crlf_lines, utc_micros

TIME = re.compile(rb"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d{4})")
DATA = re.compile(rb"(  SERIAL|     TTY) #([1-9]\d*)   \| ")
MARKER = re.compile(rb"  MARKER      \| #(\d+)  ")


def micros_of(match):
    day, month, year, hour, minute, second, fraction = (int(g) for g in match.groups())
    return utc_micros(year, month, day, hour, minute, second, fraction * 100)


def read(data, out):
    for number, line in enumerate(strict_crlf_lines(data)):
        time = TIME.match(line)
        if not time:
            raise Damaged("line %d has no time column" % number)
        rest = line[time.end():]
        data_head = DATA.match(rest)
        if data_head:
            kind = data_head.group(1).strip().decode()
            text = rest[data_head.end():]
            out.append("line %d %s %s %s" % (micros_of(time), kind, int(data_head.group(2)), text.hex()))
            continue
        marker = MARKER.match(rest)
        if marker:
            out.append("marker %d %d" % (micros_of(time), int(marker.group(1))))
            continue
        raise Damaged("line %d is neither data nor marker: %r" % (number, rest[:30]))


if __name__ == "__main__":
    sys.exit(run(read, __doc__, blank_when_empty=False))
