#!/usr/bin/env python3
"""DBC files through canmatrix, the independent reader of the DBC reader tests.

  dbcpeer.py write MODEL OUT.dbc           builds a database from a model text, writes it as DBC
  dbcpeer.py dump IN.dbc OUT.txt           reads a DBC file, prints it in the tests' canonical form
  dbcpeer.py decode IN.dbc FRAMES OUT.txt  decodes frames, one "<index> <id> <ext> <hex>" a line

Model text, one item a line, fields separated by tabs; texts write a line break as \\n:
  frame   name  id  ext(0/1)  size  transmitter  comment
  signal  name  start  size  little(0/1)  signed(0/1)  float(0/1)  factor  offset  min  max
          unit  mux(- / M / m<value>)  receivers(a,b or empty)  comment
  value   number  text                      (of the signal above)
Start bits are those of the DBC file: the least significant bit of a little-endian signal, the
most significant bit of a big-endian one, bit n being bit n mod 8 of byte n div 8.

Canonical form: frames by identifier (29 bits, then extended), signals by name, values ascending:
  frame <id> ext=<0|1> name=<name> size=<bytes> tx=<transmitter> comment=<text>
  signal <name> start=<n> size=<n> le=<0|1> type=<s|u|f|d> factor=<%.17g> offset= min= max=
         unit=<unit> mux=<-|M|m<n>> rx=<a,b> comment=<text>        (one line)
  value <signal> <%.17g> <text>
Decoded form, per frame and signal present in it (multiplexed signals only for their value):
  <index> <signal> raw=<%.17g> phys=<%.17g>
"""
import decimal
import io
import math
import sys

import canmatrix
import canmatrix.formats


def visible(text):
    return (text or "").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def number(value):
    value = float(value)
    if math.isnan(value):
        return "nan"
    return "%.17g" % value


def dbc_start(signal):
    if signal.is_little_endian:
        return signal.start_bit
    return signal.get_startbit(bit_numbering=1, start_little=False)


def write(model_path, out_path):
    db = canmatrix.CanMatrix()
    frame = signal = None
    nodes = []
    with open(model_path, encoding="utf-8") as model:
        for line in model.read().split("\n"):
            if not line:
                continue
            f = line.split("\t")
            if f[0] == "frame":
                frame = canmatrix.Frame(f[1], arbitration_id=canmatrix.ArbitrationId(int(f[2]), extended=f[3] == "1"),
                                        size=int(f[4]), transmitters=[f[5]] if f[5] else [])
                if int(f[4]) > 8:
                    frame.is_fd = True
                if f[6]:
                    frame.add_comment(f[6].replace("\\n", "\n"))
                db.add_frame(frame)
                nodes += [f[5]] if f[5] else []
            elif f[0] == "signal":
                little = f[4] == "1"
                mux = f[12]
                signal = canmatrix.Signal(
                    f[1], size=int(f[3]), is_little_endian=little, is_signed=f[5] == "1", is_float=f[6] == "1",
                    factor=decimal.Decimal(f[7]), offset=decimal.Decimal(f[8]), min=decimal.Decimal(f[9]),
                    max=decimal.Decimal(f[10]), unit=f[11],
                    multiplex=None if mux == "-" else "Multiplexor" if mux == "M" else int(mux[1:]),
                    receivers=[r for r in f[13].split(",") if r])
                if little:
                    signal.start_bit = int(f[2])
                else:
                    signal.set_startbit(int(f[2]), bitNumbering=1, startLittle=False)
                if f[14]:
                    signal.add_comment(f[14].replace("\\n", "\n"))
                frame.add_signal(signal)
                nodes += [r for r in f[13].split(",") if r]
            elif f[0] == "value":
                signal.add_values(int(f[1]), f[2])
    for node in dict.fromkeys(nodes):
        db.add_ecu(canmatrix.Ecu(node))
    out = io.BytesIO()
    canmatrix.formats.dump(db, out, "dbc")
    with open(out_path, "wb") as f:
        f.write(out.getvalue())


def load(path):
    return canmatrix.formats.loadp_flat(path)


def signal_type(signal):
    if signal.is_float:
        return "f" if signal.size == 32 else "d"
    return "s" if signal.is_signed else "u"


def mux_of(signal):
    if signal.is_multiplexer:
        return "M"
    if signal.mux_val is not None:
        return "m%d" % signal.mux_val
    return "-"


def dump(path, out_path):
    db = load(path)
    lines = []
    frames = sorted(db.frames, key=lambda fr: (fr.arbitration_id.id, fr.arbitration_id.extended))
    for fr in frames:
        lines.append("frame %d ext=%d name=%s size=%d tx=%s comment=%s" % (
            fr.arbitration_id.id, 1 if fr.arbitration_id.extended else 0, fr.name, fr.size,
            ",".join(fr.transmitters), visible(fr.comment)))
        for s in sorted(fr.signals, key=lambda sig: sig.name.encode()):
            lines.append("signal %s start=%d size=%d le=%d type=%s factor=%s offset=%s min=%s max=%s unit=%s mux=%s "
                         "rx=%s comment=%s" % (
                             s.name, dbc_start(s), s.size, 1 if s.is_little_endian else 0, signal_type(s),
                             number(s.factor), number(s.offset), number(s.min), number(s.max), visible(s.unit),
                             mux_of(s), ",".join(s.receivers), visible(s.comment)))
            for value in sorted(s.values, key=int):
                lines.append("value %s %s %s" % (s.name, number(int(value)), visible(s.values[value])))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))


def decode(path, frames_path, out_path):
    db = load(path)
    lines = []
    with open(frames_path, encoding="ascii") as frames:
        for line in frames.read().split("\n"):
            if not line:
                continue
            index, ident, ext, payload = line.split(" ")
            fr = db.frame_by_id(canmatrix.ArbitrationId(int(ident), extended=ext == "1"))
            decoded = fr.decode(bytes.fromhex(payload))
            for name in sorted(decoded, key=lambda n: n.encode()):
                d = decoded[name]
                lines.append("%s %s raw=%s phys=%s" % (index, name, number(d.raw_value), number(d.phys_value)))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))


if __name__ == "__main__":
    {"write": write, "dump": dump, "decode": decode}[sys.argv[1]](*sys.argv[2:])
