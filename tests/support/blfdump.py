"""Lists the objects of a BLF file, written from the format's public layout.

The file opens with a "LOGG" header (header size at offset 4, application id and version at
8-11, object count at 32, measurement start as eight 16-bit calendar fields at 40). Objects
follow, each starting with "LOBJ", header size (16-bit), header version (16-bit), object size
(32-bit) and object type (32-bit), and followed by (object size mod 4) padding bytes. Log
containers (type 10) hold further objects: compression method (16-bit: 0 stored, 2 zlib) at 16,
uncompressed size (32-bit) at 24, data from 32; the objects of all containers form one stream
and may straddle containers.

Prints one line for the header:
  header APP MAJOR MINOR BUILD COUNT YYYY-MM-DD hh:mm:ss.mmm
and one per object outside the containers' own headers:
  object TYPE HEADERVERSION SIZE FLAGS TIMESTAMP BODYHEX
where BODYHEX are the object's bytes after its header (32 bytes for version 1, 40 for version 2).
Exits with 1 and a line "error ..." for a file that breaks the layout.
"""
import struct
import sys
import zlib


def fail(text):
    print("error", text)
    sys.exit(1)


def objects(stream, where):
    """Yields (type, header version, size, bytes) of the objects of a byte stream."""
    pos = 0
    while pos < len(stream):
        if len(stream) - pos < 16:
            if stream[pos:].strip(b"\0"):
                fail("%s: %d stray bytes at the end" % (where, len(stream) - pos))
            return
        sig, hsize, hver, size, otype = struct.unpack_from("<4sHHII", stream, pos)
        if sig != b"LOBJ":
            fail("%s: no object signature at %d" % (where, pos))
        if size < hsize or pos + size > len(stream):
            fail("%s: object of size %d at %d runs past the end" % (where, size, pos))
        yield otype, hver, size, stream[pos:pos + size]
        pos += size + size % 4


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 144 or data[:4] != b"LOGG":
        fail("no file header")
    hsize = struct.unpack_from("<I", data, 4)[0]
    app = data[8:12]
    count = struct.unpack_from("<I", data, 32)[0]
    year, month, _, day, hour, minute, second, ms = struct.unpack_from("<8H", data, 40)
    print("header %d %d %d %d %d %04d-%02d-%02d %02d:%02d:%02d.%03d"
          % (app[0], app[1], app[2], app[3], count, year, month, day, hour, minute, second, ms))
    inner = bytearray()
    for otype, hver, size, raw in objects(data[hsize:], "file"):
        if otype != 10:
            fail("object of type %d outside a container" % otype)
        method = struct.unpack_from("<H", raw, 16)[0]
        expected = struct.unpack_from("<I", raw, 24)[0]
        body = raw[32:]
        if method == 2:
            body = zlib.decompress(body)
        elif method != 0:
            fail("container compression method %d" % method)
        if len(body) != expected:
            fail("container holds %d bytes, its header says %d" % (len(body), expected))
        inner += body
    found = 0
    for otype, hver, size, raw in objects(bytes(inner), "containers"):
        hlen = 32 if hver == 1 else 40
        flags, = struct.unpack_from("<I", raw, 16)
        stamp, = struct.unpack_from("<Q", raw, 24)
        print("object %d %d %d %d %d %s" % (otype, hver, size, flags, stamp, raw[hlen:].hex()))
        found += 1
    if found != count:
        fail("header counts %d objects, the containers hold %d" % (count, found))


if __name__ == "__main__":
    main()
