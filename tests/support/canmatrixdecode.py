#!/usr/bin/python3
"""Decodes CAN frames with canmatrix, from a DBC file that canmatrix itself writes.

usage: canmatrixdecode.py MODEL.json OUT.dbc OUT.json

MODEL.json describes the messages, their signals and the frames to decode:
  {"messages": [{"name", "id", "extended", "fd", "size",
                 "signals": [{"name", "start", "length", "intel", "type", "factor", "offset", "mux"}]}],
   "frames": [{"message": NAME, "data": HEX}]}
"start" is the start bit as a DBC file gives it (for Motorola signals the most significant bit,
bit 7 being the top bit of byte 0); "type" is unsigned, signed, float or double; "factor" and
"offset" are decimal texts; "mux" is "", "M" for the multiplexer or "m<value>".

The script builds a canmatrix model from that description, writes it as OUT.dbc with canmatrix,
reads OUT.dbc back with canmatrix and decodes every frame with the frame definition read back.
OUT.json lists one value per line:
  {"values": [
  [FRAME, "SIGNAL", "RAW", "PHYS"],
  ...]}
FRAME is the frame's index, RAW the raw value as 16 hex digits (integers as their 64-bit two's
complement; float and double signals as the bits of the double canmatrix decoded), PHYS the
physical value as Python's repr of the float ("nan", "inf" and "-inf" included). Only the
signals canmatrix decodes for a frame are listed (multiplexed signals only for the value their
multiplexer has).

Kept independent of the library under test: everything below comes from canmatrix.
"""
import json
import logging
import struct
import sys

logging.disable(logging.CRITICAL)

import canmatrix  # noqa: E402
import canmatrix.formats  # noqa: E402


def build(model):
    db = canmatrix.CanMatrix()
    for m in model["messages"]:
        frame = canmatrix.Frame(
            m["name"],
            arbitration_id=canmatrix.ArbitrationId(m["id"], extended=m["extended"]),
            size=m["size"],
            is_fd=m["fd"],
        )
        for s in m["signals"]:
            kind = s["type"]
            mux = s["mux"]
            multiplex = None
            if mux == "M":
                multiplex = "Multiplexor"
            elif mux:
                multiplex = int(mux[1:])
            signal = canmatrix.Signal(
                s["name"],
                size=s["length"],
                is_little_endian=s["intel"],
                is_signed=kind == "signed",
                is_float=kind in ("float", "double"),
                factor=s["factor"],
                offset=s["offset"],
                multiplex=multiplex,
            )
            # canmatrix keeps Motorola start bits in its own numbering; this converts from the
            # DBC numbering the way its DBC reader does.
            signal.set_startbit(s["start"], bitNumbering=1)
            frame.add_signal(signal)
        db.add_frame(frame)
    return db


def raw_text(signal, value):
    if signal.is_float:
        return struct.pack(">d", float(value)).hex()
    return "%016x" % (int(value) & 0xFFFFFFFFFFFFFFFF)


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    model_path, dbc_path, out_path = sys.argv[1:]
    with open(model_path, encoding="utf-8") as f:
        model = json.load(f)
    canmatrix.formats.dumpp({"": build(model)}, dbc_path, export_type="dbc")
    db = canmatrix.formats.loadp_flat(dbc_path, import_type="dbc")
    lines = []
    wanted = {m["name"]: m for m in model["messages"]}
    for index, f in enumerate(model["frames"]):
        m = wanted[f["message"]]
        frame = db.frame_by_id(canmatrix.ArbitrationId(m["id"], extended=m["extended"]))
        if frame is None or frame.name != m["name"]:
            sys.stderr.write("message %s not found in %s\n" % (m["name"], dbc_path))
            return 1
        decoded = frame.decode(bytearray.fromhex(f["data"]))
        for name in sorted(decoded):
            value = decoded[name]
            lines.append(json.dumps([index, name, raw_text(value.signal, value.raw_value),
                                     repr(float(value.phys_value))]))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write('{"values": [\n' + ",\n".join(lines) + "]}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
