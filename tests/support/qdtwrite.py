#!/usr/bin/python3
"""Writes QDT and XQDT trace files for the tests, plain, gzip-compressed or inside a zip.

Written from the file layout alone (standard library only: struct, gzip, zipfile), so that
the readers are checked against a second, independent writer.

  qdtwrite.py SPEC.json OUTPUT
  qdtwrite.py --batch LIST.json     LIST is a JSON list of [SPEC, OUTPUT] pairs: many files
                                    in one run

SPEC is one JSON object:
  variant      "qdt" (default) or "xqdt"
  version      "a.b.c.d"; default 3.9.1.0 for qdt, 1.1.0.0 for xqdt
  qdt_version  "a.b.c.d", the XQDT 1.1.0.0 field; default 0.0.0.0
  magic        replaces the magic text (still blank-padded to 32 bytes)
  file_time    absolute microseconds; the file-time record opens the stream unless
               "file_time_record" is false. Record times are absolute and stored relative
               to it, wrapping modulo 2^64.
  leading      records written right after the file-time record
  records      data records
  trailer      XQDT meta-info records; the header's trailer offset points at the first
  end          write the end record (default true)
  truncate     cut the file's content to this many bytes
  form         "plain" (default), "gz", "zip" or "zipgz" (a gzip file stored in a zip)
  entry        the entry name inside a zip (default "data/trace.qdt")
  gz_isize     write this value as the gzip trailer's length field instead of the real one
  gz_members   split the content into this many gzip members, concatenated (default 1)
  gz_second_member_at
               two members, the first padded with a header comment (RFC 1952 FCOMMENT) so
               that the second starts at exactly this offset of the compressed file
  zip_extra    list of [name, text] entries stored in the zip before the trace entry

A record is an object with "time" (absolute) and one "kind":
  can        channel, can_id, data (hex), extended (bool), fd (bool)
  marker     number, marker_time
  lost_ext   bus, channel, start, stop (absolute, stored relative), count
  text       id (0x8A time zone, 0x81 configuration), text
  system     subtype, text
  testtool   interface, channel, payload (hex, the bytes after the channel byte)
  container  channels (list), records (inner records, absolute times stored relative)
  meta_span  start, end  (meta-info item TIME SPAN)
  raw        id, payload (hex); "length" overrides the length word, "flag" the header word
"""

import gzip
import io
import json
import struct
import sys
import zipfile
import zlib

QDT_MAGIC = "OstrelinLogFile"
XQDT_MAGIC = "OstrelinLogFileX"
MASK64 = (1 << 64) - 1


def version_bytes(text):
    parts = [int(p) for p in text.split(".")]
    if len(parts) != 4 or any(p < 0 or p > 255 for p in parts):
        raise ValueError("version needs four parts 0..255: " + text)
    return bytes(parts)


def record(msg_id, rel_time, payload, flag=0, length=None):
    word = 12 + len(payload) if length is None else length
    return struct.pack(">HHHQ", word & 0xFFFF, msg_id, flag, rel_time & MASK64) + payload


def payload_of(rec, file_time):
    kind = rec["kind"]
    if kind == "can":
        data = bytes.fromhex(rec.get("data", ""))
        ident = rec["can_id"] & 0x1FFFFFFF
        if rec.get("extended"):
            ident |= 1 << 31
        if rec.get("fd"):
            ident |= 1 << 30
        return 0x0B, struct.pack(">BBBBI", rec.get("channel", 0), 0, 0, len(data), ident) + data
    if kind == "marker":
        return 0x00, struct.pack(">HQ", rec["number"], rec.get("marker_time", 0))
    if kind == "lost_ext":
        return 0x95, struct.pack(">BBQQI", rec.get("bus", 1), rec.get("channel", 0),
                                 (rec["start"] - file_time) & MASK64,
                                 (rec["stop"] - file_time) & MASK64, rec.get("count", 1))
    if kind == "text":
        return rec["id"], rec["text"].encode("latin-1")
    if kind == "system":
        return 0x80, bytes([rec.get("subtype", 0)]) + rec["text"].encode("latin-1")
    if kind == "testtool":
        return 0x93, bytes([rec["interface"], rec["channel"]]) + bytes.fromhex(rec.get("payload", ""))
    if kind == "container":
        inner = b"".join(b"\x55\xAA" + encode(r, file_time) for r in rec["records"])
        channels = bytes(rec.get("channels", []))
        first_id = payload_of(rec["records"][0], file_time)[0] if rec["records"] else 0xFFFF
        last = (rec["records"][-1]["time"] - file_time) & MASK64 if rec["records"] else 0
        fill = b"\xFF" * (3 - len(channels) % 4)
        head = struct.pack(">HBBQHB", first_id, len(rec["records"]), 0, last, len(inner), len(channels))
        return 0x0C, head + channels + fill + inner
    if kind == "meta_span":
        return 0x94, struct.pack(">BQQ", 0, rec["start"], rec["end"])
    if kind == "raw":
        return rec["id"], bytes.fromhex(rec.get("payload", ""))
    raise ValueError("unknown record kind " + kind)


def encode(rec, file_time):
    msg_id, payload = payload_of(rec, file_time)
    return record(msg_id, rec.get("time", file_time) - file_time, payload, rec.get("flag", 0), rec.get("length"))


def build(spec):
    extended = spec.get("variant", "qdt") == "xqdt"
    version = version_bytes(spec.get("version", "1.1.0.0" if extended else "3.9.1.0"))
    magic = spec.get("magic", XQDT_MAGIC if extended else QDT_MAGIC).encode("latin-1")
    out = bytearray(magic.ljust(32, b" ")[:32] + version)
    trailer_field = None
    if extended:
        if version >= bytes([1, 1, 0, 0]):
            out += version_bytes(spec.get("qdt_version", "0.0.0.0"))
        trailer_field = len(out)
        out += bytes(8)
    file_time = spec.get("file_time", 0)
    records = spec.get("records", [])
    if spec.get("file_time_record", True):
        first = records[0]["time"] if records else file_time
        stamp = (first - file_time) if extended else 0
        out += record(0x88, stamp, struct.pack(">Q", file_time))
    for rec in spec.get("leading", []) + records:
        out += encode(rec, file_time)
    if extended and trailer_field is not None:
        struct.pack_into(">Q", out, trailer_field, len(out))
        for rec in spec.get("trailer", []):
            out += encode(rec, file_time)
    if spec.get("end", True):
        last = records[-1]["time"] if records else file_time
        out += record(0xFF, last - file_time, struct.pack(">I", 0))
    if "truncate" in spec:
        del out[spec["truncate"]:]
    return bytes(out)


def gzip_bytes(content, isize=None, members=1):
    data = bytearray()
    step = -(-len(content) // members) if content else 1
    for at in range(0, max(len(content), 1), step):
        buf = io.BytesIO()
        with gzip.GzipFile(fileobj=buf, mode="wb", mtime=0) as gz:
            gz.write(content[at:at + step])
        data += buf.getvalue()
    if isize is not None:
        struct.pack_into("<I", data, len(data) - 4, isize & 0xFFFFFFFF)
    return bytes(data)


def padded_member(content, size):
    """One gzip member of exactly `size` bytes: header, FCOMMENT filler, deflate, trailer."""
    deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = deflater.compress(content) + deflater.flush()
    trailer = struct.pack("<II", zlib.crc32(content) & 0xFFFFFFFF, len(content) & 0xFFFFFFFF)
    # ID1 ID2 CM FLG(FCOMMENT) MTIME(4) XFL OS, then the comment and its terminating zero
    fixed = 10 + 1 + len(body) + len(trailer)
    if size < fixed:
        raise ValueError("first member needs at least %d bytes" % fixed)
    header = bytes([0x1F, 0x8B, 8, 0x10, 0, 0, 0, 0, 0, 255])
    return header + b"c" * (size - fixed) + b"\0" + body + trailer


def write(spec, path):
    content = build(spec)
    form = spec.get("form", "plain")
    if form == "plain":
        data = content
    elif form == "gz" and "gz_second_member_at" in spec:
        half = len(content) // 2
        data = padded_member(content[:half], spec["gz_second_member_at"]) + gzip_bytes(content[half:])
    elif form == "gz":
        data = gzip_bytes(content, spec.get("gz_isize"), spec.get("gz_members", 1))
    elif form in ("zip", "zipgz"):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            for name, text in spec.get("zip_extra", []):
                z.writestr(name, text)
            entry = content if form == "zip" else gzip_bytes(content, spec.get("gz_isize"))
            z.writestr(spec.get("entry", "data/trace.qdt"), entry)
        data = buf.getvalue()
    else:
        raise ValueError("unknown form " + form)
    with open(path, "wb") as f:
        f.write(data)
    return content


def main(argv):
    if len(argv) == 3 and argv[1] == "--batch":
        with open(argv[2], encoding="utf-8") as f:
            for spec, path in json.load(f):
                write(spec, path)
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    write(spec, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
