"""Extension of mdf4read.py: every signal's value per time stamp, as a measurement tool decodes
the records of a signal data group. Active only when the environment variable MDF4READ_SIGNALS
is set, so the output of other readers' tests stays as it is.

Under each DG whose single channel group has a master channel and no record ids, one line per
record and fixed-length channel other than the master, in record order, then chain order:

  signal t=NS | name=NAME | raw=HEX16 | phys=VALUE

t is the master channel's raw value. The raw value is read from the channel's byte offset, bit
offset and bit count after the published layout: the bytes that hold bit_offset + bit_count bits
from byte_offset, read as one number in the data type's byte order (0, 2, 4 little-endian; 1, 3,
5 big-endian), shifted right by bit_offset and cut to bit_count bits. Integers (data types 0 to
3, signed ones sign-extended) print as their 64-bit two's complement, floats (4, 5; 32 or 64
bits) as the 64 bits of the double they hold. VALUE applies the conversion: none or identity
(type 0) the number, linear (type 1) p0 + p1 * number, rational (type 2)
(p0 n^2 + p1 n + p2) / (p3 n^2 + p4 n + p5), value to value (types 4 and 5: the outer rows
beyond the table, else interpolated between the rows around, or the nearer row's), value to text (type 7) the matching
text or the default text in quotes, value range to text (type 8: pairs of lower and upper
limits, a text per pair and the default text last) likewise. Numbers print as Python's repr of the float.
A sample whose invalidation bit is set prints phys=invalid: with CN flag bit 1 (invalidation bit
valid) the bit cn_inval_bit_pos of the invalidation bytes, which follow the data bytes of the
record (byte data_bytes + pos // 8, bit pos % 8, bit 0 the lowest), set means the value is not
valid; CN flag bit 0 marks every sample of the channel invalid.
"""
import os
import struct

import mdf4data
import mdf4read


def read_number(record, cn):
    _ch_type, _sync, data_type, bit_offset, byte_offset, bit_count = cn.fields("BBBBII")
    if bit_count == 0 or bit_offset > 7:
        raise mdf4read.MdfError("CN block at %d: bit offset %d, bit count %d" % (cn.position, bit_offset, bit_count))
    width = (bit_offset + bit_count + 7) // 8
    if byte_offset + width > len(record):
        raise mdf4read.MdfError("CN block at %d: %d bits from byte %d leave a record of %d bytes"
                                % (cn.position, bit_count, byte_offset, len(record)))
    order = "little" if data_type % 2 == 0 else "big"
    bits = (int.from_bytes(record[byte_offset:byte_offset + width], order) >> bit_offset) & ((1 << bit_count) - 1)
    if data_type in (0, 1):
        return bits, float(bits)
    if data_type in (2, 3):
        value = bits - (1 << bit_count) if bits >> (bit_count - 1) else bits
        return value & 0xFFFFFFFFFFFFFFFF, float(value)
    if data_type in (4, 5):
        if bit_offset != 0 or bit_count not in (32, 64):
            raise mdf4read.MdfError("CN block at %d: float of %d bits at bit %d" % (cn.position, bit_count, bit_offset))
        value = struct.unpack("<f" if bit_count == 32 else "<d",
                              bits.to_bytes(bit_count // 8, "little"))[0]
        return struct.unpack("<Q", struct.pack("<d", value))[0], value
    raise mdf4read.MdfError("CN block at %d: data type %d is not a number" % (cn.position, data_type))


def physical(f, cn, number):
    if cn.links[4] == 0:
        return repr(number)
    cc = f.block(cn.links[4], ("##CC",))
    cc_type, _precision, _flags, ref_count, value_count = cc.fields("BBHHH")
    values = cc.fields("%dd" % value_count, 24) if value_count else ()
    if cc_type == 0:
        return repr(number)
    if cc_type == 1:
        if value_count != 2:
            raise mdf4read.MdfError("CC block at %d: linear with %d values" % (cc.position, value_count))
        return repr(values[0] + values[1] * number)
    if cc_type == 2:
        if value_count != 6:
            raise mdf4read.MdfError("CC block at %d: rational with %d values" % (cc.position, value_count))
        p1, p2, p3, p4, p5, p6 = values
        below = p4 * number * number + p5 * number + p6
        if below == 0:
            raise mdf4read.MdfError("CC block at %d: rational divides by zero at %r" % (cc.position, number))
        return repr((p1 * number * number + p2 * number + p3) / below)
    if cc_type in (4, 5):
        if value_count == 0 or value_count % 2:
            raise mdf4read.MdfError("CC block at %d: table with %d values" % (cc.position, value_count))
        keys, outs = values[0::2], values[1::2]
        if number <= keys[0]:
            return repr(outs[0])
        if number >= keys[-1]:
            return repr(outs[-1])
        i = next(i for i in range(1, len(keys)) if number < keys[i])
        if cc_type == 4:
            share = (number - keys[i - 1]) / (keys[i] - keys[i - 1])
            return repr(outs[i - 1] + share * (outs[i] - outs[i - 1]))
        return repr(outs[i - 1] if number - keys[i - 1] <= keys[i] - number else outs[i])
    if cc_type == 7:
        if ref_count != value_count + 1:
            raise mdf4read.MdfError("CC block at %d: %d texts for %d values" % (cc.position, ref_count, value_count))
        texts = cc.links[4:4 + ref_count]
        for value, text in zip(values, texts):
            if value == number:
                return repr(f.text(text))
        return repr(f.text(texts[-1]))
    if cc_type == 8:
        if value_count % 2 or ref_count != value_count // 2 + 1:
            raise mdf4read.MdfError("CC block at %d: %d texts for %d range limits" % (cc.position, ref_count, value_count))
        texts = cc.links[4:4 + ref_count]
        for i in range(value_count // 2):
            if values[2 * i] <= number <= values[2 * i + 1]:
                return repr(f.text(texts[i]))
        return repr(f.text(texts[-1]))
    raise mdf4read.MdfError("CC block at %d: conversion type %d not read here" % (cc.position, cc_type))


def invalid(record, cn, data_bytes, inval_bytes):
    flags, inval_pos = cn.fields("BBBBIIII")[6:8]
    if flags & 1:
        return True
    if not flags & 2:
        return False
    if inval_pos // 8 >= inval_bytes:
        raise mdf4read.MdfError("CN block at %d: invalidation bit %d beyond %d invalidation bytes"
                                % (cn.position, inval_pos, inval_bytes))
    return bool((record[data_bytes + inval_pos // 8] >> (inval_pos % 8)) & 1)


def signals(f, dg, groups):
    if not os.environ.get("MDF4READ_SIGNALS") or len(groups) != 1 or dg.fields("B")[0] != 0:
        return []
    group = groups[0]
    channels = list(f.chain(group["block"].links[1], ("##CN",)))
    masters = [cn for cn in channels if cn.fields("B")[0] == 2]
    if len(masters) != 1:
        return []
    others = [cn for cn in channels if cn.fields("B")[0] == 0]
    names = [f.text(cn.links[2]) for cn in others]
    size = group["data_bytes"] + group["invalidation_bytes"]
    stream = mdf4data.data_stream(f.bytes, dg.links[2]) if dg.links[2] else b""
    if size == 0 or len(stream) % size != 0:
        raise mdf4read.MdfError("DG block at %d: %d data bytes are no whole number of %d-byte records"
                                % (dg.position, len(stream), size))
    lines = []
    for at in range(0, len(stream), size):
        record = stream[at:at + size]
        time, _ = read_number(record, masters[0])
        for name, cn in zip(names, others):
            raw, number = read_number(record, cn)
            phys = "invalid" if invalid(record, cn, group["data_bytes"], group["invalidation_bytes"]) \
                else physical(f, cn, number)
            lines.append("signal t=%d | name=%s | raw=%016x | phys=%s" % (time, name, raw, phys))
    return lines


mdf4read.register_group_reader(signals)
