#!/usr/bin/python3
"""Independent reader of the maker's ASCII trace text (QDASC).

Written from the text layout alone: a text file of lines ended by CR LF; the first line of a
file is the header, a system-message line of type VERSION naming the format; every line
begins with a time column, two blanks and a tag, and most continue with "| " and fields:

  DD.MM.YYYY hh:mm:ss.FFFF  TAG         | fields
  DD.MM.YYYY hh:mm:ss.FFFFFF  TAG       | fields      (six fraction digits)
  [Corrupted time]  TAG ...                           (a time that could not be shown)

Prints one line per finding:

  header US TEXT        (the header's time, TEXT after "[VERSION] ")
  line N US DIGITS TAG<TAB>FIELDS
                        (N from 1 for the first line after the header; US the time column
                         read as UTC microseconds, "-" for a corrupted time; DIGITS the
                         fraction digits; TAG without its padding; FIELDS the text after
                         "| ", empty when the line has no bar)
  error TEXT            (then exit status 1)

Usage: qdascread.py FILE
"""

import re
import sys

from textreadcommon import Damaged, run, strict_crlf_lines, utc_micros

HEADER_PREFIX = "Ostrelin-ASCII-Format Ostrelin Tavrelo v"
TIME = re.compile(r"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)\.(\d+)  ")
CORRUPTED = "[Corrupted time]  "


def read_time(text, number):
    """(microseconds or None, fraction digits, rest of the line)."""
    if text.startswith(CORRUPTED):
        return None, 0, text[len(CORRUPTED):]
    match = TIME.match(text)
    if not match:
        raise Damaged("line %d has no time column: %r" % (number, text[:40]))
    day, month, year, hour, minute, second, fraction = match.groups()
    if len(fraction) not in (4, 6):
        raise Damaged("line %d has %d fraction digits" % (number, len(fraction)))
    micros = int(fraction) * (100 if len(fraction) == 4 else 1)
    return (utc_micros(int(year), int(month), int(day), int(hour), int(minute), int(second), micros), len(fraction),
            text[match.end():])


def read_tag(rest):
    bar = rest.find("|")
    if bar < 0:
        return rest.strip(), ""
    fields = rest[bar + 1:]
    return rest[:bar].strip(), fields[1:] if fields.startswith(" ") else fields


def read(data, out):
    for number, raw in enumerate(strict_crlf_lines(data)):
        # Texts from the recording may hold any byte; the columns are ASCII.
        text = raw.decode("latin-1")
        micros, digits, rest = read_time(text, number)
        tag, fields = read_tag(rest)
        if number == 0:
            if tag != "SYSTEM MSG" or not fields.startswith("[VERSION] " + HEADER_PREFIX):
                raise Damaged("first line is not the header: %r" % text)
            if digits != 4:
                raise Damaged("header time has %d fraction digits" % digits)
            out.append("header %d %s" % (micros, fields[len("[VERSION] "):]))
            continue
        out.append("line %d %s %d %s\t%s" % (number, "-" if micros is None else micros, digits, tag, fields))


if __name__ == "__main__":
    sys.exit(run(read, __doc__))
