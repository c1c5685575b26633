"""A strict reader of BLF files written from the format's layout, for what the Debian readers
do not show: the file header's fields, the log containers and every object's stored bytes.

File header: "LOGG", u32 header size, 4 application bytes, 4 library version bytes, u64 file
size, u64 uncompressed size, u32 object count, u32 objects read, two 16-byte calendar times.
Then log containers (object type 10): base header "LOBJ" u16 header size, u16 version, u32
object size, u32 type; u16 compression (0 stored, 2 zlib), 6 reserved, u32 uncompressed size,
4 reserved; data; (object size % 4) padding bytes. The containers' data, joined, is the object
stream: objects with (object size % 4) padding bytes each.

Prints:
  header <app id.major.minor.build> <file size> <uncompressed size> <object count> <start> <end>
  container <method> <stored bytes> <uncompressed bytes>
  object <type> <header version> <object size> <flags> <time stamp> <split 0|1> <body hex>
where body is everything after the object's header and split says the object began in one
container and ended in another. Every inconsistency is an error (exit status 1).
"""
import struct
import sys
import zlib


def fail(message):
    print("error", message)
    sys.exit(1)


def calendar(fields):
    y, mo, dow, d, h, mi, s, ms = fields
    return "%04d-%02d-%02dT%02d:%02d:%02d.%03d/%d" % (y, mo, d, h, mi, s, ms, dow)


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    if len(raw) < 144 or raw[:4] != b"LOGG":
        fail("no file header")
    (header_size,) = struct.unpack_from("<I", raw, 4)
    app = raw[8:12]
    file_size, uncompressed, count = struct.unpack_from("<QQI", raw, 16)
    start = struct.unpack_from("<8H", raw, 40)
    end = struct.unpack_from("<8H", raw, 56)
    if header_size != 144:
        fail("header size %d" % header_size)
    print("header", ".".join(str(b) for b in app), file_size, uncompressed, count, calendar(start), calendar(end))

    stream = bytearray()
    boundaries = []  # stream offsets where a container's data ends
    pos = header_size
    while pos < len(raw):
        if pos + 32 > len(raw):
            fail("cut container header at %d" % pos)
        sig, hsize, hver, osize, otype = struct.unpack_from("<4sHHII", raw, pos)
        if sig != b"LOBJ" or hsize != 16 or hver != 1 or otype != 10:
            fail("not a log container at %d" % pos)
        method, usize = struct.unpack_from("<H6xI4x", raw, pos + 16)
        data = raw[pos + 32 : pos + osize]
        if len(data) != osize - 32:
            fail("cut container at %d" % pos)
        if method == 0:
            plain = data
        elif method == 2:
            plain = zlib.decompress(data)
        else:
            fail("compression method %d" % method)
        if len(plain) != usize:
            fail("container says %d bytes, holds %d" % (usize, len(plain)))
        print("container", method, len(data), usize)
        stream += plain
        boundaries.append(len(stream))
        pad = raw[pos + osize : pos + osize + osize % 4]
        if pad != b"\0" * (osize % 4):
            fail("container padding at %d" % (pos + osize))
        pos += osize + osize % 4
    if pos != len(raw):
        fail("file ends inside a container")
    if file_size != len(raw):
        fail("header file size %d, file has %d" % (file_size, len(raw)))

    pos = 0
    objects = 0
    while pos < len(stream):
        sig, hsize, hver, osize, otype = struct.unpack_from("<4sHHII", stream, pos)
        if sig != b"LOBJ":
            fail("no object at stream offset %d" % pos)
        if hver == 1 and hsize == 32:
            flags, _, _, stamp = struct.unpack_from("<IHHQ", stream, pos + 16)
        elif hver == 2 and hsize == 40:
            flags, _, _, _, stamp, _ = struct.unpack_from("<IBBHQQ", stream, pos + 16)
        else:
            fail("object header version %d size %d" % (hver, hsize))
        if osize < hsize or pos + osize > len(stream):
            fail("object size %d at stream offset %d" % (osize, pos))
        split = any(pos < b < pos + osize for b in boundaries)
        body = bytes(stream[pos + hsize : pos + osize])
        print("object", otype, hver, osize, flags, stamp, int(split), body.hex() or "-")
        pad = stream[pos + osize : pos + osize + osize % 4]
        if pad != b"\0" * (osize % 4):
            fail("object padding at stream offset %d" % (pos + osize))
        pos += osize + osize % 4
        objects += 1
    if objects != count:
        fail("header counts %d objects, file holds %d" % (count, objects))


if __name__ == "__main__":
    main()
