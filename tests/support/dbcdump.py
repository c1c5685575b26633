#!/usr/bin/python3
"""Reads a DBC file with canmatrix and writes what it found as one JSON document.

usage: dbcdump.py FILE.dbc OUT.json

Kept independent of the library under test: everything below comes from canmatrix. Numbers
are given as "%.17g" texts so that a test can compare them with the doubles it handed in;
IDs as written in the file (extended identifiers with bit 31 set); start bits in the file's
numbering (for big-endian signals the most significant bit, counted as in the file).
"""
import json
import logging
import sys

logging.disable(logging.CRITICAL)

import canmatrix.formats  # noqa: E402


def number(value):
    return "%.17g" % float(value)


def value_type(signal):
    if signal.is_float:
        return "float32" if signal.size == 32 else "float64"
    return "signed" if signal.is_signed else "unsigned"


def multiplex(signal):
    if signal.multiplex == "Multiplexor":
        return "M"
    if signal.multiplex is not None:
        return "m%d" % int(signal.multiplex)
    return ""


def dump_signal(signal):
    return {
        "name": signal.name,
        "start": signal.get_startbit(bit_numbering=1),
        "length": int(signal.size),
        "intel": bool(signal.is_little_endian),
        "type": value_type(signal),
        "factor": number(signal.factor),
        "offset": number(signal.offset),
        "min": number(signal.min),
        "max": number(signal.max),
        "unit": signal.unit or "",
        "mux": multiplex(signal),
        "receivers": list(signal.receivers),
        "comment": signal.comment or "",
        "values": [[str(int(k)), v] for k, v in sorted(signal.values.items(), key=lambda kv: int(kv[0]))],
        "attributes": dict(signal.attributes),
    }


def dump_frame(frame):
    frame_id = frame.arbitration_id.id | (0x80000000 if frame.arbitration_id.extended else 0)
    return {
        "id": frame_id,
        "name": frame.name,
        "dlc": int(frame.size),
        "senders": list(frame.transmitters),
        "comment": frame.comment or "",
        # The file order of the SG_ lines.
        "signals": [dump_signal(s) for s in frame.signals],
        "attributes": dict(frame.attributes),
    }


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: dbcdump.py FILE.dbc OUT.json")
    matrices = canmatrix.formats.loadp(sys.argv[1], dbcImportEncoding="utf-8", dbcImportCommentEncoding="utf-8")
    if len(matrices) != 1:
        sys.exit("expected one database, found %d" % len(matrices))
    db = next(iter(matrices.values()))
    result = {
        "nodes": [ecu.name for ecu in db.ecus],
        "messages": [dump_frame(f) for f in db.frames],
        "value_tables": {name: dict(table) for name, table in db.value_tables.items()},
        "attributes": dict(db.attributes),
    }
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        json.dump(result, out, ensure_ascii=False, sort_keys=True, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
