#!/usr/bin/python3
"""Independent reader of the MOST150 streaming-channel files (M150STREAM) in one folder.

Written from the layout alone. A channel's allocation period leaves:
  ChannelLabel_<L>_#<n>.m150stream        raw bytes of the channel, frame after frame
  ChannelLabel_<L>_#<n>_(k).m150stream     continuations, k = 2, 3, ... (roll-over files)
  ChannelLabel_<L>_#<n>_info.txt           five text lines with CR LF ends:
      File <path of the first data file>:
      ChannelLabel: <L>
      ChannelWidth: <W>
      Channel allocated at <TIME>
      Channel deallocation at <TIME>
  TIME is "???" or YYYYMMDD_hhmmss.uuuuuu in UTC.

Printed, one line per info file in order of label and number:
  stream L=<L> n=<n> width=<W> allocated=<US> deallocated=<US> files=<count> bytes=<total> data=<hex>
US is the time in microseconds since 1970 (computed here from the text), or ??? ; data is the
concatenation of the data file and its roll-over files in order.
Then one line per file of the folder that belongs to no info file: "stray <name>".
Any deviation from the layout prints "error <text>" and gives exit status 1.

Usage: m150streamread.py FOLDER
"""

import calendar
import os
import re
import sys

INFO = re.compile(r"^ChannelLabel_(\d+)_#(\d+)_info\.txt$")
TIME = re.compile(r"^(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})\.(\d{6})$")


def micros(text):
    if text == "???":
        return "???"
    m = TIME.match(text)
    if not m:
        raise ValueError("bad time text %r" % text)
    y, mo, d, h, mi, s, us = (int(g) for g in m.groups())
    return str(calendar.timegm((y, mo, d, h, mi, s)) * 1000000 + us)


def expect(line, prefix, suffix=""):
    if not line.startswith(prefix) or not line.endswith(suffix):
        raise ValueError("line %r is not %r...%r" % (line, prefix, suffix))
    return line[len(prefix):len(line) - len(suffix)]


def read_stream(folder, name, used):
    label, number = (int(g) for g in INFO.match(name).groups())
    with open(os.path.join(folder, name), "rb") as f:
        raw = f.read()
    if not raw.endswith(b"\r\n"):
        raise ValueError("%s does not end with CR LF" % name)
    lines = raw[:-2].decode("utf-8").split("\r\n")
    if any("\n" in l or "\r" in l for l in lines):
        raise ValueError("%s has a line end other than CR LF" % name)
    if len(lines) != 5:
        raise ValueError("%s has %d lines, not 5" % (name, len(lines)))
    first = expect(lines[0], "File ", ":")
    if int(expect(lines[1], "ChannelLabel: ")) != label:
        raise ValueError("%s names another label" % name)
    width = int(expect(lines[2], "ChannelWidth: "))
    allocated = micros(expect(lines[3], "Channel allocated at "))
    deallocated = micros(expect(lines[4], "Channel deallocation at "))
    base = "ChannelLabel_%d_#%d" % (label, number)
    if os.path.basename(first) != base + ".m150stream":
        raise ValueError("%s names the data file %r" % (name, first))
    if os.path.realpath(os.path.dirname(first) or ".") != os.path.realpath(folder):
        raise ValueError("%s names a data file in another folder: %r" % (name, first))
    data = b""
    files = 0
    part = base + ".m150stream"
    while os.path.exists(os.path.join(folder, part)):
        with open(os.path.join(folder, part), "rb") as f:
            data += f.read()
        used.add(part)
        files += 1
        part = "%s_(%d).m150stream" % (base, files + 1)
    if files == 0:
        raise ValueError("%s: no data file" % name)
    if width != 0 and len(data) % width != 0:
        raise ValueError("%s: %d bytes are no whole frames of %d" % (name, len(data), width))
    used.add(name)
    print("stream L=%d n=%d width=%d allocated=%s deallocated=%s files=%d bytes=%d data=%s"
          % (label, number, width, allocated, deallocated, files, len(data), data.hex()))


def main():
    if len(sys.argv) != 2:
        print("usage: m150streamread.py FOLDER")
        return 2
    folder = sys.argv[1]
    names = sorted(os.listdir(folder))
    infos = sorted((n for n in names if INFO.match(n)),
                   key=lambda n: tuple(int(g) for g in INFO.match(n).groups()))
    used = set()
    try:
        for name in infos:
            read_stream(folder, name, used)
    except (ValueError, UnicodeDecodeError) as e:
        print("error %s" % e)
        return 1
    for name in names:
        if name not in used:
            print("stray %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
