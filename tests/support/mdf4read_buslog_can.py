"""Extension of mdf4read.py: the records of bus-logging channel groups, member by member.

Written from the published MDF 4.10 layouts and the public bus-logging conventions: a channel
group with the bus-event flag holds a master time channel and one composed frame channel whose
children are the frame's members, named "<frame>.<member>". Each member is read from the
record by its own CN fields:

  type 0, data type 0/2   an unsigned/signed little-endian integer of bit_count bits at
                          byte_offset and bit_offset; a value-to-text conversion adds "(TEXT)"
  type 0, data type 10    a byte array of bit_count / 8 bytes at byte_offset (addresses)
  type 5, data type 10    a byte array of at most bit_count / 8 bytes whose length is the
                          value of the member its data link points to
  type 1, data type 10    a byte array in the signal data reached from its data link; the
                          record holds the offset of the value (a 32-bit length, then bytes)

Under each such DG, a line for the channel group, then one per record in record order:

  busgroup group=NAME acq=NAME source=NAME bus=N network=TEXT channel=TEXT
  busrec group=NAME acq=NAME time=NS | MEMBER=VALUE | ...

A data group with record ids may hold several such groups (and groups of other kinds, whose
records are passed over): the records are then read in the order stored, each by its own group,
and every group's record count checked against its cycle count. A member of floating-point data
type prints as Python's repr of its value.

network and channel are the "Name" and "Channel" entries of the CG comment's common properties
("-" when missing).

with integers in decimal and byte arrays as lower-case hex ("" for none). Anything that does
not fit (a member past the record, a length above the member's capacity, a length link to a
channel of another frame, a signal-data offset that is not a value's start) is an error.
"""
import struct
import xml.etree.ElementTree as ElementTree

import mdf4data
import mdf4read


def _cn(f, position):
    cn = f.block(position, ("##CN",))
    (ch_type, sync, data_type, bit_offset, byte_offset, bit_count, flags) = cn.fields("BBBBIII")
    return {"block": cn, "position": position, "type": ch_type, "sync": sync, "data_type": data_type,
            "bit_offset": bit_offset, "byte_offset": byte_offset, "bit_count": bit_count, "flags": flags,
            "name": f.text(cn.links[2]), "conversion": cn.links[4], "data": cn.links[5]}


def _value_texts(f, position):
    """The value-to-text table of a conversion, or None for any other conversion."""
    if position == 0:
        return None
    cc = f.block(position, ("##CC",))
    conv_type, _precision, _flags, ref_count, value_count = cc.fields("BBHHH")
    if conv_type != 7:
        return None
    if ref_count != value_count + 1:
        raise mdf4read.MdfError("CC block at %d: %d values with %d texts" % (position, value_count, ref_count))
    values = cc.fields("%dd" % value_count, 24) if value_count else ()
    table = {value: f.text(link) for value, link in zip(values, cc.links[4:4 + value_count])}
    table[None] = f.text(cc.links[4 + value_count])
    return table


def _integer(record, cn):
    bits = cn["bit_offset"] + cn["bit_count"]
    width = (bits + 7) // 8
    start = cn["byte_offset"]
    if cn["bit_count"] == 0 or cn["bit_count"] > 64 or start + width > len(record):
        raise mdf4read.MdfError("member %r of %d bits at byte %d does not fit a record of %d bytes"
                                % (cn["name"], cn["bit_count"], start, len(record)))
    raw = int.from_bytes(record[start:start + width], "little")
    return (raw >> cn["bit_offset"]) & ((1 << cn["bit_count"]) - 1)


def _members(f, frame):
    members = []
    if frame["block"].links[1] == 0:
        raise mdf4read.MdfError("frame channel %r has no members" % frame["name"])
    for block in f.chain(frame["block"].links[1], ("##CN",)):
        cn = _cn(f, block.position)
        prefix = frame["name"] + "."
        if not cn["name"].startswith(prefix):
            raise mdf4read.MdfError("member %r is not named after its frame %r" % (cn["name"], frame["name"]))
        cn["short"] = cn["name"][len(prefix):]
        cn["table"] = _value_texts(f, cn["conversion"])
        members.append(cn)
    by_position = {m["position"]: m for m in members}
    for index, m in enumerate(members):
        if m["type"] == 5:
            length = by_position.get(m["data"])
            if length is None or members.index(length) >= index:
                raise mdf4read.MdfError("member %r: its length link %d is no earlier member of %r"
                                        % (m["name"], m["data"], frame["name"]))
            m["length_of"] = length
        elif m["type"] == 1:
            if m["data"] == 0:
                raise mdf4read.MdfError("variable-length member %r has no signal data" % m["name"])
            stream = mdf4data.data_stream(f.bytes, m["data"])
            values, at = {}, 0
            for value in mdf4data.sd_values(stream):
                values[at] = value
                at += 4 + len(value)
            m["values"] = values
        elif m["type"] != 0:
            raise mdf4read.MdfError("member %r has channel type %d" % (m["name"], m["type"]))
    return members


def _member_value(record, m):
    if m["type"] == 0 and m["data_type"] == 10:
        start, size = m["byte_offset"], m["bit_count"] // 8
        if m["bit_offset"] != 0 or m["bit_count"] % 8 != 0 or start + size > len(record):
            raise mdf4read.MdfError("byte-array member %r does not lie on whole bytes of the record" % m["name"])
        return record[start:start + size].hex()
    if m["type"] == 0 and m["data_type"] in (4, 5) and m["bit_count"] in (32, 64) and m["bit_offset"] == 0:
        start, width = m["byte_offset"], m["bit_count"] // 8
        if start + width > len(record):
            raise mdf4read.MdfError("member %r runs past the record" % m["name"])
        order = "<" if m["data_type"] == 4 else ">"
        return repr(struct.unpack(order + ("d" if width == 8 else "f"), record[start:start + width])[0])
    if m["type"] == 0:
        if m["data_type"] not in (0, 2):
            raise mdf4read.MdfError("member %r has data type %d" % (m["name"], m["data_type"]))
        value = _integer(record, m)
        if m["data_type"] == 2 and value >> (m["bit_count"] - 1):
            value -= 1 << m["bit_count"]
        if m["table"] is not None:
            return "%d(%s)" % (value, m["table"].get(float(value), m["table"][None]))
        return "%d" % value
    if m["type"] == 5:
        length = _integer(record, m["length_of"])
        capacity = m["bit_count"] // 8
        if length > capacity:
            raise mdf4read.MdfError("member %r: length %d above its %d bytes" % (m["name"], length, capacity))
        start = m["byte_offset"]
        if start + capacity > len(record):
            raise mdf4read.MdfError("member %r runs past the record" % m["name"])
        return record[start:start + length].hex()
    offset = _integer(record, m)
    if offset not in m["values"]:
        raise mdf4read.MdfError("member %r: offset %d is not the start of a signal-data value" % (m["name"], offset))
    return m["values"][offset].hex()


def _group_line(f, cg, frame):
    properties = {}
    if cg.links[5]:
        comment = f.block(cg.links[5], ("##MD", "##TX"))
        if comment.id == "##MD":
            root = ElementTree.fromstring(comment.data.split(b"\0", 1)[0].decode("utf-8"))
            for entry in root.iter("e"):
                properties[entry.get("name")] = entry.text or ""
    source, bus = "-", "-"
    if cg.links[3]:
        si = f.block(cg.links[3], ("##SI",))
        names = [f.text(link) for link in si.links[:2] if link]
        source = names[0] if names else "-"
        bus = "%d" % si.fields("BB")[1]
    return "busgroup group=%s acq=%s source=%s bus=%s network=%s channel=%s" % (
        frame["name"], f.text(cg.links[2]), source, bus, properties.get("Name", "-"), properties.get("Channel", "-"))


def _bus_group(f, cg):
    channels = [_cn(f, block.position) for block in f.chain(cg.links[1], ("##CN",))]
    masters = [c for c in channels if c["type"] == 2 and c["sync"] == 1]
    frames = [c for c in channels if c["block"].links[1] != 0]
    if len(masters) != 1 or len(frames) != 1:
        raise mdf4read.MdfError("bus-logging CG at %d: %d time channels and %d frame channels"
                                % (cg.position, len(masters), len(frames)))
    return masters[0], frames[0], _members(f, frames[0])


def _record_line(frame, acquisition, master, members, record):
    fields = ["busrec group=%s acq=%s time=%d" % (frame["name"], acquisition, _integer(record, master))]
    fields += ["%s=%s" % (m["short"], _member_value(record, m)) for m in members]
    return " | ".join(fields)


def _records_by_id(f, dg, groups):
    """A data group of several groups, each record led by its group's record id: the records
    in the order stored, each cut by its own group's size."""
    lines = []
    id_size, = dg.fields("B")
    by_id = {}
    for group in groups:
        cg = group["block"]
        bus = None
        if group["flags"] & 0x2:
            bus = _bus_group(f, cg)
            lines.append(_group_line(f, cg, bus[1]))
        if group["record_id"] in by_id:
            raise mdf4read.MdfError("DG at %d: record id %d used twice" % (dg.position, group["record_id"]))
        by_id[group["record_id"]] = (group, bus, f.text(cg.links[2]))
    counts = {key: 0 for key in by_id}
    stream = mdf4data.data_stream(f.bytes, dg.links[2]) if dg.links[2] else b""
    at = 0
    while at < len(stream):
        if at + id_size > len(stream):
            raise mdf4read.MdfError("DG at %d: record id past the data" % dg.position)
        record_id = int.from_bytes(stream[at:at + id_size], "little")
        at += id_size
        if record_id not in by_id:
            raise mdf4read.MdfError("DG at %d: record at %d of no channel group" % (dg.position, at))
        group, bus, acquisition = by_id[record_id]
        size = group["data_bytes"] + group["invalidation_bytes"]
        if size == 0 or at + size > len(stream):
            raise mdf4read.MdfError("DG at %d: record of %d bytes at %d runs past the data" % (dg.position, size, at))
        if bus is not None:
            lines.append(_record_line(bus[1], acquisition, bus[0], bus[2], stream[at:at + size]))
        counts[record_id] += 1
        at += size
    for key, (group, _, _) in by_id.items():
        if counts[key] != group["cycles"]:
            raise mdf4read.MdfError("CG with record id %d: %d records, cycle count %d" % (key, counts[key], group["cycles"]))
    return lines


def bus_records(f, dg, groups):
    id_size, = dg.fields("B")
    if id_size != 0:
        if any(g["flags"] & 0x2 for g in groups):
            return _records_by_id(f, dg, groups)
        return []
    lines = []
    for group in groups:
        cg = group["block"]
        if not group["flags"] & 0x2:
            continue
        master, frame, members = _bus_group(f, cg)
        if len(groups) != 1:
            raise mdf4read.MdfError("bus-logging DG at %d: record ids are not read here" % dg.position)
        stream = mdf4data.data_stream(f.bytes, dg.links[2])
        size = group["data_bytes"]
        if size == 0 or len(stream) != size * group["cycles"]:
            raise mdf4read.MdfError("bus-logging CG at %d: %d data bytes for %d records of %d bytes"
                                    % (cg.position, len(stream), group["cycles"], size))
        acquisition = f.text(cg.links[2])
        lines.append(_group_line(f, cg, frame))
        for at in range(0, len(stream), size):
            lines.append(_record_line(frame, acquisition, master, members, stream[at:at + size]))
    return lines


mdf4read.register_group_reader(bus_records)


# A maximum-length member's data link names the CN block of its length member, which the
# reader's data-link description does not expect; describe that link as a channel.
_describe = mdf4read.describe


def _describe_channel_links(f, position, expected):
    if position != 0 and "##SD" in expected and f.bytes[position:position + 4] == b"##CN":
        return "CN@%d" % position
    return _describe(f, position, expected)


mdf4read.describe = _describe_channel_links
