"""Extension of mdf4read.py: the data blocks a data group links to (DT, DL, HL, DZ) and the
records they hold, through the functions of mdf4data.py.

Adds to the "data=" field of a DG line the block's fields, and under each DG with data:

  records bytes=N
  record id=ID HEX         one per record, cut by the channel groups' record sizes (record id
                           of the group when the DG has record ids, else 0); VLSD groups take a
                           32-bit length in front of each value
"""
import struct

import mdf4data
import mdf4read


def dl_fields(block):
    flags, count = block.fields("B3xI")
    return {"count": count, "equal": flags & 1}


def dz_fields(block):
    org, zip_type, param, org_len, zip_len = block.fields("2sBxIQQ")
    return {"of": org.decode("latin-1"), "zip": zip_type, "param": param, "size": org_len}


def hl_fields(block):
    flags, zip_type = block.fields("HB")
    return {"equal": flags & 1, "zip": zip_type}


def records(f, dg, groups):
    if dg.links[2] == 0:
        return []
    try:
        stream = mdf4data.data_stream(f.bytes, dg.links[2])
    except (mdf4data.Mdf4Error, struct.error) as error:
        raise mdf4read.MdfError("data of the DG block at %d: %s" % (dg.position, error))
    id_size, = dg.fields("B")
    lines = ["records bytes=%d" % len(stream)]
    by_id = {g["record_id"]: g for g in groups}
    counts = {g["record_id"]: 0 for g in groups}
    at = 0
    while at < len(stream):
        record_id = 0
        if id_size:
            record_id = int.from_bytes(stream[at:at + id_size], "little")
            at += id_size
            group = by_id.get(record_id)
        else:
            group = groups[0] if len(groups) == 1 else None
        if group is None:
            raise mdf4read.MdfError("DG block at %d: record at %d of no channel group" % (dg.position, at))
        if group["flags"] & 1:
            if at + 4 > len(stream):
                raise mdf4read.MdfError("DG block at %d: VLSD length past the data" % dg.position)
            size = int.from_bytes(stream[at:at + 4], "little")
            at += 4
        else:
            size = group["data_bytes"] + group["invalidation_bytes"]
        if size == 0 or at + size > len(stream):
            raise mdf4read.MdfError("DG block at %d: record of %d bytes at %d runs past the data"
                                    % (dg.position, size, at))
        lines.append("record id=%d %s" % (record_id, stream[at:at + size].hex()))
        counts[group["record_id"]] += 1
        at += size
    for g in groups:
        if counts[g["record_id"]] != g["cycles"]:
            raise mdf4read.MdfError("CG with record id %d: %d records, cycle count %d"
                                    % (g["record_id"], counts[g["record_id"]], g["cycles"]))
    return lines


mdf4read.register_block("##DL", dl_fields)
mdf4read.register_block("##DZ", dz_fields)
mdf4read.register_block("##HL", hl_fields)
mdf4read.register_block("##DT", lambda block: {"bytes": len(block.data)})
mdf4read.register_group_reader(records)
