#!/usr/bin/python3
"""Independent reader of the loggers' trace files, plain (QDT) and extended (XQDT).

Written from the layout of the format alone, with struct, so that tests can check files that
our writers wrote without trusting our own reader. Prints one line per finding:

  variant QDT|XQDT
  version a.b.c.d
  qdtversion a.b.c.d            (XQDT from 1.1.0.0 on)
  traileroffset N               (XQDT)
  filetime N                    (absolute microseconds, from the first file-time record)
  record OFFSET ID FLAGS REL ABS PAYLOADHEX
                                (ID as 4 hex digits, REL the stored time stamp, ABS = REL +
                                 file time modulo 2^64, PAYLOADHEX the bytes after the header,
                                 "-" when there are none)
  meta KIND FIELDS...           (after the record line of every meta-info record)
  lost START STOP               (after a lost-messages record: its start and stop time made
                                 absolute, as every time in the record stream)
  inner ID REL ABS              (after an uncompressed container record: each packed record)
  end CHECKSUM                  (the end record's checksum)
  error TEXT                    (then exit status 1)

Usage: qdtread.py FILE
       qdtread.py --merge CHAIN [CHAIN ...]
                                (each CHAIN the files of one source, comma-separated, in
                                 reading order: every record after each file's leading
                                 records (closed by a system record that is not the
                                 client's mark), as "ABS ID PAYLOADHEX", all sources sorted by
                                 ABS with a stable sort of the chains taken one after the
                                 other; a file that breaks off contributes the records
                                 before the break)
"""

import struct
import sys

QDT_MAGIC = b"OstrelinLogFile".ljust(32, b" ")
XQDT_MAGIC = b"OstrelinLogFileX".ljust(32, b" ")
QDT_VERSIONS = {(2, 0, 0, 0)} | {(3, v, 0, 0) for v in range(2, 10)} | {(3, 9, 1, 0), (3, 9, 2, 0), (3, 9, 3, 0)}
XQDT_VERSIONS = {(1, 0, 0, 0), (1, 1, 0, 0)}
FILETIME = 0x88
CONTAINER = 0x0C
METAINFO = 0x94
LOST_EXT = 0x95
ENDOFFILE = 0xFF
MASK64 = (1 << 64) - 1


class Bad(Exception):
    pass


def dotted(version):
    return ".".join(str(b) for b in version)


def text_at(payload, pos):
    if pos >= len(payload):
        raise Bad("meta text length missing")
    n = payload[pos]
    if pos + 1 + n > len(payload):
        raise Bad("meta text runs past its record")
    return payload[pos + 1:pos + 1 + n].decode("latin-1"), pos + 1 + n


def meta_line(payload):
    """Item fields of a meta-info record, from its payload (the bytes after the header)."""
    if not payload:
        raise Bad("meta record without item kind")
    kind = payload[0]
    body = payload[1:]

    def need(n):
        if len(body) < n:
            raise Bad("meta item %d too short" % kind)

    if kind == 0:
        need(16)
        start, end = struct.unpack(">QQ", body[:16])
        return "meta timespan %d %d" % (start, end)
    if kind in (1, 3):
        text, _ = text_at(body, 0)
        return "meta %s %s" % ("timezone" if kind == 1 else "cfgbackup", text)
    if kind == 2:
        need(4)
        return "meta mainboard %d" % struct.unpack(">I", body[:4])
    if kind == 4:
        need(9)
        role, offset = struct.unpack(">BQ", body[:9])
        return "meta cascading %d %d" % (role, offset)
    if kind == 5:
        need(4)
        bus, number, sub, has_data = struct.unpack(">BBBB", body[:4])
        name, _ = text_at(body, 4)
        return "meta channel %d %d %d %d %s" % (bus, number, sub, 1 if has_data else 0, name)
    if kind == 6:
        need(13)
        event_type, time, index = struct.unpack(">BQI", body[:13])
        comment, _ = text_at(body, 13)
        return "meta event %d %d %d %s" % (event_type, time, index, comment)
    if kind == 7:
        need(1)
        return "meta datamix %d" % body[0]
    raise Bad("unknown meta item kind %d" % kind)


def container_lines(payload, file_time):
    """The records packed in an uncompressed container, from its payload."""
    if len(payload) < 15:
        raise Bad("container too short")
    _pid, count, compressed, _last, _block, channels = struct.unpack(">HBBQHB", payload[:15])
    if compressed:
        return []
    pos = 15 + channels
    fill = 3 - channels % 4
    if payload[pos:pos + fill] == b"\xff" * fill:
        pos += fill
    lines = []
    for _ in range(count):
        if payload[pos:pos + 2] != b"\x55\xaa":
            raise Bad("packed record without sync word")
        pos += 2
        if pos + 14 > len(payload):
            raise Bad("packed record cut short")
        length, msg_id, _flags, rel = struct.unpack(">HHHQ", payload[pos:pos + 14])
        if pos + 2 + length > len(payload):
            raise Bad("packed record runs past its container")
        lines.append("inner %04x %d %d" % (msg_id, rel, (rel + file_time) & MASK64))
        pos += 2 + length
    return lines


def read(data, out):
    if len(data) < 36:
        raise Bad("shorter than the smallest header")
    magic = data[:32]
    version = tuple(data[32:36])
    trailer = None
    if magic == QDT_MAGIC:
        out.append("variant QDT")
        if version not in QDT_VERSIONS:
            raise Bad("QDT version %s not accepted" % dotted(version))
        pos = 36
    elif magic == XQDT_MAGIC:
        out.append("variant XQDT")
        if version not in XQDT_VERSIONS:
            raise Bad("XQDT version %s not accepted" % dotted(version))
        if version >= (1, 1, 0, 0):
            if len(data) < 48:
                raise Bad("XQDT header cut short")
            out.append("version " + dotted(version))
            out.append("qdtversion " + dotted(tuple(data[36:40])))
            (trailer,) = struct.unpack(">Q", data[40:48])
            pos = 48
        else:
            if len(data) < 44:
                raise Bad("XQDT header cut short")
            out.append("version " + dotted(version))
            (trailer,) = struct.unpack(">Q", data[36:44])
            pos = 44
        out.append("traileroffset %d" % trailer)
    else:
        raise Bad("unknown magic")
    if magic == QDT_MAGIC:
        out.append("version " + dotted(version))

    file_time = None
    first_meta = None
    ended = False
    while pos < len(data):
        if ended:
            raise Bad("bytes after the end record at %d" % pos)
        if pos + 14 > len(data):
            raise Bad("record header cut short at %d" % pos)
        length, msg_id, flags, rel = struct.unpack(">HHHQ", data[pos:pos + 14])
        if length < 12:
            raise Bad("record length %d too small at %d" % (length, pos))
        if pos + 2 + length > len(data):
            raise Bad("record runs past the end at %d" % pos)
        payload = data[pos + 14:pos + 2 + length]
        if msg_id == FILETIME and file_time is None:
            if len(payload) < 8:
                raise Bad("file-time record too short")
            (file_time,) = struct.unpack(">Q", payload[:8])
            if file_time == 0:
                raise Bad("file time 0")
            out.append("filetime %d" % file_time)
        if file_time is None:
            raise Bad("record before the file time at %d" % pos)
        out.append("record %d %04x %d %d %d %s" % (pos, msg_id, flags, rel, (rel + file_time) & MASK64,
                                                  payload.hex() if payload else "-"))
        if msg_id == LOST_EXT:
            if len(payload) < 18:
                raise Bad("lost-messages record too short")
            start, stop = struct.unpack(">QQ", payload[2:18])
            out.append("lost %d %d" % ((start + file_time) & MASK64, (stop + file_time) & MASK64))
        if msg_id == CONTAINER:
            out.extend(container_lines(payload, file_time))
        if msg_id == METAINFO:
            if first_meta is None:
                first_meta = pos
            out.append(meta_line(payload))
        elif first_meta is not None and msg_id != ENDOFFILE:
            raise Bad("record %04x inside the meta-info trailer at %d" % (msg_id, pos))
        if msg_id == ENDOFFILE:
            if len(payload) < 4:
                raise Bad("end record too short")
            out.append("end %d" % struct.unpack(">I", payload[:4]))
            ended = True
        pos += 2 + length
    if not ended:
        raise Bad("no end record")
    if trailer is not None and trailer != first_meta:
        raise Bad("trailer offset %d is not the first meta-info record (%s)" % (trailer, first_meta))


# Records a file opens with before its data: file time, time zone, system, configuration,
# test-tool configuration. They end at the first record of another ID, or with a system record
# whose text is not the client's mark "Client written trace file" (that one still belongs to
# them).
LEADING_IDS = {0x88, 0x8A, 0x80, 0x81, 0x93}
SYSTEM = 0x80
CLIENT_WRITTEN = b"Client written trace file"


def data_records(out):
    """(ABS, ID as 4 hex digits, PAYLOADHEX) of every record line of read's output after the
    file's leading records."""
    rows = []
    leading = True
    for line in out:
        if not line.startswith("record "):
            continue
        _, _pos, msg_id, _flags, _rel, abs_time, payload = line.split(" ")
        if leading and int(msg_id, 16) in LEADING_IDS:
            if int(msg_id, 16) == SYSTEM and CLIENT_WRITTEN not in bytes.fromhex(payload.replace("-", "")):
                leading = False
            continue
        leading = False
        rows.append((int(abs_time), msg_id, payload))
    return rows


def merge(chains):
    rows = []
    for chain in chains:
        for name in chain.split(","):
            with open(name, "rb") as f:
                data = f.read()
            out = []
            try:
                read(data, out)
            except Bad:
                pass  # a file that breaks off ends there: its records so far count
            rows.extend(data_records(out))
    rows.sort(key=lambda row: row[0])
    return ["%d %s %s" % row for row in rows]


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--merge":
        try:
            print("\n".join(merge(sys.argv[2:])))
        except Bad as bad:
            print("error " + str(bad))
            return 1
        return 0
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    status = 0
    try:
        read(data, out)
    except Bad as bad:
        out.append("error " + str(bad))
        status = 1
    print("\n".join(out))
    return status


if __name__ == "__main__":
    sys.exit(main())
