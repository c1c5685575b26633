#!/usr/bin/python3
"""Fixtures and independent checks of the CCP/XCP measurement set-up.

usage: ccpxcpsetup.py write FOLDER SCENARIO     the two input files of a scenario
       ccpxcpsetup.py dbc XMLFOLDER DBCFOLDER   every DBC file against the layout computed here
       ccpxcpsetup.py seq XMLFOLDER             CCPXCPSequence.xml decoded command by command
       ccpxcpsetup.py false XMLFOLDER           the false measure signals expected, "device signal reason"
       ccpxcpsetup.py summary DBCFILE           canmatrix's view: "id signal mux bits" a line, sorted

Written from the public layouts, never from the library under test:
  - the two XML files follow their schemas (data/xsd);
  - the layout of a DAQ data frame follows CCP 2.1 / XCP on CAN: byte 0 the packet identifier
    (first PID of the list + ODT number), ODT 0 of an XCP list with time stamps then the time
    stamp, then the ODT's elements one after another; a signal's bits come from its bit mask;
  - the DBC files are read with canmatrix, and every measured value is checked by encoding a
    value into a frame here and decoding it with canmatrix;
  - the command bytes are decoded with the command tables of CCP 2.1 and XCP below.
Prints what differs and exits with 1; prints "ok" and exits with 0 otherwise.
"""
import glob
import os
import struct
import sys
import xml.etree.ElementTree as ET

NS = "http://www.ostrelin.com/krnx"

# ---------------------------------------------------------------------------------------------
# Scenarios: plain Python values, turned into the two files below.

SIZES = {"UBYTE": 1, "SBYTE": 1, "UWORD": 2, "SWORD": 2, "ULONG": 4, "SLONG": 4, "FLOAT32_IEEE": 4,
         "A_UINT64": 8, "A_INT64": 8, "FLOAT64_IEEE": 8}
SIGNED = {"SBYTE", "SWORD", "SLONG", "A_INT64"}
TS_BYTES = {"NO": 0, "BYTE": 1, "WORD": 2, "DWORD": 4}


def sig(no, short, dtype, mode="cyclic", odt=0, elem=0, addr=0x1000, mask=None, sign_extend=False,
        shift=None, interval=None, comment="", compu=None, start="loggerStartup"):
    return dict(no=no, short=short, dtype=dtype, mode=mode, odt=odt, elem=elem, addr=addr, mask=mask,
                sign_extend=sign_extend, shift=shift, interval=interval, comment=comment, compu=compu,
                start=start)


def ccp_device(dev_id, name, daqs, daq_transports, signals, compu=(), tabs=(), active=True,
               common_le=False, protocol_le=True, transport=1):
    return dict(kind="ccp", id=dev_id, name=name, daqs=daqs, daq_transports=daq_transports, signals=signals,
                compu=list(compu), tabs=list(tabs), active=active, common_le=common_le, protocol_le=protocol_le,
                transport=transport)


def xcp_device(dev_id, name, transport, daqs, daq_transports, signals, compu=(), tabs=(), active=True,
               common_le=True, protocol_le=True, ident="ABSOLUTE_ODT_NUMBER", timestamp="NO", max_cto=8,
               max_dto=8):
    return dict(kind="xcp", id=dev_id, name=name, transport=transport, daqs=daqs, daq_transports=daq_transports,
                signals=signals, compu=list(compu), tabs=list(tabs), active=active, common_le=common_le,
                protocol_le=protocol_le, ident=ident, timestamp=timestamp, max_cto=max_cto, max_dto=max_dto)


def daq(no, name, transport, first_pid, event=0, timestamp=False):
    return dict(no=no, name=name, transport=transport, first_pid=first_pid, event=event, timestamp=timestamp)


def mixed():
    """CCP on CAN, XCP on CAN, CAN FD and Ethernet; 29-bit identifiers; value tables."""
    motor = ccp_device(
        0, "Motor",
        daqs=[daq(0, "A", 1, 0x10), daq(1, "B", 1, 0x20), daq(2, "C", 2, 0x30)],
        daq_transports=[(1, 0x300, "standard"), (2, 0x1234567, "extended")],
        signals=[
            sig(1, "nEng", "UWORD", odt=0, elem=0, addr=0x40001000, compu="CM_rpm", comment='say "rpm"'),
            sig(2, "gearNibble", "UBYTE", odt=0, elem=1, addr=0x40001002, mask=0xF0),
            sig(3, "odoKm", "ULONG", odt=0, elem=2, addr=0x40001004),
            sig(4, "tCool", "SWORD", odt=1, elem=0, addr=0x40001010, mask=0x0FF0),
            sig(5, "flagsSigned", "UBYTE", odt=0, elem=0, addr=0x40002000, mask=0x0F, sign_extend=True),
            sig(6, "uBatt", "UWORD", odt=0, elem=1, addr=0x40002002),
            sig(7, "cntA", "ULONG", odt=0, elem=0, addr=0x40003000),
            sig(8, "cntTooFar", "ULONG", odt=0, elem=1, addr=0x40003004),
            sig(9, "gearPos", "UBYTE", mode="polling", interval=100, addr=0x40004000, compu="CM_gear"),
            sig(10, "vinWord", "SLONG", mode="single", addr=0x40004010),
        ],
        compu=[("CM_rpm", "linear", (0.25, 0.0, "1/min")), ("CM_gear", "tab", "VT_gear")],
        tabs=[("VT_gear", "verbal", [(0, "P"), (1, "R"), (2, "N"), (3, "D")])])
    # daq list of each signal
    for s, d in zip(motor["signals"], [0, 0, 0, 0, 1, 1, 2, 2, None, None]):
        s["daq"] = d
    # A mask above the data type's bits.
    motor["signals"].append(dict(sig(11, "wideMask", "UBYTE", odt=1, elem=0, addr=0x40002010, mask=0x100), daq=1))
    gearbox = xcp_device(
        4, "Gearbox", 2, timestamp="WORD",
        daqs=[daq(0, "Dyn_DAQ_0", 1, 0, timestamp=True), daq(1, "Dyn_DAQ_1", 1, 0), daq(2, "Dyn_DAQ_2", 2, 0)],
        daq_transports=[(1, 2024, "standard"), (2, 0x18FF0001, "extended")],
        signals=[
            sig(20, "pOil", "ULONG", odt=0, elem=0, addr=0xD0001000, compu="CM_state"),
            sig(21, "tOil", "SBYTE", odt=1, elem=0, addr=0xD0001004),
            sig(22, "yaw", "FLOAT32_IEEE", odt=1, elem=1, addr=0xD0001008, comment='a "quoted" word'),
            sig(23, "nIn", "UWORD", odt=0, elem=0, addr=0xD0002000, compu="CM_range"),
            sig(24, "torque", "SWORD", odt=0, elem=0, addr=0xD0003000, compu="CM_torque"),
            sig(25, "clutch", "UBYTE", mode="polling", interval=10, addr=0xD0004000),
        ],
        compu=[("CM_state", "tab", "VT_state"), ("CM_range", "tab", "VR_range"), ("CM_torque", "tab", "NT_torque")],
        tabs=[("VT_state", "verbal", [(0, "off"), (2.5, "half")]), ("NT_torque", "numeric", [(0, 0), (100, 250)]),
              ("VR_range", "range", [(0, 0, "stop"), (1, 1, "creep")])])
    for s, d in zip(gearbox["signals"], [0, 0, 0, 1, 2, None]):
        s["daq"] = d
    chassis = xcp_device(5, "Chassis", 3, daqs=[], daq_transports=[], max_cto=64, max_dto=64,
                         signals=[sig(30, "steer", "SWORD", mode="polling", interval=20, addr=0x7000)])
    battery = xcp_device(6, "Battery", 4, daqs=[], daq_transports=[], max_cto=255, max_dto=1500,
                         signals=[sig(31, "soc", "UBYTE", mode="single", addr=0x8000)])
    for dev in (chassis, battery):
        for s in dev["signals"]:
            s["daq"] = None
    return [motor, gearbox, chassis, battery]


def fitting():
    """mixed without the signal that lies past its ODT's bytes: every device can log in."""
    devices = mixed()
    devices[0]["signals"] = [s for s in devices[0]["signals"] if s["short"] != "cntTooFar"]
    return devices


def no_processor_info():
    """fitting, the XCP devices without the optional GET_DAQ_PROCESSOR_INFO (0xDA)."""
    devices = fitting()
    for d in devices[1:]:
        d["optional"] = ("D7", "D8", "D9", "DC", "F4")
    return devices


def unpaired(change):
    def make():
        devices = fitting()
        devices[-1].update(change)
        return devices
    return make


def failing():
    """A good CCP device, then an XCP device on CAN whose DAQ identification a DBC cannot hold."""
    devices = mixed()[:2]
    devices[1]["ident"] = "RELATIVE_ODT_ABSOLUTE_DAQ_BYTE"
    return devices


def hostile_names():
    """Device names that are no file names."""
    devices = mixed()[:2]
    devices[0]["name"] = "../up\tx"
    devices[1]["name"] = "a/b\\c"
    return devices


def ccp_daq_256():
    devices = mixed()[:1]
    devices[0]["daqs"].append(daq(256, "Big", 1, 0x50))
    devices[0]["signals"].append(dict(sig(40, "big", "UBYTE", addr=0x40005000), daq=256))
    return devices


def overflowing():
    """Values that do not fit their frame: a UWORD behind a full CCP ODT, a 64-bit value alone in a
    CCP ODT, a ULONG behind seven bytes of an XCP ODT; the values before them fit."""
    motor = ccp_device(
        0, "Motor", daqs=[daq(0, "A", 1, 0x10)], daq_transports=[(1, 0x300, "standard")],
        signals=[
            sig(1, "fullLong", "ULONG", odt=0, elem=0, addr=0x40001000),
            sig(2, "fullWord", "UWORD", odt=0, elem=1, addr=0x40001004),
            sig(3, "fullByte", "UBYTE", odt=0, elem=2, addr=0x40001006),
            sig(4, "wordBehind", "UWORD", odt=0, elem=3, addr=0x40001008),
            sig(5, "wide64", "A_UINT64", odt=1, elem=0, addr=0x40001010),
        ])
    gearbox = xcp_device(
        4, "Gearbox", 2, daqs=[daq(0, "A", 1, 0x20)], daq_transports=[(1, 0x400, "standard")],
        signals=[
            sig(20, "sevenLong", "ULONG", odt=0, elem=0, addr=0xD0001000),
            sig(21, "sevenWord", "UWORD", odt=0, elem=1, addr=0xD0001004),
            sig(22, "sevenByte", "UBYTE", odt=0, elem=2, addr=0xD0001006),
            sig(23, "longBehind", "ULONG", odt=0, elem=3, addr=0xD0001008),
        ])
    for dev in (motor, gearbox):
        for s in dev["signals"]:
            s["daq"] = 0
    return [motor, gearbox]


SCENARIOS = {"counts_differ": unpaired({"in_configuration": False}),
             "ids_differ": unpaired({"measured_id": 7}),
             "kinds_differ": unpaired({"configured_kind": "ccp"}),
             "mixed": mixed, "fitting": fitting, "no_processor_info": no_processor_info, "failing": failing, "hostile_names": hostile_names, "ccp_daq_256": ccp_daq_256,
             "overflowing": overflowing}

TRANSPORTS = {  # id: (kind, master, master type, slave, slave type)
    1: ("ccp", 0x700, "standard", 0x701, "standard"),
    2: ("can", 0x7E0, "standard", 2024, "standard"),
    3: ("canfd", 0x19000000, "extended", 0x19000001, "extended"),
    4: ("eth", None, None, None, None),
}

# ---------------------------------------------------------------------------------------------
# Writers of the two input files.


def el(parent, tag, text=None, **attrs):
    node = ET.SubElement(parent, tag, attrs)
    if text is not None:
        node.text = str(text)
    return node


def order(le):
    return "Intel" if le else "Motorola"


def write_configuration(path, devices):
    root = ET.Element("{%s}CCPXCPConfiguration" % NS)
    el(el(root, "General"), "allActive", "true")
    ccp = el(root, "CCPConfig")
    xcp = el(root, "XCPConfig")
    used = {d["transport"] for d in devices}
    for tid in sorted(used):
        kind, master, mtype, slave, stype = TRANSPORTS[tid]
        parent = ccp if kind == "ccp" else xcp
        tag = {"ccp": "CCPTransport", "can": "CANTransport", "canfd": "CANFDTransport", "eth": "EthernetTransport"}
        t = el(parent, tag[kind])
        el(t, "transportID", tid)
        el(t, "transportVersion", "v1.0")
        if kind == "eth":
            for k, v in (("protocol", "udp"), ("device", "eth1"), ("targetIp", "192.168.10.2"),
                         ("targetPort", 5555), ("hostIp", "192.168.10.1"), ("hostMask", "255.255.255.0")):
                el(t, k, v)
            continue
        el(t, "channel", 0)
        for k, v in (("idMaster", master), ("idMasterType", mtype), ("idSlave", slave), ("idSlaveType", stype)):
            el(t, k, v)
        if kind in ("can", "canfd"):
            el(t, "maxDLC", "true" if kind == "can" else "false")
        if kind == "canfd":
            el(t, "maxDLCValue", 64)
            el(t, "maxDLCRequired", "true")
    for d in devices:
        if not d.get("in_configuration", True):
            continue
        kind = d.get("configured_kind", d["kind"])
        parent = ccp if kind == "ccp" else xcp
        x = el(parent, "CCPDevice" if kind == "ccp" else "XCPDevice")
        el(x, "deviceID", d["id"])
        el(x, "transportID", d["transport"])
        el(x, "active", "true" if d["active"] else "false")
        el(x, "name", d["name"])
        el(x, "protocolVersion", "v2.1" if kind == "ccp" else "v1.1")
        el(x, "commonByteOrder", order(d["common_le"]))
        el(x, "protocolByteOrder", order(d["protocol_le"]))
        if kind == "ccp":
            el(x, "seedAndKey", "true")
            el(x, "seedAndKeyFileName", "seedkey_motor.so")
            el(x, "seedAndKeyFunctionName", "computeKey")
            el(x, "seedAndKeyFunctionType", 2)
            for code in ("0C", "0F", "12", "13"):
                el(x, "optCmd", code)
            el(x, "ecuAddress", 0x0201)
        else:
            for code in d.get("optional", ("D7", "D8", "D9", "DA", "DC", "F4")):
                el(x, "optCmd", code)
            el(x, "maxCTO", d["max_cto"])
            el(x, "maxDTO", d["max_dto"])
            el(x, "addressGranularity", "BYTE")
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


def write_signal(parent, s):
    x = el(parent, "signal")
    el(x, "signalNo", s["no"])
    el(x, "name", s["short"] + "_long")
    el(x, "shortName", s["short"])
    el(x, "dataType", s["dtype"])
    if s["start"]:
        el(el(x, "startCondition"), "condition", s["start"])
    e = el(x, "execution")
    el(e, "mode", s["mode"])
    if s["interval"] is not None:
        el(e, "interval", s["interval"])
    a = el(x, "address")
    el(a, "addressU32", "%08X" % s["addr"])
    el(a, "extension", 0)
    el(x, "minValue", 0)
    el(x, "maxValue", 100)
    if s["comment"]:
        el(x, "comment", s["comment"])
    if s["mode"] == "cyclic":
        el(x, "odtNo", s["odt"])
        el(x, "odtElementNo", s["elem"])
    if s["mask"] is not None:
        b = el(x, "bitMask")
        el(b, "mask", "%X" % s["mask"])
        if s["sign_extend"]:
            el(b, "signExtend", "true")
        if s["shift"] is not None:
            el(b, "shift", s["shift"], direction="right")
    if s["compu"]:
        el(x, "compuMethodRef", s["compu"])


def write_conversions(x, d):
    methods = el(x, "compuMethods")
    for cid, kind, value in d["compu"]:
        c = el(methods, "conversion")
        el(c, "id", cid)
        if kind == "linear":
            m = el(c, "compuMethodLinear")
            el(m, "unit", value[2])
            el(m, "factor", value[0])
            el(m, "offset", value[1])
        else:
            el(el(c, "compuMethodTab"), "compuTabRef", value)
    tabs = el(x, "compuTabs")
    for tid, kind, rows in d["tabs"]:
        c = el(tabs, "conversion")
        el(c, "id", tid)
        t = el(c, {"verbal": "compuTabVerbal", "range": "compuTabVerbalRange", "numeric": "compuTabNum"}[kind])
        el(t, "defaultValue", "?" if kind != "numeric" else 0)
        for row in rows:
            r = el(t, "compuTabRow")
            if kind in ("verbal", "numeric"):
                el(r, "inValue", row[0])
            else:
                el(r, "inValueMin", row[0])
                el(r, "inValueMax", row[1])
            el(r, "outValue", row[-1])


def write_measurement(path, devices):
    root = ET.Element("{%s}CCPXCPMeasurement" % NS)
    for d in devices:
        ccp = d["kind"] == "ccp"
        x = el(root, "CCPDevice" if ccp else "XCPDevice")
        el(x, "deviceID", d.get("measured_id", d["id"]))
        if not ccp:
            for k, v in (("daqConfigType", "DYNAMIC"), ("maxDaq", 8), ("maxEventChannel", 2), ("minDaq", 0),
                         ("odtOptimisationType", "DEFAULT"), ("daqAddressExtensionType", "FREE"),
                         ("identificationFieldType", d["ident"]), ("odtEntrySizeGranularity", "BYTE"),
                         ("maxOdtEntrySizeDaq", 8), ("overloadIndication", "NO"), ("prescalerSupported", "true"),
                         ("timestampSupported", "true" if d["timestamp"] != "NO" else "false"),
                         ("timestampTicks", 1), ("timestampFieldType", d["timestamp"]), ("timestampUnit", "1MS")):
                el(x, k, v)
        el(el(x, "startCondition"), "condition", "loggerStartup")
        m = el(x, "measurement")
        for q in d["daqs"]:
            dq = el(m, "ccpDaq" if ccp else "xcpDaq")
            el(dq, "daqNo", q["no"])
            el(dq, "name", q["name"])
            el(dq, "transportID", q["transport"])
            el(dq, "eventChNo", q["event"])
            el(dq, "firstPID", "%02X" % q["first_pid"])
            if ccp:
                el(dq, "prescaler", 1)
            else:
                el(dq, "direction", "DAQ")  # a dynamic list gives no ODT limits of its own
                el(dq, "prescaler", 1)
                el(dq, "priority", 0)
                if q["timestamp"]:
                    el(dq, "enableTimestamp", "true")
            for s in d["signals"]:
                if s["daq"] == q["no"]:
                    write_signal(dq, s)
        for s in d["signals"]:
            if s["daq"] is None:
                write_signal(m, s)
        for tid, can_id, id_type in d["daq_transports"]:
            t = el(x, "ccpDAQTransport" if ccp else "canDAQTransport")
            el(t, "transportID", tid)
            el(t, "id", can_id)
            el(t, "idType", id_type)
        if ccp:
            c = el(x, "ccpEventChannel")
            el(c, "eventChNo", 0)
            el(c, "name", "10ms")
        else:
            for n in (0, 1):
                c = el(x, "xcpEventChannel")
                el(c, "eventChNo", n)
                el(c, "name", "ev%d" % n)
                el(c, "direction", "DAQ")
                el(c, "maxDaqNo", 255)
        write_conversions(x, d)
    ET.ElementTree(root).write(path, encoding="UTF-8", xml_declaration=True)


# ---------------------------------------------------------------------------------------------
# Reading the input files back: the checks compute from the files, not from the scenario.


def strip(tag):
    return tag.split("}")[-1]


def child(node, name, default=None):
    for c in node:
        if strip(c.tag) == name:
            return c.text if c.text is not None else ""
    return default


def children(node, name):
    return [c for c in node if strip(c.tag) == name]


def number(text, base=10):
    return int(text, base) if text not in (None, "") else 0


def read_inputs(folder):
    conf = ET.parse(os.path.join(folder, "CCPXCPConfiguration.xml")).getroot()
    meas = ET.parse(os.path.join(folder, "CCPXCPMeasurement.xml")).getroot()
    transports = {}
    for section in conf:
        for t in section:
            kind = {"CCPTransport": "ccp", "CANTransport": "can", "CANFDTransport": "canfd",
                    "EthernetTransport": "eth"}.get(strip(t.tag))
            if kind:
                transports[number(child(t, "transportID"))] = dict(
                    kind=kind, master=number(child(t, "idMaster")), master_ext=child(t, "idMasterType") == "extended",
                    slave=number(child(t, "idSlave")), slave_ext=child(t, "idSlaveType") == "extended")
    devices = {}
    for section in conf:
        for x in section:
            if strip(x.tag) in ("CCPDevice", "XCPDevice"):
                devices[number(child(x, "deviceID"))] = dict(
                    kind="ccp" if strip(x.tag) == "CCPDevice" else "xcp", name=child(x, "name"),
                    active=child(x, "active") == "true", transport=transports[number(child(x, "transportID"))],
                    common_le=child(x, "commonByteOrder") == "Intel",
                    protocol_le=child(x, "protocolByteOrder") == "Intel",
                    station=number(child(x, "ecuAddress")))
    for x in meas:
        d = devices[number(child(x, "deviceID"))]
        d["ident"] = child(x, "identificationFieldType", "ABSOLUTE_ODT_NUMBER")
        d["ts_bytes"] = TS_BYTES[child(x, "timestampFieldType", "NO")]
        d["daq_transports"] = {}
        for t in children(x, "ccpDAQTransport") + children(x, "canDAQTransport"):
            can_id = number(child(t, "id"))
            d["daq_transports"][number(child(t, "transportID"))] = (
                can_id | 0x80000000 if child(t, "idType") == "extended" else can_id)
        d["daqs"] = []
        d["free_signals"] = []
        m = children(x, "measurement")[0]
        for s in children(m, "signal"):
            d["free_signals"].append(read_signal(s))
        for q in children(m, "ccpDaq") + children(m, "xcpDaq"):
            d["daqs"].append(dict(no=number(child(q, "daqNo")), name=child(q, "name"),
                                  transport=number(child(q, "transportID")),
                                  first_pid=number(child(q, "firstPID"), 16),
                                  event=number(child(q, "eventChNo")), timestamp=child(q, "enableTimestamp") == "true",
                                  signals=[read_signal(s) for s in children(q, "signal")]))
        d["daqs"].sort(key=lambda q: q["no"])
        d["compu"] = {}
        for c in children(children(x, "compuMethods")[0], "conversion") if children(x, "compuMethods") else []:
            lin = children(c, "compuMethodLinear")
            tab = children(c, "compuMethodTab")
            d["compu"][child(c, "id")] = (
                ("linear", float(child(lin[0], "factor")), float(child(lin[0], "offset")), child(lin[0], "unit"))
                if lin else ("tab", child(tab[0], "compuTabRef")))
        d["tabs"] = {}
        for c in children(children(x, "compuTabs")[0], "conversion") if children(x, "compuTabs") else []:
            verbal = children(c, "compuTabVerbal")
            rng = children(c, "compuTabVerbalRange")
            if children(c, "compuTabNum"):
                d["tabs"][child(c, "id")] = "numeric"
            elif verbal:
                d["tabs"][child(c, "id")] = [(float(child(r, "inValue")), float(child(r, "inValue")),
                                              child(r, "outValue")) for r in children(verbal[0], "compuTabRow")]
            elif rng:
                d["tabs"][child(c, "id")] = [(float(child(r, "inValueMin")), float(child(r, "inValueMax")),
                                              child(r, "outValue")) for r in children(rng[0], "compuTabRow")]
    return devices


def read_signal(s):
    mask = children(s, "bitMask")
    shift = children(mask[0], "shift") if mask else []
    ex = children(s, "execution")[0]
    return dict(no=number(child(s, "signalNo")), short=child(s, "shortName"), dtype=child(s, "dataType"),
                mode=child(ex, "mode"), interval=number(child(ex, "interval")), odt=number(child(s, "odtNo")),
                elem=number(child(s, "odtElementNo")),
                addr=number(child(children(s, "address")[0], "addressU32"), 16),
                ext=number(child(children(s, "address")[0], "extension")),
                mask=number(child(mask[0], "mask"), 16) if mask else 0,
                sign_extend=bool(mask) and child(mask[0], "signExtend") == "true", explicit_shift=bool(shift),
                compu=child(s, "compuMethodRef", ""), comment=child(s, "comment", ""))


# ---------------------------------------------------------------------------------------------
# The expected layout of the DBC files.


def frames_of(dev):
    """{identifier: [(pid, odt signals...)]}: what each data frame carries, from the files."""
    frames = {}
    for q in dev["daqs"]:
        frames.setdefault(dev["daq_transports"][q["transport"]], []).append(q)
    return frames


def expected_layout(dev_id, dev, rejected=None):
    """[(identifier, {signal: its place})]; the signals left out go into rejected (number: reason)."""
    rejected = {} if rejected is None else rejected
    layout = []
    for can_id, lists in sorted(frames_of(dev).items()):
        signals = {}
        dynamic_pid = 0
        for q in lists:
            odts = {}
            for s in q["signals"]:
                odts.setdefault(s["odt"], []).append(s)
            if not odts:
                continue
            base = dynamic_pid if "Dyn_DAQ" in q["name"] else q["first_pid"]
            ts = dev["kind"] == "xcp" and q["timestamp"] and dev["ts_bytes"] > 0
            if ts:
                signals["RX_TimeStamp"] = dict(pid=base, byte=1, lo=0, width=8 * dev["ts_bytes"],
                                               size=dev["ts_bytes"], signed=False, le=dev["protocol_le"])
            for odt, elems in sorted(odts.items()):
                byte = 1 + (dev["ts_bytes"] if ts and odt == 0 else 0)
                for s in sorted(elems, key=lambda e: e["elem"]):
                    size = SIZES.get(s["dtype"], 1)
                    here, byte = byte, byte + size
                    pid = base + odt
                    if here + size > 8 or pid > 255:
                        rejected[s["no"]] = 5
                        continue
                    lo, width = 0, 8 * size
                    if s["mask"]:
                        if s["sign_extend"] or s["explicit_shift"]:
                            rejected[s["no"]] = 0
                            continue
                        lo = (s["mask"] & -s["mask"]).bit_length() - 1
                        hi = s["mask"].bit_length() - 1
                        if hi >= 8 * size:
                            rejected[s["no"]] = 1
                            continue
                        width = hi - lo + 1
                    signals[s["short"]] = dict(pid=pid, byte=here, lo=lo, width=width, size=size,
                                               signed=s["dtype"] in SIGNED and not s["mask"],
                                               le=dev["common_le"], dtype=s["dtype"], no=s["no"],
                                               compu=s["compu"])
            if "Dyn_DAQ" in q["name"]:
                dynamic_pid += len(odts)
        layout.append((can_id, signals))
    return layout


def encode(frame, field_byte, size, le, lo, width, raw):
    """Puts raw into the field's masked bits: the field is size bytes at field_byte."""
    field = int.from_bytes(bytes(frame[field_byte:field_byte + size]), "little" if le else "big")
    field_mask = ((1 << width) - 1) << lo
    field = (field & ~field_mask) | ((raw << lo) & field_mask)
    frame[field_byte:field_byte + size] = field.to_bytes(size, "little" if le else "big")


def load_canmatrix():
    """canmatrix, imported without the notes it prints about formats it lacks."""
    import contextlib
    import io
    import logging
    logging.disable(logging.CRITICAL)
    with contextlib.redirect_stdout(io.StringIO()):
        import canmatrix.formats
    return canmatrix.formats


def check_dbc(xml_folder, dbc_folder):
    formats = load_canmatrix()
    problems = []
    devices = read_inputs(xml_folder)
    expected_files = set()
    for dev_id, dev in sorted(devices.items()):
        if not dev["active"] or (dev["kind"] == "xcp" and dev["transport"]["kind"] != "can"):
            continue
        prefix = "CCP___ID" if dev["kind"] == "ccp" else "XCP___ID"
        expected_files.add("%s%d_%s.dbc" % (prefix, dev_id + 1, safe_name(dev["name"])))
        path = os.path.join(dbc_folder, "%s%d_%s.dbc" % (prefix, dev_id + 1, safe_name(dev["name"])))
        if not os.path.exists(path):
            problems.append("missing %s" % path)
            continue
        db = list(formats.loadp(path).values())[0]
        by_id = {}
        for f in db.frames:
            by_id[f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)] = f
        t = dev["transport"]
        master = t["master"] | (0x80000000 if t["master_ext"] else 0)
        command = by_id.get(master)
        if command is None or len(command.signals) != (8 if dev["kind"] == "ccp" else 8):
            problems.append("%s: command frame 0x%x missing or incomplete" % (path, master))
        elif dev["kind"] == "xcp":
            pid = command.signal_by_name("TX_PID")
            codes = {int(k): v for k, v in pid.values.items()}
            if codes != XCP_CODES:
                problems.append("%s: TX_PID value table differs: %s" % (
                    path, sorted((hex(k), codes.get(k), XCP_CODES.get(k)) for k in set(codes) | set(XCP_CODES)
                                 if codes.get(k) != XCP_CODES.get(k))))
        for can_id, signals in expected_layout(dev_id, dev):
            f = by_id.get(can_id)
            if f is None:
                problems.append("%s: no frame 0x%x" % (path, can_id))
                continue
            if f.size != 8:
                problems.append("%s: frame 0x%x has %d bytes" % (path, can_id, f.size))
            mux = [s for s in f.signals if s.multiplex == "Multiplexor"]
            if len(mux) != 1 or mux[0].size != 8:
                problems.append("%s: frame 0x%x has no 8-bit packet identifier multiplexer" % (path, can_id))
            names = {s.name for s in f.signals if s.multiplex != "Multiplexor"}
            if names != set(signals):
                problems.append("%s: frame 0x%x signals %s, expected %s" % (path, can_id, sorted(names),
                                                                         sorted(signals)))
            for name, e in signals.items():
                s = f.signal_by_name(name)
                if s is None:
                    continue
                if int(s.multiplex) != e["pid"]:
                    problems.append("%s: %s multiplexed under %s, expected %d" % (path, name, s.multiplex, e["pid"]))
                if s.size != e["width"]:
                    problems.append("%s: %s has %d bits, expected %d" % (path, name, s.size, e["width"]))
                if bool(s.is_little_endian) != e["le"]:
                    problems.append("%s: %s byte order" % (path, name))
                # The value test: a raw value placed here by the public layout must come out of
                # canmatrix's decoding of the frame.
                if e.get("dtype", "").startswith("FLOAT"):
                    continue
                raw = (0x5A5A5A5A5A5A5A5A >> (64 - e["width"])) | 1
                data = bytearray(8)
                data[0] = e["pid"]
                encode(data, e["byte"], e["size"], e["le"], e["lo"], e["width"], raw)
                decoded = f.decode(bytes(data))
                got = decoded.get(name)
                if got is None or int(got.raw_value) & ((1 << e["width"]) - 1) != raw:
                    problems.append("%s: %s decodes to %r, expected raw 0x%x" %
                                    (path, name, None if got is None else got.raw_value, raw))
                compu = dev["compu"].get(e.get("compu", ""))
                if compu and compu[0] == "linear" and (s.factor != compu[1] or s.offset != compu[2]):
                    problems.append("%s: %s factor/offset %s/%s" % (path, name, s.factor, s.offset))
                if compu and compu[0] == "tab":
                    rows = dev["tabs"][compu[1]]
                    rows = [] if rows == "numeric" else rows
                    whole = all(lo_v == hi_v and lo_v == int(lo_v) and 0 <= lo_v <= 0xFFFFFFFF for lo_v, hi_v, _ in rows)
                    want = {int(lo_v): text for lo_v, _, text in rows} if whole else {}
                    have = {int(k): v for k, v in s.values.items()}
                    if have != want:
                        problems.append("%s: %s value table %s, expected %s" % (path, name, have, want))
    written = {os.path.basename(p) for p in glob.glob(os.path.join(dbc_folder, "*"))}
    if written != expected_files:
        problems.append("files %s, expected %s" % (sorted(written), sorted(expected_files)))
    return problems


def safe_name(name):
    if name in (".", ".."):
        return "_"
    return "".join("_" if c in "/\\" or ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F else c for c in name)


def expected_false_signals(xml_folder):
    """Lines "device signal reason", by device and signal number."""
    lines = []
    devices = read_inputs(xml_folder)
    for dev_id, dev in sorted(devices.items()):
        if not dev["active"] or (dev["kind"] == "xcp" and dev["transport"]["kind"] != "can"):
            continue
        rejected = {}
        for can_id, signals in expected_layout(dev_id, dev, rejected):
            for name, e in signals.items():
                compu = dev["compu"].get(e.get("compu", ""))
                if compu and compu[0] == "tab" and dev["tabs"][compu[1]] == "numeric":
                    rejected[e["no"]] = 2
                elif compu and compu[0] == "tab":
                    rows = dev["tabs"][compu[1]]
                    if not all(a == b and a == int(a) and 0 <= a <= 0xFFFFFFFF for a, b, _ in rows):
                        rejected[e["no"]] = 3
        lines += ["%d %d %d" % (dev_id, no, reason) for no, reason in sorted(rejected.items())]
    return lines


# ---------------------------------------------------------------------------------------------
# Command codes and parameter layouts of CCP 2.1 and XCP.

CCP_CODES = {0x01: "CONNECT", 0x1B: "GET_CCP_VERSION", 0x17: "EXCHANGE_ID", 0x12: "GET_SEED", 0x13: "UNLOCK",
             0x02: "SET_MTA", 0x03: "DNLOAD", 0x23: "DNLOAD_6", 0x04: "UPLOAD", 0x0F: "SHORT_UP",
             0x11: "SELECT_CAL_PAGE", 0x14: "GET_DAQ_SIZE", 0x15: "SET_DAQ_PTR", 0x16: "WRITE_DAQ",
             0x06: "START_STOP", 0x07: "DISCONNECT", 0x0C: "SET_S_STATUS", 0x0D: "GET_S_STATUS",
             0x0E: "BUILD_CHKSUM", 0x10: "CLEAR_MEMORY", 0x18: "PROGRAM", 0x22: "PROGRAM_6", 0x19: "MOVE",
             0x05: "TEST", 0x09: "GET_ACTIVE_CAL_PAGE", 0x08: "START_STOP_ALL", 0x20: "DIAG_SERVICE",
             0x21: "ACTION_SERVICE"}

XCP_CODES = {0xFF: "CONNECT", 0xFE: "DISCONNECT", 0xFD: "GET_STATUS", 0xFC: "SYNCH", 0xFB: "GET_COMM_MODE_INFO",
             0xFA: "GET_ID", 0xF9: "SET_REQUEST", 0xF8: "GET_SEED", 0xF7: "UNLOCK", 0xF6: "SET_MTA",
             0xF5: "UPLOAD", 0xF4: "SHORT_UPLOAD", 0xF3: "BUILD_CHECKSUM", 0xF2: "TRANSPORT_LAYER_CMD",
             0xF1: "USER_CMD", 0xF0: "DOWNLOAD", 0xEF: "DOWNLOAD_NEXT", 0xEE: "DOWNLOAD_MAX",
             0xED: "SHORT_DOWNLOAD", 0xEC: "MODIFY_BITS", 0xEB: "SET_CAL_PAGE", 0xEA: "GET_CAL_PAGE",
             0xE9: "GET_PAG_PROCESSOR_INFO", 0xE8: "GET_SEGMENT_INFO", 0xE7: "GET_PAGE_INFO",
             0xE6: "SET_SEGMENT_MODE", 0xE5: "GET_SEGMENT_MODE", 0xE4: "COPY_CAL_PAGE", 0xE3: "CLEAR_DAQ_LIST",
             0xE2: "SET_DAQ_PTR", 0xE1: "WRITE_DAQ", 0xE0: "SET_DAQ_LIST_MODE", 0xDF: "GET_DAQ_LIST_MODE",
             0xDE: "START_STOP_DAQ_LIST", 0xDD: "START_STOP_SYNCH", 0xDC: "GET_DAQ_CLOCK", 0xDB: "READ_DAQ",
             0xDA: "GET_DAQ_PROCESSOR_INFO", 0xD9: "GET_DAQ_RESOLUTION_INFO", 0xD8: "GET_DAQ_LIST_INFO",
             0xD7: "GET_DAQ_EVENT_INFO", 0xD6: "FREE_DAQ", 0xD5: "ALLOC_DAQ", 0xD4: "ALLOC_ODT",
             0xD3: "ALLOC_ODT_ENTRY", 0xD2: "PROGRAM_START", 0xD1: "PROGRAM_CLEAR", 0xD0: "PROGRAM",
             0xCF: "PROGRAM_RESET", 0xCE: "GET_PGM_PROCESSOR_INFO", 0xCD: "GET_SECTOR_INFO",
             0xCC: "PROGRAM_PREPARE", 0xCB: "PROGRAM_FORMAT", 0xCA: "PROGRAM_NEXT", 0xC9: "PROGRAM_MAX",
             0xC8: "PROGRAM_VERIFY", 0xC7: "WRITE_DAQ_MULTIPLE"}


def word(data, at, le, n=2):
    return int.from_bytes(bytes(data[at:at + n]), "little" if le else "big")


def decode_ccp(code, data, dev):
    """The fields of a CRO's parameter bytes 2 to 7 (station addresses are always Intel)."""
    le = dev["protocol_le"]
    name = CCP_CODES.get(code)
    if name is None:
        raise ValueError("unknown CCP command 0x%02x" % code)
    if len(data) != 6:
        raise ValueError("%s has %d parameter bytes, a CRO has 6" % (name, len(data)))
    if name == "CONNECT":
        return name, dict(station=word(data, 0, True))
    if name == "DISCONNECT":
        return name, dict(kind=data[0], station=word(data, 2, True))
    if name == "SET_DAQ_PTR":
        return name, dict(daq=data[0], odt=data[1], elem=data[2])
    if name == "WRITE_DAQ":
        return name, dict(size=data[0], ext=data[1], addr=word(data, 2, le, 4))
    if name == "START_STOP":
        return name, dict(mode=data[0], daq=data[1], last_odt=data[2], event=data[3], prescaler=word(data, 4, le))
    if name == "SHORT_UP":
        return name, dict(size=data[0], ext=data[1], addr=word(data, 2, le, 4))
    if name == "GET_SEED":
        return name, dict(resource=data[0])
    if name == "GET_DAQ_SIZE":
        return name, dict(daq=data[0], dto_id=word(data, 2, le, 4))
    return name, {}


def decode_xcp(code, data, dev):
    le = dev["protocol_le"]
    name = XCP_CODES.get(code)
    if name is None:
        raise ValueError("unknown XCP command 0x%02x" % code)
    layouts = {"CONNECT": 1, "DISCONNECT": 0, "GET_STATUS": 0, "SHORT_UPLOAD": 7, "SET_DAQ_PTR": 5,
               "WRITE_DAQ": 7, "SET_DAQ_LIST_MODE": 7, "START_STOP_DAQ_LIST": 3, "START_STOP_SYNCH": 1,
               "GET_DAQ_CLOCK": 0, "GET_DAQ_PROCESSOR_INFO": 0, "GET_DAQ_RESOLUTION_INFO": 0,
               "GET_DAQ_LIST_INFO": 3, "GET_DAQ_EVENT_INFO": 3, "FREE_DAQ": 0, "ALLOC_DAQ": 3, "ALLOC_ODT": 4,
               "ALLOC_ODT_ENTRY": 5, "CLEAR_DAQ_LIST": 3, "GET_SEED": 2}
    if name in layouts and len(data) != layouts[name]:
        raise ValueError("%s has %d parameter bytes, the standard's layout %d" % (name, len(data), layouts[name]))
    fields = {
        "CONNECT": lambda: dict(mode=data[0]),
        "SHORT_UPLOAD": lambda: dict(n=data[0], ext=data[2], addr=word(data, 3, le, 4)),
        "SET_DAQ_PTR": lambda: dict(daq=word(data, 1, le), odt=data[3], elem=data[4]),
        "WRITE_DAQ": lambda: dict(bit=data[0], size=data[1], ext=data[2], addr=word(data, 3, le, 4)),
        "START_STOP_DAQ_LIST": lambda: dict(mode=data[0], daq=word(data, 1, le)),
        "START_STOP_SYNCH": lambda: dict(mode=data[0]),
        "ALLOC_DAQ": lambda: dict(count=word(data, 1, le)),
        "ALLOC_ODT": lambda: dict(daq=word(data, 1, le), count=data[3]),
        "ALLOC_ODT_ENTRY": lambda: dict(daq=word(data, 1, le), odt=data[3], count=data[4]),
        "SET_DAQ_LIST_MODE": lambda: dict(mode=data[0], daq=word(data, 1, le), event=word(data, 3, le)),
    }
    return name, fields.get(name, dict)()


def hexbytes(text):
    return [int(b, 16) for b in (text or "").split()]


def check_sequences(xml_folder):
    problems = []
    devices = read_inputs(xml_folder)
    root = ET.parse(os.path.join(xml_folder, "CCPXCPSequence.xml")).getroot()
    seen = {"ccp": [], "xcp": []}
    for s in root.iter():
        t = strip(s.tag)
        if t not in ("CCPSequence", "XCPSequence"):
            continue
        kind = "ccp" if t == "CCPSequence" else "xcp"
        dev_id = number(child(s, "deviceID"))
        dev = devices[dev_id]
        commands = []
        for c in s.iter():
            ct = strip(c.tag)
            if ct == "cro":
                code, data = int(child(c, "cmd"), 16), hexbytes(child(c, "croData"))
            elif ct == "cto":
                code, data = int(child(c, "pid"), 16), hexbytes(child(c, "ctoData"))
                header, tail = hexbytes(child(c, "header")), hexbytes(child(c, "tail"))
                if dev["transport"]["kind"] == "can" and 1 + len(data) + len(tail) != 8:
                    problems.append("device %d: CTO 0x%02x is not padded to 8 bytes" % (dev_id, code))
                if dev["transport"]["kind"] == "eth" and (len(header) != 4 or word(header, 0, True) != 1 + len(data)):
                    problems.append("device %d: CTO 0x%02x has no XCP-on-Ethernet header" % (dev_id, code))
            else:
                continue
            try:
                commands.append((ccp_or_xcp(kind)(code, data, dev)))
            except ValueError as error:
                problems.append("device %d, sequence %s: %s" % (dev_id, child(s, "name"), error))
        seen[kind].append((number(child(s, "sequenceID")), dev_id, child(s, "name"), commands))
    for kind in ("ccp", "xcp"):
        ids = [entry[0] for entry in seen[kind]]
        if ids != list(range(len(ids))):
            problems.append("%s sequence numbers %s" % (kind, ids))
    for dev_id, dev in sorted(devices.items()):
        mine = [entry for entry in seen[dev["kind"]] if entry[1] == dev_id]
        if not dev["active"]:
            if mine:
                problems.append("inactive device %d has sequences" % dev_id)
            continue
        if len(mine) < 2:
            problems.append("device %d: no login and logout" % dev_id)
            continue
        login, logout = mine[0][3], mine[1][3]
        problems += check_login_logout(dev_id, dev, login, logout)
        problems += check_measure(dev_id, dev, mine[2:])
    return problems


def ccp_or_xcp(kind):
    return decode_ccp if kind == "ccp" else decode_xcp


def cyclic_signals(dev):
    return [(q, s) for q in dev["daqs"] for s in q["signals"] if s["mode"] == "cyclic"]


def check_login_logout(dev_id, dev, login, logout):
    problems = []
    names = [c[0] for c in login]
    if not names or names[0] != "CONNECT":
        problems.append("device %d: login does not begin with CONNECT: %s" % (dev_id, names))
    if not logout or logout[-1][0] != "DISCONNECT":
        problems.append("device %d: logout does not end with DISCONNECT" % dev_id)
    # A key answers the seed of one run: no sequence may carry one.
    if "UNLOCK" in names:
        problems.append("device %d: a key in the login" % dev_id)
    if dev["kind"] == "ccp":
        if login and login[0][1].get("station") != dev["station"]:
            problems.append("device %d: CONNECT to station 0x%x" % (dev_id, login[0][1].get("station", -1)))
        if "GET_SEED" not in names:
            problems.append("device %d: login without GET_SEED" % dev_id)
        # Every cyclic signal is written into its place: SET_DAQ_PTR then WRITE_DAQ.
        placed = set()
        for a, b in zip(login, login[1:]):
            if a[0] == "SET_DAQ_PTR" and b[0] == "WRITE_DAQ":
                placed.add((a[1]["daq"], a[1]["odt"], a[1]["elem"], b[1]["size"], b[1]["addr"]))
        for q, s in cyclic_signals(dev):
            want = (q["no"], s["odt"], s["elem"], SIZES[s["dtype"]], s["addr"])
            if q["no"] <= 255 and want not in placed:
                problems.append("device %d: signal %d not written into its DAQ place %s" % (dev_id, s["no"], want))
    else:
        placed = set()
        for a, b in zip(login, login[1:]):
            if a[0] == "SET_DAQ_PTR" and b[0] == "WRITE_DAQ":
                placed.add((a[1]["daq"], a[1]["odt"], a[1]["elem"], b[1]["size"], b[1]["addr"]))
        for q, s in cyclic_signals(dev):
            if not any(p[3] == SIZES[s["dtype"]] and p[4] == s["addr"] for p in placed):
                problems.append("device %d: signal %d at 0x%x not written into any ODT entry" % (dev_id, s["no"],
                                                                                                 s["addr"]))
        # Dynamic allocation: one ODT per ODT number of a list, one entry per element.
        odts = {}
        for q, s in cyclic_signals(dev):
            odts.setdefault(q["no"], {}).setdefault(s["odt"], 0)
            odts[q["no"]][s["odt"]] += 1
        got_odts = {c[1]["daq"]: c[1]["count"] for c in login if c[0] == "ALLOC_ODT"}
        got_entries = {(c[1]["daq"], c[1]["odt"]): c[1]["count"] for c in login if c[0] == "ALLOC_ODT_ENTRY"}
        if got_odts != {n: len(o) for n, o in odts.items()}:
            problems.append("device %d: ALLOC_ODT %s for %s" % (dev_id, got_odts, odts))
        if got_entries != {(n, k): v for n, o in odts.items() for k, v in o.items()}:
            problems.append("device %d: ALLOC_ODT_ENTRY %s for %s" % (dev_id, got_entries, odts))
        alloc = [c for c in login if c[0] == "ALLOC_DAQ"]
        lists = {q["no"] for q, s in cyclic_signals(dev)}
        if lists and (len(alloc) != 1 or alloc[0][1]["count"] < len(lists)):
            problems.append("device %d: ALLOC_DAQ %s for %d lists" % (dev_id, alloc, len(lists)))
    return problems


def check_measure(dev_id, dev, sequences):
    problems = []
    polled = {}
    for q in [dict(signals=dev["free_signals"])] + dev["daqs"]:
        for s in q["signals"]:
            if s["mode"] in ("polling", "single"):
                polled.setdefault((s["mode"], s["interval"] if s["mode"] == "polling" else 0), []).append(s)
    got = {}
    for _, _, name, commands in sequences:
        words = name.split()
        if "polling" in words:
            got[("polling", int(words[-1]))] = commands
        elif "single" in words:
            got[("single", 0)] = commands
        elif "cyclic" in words:
            got[("cyclic", 0)] = commands
    for key, signals in polled.items():
        commands = got.get(key)
        if commands is None:
            problems.append("device %d: no %s sequence" % (dev_id, key))
            continue
        ups = [c for c in commands if c[0] in ("SHORT_UP", "SHORT_UPLOAD")]
        addrs = sorted(c[1]["addr"] for c in ups)
        if addrs != sorted(s["addr"] for s in signals):
            problems.append("device %d: %s uploads %s" % (dev_id, key, [hex(a) for a in addrs]))
    lists = sorted({q["no"] for q, s in cyclic_signals(dev)})
    if lists:
        commands = got.get(("cyclic", 0), [])
        if dev["kind"] == "ccp":
            started = [c[1]["daq"] for c in commands if c[0] == "START_STOP" and c[1]["mode"] == 1]
            if started != lists:
                problems.append("device %d: cyclic sequence starts %s, expected %s" % (dev_id, started, lists))
        else:
            selected = [c[1]["daq"] for c in commands if c[0] == "START_STOP_DAQ_LIST" and c[1]["mode"] == 2]
            if selected != lists or not commands or commands[-1] != ("START_STOP_SYNCH", dict(mode=1)):
                problems.append("device %d: cyclic sequence %s" % (dev_id, commands))
    return problems


def summary(path):
    db = list(load_canmatrix().loadp(path).values())[0]
    lines = []
    for f in db.frames:
        can_id = f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)
        for s in f.signals:
            mux = "M" if s.multiplex == "Multiplexor" else ("m%d" % int(s.multiplex) if s.multiplex is not None else "")
            lines.append("%x %s %s %d" % (can_id, s.name, mux, s.size))
    return sorted(lines)


def main(argv):
    if len(argv) == 4 and argv[1] == "write":
        devices = SCENARIOS[argv[3]]()
        write_configuration(os.path.join(argv[2], "CCPXCPConfiguration.xml"), devices)
        write_measurement(os.path.join(argv[2], "CCPXCPMeasurement.xml"), devices)
        return 0
    if len(argv) == 4 and argv[1] == "dbc":
        problems = check_dbc(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "summary":
        print("\n".join(summary(argv[2])))
        return 0
    elif len(argv) == 3 and argv[1] == "false":
        print("\n".join(expected_false_signals(argv[2])))
        return 0
    elif len(argv) == 3 and argv[1] == "seq":
        problems = check_sequences(argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    print("\n".join(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    ET.register_namespace("qdng", NS)
    sys.exit(main(sys.argv))
