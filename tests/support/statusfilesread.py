#!/usr/bin/python3
"""Independent reader of a download's status files, written from their layout.

Usage: statusfilesread.py FOLDER NAME...
For each named text file in FOLDER prints "NAME crlf" when every line ends in CR LF (else
"NAME bare-lf"), then one line per entry: "NAME SECTION:KEY=VALUE" (SECTION empty before the
first "[...]" line), and "NAME line:TEXT" for lines that are neither entries nor sections.
For "lastWrittenMessage.bin" prints "NAME record I HEX" per record (a big-endian 16-bit length
word and the bytes it counts), or "NAME damaged" when the bytes do not end after a record.
"""
import sys


def text_file(name, data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    else:
        print(name, "no-final-line-end")
    print(name, "crlf" if all(l.endswith(b"\r") for l in lines) else "bare-lf")
    section = ""
    for raw in lines:
        line = raw.rstrip(b"\r").decode("utf-8", "replace")
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
            print(name, "section:" + section)
        elif "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            print(name, section + ":" + key + "=" + value)
        elif line:
            print(name, "line:" + line)


def record_file(name, data):
    at = 0
    index = 0
    while at < len(data):
        if len(data) - at < 2:
            print(name, "damaged")
            return
        size = 2 + int.from_bytes(data[at:at + 2], "big")
        if len(data) - at < size:
            print(name, "damaged")
            return
        print(name, "record", index, data[at:at + size].hex())
        at += size
        index += 1


def main():
    folder = sys.argv[1]
    for name in sys.argv[2:]:
        try:
            with open(folder + "/" + name, "rb") as f:
                data = f.read()
        except OSError:
            print(name, "missing")
            continue
        if name.endswith(".bin"):
            record_file(name, data)
        else:
            text_file(name, data)


main()
