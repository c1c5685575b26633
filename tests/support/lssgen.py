#!/usr/bin/python3
"""Generates files of a logger's LSS store for the tests, as the logger leaves them.

Written from the layout of the storage files alone (standard library only: struct, json), so
that the client's checks are tested against a second, independent implementation.

  lssgen.py SPEC.json OUTPUT        writes the file, prints "checksum HEX" of what it stored
  lssgen.py --sum FILE              prints "computed HEX" and "stored HEX|none" of a file

SPEC is one JSON object:
  version        "a.b.c.d" (default 3.9.1.0)
  file_time      the file-time record's value (default 0: the logger did not know the time)
  file_time_stamp  the file-time record's own (relative) time stamp (default 0)
  file_time_flag   its flag word (default 0)
  leading        records before the file-time record (time zone, system texts)
  records        data records; "time" is relative to the file time as stored
  eof            write the end-of-file record (default true)
  eof_flag       its flag word (default 0)
  checksum       "good" (default), "bad" (the good one plus 1) or a number stored as is
  truncate       cut the file to this many bytes after everything else

A record is an object with "time" and one "kind":
  can      channel, can_id, data (hex)                                (ID 0x0B)
  text     id, text
  system   subtype, text                                              (ID 0x80)
  raw      id, payload (hex)

The checksum: the file's bytes from the first on, all but the last four, summed as
little-endian 32-bit words modulo 2^32, a last short group padded with zero bytes.
"""

import json
import struct
import sys

MAGIC = b"OstrelinLogFile".ljust(32, b" ")
MASK32 = 0xFFFFFFFF
MASK64 = (1 << 64) - 1


def head(word, msg_id, flag, stamp):
    return struct.pack(">HHHQ", word, msg_id, flag, stamp & MASK64)


def encode(rec):
    kind = rec["kind"]
    if kind == "can":
        data = bytes.fromhex(rec.get("data", ""))
        payload = struct.pack(">BBBBI", rec.get("channel", 0), 0, 0, len(data), rec["can_id"]) + data
        msg_id = 0x0B
    elif kind == "text":
        msg_id, payload = rec["id"], rec["text"].encode("latin-1")
    elif kind == "system":
        msg_id, payload = 0x80, bytes([rec.get("subtype", 0)]) + rec["text"].encode("latin-1")
    elif kind == "raw":
        msg_id, payload = rec["id"], bytes.fromhex(rec.get("payload", ""))
    else:
        raise ValueError("unknown record kind " + kind)
    return head(12 + len(payload), msg_id, rec.get("flag", 0), rec.get("time", 0)) + payload


def checksum(data):
    covered = data[:-4] if len(data) > 4 else b""
    padded = covered + bytes(-len(covered) % 4)
    return sum(struct.unpack("<%dI" % (len(padded) // 4), padded)) & MASK32


def stored(data):
    if len(data) < 18:
        return None
    word, msg_id, flag = struct.unpack_from(">HHH", data, len(data) - 18)
    if word != 16 or msg_id != 0xFF or flag not in (0, 1):
        return None
    return struct.unpack_from(">I", data, len(data) - 4)[0]


def build(spec):
    out = bytearray(MAGIC + bytes(int(p) for p in spec.get("version", "3.9.1.0").split(".")))
    for rec in spec.get("leading", []):
        out += encode(rec)
    out += head(20, 0x88, spec.get("file_time_flag", 0), spec.get("file_time_stamp", 0))
    out += struct.pack(">Q", spec.get("file_time", 0) & MASK64)
    records = spec.get("records", [])
    for rec in records:
        out += encode(rec)
    if spec.get("eof", True):
        last = records[-1].get("time", 0) if records else 0
        out += head(16, 0xFF, spec.get("eof_flag", 0), last) + bytes(4)
        good = checksum(out)
        wanted = spec.get("checksum", "good")
        value = good if wanted == "good" else (good + 1) & MASK32 if wanted == "bad" else wanted & MASK32
        struct.pack_into(">I", out, len(out) - 4, value)
    if "truncate" in spec:
        del out[spec["truncate"]:]
    return bytes(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "--sum":
        with open(argv[2], "rb") as f:
            data = f.read()
        value = stored(data)
        print("computed %x" % checksum(data))
        print("stored " + ("none" if value is None else "%x" % value))
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        spec = json.load(f)
    data = build(spec)
    with open(argv[2], "wb") as f:
        f.write(data)
    value = stored(data)
    print("checksum " + ("none" if value is None else "%x" % value))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
