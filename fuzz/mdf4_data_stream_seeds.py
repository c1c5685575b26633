#!/usr/bin/python3
"""Writes the seed corpus of the mdf4_data_stream fuzz target (fuzz/corpus/mdf4_data_stream),
from the published MDF 4.10 block layouts. Each seed: 3 option bytes (letters and zip flag,
record length - 1, block limit step - 1), then a file whose stream starts at offset 8.

  dt_plain          one DT block of records
  dz_deflate        a data list naming one deflated DZ block
  dz_transposed     a data list naming two DZ blocks transposed by a 4-byte record, zipped again
  sd_equal_length   signal data in two SD blocks of a data list with equal length
  dl_chain_mixed    two chained data lists naming a DT and a DZ block
  dl_loop           a data list that names itself as the next (refused)
  dz_too_long       a DZ block that declares more than it inflates to (refused)

The files named by a hash beside them are what a libFuzzer run of the target added to these
seeds, reduced with -merge=1 to those that reach code the others do not.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'mdf4_data_stream')


def pad(b):
    return b + b'\0' * ((8 - len(b) % 8) % 8)


def block(letters, links, data):
    return struct.pack('<4s4xQQ', b'##' + letters, 24 + 8 * len(links) + len(data), len(links)) + \
        struct.pack('<%dq' % len(links), *links) + data


def dz(of, zip_type, param, raw, declared=None):
    body = raw
    if zip_type == 1:
        rows = len(raw) // param
        body = bytes(raw[r * param + c] for c in range(param) for r in range(rows)) + raw[rows * param:]
    zipped = zlib.compress(body)
    org = len(raw) if declared is None else declared
    return block(b'DZ', [], struct.pack('<2sBxIQQ', of, zip_type, param, org, len(zipped)) + zipped)


def dl(next_link, entries, equal=None):
    links = [next_link] + [link for link, _ in entries]
    if equal is not None:
        data = struct.pack('<B3xIQ', 1, len(entries), equal)
    else:
        data = struct.pack('<B3xI', 0, len(entries)) + b''.join(struct.pack('<Q', o) for _, o in entries)
    return block(b'DL', links, data)


def layout(blocks):
    """blocks: functions of their positions -> bytes; returns the file from offset 0."""
    sizes = [len(pad(b([0] * len(blocks)))) for b in blocks]
    where, at = [], 8
    for s in sizes:
        where.append(at)
        at += s
    return b'\0' * 8 + b''.join(pad(b(where)) for b in blocks)


def records(n, size):
    return bytes((i // size // 3 + i % size) & 0xFF for i in range(n * size))


def seed(name, options, file_bytes):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(bytes(options) + file_bytes)


def main():
    os.makedirs(HERE, exist_ok=True)
    r = records(40, 4)
    seed('dt_plain', [0, 3, 1], layout([lambda w: block(b'DT', [], r)]))
    seed('dz_deflate', [2, 3, 3], layout([lambda w: dl(0, [(w[1], 0)]), lambda w: dz(b'DT', 0, 0, r)]))
    seed('dz_transposed', [2, 3, 0], layout([
        lambda w: dl(0, [(w[1], 0), (w[2], 80)]),
        lambda w: dz(b'DT', 1, 4, r[:80]), lambda w: dz(b'DT', 1, 4, r[80:])]))
    values = b''.join(struct.pack('<I', n) + bytes(range(n)) for n in (3, 0, 9, 1))
    seed('sd_equal_length', [1, 0, 0], layout([
        lambda w: dl(0, [(w[1], 0), (w[2], 0)], equal=10),
        lambda w: block(b'SD', [], values[:10]), lambda w: block(b'SD', [], values[10:])]))
    seed('dl_chain_mixed', [2, 7, 2], layout([
        lambda w: dl(w[1], [(w[2], 0)]), lambda w: dl(0, [(w[3], 60)]),
        lambda w: block(b'DT', [], r[:60]), lambda w: dz(b'DT', 0, 0, r[60:])]))
    seed('dl_loop', [0, 3, 0], layout([lambda w: dl(w[0], [(w[1], 0)]), lambda w: block(b'DT', [], r)]))
    seed('dz_too_long', [0, 3, 0], layout([lambda w: dl(0, [(w[1], 0)]), lambda w: dz(b'DT', 0, 0, r, 1000)]))


if __name__ == '__main__':
    main()
