#!/usr/bin/python3
"""Writes AUTOSAR system descriptions from a DBC file, and what an AUTOSAR reader must load.

usage: arxmlpeer.py FILE.dbc OUTDIR

OUTDIR/canmatrix_3.2.3.arxml and OUTDIR/canmatrix_4.1.0.arxml are canmatrix's own ARXML exports
of the database it reads from FILE.dbc. They carry identifiers with their addressing mode,
lengths, the sending ECU (an OUT frame port), and per signal its start position (the DBC start
bit: the least significant bit of a little-endian signal, the most significant one of a
big-endian one), length, byte order, linear scaling and value table (COMPU-CONST texts). They do
not carry the sign, float types or multiplexing (every signal lies in one plain PDU), they name
each frame "FRAME_" and the DBC name, and only the release 4 file names units (in the signals'
data definition properties).

OUTDIR/layout.arxml is written here from the public AUTOSAR 4 system template and carries all of
the database but float types:
 - one CAN cluster with a conditional of 500 kbit/s and one CAN physical channel; per frame a
   CAN-FRAME-TRIGGERING (IDENTIFIER, CAN-ADDRESSING-MODE) naming a CAN-FRAME of the frame's
   length and the OUT frame port of its first sender;
 - each frame maps one PDU at START-POSITION 0: an I-SIGNAL-I-PDU of its signals, or for a
   multiplexed frame a MULTIPLEXED-I-PDU whose selector field is the DBC multiplexer signal, with
   a static part (a signal PDU of the plain signals) and one dynamic-part alternative per
   multiplexer value (a signal PDU of that value's signals);
 - per signal an I-SIGNAL (LENGTH, data definition properties naming its COMPU-METHOD and a
   DATA-CONSTR of its raw range, signed or unsigned), a SYSTEM-SIGNAL, an I-SIGNAL-TO-I-PDU-MAPPING
   (START-POSITION as above, PACKING-BYTE-ORDER), and a COMPU-METHOD with a linear scale (offset,
   factor over 1), a CLOSED single-value scale per value table entry (its text in COMPU-CONST) and
   a UNIT-REF when the signal has a unit.

OUTDIR/base_types.arxml is the same layout with the sign told the other way the template
offers: no data constraints, and each I-signal's data definition properties name a SW-BASE-TYPE
whose BASE-TYPE-ENCODING is "2C" (two's complement) for a signed signal, "NONE" for an unsigned
one and "IEEE754" for a float.

OUTDIR/NAME.expected lists for each file what a reader of the AUTOSAR layout must load, from
canmatrix's reading of FILE.dbc and what each file carries, in the lines of fibexpeer.py:
  frame <id, bit 31 for extended> name=<name> dlc=<bytes> tx=<sender>
  signal <frame id> <name> start=<n> size=<n> le=<0|1> type=<s|u|f|d> factor=<%.17g>
         offset=<%.17g> unit=<unit> mux=<-|M|m<n>>                                 (one line)
  value <frame id> <signal> <%.17g> <text>
The sender is the frame's first sender, empty without one. A frame's multiplexer switch becomes
the signal "Message_<frame>_multiplexer", unscaled and without unit, sign or value table.

Kept independent of the library under test: the database comes from canmatrix, the layout from
the public AUTOSAR system template; the frames of the test files have at most one sender.
"""
import logging
import os
import sys
from xml.sax.saxutils import escape

logging.disable(logging.CRITICAL)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canmatrix.formats  # noqa: E402
from fibexpeer import frame_id, number, signal_line, value_type, write_lines  # noqa: E402

AR4_NAMESPACE = "http://autosar.org/schema/r4.0"


def sender(frame):
    return frame.transmitters[0] if frame.transmitters else ""


def element(name, content, **attributes):
    attrs = "".join(' %s="%s"' % (k.replace("_", "-"), escape(v)) for k, v in attributes.items())
    return "<%s%s>%s</%s>" % (name, attrs, content, name)


def short(name):
    return element("SHORT-NAME", escape(name))


def ref(name, dest, path):
    return element(name, escape(path), DEST=dest)


def package(name, elements, subpackages=""):
    sub = element("AR-PACKAGES", subpackages) if subpackages else ""
    return element("AR-PACKAGE", short(name) + element("ELEMENTS", elements) + sub)


def byte_order(signal):
    return "MOST-SIGNIFICANT-BYTE-LAST" if signal.is_little_endian else "MOST-SIGNIFICANT-BYTE-FIRST"


def is_switch(signal):
    return signal.multiplex == "Multiplexor"


def is_multiplexed(signal):
    return signal.multiplex is not None and not is_switch(signal)


class Layout:
    def __init__(self, db, base_types=False):
        self.db = db
        self.units = {}
        # The sign by the base type's encoding in place of a data constraint's lower limit.
        self.base_types = base_types
        self.types = {}

    def base_type(self, signal):
        size = int(signal.size)
        if signal.is_float:
            name, encoding = "float%d" % size, "IEEE754"
        elif signal.is_signed:
            name, encoding = "sint%d" % size, "2C"
        else:
            name, encoding = "uint%d" % size, "NONE"
        self.types[name] = element("SW-BASE-TYPE", short(name) + element("CATEGORY", "FIXED_LENGTH")
                                   + element("BASE-TYPE-SIZE", str(size))
                                   + element("BASE-TYPE-ENCODING", encoding))
        return "/BaseTypes/" + name

    def unit(self, text):
        if text not in self.units:
            self.units[text] = "Unit_%d" % len(self.units)
        return "/Units/" + self.units[text]

    def signal_elements(self, frame, signal):
        """The I-signal, system signal, computation method and data constraint of a signal."""
        path = "%s/%s" % (frame.name, signal.name)
        size = int(signal.size)
        if signal.is_signed:
            low, high = -(1 << (size - 1)), (1 << (size - 1)) - 1
        else:
            low, high = 0, (1 << size) - 1
        if self.base_types:
            props = element("SW-DATA-DEF-PROPS-CONDITIONAL",
                            ref("BASE-TYPE-REF", "SW-BASE-TYPE", self.base_type(signal))
                            + ref("COMPU-METHOD-REF", "COMPU-METHOD", "/CompuMethods/%s" % path))
        else:
            props = element("SW-DATA-DEF-PROPS-CONDITIONAL",
                            ref("COMPU-METHOD-REF", "COMPU-METHOD", "/CompuMethods/%s" % path)
                            + ("" if signal.is_float
                               else ref("DATA-CONSTR-REF", "DATA-CONSTR", "/DataConstrs/%s" % path)))
        isignal = element("I-SIGNAL", short(signal.name) + element("LENGTH", str(size))
                          + element("NETWORK-REPRESENTATION-PROPS", element("SW-DATA-DEF-PROPS-VARIANTS", props))
                          + ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/SystemSignals/%s" % path))
        system = element("SYSTEM-SIGNAL", short(signal.name) + element("DYNAMIC-LENGTH", "false"))
        scales = [element("COMPU-SCALE", element("LOWER-LIMIT", str(int(k)), INTERVAL_TYPE="CLOSED")
                          + element("UPPER-LIMIT", str(int(k)), INTERVAL_TYPE="CLOSED")
                          + element("COMPU-CONST", element("VT", escape(v))))
                  for k, v in sorted(signal.values.items(), key=lambda kv: int(kv[0]))]
        scales.append(element("COMPU-SCALE", element("COMPU-RATIONAL-COEFFS",
                      element("COMPU-NUMERATOR", element("V", number(signal.offset)) + element("V", number(signal.factor)))
                      + element("COMPU-DENOMINATOR", element("V", "1")))))
        unit = ref("UNIT-REF", "UNIT", self.unit(signal.unit)) if signal.unit else ""
        method = element("COMPU-METHOD", short(signal.name) + element("CATEGORY", "SCALE_LINEAR_AND_TEXTTABLE") + unit
                         + element("COMPU-INTERNAL-TO-PHYS", element("COMPU-SCALES", "".join(scales))))
        constraint = element("DATA-CONSTR", short(signal.name) + element("DATA-CONSTR-RULES", element(
            "DATA-CONSTR-RULE", element("INTERNAL-CONSTRS", element("LOWER-LIMIT", str(low), INTERVAL_TYPE="CLOSED")
                                        + element("UPPER-LIMIT", str(high), INTERVAL_TYPE="CLOSED")))))
        return isignal, system, method, constraint

    def signal_pdu(self, name, frame, signals):
        mappings = "".join(element("I-SIGNAL-TO-I-PDU-MAPPING", short(s.name)
                                   + ref("I-SIGNAL-REF", "I-SIGNAL", "/ISignals/%s/%s" % (frame.name, s.name))
                                   + element("PACKING-BYTE-ORDER", byte_order(s))
                                   + element("START-POSITION", str(s.get_startbit(bit_numbering=1))))
                           for s in signals)
        return element("I-SIGNAL-I-PDU", short(name) + element("LENGTH", str(int(frame.size)))
                       + element("I-SIGNAL-TO-PDU-MAPPINGS", mappings))

    def write(self, path):
        triggerings, frames, pdus, ecus = [], [], [], {}
        isignals, systems, methods, constraints = {}, {}, {}, {}
        for frame in self.db.frames:
            name = frame.name
            extended = frame.arbitration_id.extended
            ports = ""
            if frame.transmitters:
                ecus.setdefault(sender(frame), []).append(name)
                ports = element("FRAME-PORT-REFS", ref("FRAME-PORT-REF", "FRAME-PORT",
                                                       "/Ecus/%s/Connector/FP_%s" % (sender(frame), name)))
            triggerings.append(element("CAN-FRAME-TRIGGERING", short("FT_" + name) + ports
                                       + ref("FRAME-REF", "CAN-FRAME", "/Frames/" + name)
                                       + element("CAN-ADDRESSING-MODE", "EXTENDED" if extended else "STANDARD")
                                       + element("IDENTIFIER", str(frame.arbitration_id.id))))
            switch = [s for s in frame.signals if is_switch(s)]
            if switch:
                sel = switch[0]
                plain = [s for s in frame.signals if s.multiplex is None]
                codes = sorted({int(s.multiplex) for s in frame.signals if is_multiplexed(s)})
                alternatives = ""
                for code in codes:
                    pdu = "Pdu_%s_%d" % (name, code)
                    pdus.append(self.signal_pdu(pdu, frame, [s for s in frame.signals
                                                             if is_multiplexed(s) and int(s.multiplex) == code]))
                    alternatives += element("DYNAMIC-PART-ALTERNATIVE", ref("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/" + pdu)
                                            + element("INITIAL-DYNAMIC-PART", "false")
                                            + element("SELECTOR-FIELD-CODE", str(code)))
                pdus.append(self.signal_pdu("Pdu_%s_static" % name, frame, plain))
                pdus.append(element("MULTIPLEXED-I-PDU", short("Pdu_" + name) + element("LENGTH", str(int(frame.size)))
                                    + element("DYNAMIC-PARTS", element("DYNAMIC-PART", element(
                                        "DYNAMIC-PART-ALTERNATIVES", alternatives)))
                                    + element("SELECTOR-FIELD-BYTE-ORDER", byte_order(sel))
                                    + element("SELECTOR-FIELD-LENGTH", str(int(sel.size)))
                                    + element("SELECTOR-FIELD-START-POSITION", str(sel.get_startbit(bit_numbering=1)))
                                    + element("STATIC-PARTS", element("STATIC-PART", ref(
                                        "I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/Pdu_%s_static" % name)))))
                dest = "MULTIPLEXED-I-PDU"
            else:
                pdus.append(self.signal_pdu("Pdu_" + name, frame, frame.signals))
                dest = "I-SIGNAL-I-PDU"
            frames.append(element("CAN-FRAME", short(name) + element("FRAME-LENGTH", str(int(frame.size)))
                                  + element("PDU-TO-FRAME-MAPPINGS", element(
                                      "PDU-TO-FRAME-MAPPING", short("Mapping") + element(
                                          "PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-LAST")
                                      + ref("PDU-REF", dest, "/Pdus/Pdu_" + name) + element("START-POSITION", "0")))))
            for signal in frame.signals:
                if is_switch(signal):
                    continue
                parts = self.signal_elements(frame, signal)
                for table, part in zip((isignals, systems, methods, constraints), parts):
                    table.setdefault(name, []).append(part)

        def by_frame(table):
            return "".join(package(name, "".join(parts)) for name, parts in table.items())

        def ecu_instance(ecu, sent):
            ports = "".join(element("FRAME-PORT", short("FP_" + f) + element("COMMUNICATION-DIRECTION", "OUT"))
                            for f in sent)
            connector = element("CAN-COMMUNICATION-CONNECTOR",
                                short("Connector") + element("ECU-COMM-PORT-INSTANCES", ports))
            return element("ECU-INSTANCE", short(ecu) + element("CONNECTORS", connector))

        ecu_elements = "".join(ecu_instance(ecu, sent) for ecu, sent in ecus.items())
        units = "".join(element("UNIT", short(uid) + element("DISPLAY-NAME", escape(text)))
                        for text, uid in self.units.items())
        cluster = element("CAN-CLUSTER", short("CAN") + element("CAN-CLUSTER-VARIANTS", element(
            "CAN-CLUSTER-CONDITIONAL", element("BAUDRATE", "500000") + element("PHYSICAL-CHANNELS", element(
                "CAN-PHYSICAL-CHANNEL", short("Channel") + element("FRAME-TRIGGERINGS", "".join(triggerings)))))))
        text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<AUTOSAR xmlns="%s" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                'xsi:schemaLocation="%s AUTOSAR_4-2-2.xsd">' % (AR4_NAMESPACE, AR4_NAMESPACE)
                + element("AR-PACKAGES", package("Clusters", cluster) + package("Frames", "".join(frames))
                          + package("Pdus", "".join(pdus)) + package("Ecus", ecu_elements)
                          + package("ISignals", "", by_frame(isignals))
                          + package("SystemSignals", "", by_frame(systems))
                          + package("CompuMethods", "", by_frame(methods))
                          + ("" if self.base_types else package("DataConstrs", "", by_frame(constraints)))
                          + (package("BaseTypes", "".join(self.types[name] for name in sorted(self.types)))
                             if self.base_types else "")
                          + package("Units", units))
                + "</AUTOSAR>\n")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def expected(db, carries):
    """What a reader loads from a file that carries the features named in carries."""
    lines = []
    for frame in db.frames:
        fid = frame_id(frame)
        name = frame.name if "names" in carries else "FRAME_" + frame.name
        lines.append("frame %d name=%s dlc=%d tx=%s" % (fid, name, int(frame.size), sender(frame)))
        for signal in frame.signals:
            start = signal.get_startbit(bit_numbering=1)
            if is_switch(signal) and "multiplexing" in carries:
                lines.append(signal_line(fid, "Message_%s_multiplexer" % name, start, signal, "u", 1, 0, "", "M"))
                continue
            mux = "-"
            if is_multiplexed(signal) and "multiplexing" in carries:
                mux = "m%d" % int(signal.multiplex)
            kind = "u"
            if "sign" in carries and not signal.is_float:
                kind = value_type(signal)
            unit = (signal.unit or "") if "units" in carries else ""
            lines.append(signal_line(fid, signal.name, start, signal, kind, signal.factor, signal.offset, unit, mux))
            for value, text in signal.values.items():
                lines.append("value %d %s %s %s" % (fid, signal.name, number(value), text))
    return lines


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: arxmlpeer.py FILE.dbc OUTDIR")
    matrices = canmatrix.formats.loadp(sys.argv[1], dbcImportEncoding="utf-8", dbcImportCommentEncoding="utf-8")
    if len(matrices) != 1:
        sys.exit("expected one database, found %d" % len(matrices))
    db = next(iter(matrices.values()))
    if any(len(frame.transmitters) > 1 for frame in db.frames):
        sys.exit("a frame has several senders")
    outdir = sys.argv[2]
    for version, carries in (("3.2.3", set()), ("4.1.0", {"units"})):
        with open(os.path.join(outdir, "canmatrix_%s.arxml" % version), "wb") as out:
            canmatrix.formats.dump(matrices, out, "arxml", arVersion=version)
        write_lines(os.path.join(outdir, "canmatrix_%s.expected" % version), expected(db, carries))
    for name, base_types in (("layout", False), ("base_types", True)):
        Layout(db, base_types).write(os.path.join(outdir, name + ".arxml"))
        write_lines(os.path.join(outdir, name + ".expected"), expected(db, {"names", "units", "sign", "multiplexing"}))


if __name__ == "__main__":
    main()
