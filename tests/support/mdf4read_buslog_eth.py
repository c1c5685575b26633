"""Extension of mdf4read.py: the records of the bus-logging channel groups of Ethernet frames and
of analog and digital input samples ("ETH_Frame", "Analog_DataFrame", "Digital_DataFrame"),
decoded through their channels as the public bus-logging layout describes them.

A channel group of one of these kinds has a master channel at byte 0 (64-bit time stamp) and a
composition channel named after the group whose children are the record's members, named
"GROUP.MEMBER". Every member is read from the record by its own byte offset, bit offset, bit count
and data type (0 unsigned, 2 signed, both little-endian; 10 bytes); a variable-length member
(channel type 1) holds the offset of its value inside the signal data its data link reaches, a
value being a 32-bit length and that many bytes. A member with a value-to-text conversion prints
the text the conversion gives for its value.

Prints under each such DG, one line per record:

  frame GROUP t_ns=N | MEMBER=VALUE | ...       integers in decimal, bytes in hexadecimal,
                                                converted values as VALUE('TEXT')
"""
import struct

import mdf4data
import mdf4read

GROUP_NAMES = ("ETH_Frame", "Analog_DataFrame", "Digital_DataFrame")


def channel(f, position):
    cn = f.block(position, ("##CN",))
    if len(cn.links) < 8:
        raise mdf4read.MdfError("CN block at %d has %d links" % (position, len(cn.links)))
    ch_type, sync, data_type, bit_offset, byte_offset, bit_count = cn.fields("BBBBII")[:6]
    return {"block": cn, "name": f.text(cn.links[2]), "type": ch_type, "sync": sync, "data_type": data_type,
            "bit_offset": bit_offset, "byte_offset": byte_offset, "bit_count": bit_count}


def value_texts(f, position):
    """{value: text} and the default text of a value-to-text conversion, None for any other."""
    if position == 0:
        return None
    cc = f.block(position, ("##CC",))
    conv_type, _precision, _flags, ref_count, value_count = cc.fields("BBHHH")
    if conv_type != 7:
        return None
    if value_count + 1 != ref_count or len(cc.links) != 4 + ref_count:
        raise mdf4read.MdfError("CC block at %d: %d values with %d references" % (position, value_count, ref_count))
    values = cc.fields("%dd" % value_count, 24) if value_count else ()
    texts = [f.text(link) if link else "" for link in cc.links[4:]]
    return dict(zip(values, texts[:-1])), texts[-1]


def signal_data(f, position):
    """{offset: value} of the signal data reached from a VLSD channel's data link."""
    try:
        stream = mdf4data.data_stream(f.bytes, position)
    except (mdf4data.Mdf4Error, struct.error) as error:
        raise mdf4read.MdfError("signal data at %d: %s" % (position, error))
    values, at = {}, 0
    while at < len(stream):
        if at + 4 > len(stream):
            raise mdf4read.MdfError("signal data at %d ends inside a length" % position)
        size, = struct.unpack_from("<I", stream, at)
        if at + 4 + size > len(stream):
            raise mdf4read.MdfError("signal data at %d: value at %d runs past the end" % (position, at))
        values[at] = stream[at + 4:at + 4 + size]
        at += 4 + size
    return values


def member_value(f, member, record, sd):
    first = member["byte_offset"]
    if member["type"] == 1:
        if member["bit_count"] != 64 or first + 8 > len(record):
            raise mdf4read.MdfError("VLSD channel %r: offset field outside the record" % member["name"])
        offset, = struct.unpack_from("<Q", record, first)
        if offset not in sd:
            raise mdf4read.MdfError("VLSD channel %r: offset %d is not a value's start" % (member["name"], offset))
        return sd[offset].hex()
    bits = member["bit_offset"] + member["bit_count"]
    size = (bits + 7) // 8
    if member["bit_count"] == 0 or first + size > len(record):
        raise mdf4read.MdfError("channel %r: %d bits at byte %d outside the %d-byte record"
                                % (member["name"], member["bit_count"], first, len(record)))
    if member["data_type"] == 10:
        if member["bit_offset"] or member["bit_count"] % 8:
            raise mdf4read.MdfError("byte channel %r not on whole bytes" % member["name"])
        return record[first:first + size].hex()
    raw = int.from_bytes(record[first:first + size], "little") >> member["bit_offset"]
    raw &= (1 << member["bit_count"]) - 1
    if member["data_type"] == 2 and raw >> (member["bit_count"] - 1):
        raw -= 1 << member["bit_count"]
    elif member["data_type"] not in (0, 2):
        raise mdf4read.MdfError("channel %r: data type %d" % (member["name"], member["data_type"]))
    table = value_texts(f, member["block"].links[4])
    if table is None:
        return str(raw)
    texts, default = table
    return "%d(%r)" % (raw, texts.get(float(raw), default))


def frame_group(f, cg):
    """(group name, master channel, members) of a bus-logging group of ours, else None."""
    channels = [channel(f, cn.position) for cn in f.chain(cg.links[1], ("##CN",))]
    masters = [c for c in channels if c["type"] == 2]
    frames = [c for c in channels if c["name"] in GROUP_NAMES and c["block"].links[1]]
    if len(masters) != 1 or len(frames) != 1:
        return None
    frame = frames[0]
    members = [channel(f, cn.position) for cn in f.chain(frame["block"].links[1], ("##CN",))]
    for member in members:
        if not member["name"].startswith(frame["name"] + "."):
            raise mdf4read.MdfError("member %r of %s" % (member["name"], frame["name"]))
    return frame["name"], masters[0], members


def records(f, dg, groups):
    lines = []
    id_size, = dg.fields("B")
    for group in groups:
        found = frame_group(f, group["block"])
        if found is None:
            continue
        name, master, members = found
        if id_size != 0 or len(groups) != 1:
            raise mdf4read.MdfError("DG at %d: bus-logging group %s shares its data" % (dg.position, name))
        if master["byte_offset"] != 0 or master["bit_count"] != 64 or master["data_type"] != 0:
            raise mdf4read.MdfError("%s: master channel is not a 64-bit time stamp at byte 0" % name)
        size = group["data_bytes"] + group["invalidation_bytes"]
        try:
            stream = mdf4data.data_stream(f.bytes, dg.links[2])
        except (mdf4data.Mdf4Error, struct.error) as error:
            raise mdf4read.MdfError("data of the DG block at %d: %s" % (dg.position, error))
        if size == 0 or len(stream) != size * group["cycles"]:
            raise mdf4read.MdfError("%s: %d data bytes for %d records of %d bytes"
                                    % (name, len(stream), group["cycles"], size))
        sd = {}
        for member in members:
            if member["type"] == 1:
                sd[member["name"]] = signal_data(f, member["block"].links[5])
        for at in range(0, len(stream), size):
            record = stream[at:at + size]
            t_ns, = struct.unpack_from("<Q", record, 0)
            fields = ["%s=%s" % (m["name"][len(name) + 1:], member_value(f, m, record, sd.get(m["name"])))
                      for m in members]
            lines.append(" | ".join(["frame %s t_ns=%d" % (name, t_ns)] + fields))
    return lines


mdf4read.register_group_reader(records)
