#!/usr/bin/python3
# Makes the hostile configuration archives of the configuration tests with Python's own zip
# writer, then changes the bytes the way a damaged or hostile archive has them:
#   hostile_zips.py lying OUT SIZE DECLARED NAME...
#       one deflated entry per NAME holding SIZE zero bytes, whose headers declare DECLARED
#   hostile_zips.py damaged OUT KIND ENTRY FOLDER
#       every file below FOLDER, deflated, named by its path below FOLDER; then the entry ENTRY
#       damaged as KIND says: crc (wrong checksum), password (flagged as encrypted), truncated
#       (its deflated data cut to half), method (an unsupported compression method)
#   hostile_zips.py nodirectory OUT NAME...
#       entries written as a stream (sizes after the data), with the end record of the central
#       directory destroyed, so that only a reader that reads the archive as a stream can list it
import io
import os
import struct
import sys
import zipfile

LOCAL, CENTRAL, END = b'PK\x03\x04', b'PK\x01\x02', b'PK\x05\x06'


def headers(data, name):
    """Offsets of the local and the central header of the entry `name`."""
    found = []
    for signature, name_length_at, name_at in ((LOCAL, 26, 30), (CENTRAL, 28, 46)):
        at = data.find(signature)
        while at >= 0:
            length = struct.unpack_from('<H', data, at + name_length_at)[0]
            if data[at + name_at:at + name_at + length] == name.encode():
                found.append((signature, at))
            at = data.find(signature, at + 4)
    return found


def lying(out, size, declared, names):
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name in names:
            z.writestr(name, b'\0' * size)
    data = bytearray(open(out, 'rb').read())
    for name in names:
        for signature, at in headers(data, name):
            struct.pack_into('<I', data, at + (22 if signature == LOCAL else 24), declared)
    open(out, 'wb').write(data)


def damaged(out, kind, entry, folder):
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for root, _, files in os.walk(folder):
            for file in sorted(files):
                path = os.path.join(root, file)
                z.write(path, os.path.relpath(path, folder))
    data = bytearray(open(out, 'rb').read())
    found = headers(data, entry)
    assert len(found) == 2, entry
    for signature, at in found:
        base = 0 if signature == LOCAL else 2  # the central header has two more bytes first
        if kind == 'crc':
            crc = struct.unpack_from('<I', data, at + base + 14)[0]
            struct.pack_into('<I', data, at + base + 14, crc ^ 0x1)
        elif kind == 'password':
            flags = struct.unpack_from('<H', data, at + base + 6)[0]
            struct.pack_into('<H', data, at + base + 6, flags | 0x1)
        elif kind == 'truncated':
            compressed = struct.unpack_from('<I', data, at + base + 18)[0]
            struct.pack_into('<I', data, at + base + 18, max(1, compressed // 2))
        elif kind == 'method':
            struct.pack_into('<H', data, at + base + 8, 97)
        else:
            raise SystemExit('unknown damage ' + kind)
    open(out, 'wb').write(data)


class Stream(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def nodirectory(out, names):
    stream = Stream()
    with zipfile.ZipFile(stream, 'w', zipfile.ZIP_DEFLATED) as z:
        for name in names:
            with z.open(name, 'w') as f:
                f.write(b'<' + name.encode() + b'/>' + b' ' * 100000)
    data = bytes(stream.data)
    end = data.rfind(END)
    open(out, 'wb').write(data[:end] + b'XX' + data[end + 2:])


if __name__ == '__main__':
    command, out = sys.argv[1], sys.argv[2]
    if command == 'lying':
        lying(out, int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:])
    elif command == 'damaged':
        damaged(out, sys.argv[3], sys.argv[4], sys.argv[5])
    elif command == 'nodirectory':
        nodirectory(out, sys.argv[3:])
    else:
        raise SystemExit('unknown command ' + command)
