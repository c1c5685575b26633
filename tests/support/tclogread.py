#!/usr/bin/python3
"""Independent reader of the trace-client text formats (with or without time column).

Written from the text layout alone: a text file of lines ended by CR LF, none holding a bare
CR or LF. Every line is one of

  [DD.MM.YYYY hh:mm:ss.mmm  ]EEE<TAB>NNNNNNNN <TAB>first text<TAB>second text
  [DD.MM.YYYY hh:mm:ss.mmm  ]Synch Error (XX XX ... )

EEE the entry byte as a signed value in lowercase hexadecimal: three digits for 0 to 7f,
eight (its 32-bit two's complement) when negative; N the entry number in at least eight
decimal digits; the texts hold no tab. A synch error lists bytes as two lowercase hexadecimal
digits and a blank each.

Prints one line per file line:

  entry E N FIRSTHEX SECONDHEX   (E the entry byte as a signed decimal, the texts in hex)
  synch HEX
  error TEXT                     (then exit status 1)

Usage: tclogread.py FILE
"""

import re
import sys

from textreadcommon import Damaged, run, strict_crlf_lines

TIME = re.compile(rb"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}  ")
ENTRY = re.compile(rb"([0-7][0-9a-f]{2}|f{6}[89a-f][0-9a-f])\t(\d{8,}) \t([^\t]*)\t([^\t]*)\Z")
SYNCH = re.compile(rb"Synch Error \(((?:[0-9a-f]{2} )*)\)\Z")


def read(data, out):
    for index, line in enumerate(strict_crlf_lines(data)):
        time = TIME.match(line)
        rest = line[time.end():] if time else line
        synch = SYNCH.match(rest)
        if synch:
            out.append("synch " + bytes.fromhex(synch.group(1).decode()).hex())
            continue
        entry = ENTRY.match(rest)
        if not entry:
            raise Damaged("line %d is neither entry nor synch error: %r" % (index, rest[:40]))
        value = int(entry.group(1), 16)
        if value >= 0x80:
            value -= 1 << 32
        out.append("entry %d %d %s %s" % (value, int(entry.group(2)), entry.group(3).hex(), entry.group(4).hex()))


if __name__ == "__main__":
    sys.exit(run(read, __doc__, blank_when_empty=False))
