#!/usr/bin/python3
"""Data, list, event, attachment and hierarchy blocks of MDF 4.10 files, read from the public
block layouts with struct and zlib only. mdf4read.py imports the functions; run on its own it
prints what hangs off a file's header block, one line per item:

  dg N data HEX                     the data stream of the N-th data group (DT, DZ, DL, HL)
  ev N type=T sync=S range=R cause=C name=TEXT base=V factor=F scopes=L,.. attachments=L,..
  at N name=TEXT mime=TEXT flags=F md5=HEX size=N data=HEX
  ch DEPTH type=T name=TEXT elements=DG/CG/CN,..

and with --sd POSITION the values of the signal data reached from that link, one "sd HEX" each.
Any damage (a link past the end or into a loop, a block of the wrong type, counts that disagree
with the block's length) ends the run with a message on stderr and exit status 2.
"""
import struct
import sys
import zlib


class Mdf4Error(Exception):
    pass


def block_at(buf, pos, expected=None):
    """(letters, links, data section) of the block at pos, checked against the file's end."""
    if pos <= 0 or pos % 8 != 0 or pos + 24 > len(buf):
        raise Mdf4Error('link %d does not point at a block' % pos)
    ident, length, count = struct.unpack_from('<4s4xQQ', buf, pos)
    if ident[:2] != b'##':
        raise Mdf4Error('no block at %d' % pos)
    letters = ident[2:].decode('latin-1')
    if expected is not None and letters not in expected:
        raise Mdf4Error('block at %d is %s, expected %s' % (pos, letters, '/'.join(expected)))
    if length < 24 + 8 * count or pos + length > len(buf):
        raise Mdf4Error('%s block at %d: length %d does not fit' % (letters, pos, length))
    links = list(struct.unpack_from('<%dq' % count, buf, pos + 24))
    data = buf[pos + 24 + 8 * count:pos + length]
    return letters, links, data


def text_at(buf, pos):
    """The text of a TX or MD block, up to its first zero; '' for no link."""
    if pos == 0:
        return ''
    _, links, data = block_at(buf, pos, ('TX', 'MD'))
    if links:
        raise Mdf4Error('text block at %d has links' % pos)
    return data.split(b'\0', 1)[0].decode('utf-8', 'replace')


def chain(buf, first, next_index=0):
    """Positions along a chain of blocks linked by their link next_index, refusing loops."""
    seen = set()
    pos = first
    while pos != 0:
        if pos in seen:
            raise Mdf4Error('chain loops back to %d' % pos)
        seen.add(pos)
        yield pos
        _, links, _ = block_at(buf, pos)
        pos = links[next_index] if len(links) > next_index else 0


def unzip(data):
    """The original bytes of a DZ block's data section (after the header and no links)."""
    if len(data) < 24:
        raise Mdf4Error('DZ block too short')
    org, zip_type, param, org_len, zip_len = struct.unpack_from('<2sBxIQQ', data, 0)
    zipped = data[24:]
    if zip_len != len(zipped):
        raise Mdf4Error('DZ zipped length %d, %d bytes held' % (zip_len, len(zipped)))
    out = zlib.decompressobj()
    raw = out.decompress(zipped, org_len + 1)
    if len(raw) != org_len or out.unconsumed_tail or out.unused_data or not out.eof:
        raise Mdf4Error('DZ block does not inflate to its %d bytes' % org_len)
    if zip_type == 1:
        if param == 0:
            raise Mdf4Error('DZ transposition over 0 columns')
        rows = org_len // param
        body = raw[:rows * param]
        # transposed: column after column; back to row after row
        raw = bytes(body[c * rows + r] for r in range(rows) for c in range(param)) + raw[rows * param:]
    elif zip_type != 0:
        raise Mdf4Error('DZ zip type %d unknown' % zip_type)
    return org.decode('latin-1'), raw


def data_list(buf, first, seen):
    """The data of every block of a DL chain, checking each block's offset."""
    out = b''
    for pos in chain(buf, first):
        if pos in seen:
            raise Mdf4Error('data list loops back to %d' % pos)
        seen.add(pos)
        _, links, data = block_at(buf, pos, ('DL',))
        flags, count = struct.unpack_from('<B3xI', data, 0)
        if len(links) != count + 1:
            raise Mdf4Error('DL at %d: %d data blocks, %d links' % (pos, count, len(links)))
        if flags & 1:
            if len(data) != 16:
                raise Mdf4Error('DL at %d: wrong length' % pos)
            (equal,) = struct.unpack_from('<Q', data, 8)
            base = len(out)
            offsets = [base + i * equal for i in range(count)]
        else:
            if len(data) != 8 + 8 * count:
                raise Mdf4Error('DL at %d: wrong length' % pos)
            offsets = list(struct.unpack_from('<%dQ' % count, data, 8))
        for link, offset in zip(links[1:], offsets):
            if offset != len(out):
                raise Mdf4Error('DL at %d: offset %d, data so far %d' % (pos, offset, len(out)))
            out += single_data(buf, link, seen)
    return out


def single_data(buf, pos, seen):
    letters, links, data = block_at(buf, pos, ('DT', 'SD', 'RD', 'DZ'))
    if links:
        raise Mdf4Error('%s block at %d has links' % (letters, pos))
    if letters == 'DZ':
        return unzip(data)[1]
    return data


def data_stream(buf, pos):
    """The whole data stream reached from a data link: DT/SD/RD, DZ, DL chain or HL."""
    if pos == 0:
        return b''
    letters, links, data = block_at(buf, pos)
    if letters == 'HL':
        if len(data) != 8:
            raise Mdf4Error('HL at %d: wrong length' % pos)
        return data_list(buf, links[0], set())
    if letters == 'DL':
        return data_list(buf, pos, set())
    return single_data(buf, pos, set())


def sd_values(stream):
    """Signal data: values, each a 32-bit length and that many bytes."""
    values, at = [], 0
    while at < len(stream):
        if at + 4 > len(stream):
            raise Mdf4Error('signal data ends inside a length')
        (size,) = struct.unpack_from('<I', stream, at)
        if at + 4 + size > len(stream):
            raise Mdf4Error('signal data value runs past the end')
        values.append(stream[at + 4:at + 4 + size])
        at += 4 + size
    return values


def events(buf, first):
    for pos in chain(buf, first):
        _, links, data = block_at(buf, pos, ('EV',))
        fields = struct.unpack_from('<BBBBB3xIHHqd', data, 0)
        ev_type, sync, rng, cause, flags, scopes, atts, creator, base, factor = fields
        if len(links) != 5 + scopes + atts or len(data) != 32:
            raise Mdf4Error('EV at %d: counts disagree with its links' % pos)
        yield {'type': ev_type, 'sync': sync, 'range': rng, 'cause': cause, 'flags': flags,
               'name': text_at(buf, links[3]), 'parent': links[1], 'range_begin': links[2],
               'scopes': links[5:5 + scopes], 'attachments': links[5 + scopes:],
               'creator': creator, 'base': base, 'factor': factor}


def attachments(buf, first):
    for pos in chain(buf, first):
        _, links, data = block_at(buf, pos, ('AT',))
        if len(links) != 4:
            raise Mdf4Error('AT at %d: %d links' % (pos, len(links)))
        flags, creator, md5, size, embedded = struct.unpack_from('<HH4x16sQQ', data, 0)
        if embedded != len(data) - 40:
            raise Mdf4Error('AT at %d: embedded size %d disagrees with its length' % (pos, embedded))
        yield {'name': text_at(buf, links[1]), 'mime': text_at(buf, links[2]), 'flags': flags,
               'creator': creator, 'md5': md5, 'size': size, 'data': data[40:]}


def hierarchy(buf, first, depth=0, seen=None):
    seen = set() if seen is None else seen
    for pos in chain(buf, first):
        if pos in seen:
            raise Mdf4Error('hierarchy loops back to %d' % pos)
        seen.add(pos)
        _, links, data = block_at(buf, pos, ('CH',))
        count, ch_type = struct.unpack_from('<IB3x', data, 0)
        if len(links) != 4 + 3 * count or len(data) != 8:
            raise Mdf4Error('CH at %d: count disagrees with its links' % pos)
        elements = [tuple(links[4 + 3 * i:7 + 3 * i]) for i in range(count)]
        yield depth, {'type': ch_type, 'name': text_at(buf, links[2]), 'elements': elements}
        if links[1]:
            for item in hierarchy(buf, links[1], depth + 1, seen):
                yield item


def header_links(buf):
    if len(buf) < 168 or buf[:8] != b'MDF     ' or buf[8:12] != b'4.10':
        raise Mdf4Error('not an MDF 4.10 file')
    _, links, _ = block_at(buf, 64, ('HD',))
    if len(links) != 6:
        raise Mdf4Error('HD block with %d links' % len(links))
    return links


def main(argv):
    if len(argv) < 2:
        sys.stderr.write('usage: mdf4data.py FILE [--sd POSITION]\n')
        return 2
    with open(argv[1], 'rb') as f:
        buf = f.read()
    try:
        if len(argv) == 4 and argv[2] == '--sd':
            for value in sd_values(data_stream(buf, int(argv[3]))):
                print('sd ' + value.hex())
            return 0
        hd = header_links(buf)
        for n, pos in enumerate(chain(buf, hd[0])):
            _, links, _ = block_at(buf, pos, ('DG',))
            print('dg %d data %s' % (n, data_stream(buf, links[2]).hex()))
        for n, ev in enumerate(events(buf, hd[4])):
            print('ev %d type=%d sync=%d range=%d cause=%d name=%s base=%d factor=%r scopes=%s attachments=%s' % (
                n, ev['type'], ev['sync'], ev['range'], ev['cause'], ev['name'], ev['base'], ev['factor'],
                ','.join(map(str, ev['scopes'])), ','.join(map(str, ev['attachments']))))
        for n, at in enumerate(attachments(buf, hd[3])):
            print('at %d name=%s mime=%s flags=%d md5=%s size=%d data=%s' % (
                n, at['name'], at['mime'], at['flags'], at['md5'].hex(), at['size'], at['data'].hex()))
        for depth, ch in hierarchy(buf, hd[2]):
            print('ch %d type=%d name=%s elements=%s' % (
                depth, ch['type'], ch['name'], ','.join('%d/%d/%d' % e for e in ch['elements'])))
    except (Mdf4Error, struct.error, zlib.error) as error:
        sys.stderr.write('mdf4data: %s\n' % error)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
