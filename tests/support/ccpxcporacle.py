#!/usr/bin/python3
"""Oracle of CCP and XCP measurements: physical values of DTOs decoded from the two device files.

Written from the CCP protocol and the published layouts of the logger's CCPXCPMeasurement.xml
and CCPXCPConfiguration.xml alone, never from the writer's code:

  - a DTO's first byte is its PID; a DAQ list covers PIDs firstPID .. firstPID + daqLength - 1
    (firstPID in hex), ODT = PID - firstPID; 0xFF is a command return (byte 1 return code,
    byte 2 counter, data from byte 3 on) answering the last command, one at a time; with
    return code 0 it carries the polled memory when that command was SHORT_UP (0x0F):
    byte 2 size, byte 3 address extension, bytes 4-7 address in the protocol byte order;
    0xFE is an event message, which answers no command;
  - XCP (a device the files list as XCPDevice, packets on CAN or Ethernet, the packet without
    its transport header): byte 0 is the PID; a DAQ list of absolute ODT numbers covers PIDs
    firstPID .. firstPID + daqLength - 1 (without time stamps); with relative ODT numbers and
    the DAQ list in a byte (identificationFieldType RELATIVE_ODT_ABSOLUTE_DAQ_BYTE) the PID is
    the ODT, byte 1 the DAQ list and the elements follow;
    0xFF is a positive response (data from byte 1 on); it answers a SHORT_UPLOAD (0xF4) request
    when that was the last command: byte 1 size, byte 3 address extension, bytes 4-7 address in
    the protocol byte order; every other command (CONNECT, GET_DAQ_CLOCK, ...) is answered by
    a response that carries no signal;
  - the cyclic signals of an ODT lie back to back after the PID in ascending odtElementNo,
    each in the size of its dataType, in the device's commonByteOrder (Intel when the device
    names none, as protocolByteOrder);
  - a polled signal is the answer's first data bytes when address, extension and size match;
  - bitMask: mask, then shift right by the explicit count (left when the direction says so) or
    by the mask's trailing zero bits; signExtend from the highest bit the shifted mask keeps;
  - computation methods: linear physical = factor * raw + offset; rational functions give
    internal = (A x^2 + B x + C) / (D x^2 + E x + F), solved for x when A = D = 0; verbal tables
    map a raw value to its text, verbal range tables a value in inValueMin .. inValueMax to
    its text and any other to the default text; none or identical: the raw value;
  - time: (frame time - first measured frame's time) in units of 10 us, as seconds; with
    --absolute the frame's own time in microseconds.

Frames file, one per line:  cro|dto TIME_US CAN_ID HEXBYTES

Prints per signal with data, in signal order:  NAME v1 v2 ...  and  time:NAME t1 t2 ...
(numbers as "%.12g", texts with their blanks as "_").

Usage: ccpxcporacle.py [--absolute] MEASUREMENT.xml CONFIGURATION.xml DEVICE_ID FRAMES
"""

import sys
import xml.etree.ElementTree as ET

SIZES = {"UBYTE": 1, "SBYTE": 1, "UWORD": 2, "SWORD": 2, "ULONG": 4, "SLONG": 4, "FLOAT32_IEEE": 4,
         "A_UINT64": 8, "A_INT64": 8, "FLOAT64_IEEE": 8}
SIGNED = {"SBYTE", "SWORD", "SLONG", "A_INT64"}


def local(tag):
    return tag.rsplit("}", 1)[-1]


def child(node, name):
    for c in node:
        if local(c.tag) == name:
            return c
    return None


def children(node, name):
    return [c for c in node if local(c.tag) == name]


def text(node, name, default=None):
    c = child(node, name)
    return c.text.strip() if c is not None and c.text is not None else default


def device(root, kind, dev_id):
    for d in children(root, kind):
        if int(text(d, "deviceID")) == dev_id:
            return d
    for group in root:
        for d in children(group, kind):
            if int(text(d, "deviceID")) == dev_id:
                return d
    return None


def num(v):
    if isinstance(v, str):
        return v.replace(" ", "_")
    if isinstance(v, int):
        return str(v)
    return "%.12g" % v


class Signal:
    def __init__(self, node, daq):
        self.no = int(text(node, "signalNo"))
        self.name = text(node, "name")
        self.dtype = text(node, "dataType")
        self.size = SIZES[self.dtype]
        self.mode = text(child(node, "execution"), "mode")
        addr = text(child(node, "address"), "addressU32", "0")
        self.address = int(addr, 16)
        self.extension = int(text(child(node, "address"), "extension", "0"))
        self.odt = int(text(node, "odtNo", "0"))
        self.element = int(text(node, "odtElementNo", "0"))
        self.method = text(node, "compuMethodRef")
        self.daq = daq
        bm = child(node, "bitMask")
        self.mask = int(text(bm, "mask"), 16) if bm is not None else 0
        self.sign_extend = bm is not None and text(bm, "signExtend", "false") == "true"
        self.shift = None
        self.shift_left = False
        if bm is not None and child(bm, "shift") is not None:
            s = child(bm, "shift")
            self.shift = int(s.text.strip())
            self.shift_left = s.get("direction") == "left"
        self.values = []
        self.times = []

    def raw(self, data, little):
        value = int.from_bytes(bytes(data[:self.size]), "little" if little else "big")
        if self.mask:
            value &= self.mask
            if self.shift is None:
                shift = (self.mask & -self.mask).bit_length() - 1
                value >>= shift
                kept = self.mask >> shift
            elif self.shift_left:
                value <<= self.shift
                kept = self.mask << self.shift
            else:
                value >>= self.shift
                kept = self.mask >> self.shift
            if self.sign_extend and kept:
                top = kept.bit_length() - 1
                if value >> top & 1:
                    value -= 1 << (top + 1)
            return value
        if self.dtype in SIGNED and value >> (8 * self.size - 1):
            value -= 1 << (8 * self.size)
        return value


def methods(dev):
    out = {}
    tabs = {}
    holder = child(dev, "compuTabs")
    for conv in (children(holder, "conversion") if holder is not None else []):
        verbal = child(conv, "compuTabVerbal")
        ranges = child(conv, "compuTabVerbalRange")
        if verbal is not None:
            table = {float(text(r, "inValue")): text(r, "outValue") for r in children(verbal, "compuTabRow")}
            tabs[text(conv, "id")] = lambda x, t=table: t.get(float(x), x)
        elif ranges is not None:
            rows = [(float(text(r, "inValueMin")), float(text(r, "inValueMax")), text(r, "outValue"))
                    for r in children(ranges, "compuTabRow")]
            tabs[text(conv, "id")] = lambda x, rows=rows, d=text(ranges, "defaultValue"): next(
                (t for low, high, t in rows if low <= x <= high), d)
    holder = child(dev, "compuMethods")
    for conv in (children(holder, "conversion") if holder is not None else []):
        ident = text(conv, "id")
        lin = child(conv, "compuMethodLinear")
        rat = child(conv, "compuMethodRatFunc")
        tab = child(conv, "compuMethodTab")
        if lin is not None:
            f, o = float(text(lin, "factor")), float(text(lin, "offset"))
            out[ident] = lambda x, f=f, o=o: f * x + o
        elif rat is not None:
            c = {k: float(text(rat, "coeff" + k)) for k in "ABCDEF"}
            # internal i = (B x + C) / (E x + F)  ->  x = (C - F i) / (E i - B)
            out[ident] = lambda i, c=c: (c["C"] - c["F"] * i) / (c["E"] * i - c["B"])
        elif tab is not None:
            out[ident] = tabs.get(text(tab, "compuTabRef"), lambda x: x)
    return out


def main(meas_path, conf_path, dev_id, frames_path, absolute=False):
    xcp = device(ET.parse(meas_path).getroot(), "CCPDevice", dev_id) is None
    kind = "XCPDevice" if xcp else "CCPDevice"
    meas = device(ET.parse(meas_path).getroot(), kind, dev_id)
    conf = device(ET.parse(conf_path).getroot(), kind, dev_id)
    identification = text(meas, "identificationFieldType", "ABSOLUTE_ODT_NUMBER") if xcp else "ABSOLUTE_ODT_NUMBER"
    if identification not in ("ABSOLUTE_ODT_NUMBER", "RELATIVE_ODT_ABSOLUTE_DAQ_BYTE"):
        sys.exit("XCP identification %s is not decoded here" % identification)
    little = text(conf, "commonByteOrder", "Intel") == "Intel"
    proto_little = text(conf, "protocolByteOrder", "Intel") == "Intel"
    lists = []
    signals = []
    measurement = child(meas, "measurement")
    for daq in children(measurement, "xcpDaq" if xcp else "ccpDaq"):
        lists.append((int(text(daq, "daqNo")), int(text(daq, "firstPID", "0"), 16), int(text(daq, "daqLength", "1"))))
        signals += [Signal(s, int(text(daq, "daqNo"))) for s in children(daq, "signal")]
    signals += [Signal(s, None) for s in children(measurement, "signal")]
    signals.sort(key=lambda s: s.no)
    convert = methods(meas)
    first = None
    pending = None
    for line in open(frames_path):
        kind, t, _, hexbytes = line.split()
        t = int(t)
        data = list(bytes.fromhex(hexbytes))
        if kind == "cro":
            pending = None
            if data[0] == (0xF4 if xcp else 0x0F):
                size = data[1] if xcp else data[2]
                pending = (int.from_bytes(bytes(data[4:8]), "little" if proto_little else "big"), data[3], size)
            continue
        taken = []
        if xcp and data[0] >= 0xFC:
            if data[0] == 0xFF and pending is not None:
                taken = [(s, data[1:]) for s in signals
                         if s.mode != "cyclic" and (s.address, s.extension, s.size) == pending]
            pending = None
        elif not xcp and data[0] == 0xFF:
            if data[1] == 0 and pending is not None:
                taken = [(s, data[3:]) for s in signals
                         if s.mode != "cyclic" and (s.address, s.extension, s.size) == pending]
            pending = None
        elif not xcp and data[0] == 0xFE:
            continue
        elif identification == "RELATIVE_ODT_ABSOLUTE_DAQ_BYTE":
            cyclic = sorted((s for s in signals if s.mode == "cyclic" and s.daq == data[1] and s.odt == data[0]),
                            key=lambda s: s.element)
            pos = 2
            for s in cyclic:
                taken.append((s, data[pos:]))
                pos += s.size
        else:
            for daq_no, first_pid, length in sorted(lists):
                if first_pid <= data[0] < first_pid + length:
                    odt = data[0] - first_pid
                    cyclic = sorted((s for s in signals if s.mode == "cyclic" and s.daq == daq_no and s.odt == odt),
                                    key=lambda s: s.element)
                    pos = 1
                    for s in cyclic:
                        taken.append((s, data[pos:]))
                        pos += s.size
                    break
        if not taken:
            continue
        if first is None:
            first = t
        for s, payload in taken:
            raw = s.raw(payload, little)
            fn = convert.get(s.method)
            s.values.append(fn(raw) if fn else raw)
            s.times.append(t if absolute else ((t - first) // 10) * 1e-5)
    for s in signals:
        if s.values:
            print(" ".join([s.name] + [num(v) for v in s.values]))
            print(" ".join(["time:" + s.name] + [num(v) for v in s.times]))


if __name__ == "__main__":
    absolute = sys.argv[1:2] == ["--absolute"]
    args = sys.argv[2:] if absolute else sys.argv[1:]
    main(args[0], args[1], int(args[2]), args[3], absolute)
