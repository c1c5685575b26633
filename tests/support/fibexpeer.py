#!/usr/bin/python3
"""Writes FIBEX files from a DBC file, and what a FIBEX reader must load from each.

usage: fibexpeer.py FILE.dbc OUTDIR
       fibexpeer.py packaged:NAME.dbc OUTDIR   (a database that canmatrix's package holds, such
                                                as its J1939 database j1939.dbc)

OUTDIR/canmatrix.xml is canmatrix's own FIBEX export of the database it reads from FILE.dbc. It
carries identifiers, lengths, senders, signal positions, lengths, byte orders, factors, offsets
and units, but no sign or float type, no value tables, no multiplexing and no extended-frame mark;
it names each signal's unit after the signal, writing the DBC's unit as its display name; and it
writes a big-endian signal's BIT-POSITION in canmatrix's own numbering (its "start_bit", the most
significant bit counted from the top of byte 0), which the FIBEX layout reads as the position of
the least significant bit.

OUTDIR/layout.xml is written here from the public FIBEX 3.1 layout and carries all of the database:
 - one CAN cluster (BIT-COUNTING-POLICY MONOTONE, IS-HIGH-LOW-BIT-ORDER false: bit n is bit n mod 8
   of byte n div 8) with one channel; per frame a FRAME-TRIGGERING with IDENTIFIER-VALUE (and
   EXTENDED-ADDRESSING "true" for an extended identifier), a FRAME of the frame's length holding one
   PDU at bit 0;
 - a signal's BIT-POSITION is the position of its least significant bit; IS-HIGH-LOW-BYTE-ORDER
   true for big-endian (Motorola) signals;
 - a multiplexed frame's PDU holds its plain signals and a MULTIPLEXER: the SWITCH (named after the
   DBC's multiplexer signal) and a DYNAMIC-PART with one SWITCHED-PDU-INSTANCE per multiplexer value,
   whose PDU holds that value's signals at their positions in the multiplexed PDU;
 - a CODING per signal: ENCODING SIGNED, UNSIGNED or IEEE-FLOATING-TYPE and BIT-LENGTH; one
   COMPU-METHOD, TEXTTABLE for a signal with a value table (such signals must be unscaled),
   LINEAR with numerator (offset, factor) otherwise, with a UNIT-REF when the signal has a unit;
 - an ECU per sending node with an OUTPUT-PORT per frame it sends.

OUTDIR/canmatrix.expected and OUTDIR/layout.expected list what a reader of the FIBEX layout must
load from each file, from canmatrix's reading of FILE.dbc and what each file carries, one item a
line (sorted):
  frame <id, bit 31 for extended> name=<name> dlc=<bytes> tx=<sender>
  signal <frame id> <name> start=<n> size=<n> le=<0|1> type=<s|u|f|d> factor=<%.17g> offset=<%.17g>
         unit=<unit> mux=<-|M|m<n>>                                               (one line)
  value <frame id> <signal> <%.17g> <text>
Start bits count as in DBC files: bit n is bit n mod 8 of byte n div 8, and a big-endian signal
starts at its most significant bit. The sender is "Unknown sender" for a frame without one, else
the last of its senders in name order. A multiplexer switch is a signal named after the switch
with "_multiplexer" appended, unscaled and without unit, sign or value table.

Kept independent of the library under test: the database comes from canmatrix, the layout from
the public FIBEX schema.
"""
import logging
import os
import sys
from xml.sax.saxutils import escape, quoteattr

logging.disable(logging.CRITICAL)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import canmatrix.formats  # noqa: E402


def mirror(bit):
    """Bit k of a byte becomes bit 7 - k: between LSB-first and MSB-first numbering."""
    return bit - bit % 8 + 7 - bit % 8


def lowest_bit(signal):
    """The position of the signal's least significant bit, bit n being bit n mod 8 of byte n div 8."""
    start = signal.get_startbit(bit_numbering=1)
    if signal.is_little_endian:
        return start
    # Big endian: from the most significant bit the signal runs down its byte, then on at the top
    # of the next byte; counted from the top of byte 0 that is a plain run of size bits.
    return mirror(mirror(start) + int(signal.size) - 1)


def encoding(signal):
    if signal.is_float:
        return "IEEE-FLOATING-TYPE"
    return "SIGNED" if signal.is_signed else "UNSIGNED"


def number(value):
    return "%.17g" % float(value)


class Layout:
    def __init__(self, db):
        self.db = db
        self.signal_elements = []
        self.coding_elements = []
        self.unit_elements = []
        self.pdu_elements = []
        self.units = {}

    def unit_ref(self, unit):
        if not unit:
            return ""
        if unit not in self.units:
            uid = "UNIT_%d" % len(self.units)
            self.units[unit] = uid
            self.unit_elements.append(
                '<ho:UNIT ID=%s><ho:SHORT-NAME>%s</ho:SHORT-NAME><ho:DISPLAY-NAME>%s</ho:DISPLAY-NAME></ho:UNIT>'
                % (quoteattr(uid), uid, escape(unit)))
        return '<ho:UNIT-REF ID-REF=%s/>' % quoteattr(self.units[unit])

    def coding(self, sid, signal):
        if signal.values:
            if float(signal.factor) != 1 or float(signal.offset) != 0:
                sys.exit("signal %s has a value table and a scaling: FIBEX codings hold one of them" % signal.name)
            scales = "".join(
                '<ho:COMPU-SCALE><ho:LOWER-LIMIT INTERVAL-TYPE="CLOSED">%d</ho:LOWER-LIMIT>'
                '<ho:UPPER-LIMIT INTERVAL-TYPE="CLOSED">%d</ho:UPPER-LIMIT><ho:COMPU-CONST><ho:VT>%s</ho:VT>'
                '</ho:COMPU-CONST></ho:COMPU-SCALE>' % (int(k), int(k), escape(v))
                for k, v in sorted(signal.values.items(), key=lambda kv: int(kv[0])))
            method = ('<ho:COMPU-METHOD><ho:SHORT-NAME>table</ho:SHORT-NAME><ho:CATEGORY>TEXTTABLE</ho:CATEGORY>%s'
                      '<ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES>%s</ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS>'
                      '</ho:COMPU-METHOD>' % (self.unit_ref(signal.unit), scales))
        else:
            method = ('<ho:COMPU-METHOD><ho:SHORT-NAME>linear</ho:SHORT-NAME><ho:CATEGORY>LINEAR</ho:CATEGORY>%s'
                      '<ho:COMPU-INTERNAL-TO-PHYS><ho:COMPU-SCALES><ho:COMPU-SCALE>'
                      '<ho:COMPU-RATIONAL-COEFFS><ho:COMPU-NUMERATOR><ho:V>%s</ho:V><ho:V>%s</ho:V>'
                      '</ho:COMPU-NUMERATOR><ho:COMPU-DENOMINATOR><ho:V>1</ho:V></ho:COMPU-DENOMINATOR>'
                      '</ho:COMPU-RATIONAL-COEFFS></ho:COMPU-SCALE></ho:COMPU-SCALES></ho:COMPU-INTERNAL-TO-PHYS>'
                      '</ho:COMPU-METHOD>' % (self.unit_ref(signal.unit), number(signal.offset), number(signal.factor)))
        self.coding_elements.append(
            '<fx:CODING ID="CODING_%s"><ho:SHORT-NAME>CODING_%s</ho:SHORT-NAME>'
            '<ho:CODED-TYPE CATEGORY="STANDARD-LENGTH-TYPE" ENCODING="%s"><ho:BIT-LENGTH>%d</ho:BIT-LENGTH>'
            '</ho:CODED-TYPE><ho:COMPU-METHODS>%s</ho:COMPU-METHODS></fx:CODING>'
            % (sid, sid, encoding(signal), int(signal.size), method))

    def instance(self, frame, signal):
        sid = "%s.%s" % (frame.name, signal.name)
        self.signal_elements.append(
            '<fx:SIGNAL ID="SIG_%s"><ho:SHORT-NAME>%s</ho:SHORT-NAME><fx:CODING-REF ID-REF="CODING_%s"/></fx:SIGNAL>'
            % (sid, escape(signal.name), sid))
        self.coding(sid, signal)
        return ('<fx:SIGNAL-INSTANCE ID="SI_%s"><fx:BIT-POSITION>%d</fx:BIT-POSITION>'
                '<fx:IS-HIGH-LOW-BYTE-ORDER>%s</fx:IS-HIGH-LOW-BYTE-ORDER><fx:SIGNAL-REF ID-REF="SIG_%s"/>'
                '</fx:SIGNAL-INSTANCE>' % (sid, lowest_bit(signal), "false" if signal.is_little_endian else "true", sid))

    def pdu(self, pid, size, instances, multiplexer=""):
        self.pdu_elements.append(
            '<fx:PDU ID="%s"><ho:SHORT-NAME>%s</ho:SHORT-NAME><fx:BYTE-LENGTH>%d</fx:BYTE-LENGTH>'
            '<fx:PDU-TYPE>APPLICATION</fx:PDU-TYPE><fx:SIGNAL-INSTANCES>%s</fx:SIGNAL-INSTANCES>%s</fx:PDU>'
            % (pid, pid, size, "".join(instances), multiplexer))

    def frame_pdu(self, frame):
        size = int(frame.size)
        plain = [s for s in frame.signals if s.multiplex is None]
        switch = [s for s in frame.signals if s.multiplex == "Multiplexor"]
        multiplexer = ""
        if switch:
            sel = switch[0]
            values = sorted({int(s.multiplex) for s in frame.signals if s.multiplex not in (None, "Multiplexor")})
            switched = []
            for value in values:
                pid = "PDU_%s_%d" % (frame.name, value)
                self.pdu(pid, size, [self.instance(frame, s) for s in frame.signals
                                     if s.multiplex not in (None, "Multiplexor") and int(s.multiplex) == value])
                switched.append('<fx:SWITCHED-PDU-INSTANCE ID="SPI_%s"><fx:PDU-REF ID-REF="%s"/>'
                                '<fx:SWITCH-CODE>%d</fx:SWITCH-CODE></fx:SWITCHED-PDU-INSTANCE>' % (pid, pid, value))
            multiplexer = ('<fx:MULTIPLEXER><fx:SWITCH ID="SW_%s"><ho:SHORT-NAME>%s</ho:SHORT-NAME>'
                           '<fx:BIT-POSITION>%d</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>%s'
                           '</fx:IS-HIGH-LOW-BYTE-ORDER><ho:BIT-LENGTH>%d</ho:BIT-LENGTH></fx:SWITCH>'
                           '<fx:DYNAMIC-PART ID="DP_%s"><fx:SWITCHED-PDU-INSTANCES>%s</fx:SWITCHED-PDU-INSTANCES>'
                           '</fx:DYNAMIC-PART></fx:MULTIPLEXER>'
                           % (frame.name, escape(sel.name), lowest_bit(sel),
                              "false" if sel.is_little_endian else "true", int(sel.size), frame.name,
                              "".join(switched)))
        self.pdu("PDU_" + frame.name, size, [self.instance(frame, s) for s in plain], multiplexer)

    def write(self, path):
        triggerings, frames, ecus = [], [], []
        for frame in self.db.frames:
            extended = ' EXTENDED-ADDRESSING="true"' if frame.arbitration_id.extended else ""
            triggerings.append('<fx:FRAME-TRIGGERING ID="FT_%s"><fx:IDENTIFIER><fx:IDENTIFIER-VALUE%s>%d'
                               '</fx:IDENTIFIER-VALUE></fx:IDENTIFIER><fx:FRAME-REF ID-REF="FRAME_%s"/>'
                               '</fx:FRAME-TRIGGERING>' % (frame.name, extended, frame.arbitration_id.id, frame.name))
            frames.append('<fx:FRAME ID="FRAME_%s"><ho:SHORT-NAME>%s</ho:SHORT-NAME><fx:BYTE-LENGTH>%d'
                          '</fx:BYTE-LENGTH><fx:FRAME-TYPE>APPLICATION</fx:FRAME-TYPE><fx:PDU-INSTANCES>'
                          '<fx:PDU-INSTANCE ID="PI_%s"><fx:PDU-REF ID-REF="PDU_%s"/><fx:BIT-POSITION>0'
                          '</fx:BIT-POSITION><fx:IS-HIGH-LOW-BYTE-ORDER>false</fx:IS-HIGH-LOW-BYTE-ORDER>'
                          '</fx:PDU-INSTANCE></fx:PDU-INSTANCES></fx:FRAME>'
                          % (frame.name, escape(frame.name), int(frame.size), frame.name, frame.name))
            self.frame_pdu(frame)
        for ecu in self.db.ecus:
            ports = "".join('<fx:OUTPUT-PORT ID="OP_%s_%s"><fx:FRAME-TRIGGERING-REF ID-REF="FT_%s"/></fx:OUTPUT-PORT>'
                            % (ecu.name, f.name, f.name) for f in self.db.frames if ecu.name in f.transmitters)
            if ports:
                ecus.append('<fx:ECU ID="ECU_%s"><ho:SHORT-NAME>%s</ho:SHORT-NAME><fx:CONNECTORS>'
                            '<fx:CONNECTOR ID="CON_%s"><fx:CHANNEL-REF ID-REF="CHANNEL"/><fx:OUTPUTS>%s</fx:OUTPUTS>'
                            '</fx:CONNECTOR></fx:CONNECTORS></fx:ECU>' % (ecu.name, escape(ecu.name), ecu.name, ports))
        text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<fx:FIBEX xmlns:fx="http://www.asam.net/xml/fbx" xmlns:ho="http://www.asam.net/xml" '
                'xmlns:can="http://www.asam.net/xml/fbx/can" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                'VERSION="3.1.0">\n'
                '<fx:PROJECT ID="PROJECT"><ho:SHORT-NAME>fibexpeer</ho:SHORT-NAME></fx:PROJECT>\n<fx:ELEMENTS>\n'
                '<fx:CLUSTERS><fx:CLUSTER ID="CLUSTER" xsi:type="can:CLUSTER-TYPE"><ho:SHORT-NAME>CAN'
                '</ho:SHORT-NAME><fx:SPEED>500000</fx:SPEED><fx:IS-HIGH-LOW-BIT-ORDER>false'
                '</fx:IS-HIGH-LOW-BIT-ORDER><fx:BIT-COUNTING-POLICY>MONOTONE</fx:BIT-COUNTING-POLICY>'
                '<fx:PROTOCOL xsi:type="can:PROTOCOL-TYPE">CAN</fx:PROTOCOL><fx:CHANNEL-REFS>'
                '<fx:CHANNEL-REF ID-REF="CHANNEL"/></fx:CHANNEL-REFS></fx:CLUSTER></fx:CLUSTERS>\n'
                '<fx:CHANNELS><fx:CHANNEL ID="CHANNEL"><ho:SHORT-NAME>CAN1</ho:SHORT-NAME><fx:FRAME-TRIGGERINGS>'
                + "\n".join(triggerings) + '</fx:FRAME-TRIGGERINGS></fx:CHANNEL></fx:CHANNELS>\n'
                '<fx:ECUS>' + "\n".join(ecus) + '</fx:ECUS>\n'
                '<fx:PDUS>' + "\n".join(self.pdu_elements) + '</fx:PDUS>\n'
                '<fx:FRAMES>' + "\n".join(frames) + '</fx:FRAMES>\n'
                '<fx:SIGNALS>' + "\n".join(self.signal_elements) + '</fx:SIGNALS>\n</fx:ELEMENTS>\n'
                '<fx:PROCESSING-INFORMATION>\n<ho:UNIT-SPEC><ho:UNITS>' + "".join(self.unit_elements)
                + '</ho:UNITS></ho:UNIT-SPEC>\n<fx:CODINGS>' + "\n".join(self.coding_elements)
                + '</fx:CODINGS>\n</fx:PROCESSING-INFORMATION>\n</fx:FIBEX>\n')
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def value_type(signal):
    if signal.is_float:
        return "f" if int(signal.size) == 32 else "d"
    return "s" if signal.is_signed else "u"


def frame_id(frame):
    return frame.arbitration_id.id | (0x80000000 if frame.arbitration_id.extended else 0)


def sender(frame):
    return sorted(frame.transmitters)[-1] if frame.transmitters else "Unknown sender"


def signal_line(fid, name, start, signal, kind, factor, offset, unit, mux):
    return "signal %d %s start=%d size=%d le=%d type=%s factor=%s offset=%s unit=%s mux=%s" % (
        fid, name, start, int(signal.size), 1 if signal.is_little_endian else 0, kind, number(factor),
        number(offset), unit, mux)


def expected_layout(db):
    lines = []
    for frame in db.frames:
        fid = frame_id(frame)
        lines.append("frame %d name=%s dlc=%d tx=%s" % (fid, frame.name, int(frame.size), sender(frame)))
        for signal in frame.signals:
            start = signal.get_startbit(bit_numbering=1)
            if signal.multiplex == "Multiplexor":
                lines.append(signal_line(fid, signal.name + "_multiplexer", start, signal, "u", 1, 0, "", "M"))
                continue
            mux = "-" if signal.multiplex is None else "m%d" % int(signal.multiplex)
            lines.append(signal_line(fid, signal.name, start, signal, value_type(signal), signal.factor,
                                     signal.offset, signal.unit or "", mux))
            for value, text in signal.values.items():
                lines.append("value %d %s %s %s" % (fid, signal.name, number(value), text))
    return lines


def expected_canmatrix(db):
    lines = []
    for frame in db.frames:
        fid = frame.arbitration_id.id | (0x80000000 if frame.arbitration_id.id > 0x7FF else 0)
        lines.append("frame %d name=%s dlc=%d tx=%s" % (fid, frame.name, int(frame.size), sender(frame)))
        for signal in frame.signals:
            position = int(signal.start_bit)  # what canmatrix writes as BIT-POSITION
            if signal.is_little_endian:
                start = position
            else:
                # Read as the least significant bit: the most significant one lies size - 1 bits
                # before it, counted from the top of byte 0; before byte 0 the signal is no signal.
                top = mirror(position) - (int(signal.size) - 1)
                if top < 0:
                    continue
                start = mirror(top)
            lines.append(signal_line(fid, signal.name, start, signal, "u", signal.factor, signal.offset,
                                     signal.unit or signal.name, "-"))
    return lines


def write_lines(path, lines):
    with open(path, "w", encoding="utf-8") as out:
        for line in sorted(lines):
            out.write(line + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: fibexpeer.py FILE.dbc|packaged:NAME.dbc OUTDIR")
    source = sys.argv[1]
    if source.startswith("packaged:"):
        source = os.path.join(os.path.dirname(os.path.abspath(canmatrix.__file__)), source[len("packaged:"):])
    matrices = canmatrix.formats.loadp(source, dbcImportEncoding="utf-8", dbcImportCommentEncoding="utf-8")
    if len(matrices) != 1:
        sys.exit("expected one database, found %d" % len(matrices))
    db = next(iter(matrices.values()))
    outdir = sys.argv[2]
    with open(os.path.join(outdir, "canmatrix.xml"), "wb") as out:
        canmatrix.formats.dump(db, out, "fibex")
    Layout(db).write(os.path.join(outdir, "layout.xml"))
    write_lines(os.path.join(outdir, "layout.expected"), expected_layout(db))
    write_lines(os.path.join(outdir, "canmatrix.expected"), expected_canmatrix(db))


if __name__ == "__main__":
    main()
