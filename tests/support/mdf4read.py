#!/usr/bin/python3
"""Reads an MDF 4.10 file from the published block layouts and prints what it found.

Written from the format's description alone: every block is checked as it is met (8-byte
position, "##" identifier of the expected type, length inside the file, links inside the
length), chains are followed with loop detection, TX texts must end with a zero byte inside
their length and MD comments must be well-formed XML.

Output, one line per item, fields "key=value" separated by " | ", children indented by two
blanks per level:

  id file=.. format=.. program=.. version=.. finalized=0|1
  hd start_ns=.. tz_min=.. dst_min=.. time_flags=.. time_class=.. flags=.. comment=..
  fh time_ns=.. tz_min=.. dst_min=.. time_flags=.. comment=..
  dg record_id_size=.. data=BLOCKID{fields}|- comment=..
    cg record_id=.. cycles=.. flags=.. separator=.. data_bytes=.. invalidation_bytes=.. name=.. source=(si ..)|-
       comment=..
      cn name=.. type=.. sync=.. data_type=.. bit_offset=.. byte_offset=.. bit_count=.. flags=..
         invalidation_bit=.. precision=.. range=MIN..MAX limits=.. unit=.. comment=.. data=BLOCKID|-
        cc type=.. precision=.. flags=.. range=.. values=[..] refs=[..] unit=.. name=..
        si type=.. bus=.. flags=.. name=.. path=.. comment=..
        (child channels of a composition, one level deeper)

A comment given as MD prints the text of its TX element (or the whole XML when it has none);
texts print as Python string literals (repr), so blanks and odd characters stay visible.

Extensions: every file tests/support/mdf4read_*.py next to this one is imported; it may call
register_block(ID, parser) to describe more block types (a parser takes a Block and returns a
dict of fields) and register_group_reader(function) for the records of a data group (the
function takes the Mdf4File, the DG Block and the list of its channel-group dicts and returns
lines to print under the DG).

A file that breaks the layout prints "error TEXT" and exits with status 1.

Usage: mdf4read.py FILE
"""

import glob
import importlib.util
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree


class MdfError(Exception):
    pass


class Block:
    """One block: its identifier ("##CN"), position, length, links and data section."""

    def __init__(self, block_id, position, length, links, data):
        self.id = block_id
        self.position = position
        self.length = length
        self.links = links
        self.data = data

    def fields(self, fmt, offset=0):
        size = struct.calcsize("<" + fmt)
        if offset + size > len(self.data):
            raise MdfError("%s block at %d: data section of %d bytes is too short for its fields"
                           % (self.id, self.position, len(self.data)))
        return struct.unpack_from("<" + fmt, self.data, offset)


BLOCK_PARSERS = {}
GROUP_READERS = []


def register_block(block_id, parser):
    BLOCK_PARSERS[block_id] = parser


def register_group_reader(function):
    GROUP_READERS.append(function)


class Mdf4File:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.bytes = f.read()

    def block(self, position, expected):
        """The block at position; expected is a tuple of the identifiers allowed there."""
        size = len(self.bytes)
        if position <= 0 or position % 8 != 0 or position + 24 > size:
            raise MdfError("link to %d: not a block position in a file of %d bytes" % (position, size))
        block_id = self.bytes[position:position + 4].decode("latin-1")
        reserved, length, link_count = struct.unpack_from("<IQQ", self.bytes, position + 4)
        if block_id not in expected:
            raise MdfError("block at %d is %r, expected %s" % (position, block_id, "/".join(expected)))
        if reserved != 0:
            raise MdfError("%s block at %d: reserved header bytes are not zero" % (block_id, position))
        if length < 24 or position + length > size:
            raise MdfError("%s block at %d: length %d outside the file" % (block_id, position, length))
        if 24 + 8 * link_count > length:
            raise MdfError("%s block at %d: %d links do not fit its length %d"
                           % (block_id, position, link_count, length))
        links = list(struct.unpack_from("<%dq" % link_count, self.bytes, position + 24))
        data = self.bytes[position + 24 + 8 * link_count:position + length]
        return Block(block_id, position, length, links, data)

    def chain(self, first, expected, next_index=0):
        """Blocks linked through their link next_index, from first; loops are errors."""
        seen = set()
        position = first
        while position != 0:
            if position in seen:
                raise MdfError("loop in the %s chain at %d" % ("/".join(expected), position))
            seen.add(position)
            block = self.block(position, expected)
            yield block
            position = block.links[next_index] if len(block.links) > next_index else 0

    def text(self, position):
        """The text of a TX or MD block, "-" for no link; MD gives its TX element's text."""
        if position == 0:
            return "-"
        block = self.block(position, ("##TX", "##MD"))
        end = block.data.find(b"\0")
        if end < 0:
            raise MdfError("%s block at %d: text without a terminating zero" % (block.id, position))
        text = block.data[:end].decode("utf-8")
        if block.data[end:].strip(b"\0"):
            raise MdfError("%s block at %d: bytes behind the terminating zero" % (block.id, position))
        if block.id == "##MD":
            try:
                root = ElementTree.fromstring(text)
            except ElementTree.ParseError as error:
                raise MdfError("MD block at %d: not well-formed XML: %s" % (position, error))
            tx = root.find("TX")
            return (tx.text or "") if tx is not None else text
        return text


def describe(f, position, expected):
    """The identifier of the linked block, with the fields its registered parser gives."""
    if position == 0:
        return "-"
    block = f.block(position, expected)
    parser = BLOCK_PARSERS.get(block.id)
    if parser is None:
        return block.id
    return block.id + "{" + ", ".join("%s=%s" % item for item in parser(block).items()) + "}"


def fmt_float(value):
    return repr(float(value))


def parse_id(f):
    if len(f.bytes) < 64:
        raise MdfError("file of %d bytes has no identification block" % len(f.bytes))
    ident, fmt, program = (f.bytes[i:i + 8].decode("latin-1") for i in (0, 8, 16))
    if ident != "MDF     ":
        raise MdfError("file identifier %r is not 'MDF     '" % ident)
    version, = struct.unpack_from("<H", f.bytes, 28)
    unfinalized_standard, unfinalized_custom = struct.unpack_from("<HH", f.bytes, 60)
    finalized = int(unfinalized_standard == 0 and unfinalized_custom == 0)
    return "id file=%r | format=%r | program=%r | version=%d | finalized=%d" % (
        ident, fmt, program, version, finalized)


def conversion_lines(f, position, indent):
    cc = f.block(position, ("##CC",))
    if len(cc.links) < 4:
        raise MdfError("CC block at %d has %d links" % (position, len(cc.links)))
    conv_type, precision, flags, ref_count, value_count, range_min, range_max = cc.fields("BBHHHdd")
    if len(cc.links) != 4 + ref_count:
        raise MdfError("CC block at %d: %d links for %d references" % (position, len(cc.links), ref_count))
    values = cc.fields("%dd" % value_count, 24) if value_count else ()
    if 24 + 8 * value_count != len(cc.data):
        raise MdfError("CC block at %d: %d values do not fill its data" % (position, value_count))
    refs = []
    for link in cc.links[4:]:
        if link == 0:
            refs.append("-")
        else:
            target = f.block(link, ("##TX", "##MD", "##CC"))
            refs.append(repr(f.text(link)) if target.id != "##CC" else "CC@%d" % link)
    return ["%scc type=%d | precision=%d | flags=%d | range=%s..%s | values=[%s] | refs=[%s] | unit=%r | name=%r" % (
        indent, conv_type, precision, flags, fmt_float(range_min), fmt_float(range_max),
        ", ".join(fmt_float(v) for v in values), ", ".join(refs), f.text(cc.links[1]), f.text(cc.links[0]))]


def source_lines(f, position, indent):
    si = f.block(position, ("##SI",))
    if len(si.links) != 3 or si.length != 56:
        raise MdfError("SI block at %d: length %d with %d links" % (position, si.length, len(si.links)))
    source_type, bus_type, flags = si.fields("BBB")
    return ["%ssi type=%d | bus=%d | flags=%d | name=%r | path=%r | comment=%r" % (
        indent, source_type, bus_type, flags, f.text(si.links[0]), f.text(si.links[1]), f.text(si.links[2]))]


def channel_lines(f, first, indent, seen):
    lines = []
    for cn in f.chain(first, ("##CN",)):
        if cn.position in seen:
            raise MdfError("CN block at %d is reached twice" % cn.position)
        seen.add(cn.position)
        if len(cn.links) < 8:
            raise MdfError("CN block at %d has %d links" % (cn.position, len(cn.links)))
        (ch_type, sync, data_type, bit_offset, byte_offset, bit_count, flags, inval_bit, precision, _reserved,
         attachment_count, range_min, range_max, limit_min, limit_max, ext_min, ext_max) = cn.fields("BBBBIIIIBBH6d")
        expected_links = 8 + attachment_count + (3 if flags & (1 << 12) else 0)
        if len(cn.links) != expected_links or len(cn.data) != 72:
            raise MdfError("CN block at %d: %d links and %d data bytes, expected %d links and 72 bytes"
                           % (cn.position, len(cn.links), len(cn.data), expected_links))
        data_link = cn.links[5]
        data = describe(f, data_link, ("##SD", "##DL", "##DZ", "##CG"))
        lines.append(
            "%scn name=%r | type=%d | sync=%d | data_type=%d | bit_offset=%d | byte_offset=%d | bit_count=%d"
            " | flags=%d | invalidation_bit=%d | precision=%d | range=%s..%s | limits=%s..%s | ext_limits=%s..%s"
            " | unit=%r | comment=%r | data=%s" % (
                indent, f.text(cn.links[2]), ch_type, sync, data_type, bit_offset, byte_offset, bit_count, flags,
                inval_bit, precision, fmt_float(range_min), fmt_float(range_max), fmt_float(limit_min),
                fmt_float(limit_max), fmt_float(ext_min), fmt_float(ext_max), f.text(cn.links[6]),
                f.text(cn.links[7]), data))
        if cn.links[4]:
            lines += conversion_lines(f, cn.links[4], indent + "  ")
        if cn.links[3]:
            lines += source_lines(f, cn.links[3], indent + "  ")
        if cn.links[1]:
            lines += channel_lines(f, cn.links[1], indent + "  ", seen)
    return lines


def group_lines(f, dg):
    if len(dg.links) != 4 or dg.length != 64:
        raise MdfError("DG block at %d: length %d with %d links" % (dg.position, dg.length, len(dg.links)))
    record_id_size, = dg.fields("B")
    if record_id_size not in (0, 1, 2, 4, 8):
        raise MdfError("DG block at %d: record id size %d" % (dg.position, record_id_size))
    data = describe(f, dg.links[2], ("##DT", "##DL", "##DZ", "##HL"))
    lines = ["dg record_id_size=%d | data=%s | comment=%r" % (record_id_size, data, f.text(dg.links[3]))]
    groups = []
    seen = set()
    for cg in f.chain(dg.links[1], ("##CG",)):
        if len(cg.links) != 6 or cg.length != 104:
            raise MdfError("CG block at %d: length %d with %d links" % (cg.position, cg.length, len(cg.links)))
        record_id, cycles, flags, separator, _reserved, data_bytes, inval_bytes = cg.fields("QQHHIII")
        groups.append({"block": cg, "record_id": record_id, "cycles": cycles, "flags": flags,
                       "data_bytes": data_bytes, "invalidation_bytes": inval_bytes})
        source = "-"
        if cg.links[3]:
            source = "(" + source_lines(f, cg.links[3], "")[0].strip() + ")"
        lines.append("  cg record_id=%d | cycles=%d | flags=%d | separator=%d | data_bytes=%d | invalidation_bytes=%d"
                     " | name=%r | source=%s | comment=%r" % (
                         record_id, cycles, flags, separator, data_bytes, inval_bytes, f.text(cg.links[2]),
                         source, f.text(cg.links[5])))
        lines += channel_lines(f, cg.links[1], "    ", seen)
    for reader in GROUP_READERS:
        lines += ["  " + line for line in reader(f, dg, groups)]
    return lines


def read_file(path):
    f = Mdf4File(path)
    lines = [parse_id(f)]
    hd = f.block(64, ("##HD",))
    if len(hd.links) != 6 or hd.length != 104:
        raise MdfError("HD block: length %d with %d links" % (hd.length, len(hd.links)))
    start, tz, dst, time_flags, time_class, flags = hd.fields("QhhBBB")
    lines.append("hd start_ns=%d | tz_min=%d | dst_min=%d | time_flags=%d | time_class=%d | flags=%d | comment=%r" % (
        start, tz, dst, time_flags, time_class, flags, f.text(hd.links[5])))
    for fh in f.chain(hd.links[1], ("##FH",)):
        if len(fh.links) != 2 or fh.length != 56:
            raise MdfError("FH block at %d: length %d with %d links" % (fh.position, fh.length, len(fh.links)))
        time_ns, fh_tz, fh_dst, fh_flags = fh.fields("QhhB")
        lines.append("fh time_ns=%d | tz_min=%d | dst_min=%d | time_flags=%d | comment=%r" % (
            time_ns, fh_tz, fh_dst, fh_flags, f.text(fh.links[1])))
    for dg in f.chain(hd.links[0], ("##DG",)):
        lines += group_lines(f, dg)
    return lines


def load_extensions():
    # Tests run this from the source tree, which gets no byte-code caches.
    sys.dont_write_bytecode = True
    folder = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(folder, "mdf4read_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        spec = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(spec)
        sys.modules[name] = module
        spec.loader.exec_module(module)


def main(path):
    sys.stdout.reconfigure(encoding="utf-8")
    sys.modules.setdefault("mdf4read", sys.modules[__name__])
    load_extensions()
    try:
        lines = read_file(path)
    except (MdfError, struct.error, UnicodeDecodeError, OSError) as error:
        print("error %s" % error)
        return 1
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
