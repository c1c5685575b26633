#!/usr/bin/python3
"""Independent reader of the VE-Rer log (GNLOG).

Written from the byte layout alone. The file is one byte stream in which the two bytes
0xE6 CODE switch to the stream CODE, and 0xE6 0xE6 stands for one byte 0xE6 of the stream
in force. The file opens with a switch. Stream "1" holds comments, a text made of:

  <TEXT>\\n or <TEXT>       header and mark entries ("<mark count="N">" has no line end)
  \\n~<<<time DD.MM.YYYY hh:mm:ss>\\n
                             a time line
  TEXT\\n                    any other entry (logger system texts)

Prints, in file order:

  seg CODE HEX          one run of bytes between two switches (CODE as two hex digits;
                        HEX the stream's bytes with every 0xE6 0xE6 read as one 0xE6)
then, per stream in order of first appearance:
  stream CODE HEX       every byte of that stream
then the comment stream's entries:
  header TEXT | time DD.MM.YYYY hh:mm:ss | mark N | entry TEXT
                        (bytes outside ASCII in TEXT as \\xNN)
  error TEXT            (then exit status 1)

Usage: gnlogread.py FILE
"""

import re
import sys

ESCAPE = 0xE6
COMMENTS = ord("1")

TIME_LINE = re.compile(rb"\n~<<<time (\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)>\n")
MARK = re.compile(rb'<mark count="(\d+)">')
# A header entry; its line end belongs to it when another header entry follows, else to the
# time line after it.
HEADER = re.compile(rb"<([^<>\n]*)>(?:\n(?=<))?")


class Damaged(Exception):
    pass


def segments(data):
    """The runs of the file as (code, bytes), in order."""
    runs = []
    if not data:
        return runs
    if len(data) < 2 or data[0] != ESCAPE or data[1] == ESCAPE:
        raise Damaged("file does not open with a stream switch")
    code = None
    current = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b != ESCAPE:
            current.append(b)
            i += 1
            continue
        if i + 1 >= len(data):
            raise Damaged("escape byte at the end of the file")
        following = data[i + 1]
        if following == ESCAPE:
            current.append(ESCAPE)
        else:
            if code is not None:
                runs.append((code, bytes(current)))
            code = following
            current = bytearray()
        i += 2
    runs.append((code, bytes(current)))
    return runs


def shown(text):
    """ASCII as it is, every other byte as \\xNN."""
    return text.decode("ascii", errors="backslashreplace")


def comment_entries(text):
    entries = []
    pos = 0
    while pos < len(text):
        m = TIME_LINE.match(text, pos)
        if m:
            entries.append("time " + m.group(1).decode("ascii"))
            pos = m.end()
            continue
        m = MARK.match(text, pos)
        if m:
            entries.append("mark " + m.group(1).decode("ascii"))
            pos = m.end()
            continue
        m = HEADER.match(text, pos)
        if m:
            entries.append("header " + shown(m.group(1)))
            pos = m.end()
            continue
        end = text.find(b"\n", pos)
        if end < 0:
            raise Damaged("comment entry without its line end at offset %d" % pos)
        entries.append("entry " + shown(text[pos:end]))
        pos = end + 1
    return entries


def main():
    if len(sys.argv) != 2:
        print("usage: gnlogread.py FILE")
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        runs = segments(data)
        streams = {}
        for code, run in runs:
            print("seg %02x %s" % (code, run.hex()))
            streams.setdefault(code, bytearray()).extend(run)
        for code, content in streams.items():
            print("stream %02x %s" % (code, bytes(content).hex()))
        for entry in comment_entries(bytes(streams.get(COMMENTS, b""))):
            print(entry)
    except Damaged as e:
        print("error " + str(e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
