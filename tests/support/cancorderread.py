#!/usr/bin/python3
"""Independent reader of CANCorder text files.

Written from the layout alone: a text file of lines ended by CR LF. It begins with a header of
comment lines, whose three values known only at the end fill blank fields of fixed width
(20 columns for the count and the duration, 30 for the stop time, whose unused blanks remain
as a line of their own):

  // Tracefile imported from CANCorder device on
  // Www Mmm DD hh:mm:ss YYYY                 (when the file was written)
  // Tracerecord from FERROWYN data logger
  // Number of records : N<blanks>
  // Trace duration    : H:MM:SS<blanks>
  // Started trace at  : Www Mmm DD hh:mm:ss YYYY
  // Stopped trace at  : Www Mmm DD hh:mm:ss YYYY
  <blanks>

Then one line per record, its time relative to the start's whole second:

  hh:mm:ss.mmm.t Event Marker
  hh:mm:ss.mmm.t CANn ErrorFrame
  hh:mm:ss.mmm.t CANn Rx ---- Pre       123  01 02 a0     (or Tx; Post; identifier in at least
                                                          three columns; lower-case hex bytes)

Prints:

  written TEXT          (the time the file was written, as "YYYY-MM-DD hh:mm:ss")
  count N
  duration SECONDS      ("-" when the field is blank)
  started TEXT
  stopped TEXT          ("-" when the field is blank)
  marker US             (US the record's time after the start, in microseconds)
  error-frame US CHANNEL
  frame US CHANNEL DIRECTION PHASE ID HEX
  error TEXT            (then exit status 1)

It checks that the count is the number of record lines.

Usage: cancorderread.py FILE
"""

import datetime
import re
import sys

from textreadcommon import Damaged, run

CLOCK = re.compile(r"(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                   r"(\d\d) (\d\d):(\d\d):(\d\d) (\d{4})\Z")
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
ELAPSED = re.compile(r"(\d{2,}):([0-5]\d):([0-5]\d)\.(\d{3})\.(\d) ")
FRAME = re.compile(r"CAN([1-9]\d*) (?:(ErrorFrame)|(Rx|Tx) ---- (Pre       |Post      )"
                   r"( {2}[0-9a-f]| [0-9a-f]{2}|[0-9a-f]{3,8})  ((?:[0-9a-f]{2}(?: [0-9a-f]{2})*)?))\Z")


def clock(text, what):
    match = CLOCK.match(text)
    if not match:
        raise Damaged("%s is no clock time: %r" % (what, text))
    wday, month, day, hour, minute, second, year = match.groups()
    try:
        date = datetime.date(int(year), MONTHS.index(month) + 1, int(day))
    except ValueError:
        raise Damaged("%s has no such day: %r" % (what, text))
    if int(hour) > 23 or int(minute) > 59 or int(second) > 60:
        raise Damaged("%s has no such time: %r" % (what, text))
    # The weekday must match the date.
    if DAYS[date.weekday()] != wday:
        raise Damaged("%s has the wrong weekday: %r" % (what, text))
    return "%s-%02d-%s %s:%s:%s" % (year, MONTHS.index(month) + 1, day, hour, minute, second)


def field(line, label, width, what):
    if not line.startswith(label):
        raise Damaged("%s line expected: %r" % (what, line))
    value = line[len(label):]
    if len(value) != width:
        raise Damaged("%s field is %d columns, not %d" % (what, len(value), width))
    return value.rstrip(" ")


def read(data, out):
    if not data.endswith(b"\r\n"):
        raise Damaged("last line has no CR LF")
    lines = data[:-2].decode("ascii").split("\r\n")
    if any("\r" in l or "\n" in l for l in lines):
        raise Damaged("a bare CR or LF")
    if len(lines) < 8:
        raise Damaged("header cut short")
    if lines[0] != "// Tracefile imported from CANCorder device on":
        raise Damaged("first line: %r" % lines[0])
    if not lines[1].startswith("// "):
        raise Damaged("second line: %r" % lines[1])
    out.append("written " + clock(lines[1][3:], "written time"))
    if lines[2] != "// Tracerecord from FERROWYN data logger":
        raise Damaged("third line: %r" % lines[2])
    count = field(lines[3], "// Number of records : ", 20, "count")
    if not count.isdigit():
        raise Damaged("count %r" % count)
    out.append("count " + count)
    duration = field(lines[4], "// Trace duration    : ", 20, "duration")
    if duration:
        match = re.match(r"(-?)(\d+):([0-5]\d):([0-5]\d)\Z", duration)
        if not match:
            raise Damaged("duration %r" % duration)
        seconds = int(match.group(2)) * 3600 + int(match.group(3)) * 60 + int(match.group(4))
        out.append("duration %s%d" % (match.group(1), seconds))
    else:
        out.append("duration -")
    if not lines[5].startswith("// Started trace at  : "):
        raise Damaged("start line: %r" % lines[5])
    out.append("started " + clock(lines[5][len("// Started trace at  : "):], "start"))
    stop = lines[6]
    label = "// Stopped trace at  : "
    if not stop.startswith(label):
        raise Damaged("stop line: %r" % stop)
    if stop == label + " " * 30:
        out.append("stopped -")
        records = lines[7:]
    else:
        out.append("stopped " + clock(stop[len(label):], "stop"))
        # The blanks of the field that the stop time left.
        rest = 30 - (len(stop) - len(label)) - 2
        if lines[7] != " " * rest:
            raise Damaged("the line after the stop time: %r" % lines[7])
        records = lines[8:]
    for number, line in enumerate(records):
        match = ELAPSED.match(line)
        if not match:
            raise Damaged("record %d has no time: %r" % (number, line))
        h, m, s, ms, t = (int(g) for g in match.groups())
        us = ((h * 60 + m) * 60 + s) * 1000000 + ms * 1000 + t * 100
        rest = line[match.end():]
        if rest == "Event Marker":
            out.append("marker %d" % us)
            continue
        frame = FRAME.match(rest)
        if not frame:
            raise Damaged("record %d: %r" % (number, line))
        channel, error, direction, phase, ident, hexes = frame.groups()
        if error:
            out.append("error-frame %d %s" % (us, channel))
        else:
            out.append("frame %d %s %s %s %x %s" % (us, channel, direction, phase.strip(), int(ident, 16),
                                                    hexes.replace(" ", "") or "-"))
    if int(count) != len(records):
        raise Damaged("count %s but %d records" % (count, len(records)))


if __name__ == "__main__":
    sys.exit(run(read, __doc__, damages=(Damaged, UnicodeDecodeError)))
