"""Extension of mdf4read.py: the values of every channel, record by record, as a measurement
tool shows them. Active only when the environment variable MDF4READ_SAMPLES is set, so that
the output of other readers' tests stays as it is.

Under each DG with a single channel group and no record ids, one line per record:

  sample NAME=VALUE | NAME=VALUE ...     channels in chain order

Fixed-length channels (type 0, and masters, type 2) are read from their byte offset, bit offset
and bit count: data types 0/1 unsigned little/big-endian, 2/3 signed, 4/5 IEEE float (32 or 64
bits). The conversion is applied: 1 linear (phys = p0 + p1 * raw, printed with 12 significant digits), 7 value to
text (the text, or the default text), 0 or none the raw number. Variable-length channels (type
1) hold a 64-bit offset into their signal data (SD, or a DL of SD blocks); the value is printed
as hex.
"""
import os
import struct

import mdf4data
import mdf4read


def raw_value(record, cn):
    ch_type, sync, data_type, bit_offset, byte_offset, bit_count = cn.fields("BBBBII")
    size = (bit_offset + bit_count + 7) // 8
    if byte_offset + size > len(record):
        raise mdf4read.MdfError("CN block at %d: value at byte %d of %d bits runs past a record of %d bytes"
                                % (cn.position, byte_offset, bit_count, len(record)))
    chunk = record[byte_offset:byte_offset + size]
    if data_type in (4, 5):
        if bit_offset != 0 or bit_count not in (32, 64):
            raise mdf4read.MdfError("CN block at %d: float of %d bits" % (cn.position, bit_count))
        fmt = ("<" if data_type == 4 else ">") + ("f" if bit_count == 32 else "d")
        return struct.unpack(fmt, chunk)[0]
    if data_type not in (0, 1, 2, 3):
        raise mdf4read.MdfError("CN block at %d: data type %d not read here" % (cn.position, data_type))
    number = int.from_bytes(chunk, "little" if data_type in (0, 2) else "big")
    number = (number >> bit_offset) & ((1 << bit_count) - 1)
    if data_type in (2, 3) and number & (1 << (bit_count - 1)):
        number -= 1 << bit_count
    return number


def converted(f, cn, raw):
    if cn.links[4] == 0:
        return str(raw)
    cc = f.block(cn.links[4], ("##CC",))
    cc_type, _precision, _flags, ref_count, value_count = cc.fields("BBHHH")
    values = list(cc.fields("%dd" % value_count, 24)) if value_count else []
    if cc_type == 0:
        return str(raw)
    if cc_type == 1:
        return "%.12g" % (values[0] + values[1] * raw)
    if cc_type == 7:
        refs = cc.links[4:4 + ref_count]
        for value, ref in zip(values, refs):
            if value == raw:
                return repr(f.text(ref))
        return repr(f.text(refs[value_count]))
    raise mdf4read.MdfError("CC block at %d: type %d not read here" % (cc.position, cc_type))


def samples(f, dg, groups):
    if not os.environ.get("MDF4READ_SAMPLES") or len(groups) != 1 or dg.fields("B")[0] != 0:
        return []
    group = groups[0]
    channels = list(f.chain(group["block"].links[1], ("##CN",)))
    signal_data = {}
    for cn in channels:
        if cn.fields("B")[0] == 1:
            stream = mdf4data.data_stream(f.bytes, cn.links[5])
            signal_data[cn.position] = stream
    stream = mdf4data.data_stream(f.bytes, dg.links[2]) if dg.links[2] else b""
    size = group["data_bytes"] + group["invalidation_bytes"]
    lines = []
    for at in range(0, len(stream) - size + 1 if size else 0, size or 1):
        record = stream[at:at + size]
        fields = []
        for cn in channels:
            name = f.text(cn.links[2])
            if cn.fields("B")[0] == 1:
                offset, = struct.unpack_from("<Q", record, cn.fields("BBBBI")[4])
                data = signal_data[cn.position]
                if offset + 4 > len(data):
                    raise mdf4read.MdfError("VLSD offset %d past the signal data" % offset)
                length, = struct.unpack_from("<I", data, offset)
                if offset + 4 + length > len(data):
                    raise mdf4read.MdfError("VLSD value at %d runs past the signal data" % offset)
                fields.append("%s=%s" % (name, data[offset + 4:offset + 4 + length].hex()))
            else:
                fields.append("%s=%s" % (name, converted(f, cn, raw_value(record, cn))))
        lines.append("sample " + " | ".join(fields))
    return lines


mdf4read.register_group_reader(samples)
