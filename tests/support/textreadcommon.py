"""What the independent file readers beside it share: the command line, the report of a damaged
file, lines ended by CR LF and the UTC time of a time column. Each reader keeps its own layout
rules; nothing here knows a format.
"""

import calendar
import sys


class Damaged(Exception):
    """The file breaks its layout; the text says where and how."""


def crlf_lines(data):
    """The lines of a text whose every line ends with CR LF, without their CR LF; none for no
    bytes. A bare CR or LF stays inside its line."""
    if not data:
        return []
    if not data.endswith(b"\r\n"):
        raise Damaged("last line has no CR LF")
    return data[:-2].split(b"\r\n")


def strict_crlf_lines(data):
    """crlf_lines, and no line may hold a bare CR or LF."""
    lines = crlf_lines(data)
    for number, line in enumerate(lines):
        if b"\r" in line or b"\n" in line:
            raise Damaged("line %d holds a bare CR or LF" % number)
    return lines


def utc_micros(year, month, day, hour, minute, second, micros=0):
    """A calendar time read as UTC, in microseconds since 1970 (the tests write UTC files)."""
    return calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0)) * 1000000 + micros


def run(read, doc, blank_when_empty=True, damages=(Damaged,)):
    """The command line of a reader: `reader.py FILE`.

    read(data, out) appends the reader's lines to out and raises one of `damages` for a damaged
    file; the lines so far are printed, then "error TEXT", and the status is 1. Without a file
    the reader's doc is printed with status 2. A reader whose output was one print of all its
    lines prints a blank line for none (blank_when_empty)."""
    if len(sys.argv) != 2:
        print(doc)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    try:
        read(data, out)
    except damages as damage:
        out.append("error " + str(damage))
        print("\n".join(out))
        return 1
    if out or blank_when_empty:
        print("\n".join(out))
    return 0
