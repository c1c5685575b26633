#!/usr/bin/python3
"""Independent reader of an Eso trace stream: its JSON side file and its raw data files.

Written from the layout alone. A stream folder holds the side file "JSON_<times>.json" and the
data files. The side file is JSON text with CR LF line ends and tab indentation:

  logger  {vendor, product, serial, version, owner}
  session {start, end, pre-cut, post-cut, prev-data-set, next-data-set}
  stream  {file {basename, digits, suffix, size, md5}, source {host, port}, events [...]}

The data files are named basename (a pattern with "?" for each character of the time part;
with an index it ends in "_"), then a zero-padded index of exactly `digits` digits when
digits is above 0, then suffix. Taken in index order they form one byte stream of `size`
bytes whose MD5 is `md5`. The events cut the stream into the chunks as they were received:

  {"event":"connect", "ts":T, "offset":O}
  {"event":"time", "ts":T, "offset":O, "size":S}      a chunk at O (after a non-data event)
  {"event":"dtime", "ms":M, "size":S}                 the next chunk right after the last one
  {"event":"marker", "ts":T, "offset":O, "description":D, "id":N}
  {"event":"disconnect", "ts":T, "offset":O, "reason":R}

Prints one line per finding (texts with Python's backslash escapes for control and non-ASCII
characters, so that each finding stays one line):

  logger VENDOR|PRODUCT|SERIAL|VERSION|OWNER
  session START END PRECUT POSTCUT PREV|NEXT
  source HOST PORT                       (PORT "null" when unknown)
  files N DIGITS SIZE                    (data files found, index width, bytes in them)
  connect TS OFFSET
  data TS OFFSET SIZE HEX                (TS "+M" for a dtime event: M ms after the last)
  marker TS OFFSET ID
  disconnect TS OFFSET REASON
  error TEXT                             (then exit status 1)

Usage: esotraceread.py SIDEFILE
"""

import hashlib
import json
import os
import re
import sys


class Damaged(Exception):
    pass


def shown(text):
    """A text value on one line: backslash escapes for control and non-ASCII characters."""
    if not isinstance(text, str):
        raise Damaged("text expected, got %r" % (text,))
    return text.encode("unicode_escape").decode("ascii")


def data_files(folder, file_block):
    basename, digits, suffix = file_block["basename"], file_block["digits"], file_block["suffix"]
    if not isinstance(digits, int) or digits < 0:
        raise Damaged("digits %r" % (digits,))
    if digits > 0 and not basename.endswith("_"):
        raise Damaged("an indexed basename ends with '_': %r" % basename)
    pattern = "".join("." if c == "?" else re.escape(c) for c in basename)
    index = "(\\d{%d})" % digits if digits > 0 else "()"
    name = re.compile("^" + pattern + index + re.escape(suffix) + "$")
    found = []
    for entry in os.listdir(folder):
        m = name.match(entry)
        if m:
            found.append((int(m.group(1)) if digits > 0 else 0, entry))
    found.sort()
    if digits == 0 and len(found) != 1:
        raise Damaged("a stream without index has one data file, found %d" % len(found))
    if [i for i, _ in found] != list(range(len(found))):
        raise Damaged("indexes not 0..n-1: %r" % [n for _, n in found])
    if digits > 0 and len(str(len(found))) != digits:
        raise Damaged("%d files with index width %d" % (len(found), digits))
    return [os.path.join(folder, n) for _, n in found]


def read(path):
    raw = open(path, "rb").read()
    lines = raw.split(b"\n")
    if lines[-1] != b"":
        raise Damaged("last line without line end")
    for number, line in enumerate(lines[:-1], 1):
        if not line.endswith(b"\r"):
            raise Damaged("line %d ends without CR LF" % number)
        if line.startswith(b" "):
            raise Damaged("line %d indented with blanks" % number)
    try:
        doc = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise Damaged("not JSON: %s" % e)
    out = []
    logger, session, stream = doc["logger"], doc["session"], doc["stream"]
    out.append("logger " + "|".join(shown(logger[k]) for k in ("vendor", "product", "serial", "version", "owner")))
    out.append("session %s %s %s %s %s|%s" % (session["start"], session["end"], str(session["pre-cut"]).lower(),
                                            str(session["post-cut"]).lower(), shown(session["prev-data-set"]),
                                            shown(session["next-data-set"])))
    port = stream["source"]["port"]
    out.append("source %s %s" % (shown(stream["source"]["host"]), "null" if port is None else port))

    files = data_files(os.path.dirname(path) or ".", stream["file"])
    data = b"".join(open(f, "rb").read() for f in files)
    out.append("files %d %d %d" % (len(files), stream["file"]["digits"], len(data)))
    if len(data) != stream["file"]["size"]:
        raise Damaged("size %d, data files hold %d" % (stream["file"]["size"], len(data)))
    if data and hashlib.md5(data).hexdigest() != stream["file"]["md5"]:
        raise Damaged("md5 %s, data files give %s" % (stream["file"]["md5"], hashlib.md5(data).hexdigest()))

    position = 0  # where the next dtime chunk starts
    last_was_data = False
    for event in stream["events"]:
        kind = event["event"]
        if kind == "dtime":
            if not last_was_data:
                raise Damaged("dtime after a non-data event")
            offset, ts = position, "+%d" % event["ms"]
        else:
            offset, ts = event["offset"], event["ts"]
            if offset != position:
                raise Damaged("%s at offset %d, stream is at %d" % (kind, offset, position))
        if kind in ("time", "dtime"):
            size = event["size"]
            if offset + size > len(data):
                raise Damaged("chunk %d+%d past the data's end %d" % (offset, size, len(data)))
            out.append("data %s %d %d %s" % (ts, offset, size, data[offset:offset + size].hex()))
            position = offset + size
            last_was_data = True
            continue
        last_was_data = False
        if kind == "connect":
            out.append("connect %s %d" % (ts, offset))
        elif kind == "marker":
            out.append("marker %s %d %d" % (ts, offset, event["id"]))
        elif kind == "disconnect":
            out.append("disconnect %s %d %s" % (ts, offset, event["reason"]))
        else:
            raise Damaged("unknown event %r" % kind)
    if position != len(data):
        raise Damaged("events cover %d of %d bytes" % (position, len(data)))
    return out


def main():
    if len(sys.argv) != 2:
        print("error usage: esotraceread.py SIDEFILE")
        return 1
    try:
        for line in read(sys.argv[1]):
            print(line)
    except (Damaged, KeyError, TypeError, OSError) as e:
        print("error %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
