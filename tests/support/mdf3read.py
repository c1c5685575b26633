#!/usr/bin/python3
"""Independent reader of MDF 3.x measurement files.

Written from the published MDF 3.30 block layouts alone. All numbers little-endian (the
identification block's byte order 0); links are 32-bit file offsets, 0 for none.

  ID   0 file id "MDF     " (8), 8 format id (8), 16 program id (8), 24 byte order (2),
       26 float format (2), 28 version (2), 30 code page (2), 32 reserved (32)
  HD  64: "HD" size, 4 first DG, 8 file comment TX, 12 program block, 16 number of DGs (2),
       18 date DD:MM:YYYY (10), 28 time HH:MM:SS (8), 36 author, 68 organisation, 100 project,
       132 subject (32 each), 164 time stamp ns (8), 172 UTC offset h (int16), 174 quality (2),
       176 timer id (32)
  TX  "TX" size, text (size - 4 bytes, zero-terminated)
  DG  "DG" size, 4 next DG, 8 first CG, 12 trigger, 16 data, 20 number of CGs (2),
       22 number of record IDs (2)
  CG  "CG" size, 4 next CG, 8 first CN, 12 comment, 16 record ID (2), 18 number of CNs (2),
       20 record size (2), 22 number of records (4)
  CN  "CN" size, 4 next CN, 8 CC, 12 CE, 16 dependency, 20 comment, 24 type (2: 0 data, 1 time),
       26 short name (32), 58 description (128), 186 start bit (2), 188 bits (2),
       190 data type (2), 192 range valid (2), 194 min, 202 max, 210 rate (REAL),
       218 long name TX, 222 display name TX, 226 additional byte offset (2)   [sizes >= 218]
  CC  "CC" size, 4 range valid (2), 6 min, 14 max (REAL), 22 unit (20), 42 type (2),
       44 size information (2), 46 parameters by type:
       0 linear: offset, factor      1/2 table: pairs (internal, physical)
       9 rational: 6 coefficients    10 formula (256)   11 value + text (32) per entry
       12 lower, upper (REAL) + link to TX per range, the first the default text (its
          limits not read)                              65535 1:1
  CE  "CE" size, 4 type (2): 2 DIM: module (2), address (4), description (80), ECU (32);
       19 CAN: id (4), channel (4), message (36), sender (36)

Records: with 0 record IDs the data block is a run of records of the only channel group; with
1 each record starts with its record ID byte, with 2 it also ends with it. A channel's value
lies at byte (additional byte offset + start bit / 8) of the record (after the ID byte). An
integer value takes the ceil((start bit % 8 + bits) / 8) bytes from there, read as one number
in the data type's byte order (Intel: first byte lowest; Motorola: first byte highest); the
bit offset (start bit % 8) then counts from the lowest bit of that number, for both orders, so
the value is (number >> bit offset) masked to its bits.

Prints:

  id PROGRAM version N
  header dgs=N date=D time=T author=A org=O project=P subject=S ts=NS utc=H quality=Q timer=T
  comment TEXT                                     (file comment, when present)
  dg I cgs=N recids=N
  cg I.J id=R channels=N recsize=N records=N
  cgcomment I.J TEXT                               (with --comments, when the group has one)
  cn I.J.K name=NAME type=time|data start=B bits=N dtype=T unit=U conv=DESC ce=DESC [short=SHORT]
                                                   (NAME is the long name when the channel links
                                                   one, SHORT then the 32-byte short name field)
  values I.J.K v1 v2 ...                           (physical values, one per record)
  error TEXT                                       (then exit status 1)

Numbers print with at most 12 significant digits ("%.12g"); texts up to their zero byte,
blanks as "_" inside values.

Usage: mdf3read.py [--comments] FILE
"""

import struct
import sys


class Damaged(Exception):
    pass


def text(raw):
    end = raw.find(b"\0")
    if end >= 0:
        raw = raw[:end]
    return raw.decode("latin-1")


def num(v):
    if isinstance(v, str):
        return v.replace(" ", "_") if v else "''"
    if isinstance(v, int):
        return str(v)
    return "%.12g" % v


class Reader:
    def __init__(self, data):
        self.data = data

    def block(self, offset, ident, minimum):
        if offset + 4 > len(self.data):
            raise Damaged("%s block at %d lies past the end" % (ident, offset))
        got, size = struct.unpack_from("<2sH", self.data, offset)
        if got != ident.encode():
            raise Damaged("expected %s at %d, found %r" % (ident, offset, got))
        if size < minimum or offset + size > len(self.data):
            raise Damaged("%s block at %d has size %d" % (ident, offset, size))
        return self.data[offset:offset + size]

    def tx(self, link):
        if link == 0:
            return None
        b = self.block(link, "TX", 5)
        if b[-1] != 0:
            raise Damaged("text block at %d is not zero-terminated within its size" % link)
        return text(b[4:])


def conversion(rd, link):
    """(unit, description, function raw -> physical)"""
    if link == 0:
        return "", "none", lambda x: x
    b = rd.block(link, "CC", 46)
    _, _, valid, lo, hi, unit, ctype, n = struct.unpack_from("<2sHHdd20sHH", b, 0)
    unit = text(unit)
    p = b[46:]
    if ctype == 0:
        off, fac = struct.unpack_from("<dd", p, 0)
        return unit, "linear(%s,%s)" % (num(off), num(fac)), lambda x: off + fac * x
    if ctype in (1, 2):
        pairs = [struct.unpack_from("<dd", p, 16 * i) for i in range(n)]
        desc = "%s(%s)" % ("interp" if ctype == 1 else "table", ";".join("%s:%s" % (num(a), num(c)) for a, c in pairs))

        def table(x):
            if not pairs:
                return x
            if x <= pairs[0][0]:
                return pairs[0][1]
            if x >= pairs[-1][0]:
                return pairs[-1][1]
            for (a0, c0), (a1, c1) in zip(pairs, pairs[1:]):
                if a0 <= x <= a1:
                    if ctype == 2:
                        return c0 if x < a1 else c1
                    return c0 + (c1 - c0) * (x - a0) / (a1 - a0) if a1 != a0 else c0
            return x
        return unit, desc, table
    if ctype == 9:
        a, b_, c, d, e, f = struct.unpack_from("<6d", p, 0)

        def rational(x):
            den = d * x * x + e * x + f
            return (a * x * x + b_ * x + c) / den if den else float("nan")
        return unit, "rational(%s)" % ",".join(num(v) for v in (a, b_, c, d, e, f)), rational
    if ctype == 10:
        return unit, "formula(%s)" % text(p[:256]).replace(" ", "_"), lambda x: x
    if ctype == 11:
        entries = [(struct.unpack_from("<d", p, 40 * i)[0], text(p[40 * i + 8:40 * i + 40])) for i in range(n)]
        lookup = dict(entries)
        return unit, "texttable(%s)" % ";".join("%s=%s" % (num(v), t) for v, t in entries), \
            lambda x: lookup.get(x, x)
    if ctype == 12:
        ranges = []
        for i in range(n):
            lo_, hi_, tl = struct.unpack_from("<ddI", p, 20 * i)
            ranges.append((lo_, hi_, rd.tx(tl) or ""))

        # The first entry holds the default text; its limits are not read.
        default = ranges[0][2] if ranges else ""

        def rng(x):
            for lo_, hi_, t in ranges[1:]:
                if lo_ <= x <= hi_:
                    return t
            return default
        return unit, "textrange(default=%s;%s)" % (default, ";".join(
            "%s..%s=%s" % (num(a), num(c), t) for a, c, t in ranges[1:])), rng
    if ctype == 65535:
        return unit, "identity", lambda x: x
    return unit, "type%d" % ctype, lambda x: x


def extension(rd, link):
    if link == 0:
        return "none"
    b = rd.block(link, "CE", 6)
    (etype,) = struct.unpack_from("<H", b, 4)
    if etype == 2 and len(b) >= 124:
        module, address = struct.unpack_from("<HI", b, 6)
        return "dim(%d,%d,%s,%s)" % (module, address, text(b[12:92]), text(b[92:124]))
    if etype == 19 and len(b) >= 86:
        cid, chan = struct.unpack_from("<II", b, 6)
        return "can(%d,%d,%s,%s)" % (cid, chan, text(b[14:50]), text(b[50:86]))
    return "type%d" % etype


INT_FORMS = {1: "<B", 2: "<H", 4: "<I", 8: "<Q"}


def value(record, start, bits, dtype, extra):
    byte = extra + start // 8
    shift = start % 8
    if dtype in (7,):
        return text(record[byte:byte + bits // 8])
    if dtype in (8,):
        return record[byte:byte + bits // 8].hex()
    if dtype in (2, 3, 11, 12, 15, 16):
        order = ">" if dtype in (11, 12) else "<"
        form = order + ("f" if bits == 32 else "d")
        return struct.unpack_from(form, record, byte)[0]
    nbytes = (shift + bits + 7) // 8
    chunk = record[byte:byte + nbytes]
    if len(chunk) < nbytes:
        raise Damaged("channel bits lie outside the record")
    raw = int.from_bytes(chunk, "big" if dtype in (9, 10) else "little") >> shift
    raw &= (1 << bits) - 1
    if dtype in (1, 10, 14) and bits and raw >> (bits - 1):
        raw -= 1 << bits
    return raw


def main(path, comments=False):
    data = open(path, "rb").read()
    if len(data) < 64 or data[:8] != b"MDF     ":
        raise Damaged("no MDF identification")
    prog = text(data[16:24]).strip()
    order, _, version = struct.unpack_from("<HHH", data, 24)
    if order != 0:
        raise Damaged("big-endian files are not read")
    print("id %s version %d" % (prog, version))
    rd = Reader(data)
    hd = rd.block(64, "HD", 164)
    _, _, first_dg, comment, _, ndg = struct.unpack_from("<2sHIIIH", hd, 0)
    fields = [text(hd[o:o + w]) for o, w in ((18, 10), (28, 8), (36, 32), (68, 32), (100, 32), (132, 32))]
    ts, utc, quality = struct.unpack_from("<QhH", hd, 164) if len(hd) >= 208 else (0, 0, 0)
    timer = text(hd[176:208]) if len(hd) >= 208 else ""
    print("header dgs=%d date=%s time=%s author=%s org=%s project=%s subject=%s ts=%d utc=%d quality=%d timer=%s"
          % (ndg, fields[0], fields[1], num(fields[2]), num(fields[3]), num(fields[4]), num(fields[5]),
             ts, utc, quality, num(timer)))
    c = rd.tx(comment)
    if c is not None:
        print("comment %s" % c)

    seen = set()
    link, di = first_dg, 0
    while link:
        if link in seen:
            raise Damaged("data group chain loops at %d" % link)
        seen.add(link)
        dg = rd.block(link, "DG", 24)
        _, _, nxt, first_cg, _, data_at, ncg, nrec = struct.unpack_from("<2sHIIIIHH", dg, 0)
        print("dg %d cgs=%d recids=%d" % (di, ncg, nrec))
        groups = {}
        order_ = []
        cl, gi = first_cg, 0
        while cl:
            if cl in seen:
                raise Damaged("channel group chain loops at %d" % cl)
            seen.add(cl)
            cg = rd.block(cl, "CG", 26)
            _, _, cnext, first_cn, cg_comment, rid, ncn, rsize, nrecords = struct.unpack_from("<2sHIIIHHHI", cg, 0)
            print("cg %d.%d id=%d channels=%d recsize=%d records=%d" % (di, gi, rid, ncn, rsize, nrecords))
            if comments and cg_comment:
                print("cgcomment %d.%d %s" % (di, gi, rd.tx(cg_comment)))
            channels = []
            nl, ci = first_cn, 0
            while nl:
                if nl in seen:
                    raise Damaged("channel chain loops at %d" % nl)
                seen.add(nl)
                cn = rd.block(nl, "CN", 218)
                _, _, nnext, cc, ce, _, _, ctype = struct.unpack_from("<2sHIIIIIH", cn, 0)
                name = text(cn[26:58])
                short = ""
                long_link = struct.unpack_from("<I", cn, 218)[0] if len(cn) >= 222 else 0
                if long_link:
                    short = " short=%s" % num(name)
                    name = rd.tx(long_link)
                start, bits, dtype = struct.unpack_from("<HHH", cn, 186)
                extra = struct.unpack_from("<H", cn, 226)[0] if len(cn) >= 228 else 0
                unit, desc, fn = conversion(rd, cc)
                print("cn %d.%d.%d name=%s type=%s start=%d bits=%d dtype=%d unit=%s conv=%s ce=%s%s"
                      % (di, gi, ci, num(name), "time" if ctype == 1 else "data", start, bits, dtype,
                         num(unit), desc, extension(rd, ce), short))
                channels.append(("%d.%d.%d" % (di, gi, ci), start, bits, dtype, extra, fn, []))
                nl, ci = nnext, ci + 1
            groups[rid] = (rsize, nrecords, channels)
            order_.append(rid)
            cl, gi = cnext, gi + 1

        # Records
        pos = data_at
        total = sum(groups[r][1] for r in order_)
        if nrec == 0 and len(order_) > 1:
            raise Damaged("several channel groups without record IDs")
        for _ in range(total):
            if nrec == 0:
                rid = order_[0]
            else:
                if pos >= len(data):
                    raise Damaged("records run past the end")
                rid = data[pos]
                pos += 1
                if rid not in groups:
                    raise Damaged("record ID %d has no channel group" % rid)
            rsize, _, channels = groups[rid]
            record = data[pos:pos + rsize]
            if len(record) < rsize:
                raise Damaged("records run past the end")
            pos += rsize + (1 if nrec == 2 else 0)
            for ch in channels:
                ch[6].append(ch[5](value(record, ch[1], ch[2], ch[3], ch[4])))
        for r in order_:
            for ch in groups[r][2]:
                print(" ".join(["values", ch[0]] + [num(v) for v in ch[6]]))
        link, di = nxt, di + 1


if __name__ == "__main__":
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--comments":
            main(sys.argv[2], comments=True)
        else:
            main(sys.argv[1])
    except (Damaged, struct.error, IndexError) as e:
        print("error %s" % e)
        sys.exit(1)
