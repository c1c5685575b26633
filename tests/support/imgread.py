#!/usr/bin/python3
"""Independent reader of the MOST image format (IMG).

Written from the byte layout alone. All values are little-endian. The file is a sequence of
blocks and nothing else:

   0       4  tag 0x00020000
   4       4  N, records of the block
   8    12*N  index: per record its offset in the record area (4) and its time (8)
  8+12N    4  separator 0x0B0B0B0B
  12+12N   4  L, bytes of the record area
  16+12N   L  records, back to back

Every record opens with a 22-byte head: length (4), type (2), second code (2), third code
(2), time (8, the same as its index entry), 0x2E, bus code, 0, class byte. The bodies by type
are checked against their length and codes as the layout gives them.

Prints:

  block N                 (N records follow)
  TYPE TIME BUS fields    (one line per record; see the formats below)
  error TEXT              (then exit status 1)

Usage: imgread.py FILE
"""

import struct
import sys

from textreadcommon import Damaged, run

TAG = 0x00020000
SEPARATOR = 0x0B0B0B0B


def expect(cond, text):
    if not cond:
        raise Damaged(text)


def frame_status_ok(status):
    expect(status & 0x70 == 0, "frame status bits 4 to 6 set")


def record_line(r):
    length, rtype, second, third = struct.unpack_from("<IHHH", r, 0)
    time, = struct.unpack_from("<Q", r, 10)
    expect(r[18] == 0x2E and r[20] == 0, "head bytes 18/20 wrong")
    bus, cls = r[19], r[21]
    expect(len(r) == length, "record length field %d, record %d" % (length, len(r)))
    pre = "%d %d" % (time, bus)

    def codes(s, t, c):
        expect((second, third, cls) == (s, t, c),
               "type %d: codes %d %d class %02x" % (rtype, second, third, cls))

    if rtype == 17:
        codes(39, 0, 0x10)
        expect(length == 49, "MOST25 control length")
        expect(r[22:24] == b"\0\0", "MOST25 control bytes 22-23")
        src, tgt = struct.unpack_from("<HH", r, 24)
        crc, = struct.unpack_from("<H", r, 46)
        return "m25ctrl %s src=%04x tgt=%04x rtype=%02x data=%s crc=%04x ack=%02x" % (
            pre, src, tgt, r[28], r[29:46].hex(), crc, r[48])
    if rtype == 16:
        n = length - 34
        codes(24, n, 0x21)
        ln, = struct.unpack_from("<H", r, 22)
        expect(ln == length & 0xFFFF, "MOST25 data length copy")
        expect(r[24] == 0 and r[25] == 1 and r[29] == 0x42, "MOST25 data fixed bytes")
        expect(r[28] == (n + 2) // 4, "MOST25 data quadlets")
        tgt, = struct.unpack_from("<H", r, 26)
        src, cnt = struct.unpack_from("<HH", r, 30)
        expect(cnt == n, "MOST25 data count")
        return "m25data %s tgt=%04x src=%04x data=%s" % (pre, tgt, src, r[34:].hex())
    if rtype in (3, 4):
        codes(13, 0, 0x21)
        expect(length == 23, "flag change length")
        return "%s %s value=%d" % ("light" if rtype == 3 else "lock", pre, r[22])
    if rtype in (19, 24, 5):
        codes(14, 0, 0x21)
        expect(length == 24, "value change length")
        name = {19: "sbc", 24: "mpr", 5: "nodepos"}[rtype]
        return "%s %s old=%d new=%d" % (name, pre, r[22], r[23])
    if rtype == 30:
        m = length - 41
        codes(31, m, 0x10)
        ln, = struct.unpack_from("<I", r, 22)
        expect(ln == length, "MOST150 control length copy")
        frame_status_ok(r[26])
        tgt, = struct.unpack_from("<H", r, 28)
        mm, = struct.unpack_from("<I", r, 31)
        expect(mm == m, "MOST150 control m")
        src, crc = struct.unpack_from("<HH", r, 36)
        data = b""
        if m:
            expect(r[41] == 0, "MOST150 control data lead byte")
            data = r[42:]
        return "m150ctrl %s fs=%02x prio=%02x tgt=%04x preack=%02x pkt=%02x src=%04x crc=%04x cack=%02x data=%s" % (
            pre, r[26], r[27], tgt, r[30], r[35], src, crc, r[40], data.hex())
    if rtype == 31:
        n = length - 40
        codes(30, n, 0x10)
        ln, cnt = struct.unpack_from("<I", r, 22)[0], struct.unpack_from("<I", r, 27)[0]
        expect(cnt == n, "MOST150 data count")
        frame_status_ok(r[26])
        tgt, = struct.unpack_from("<H", r, 31)
        src, crc = struct.unpack_from("<HH", r, 35)
        return "m150data %s len=%d fs=%02x tgt=%04x preack=%02x pkt=%02x src=%04x crc=%04x cack=%02x data=%s" % (
            pre, ln, r[26], tgt, r[33], r[34], src, crc, r[39], r[40:].hex())
    if rtype == 32:
        n = length - 43
        codes(33, n, 0x10)
        ln, = struct.unpack_from("<I", r, 22)
        cnt, = struct.unpack_from("<I", r, 27)
        expect(cnt == n, "MOST150 Ethernet count")
        frame_status_ok(r[26])
        tgt = int.from_bytes(r[31:37], "little")
        crc, = struct.unpack_from("<I", r, 38)
        return "m150eth %s len=%d fs=%02x tgt=%012x preack=%02x crc=%08x cack=%02x data=%s" % (
            pre, ln, r[26], tgt, r[37], crc, r[42], r[43:].hex())
    if rtype == 28:
        codes(29, 0, 0x10)
        expect(length == 29, "allocation length")
        label, width, free = struct.unpack_from("<HHH", r, 23)
        return "alloc %s state=%d label=%d width=%d free=%d" % (pre, r[22], label, width, free)
    if rtype == 25:
        s = length - 26
        codes(16, s, 0x10)
        expect(r[22] == 0x22 and r[23] == 0, "packet fixed bytes")
        label, = struct.unpack_from("<H", r, 24)
        return "packet %s label=%d data=%s" % (pre, label, r[26:].hex())
    if rtype == 29:
        n = length - 34
        codes(24, n, 0x10)
        expect(r[23] == 0, "chunk byte 23")
        frames, label, cnt = struct.unpack_from("<IHI", r, 24)
        expect(cnt == n, "chunk count")
        expect(frames == (n // r[22] if r[22] else 0), "chunk frames")
        return "chunk %s width=%d label=%d data=%s" % (pre, r[22], label, r[34:].hex())
    if 70 <= rtype <= 74:
        codes(16, 0, 0x10)
        want = {72: 27, 73: 29}.get(rtype, 26)
        expect(length == want, "ECL length")
        value, = struct.unpack_from("<I", r, 22)
        return "ecl%d %s value=%d extra=%s" % (rtype, pre, value, r[26:].hex())
    raise Damaged("unknown record type %d" % rtype)


def read(data):
    out = []
    pos = 0
    while pos < len(data):
        expect(len(data) - pos >= 8, "block head cut at %d" % pos)
        tag, count = struct.unpack_from("<II", data, pos)
        expect(tag == TAG, "block tag %08x at %d" % (tag, pos))
        index_end = pos + 8 + 12 * count
        expect(len(data) >= index_end + 8, "index cut at %d" % pos)
        sep, area = struct.unpack_from("<II", data, index_end)
        expect(sep == SEPARATOR, "separator %08x at %d" % (sep, index_end))
        start = index_end + 8
        expect(len(data) >= start + area, "record area cut at %d" % start)
        expect(count > 0, "empty block at %d" % pos)
        out.append("block %d" % count)
        offset = 0
        for k in range(count):
            roff, rtime = struct.unpack_from("<IQ", data, pos + 8 + 12 * k)
            expect(roff == offset, "index entry %d offset %d, record at %d" % (k, roff, offset))
            expect(area - offset >= 22, "record %d cut" % k)
            length, = struct.unpack_from("<I", data, start + offset)
            expect(22 <= length <= area - offset, "record %d length %d" % (k, length))
            record = data[start + offset:start + offset + length]
            time, = struct.unpack_from("<Q", record, 10)
            expect(time == rtime, "record %d time differs from its index entry" % k)
            out.append(record_line(record))
            offset += length
        expect(offset == area, "record area holds %d bytes past its records" % (area - offset))
        pos = start + area
    return out


if __name__ == "__main__":
    # A damaged file shows the error alone, without the records before it.
    sys.exit(run(lambda data, out: out.extend(read(data)), __doc__, blank_when_empty=False))
