#!/usr/bin/python3
"""Oracle of the complex filter: computes, from the recorded trace files alone, the files a
filter run must produce, and compares them with the files a run produced.

Written from the described behaviour of the filters, independently of the library:
  - the trace: the records of the given chains merged as a sequencer merges its sources: the
    records of a chain (its files one after the other) in file order, the chains by the time of
    their next records, equal times in the order the chains are given, also where a chain's
    time goes back. The records the filters take are CAN (0x0B), LIN (0x06),
    FlexRay (0x15), digital (0x13) and analog (0x12) input records, keyboard records (0x8031)
    and system records (0x80) of the key-press type 22, whose text holds the key code and state;
  - signals: CAN and LIN signals decoded with canmatrix from a DBC file canmatrix writes from
    the definitions; an analog input is the integer value of the first port entry of its port;
    a function key is the state of its key. A value is missing until its first message; a
    signal has changed when a message wrote a raw value other than the one before, or the
    first value after the start, a cycle's end or a missing value (whatever it is). A frame too
    short for a signal's bytes makes the value missing;
  - triggers: the condition is evaluated only for a message that fed one of its signals with a
    changed value. Edge: false seen first, then true is an event; when an edge span ends, the
    condition as the values then stand counts as seen (so a value that fell during the
    post-time is the low the next rise needs). Level: records while true, and the post-time
    after. The condition is one comparison or several that must all hold. A pre-time makes the
    filter record the pre-time's messages before the event (every message stamped at or after
    its start, up to and including the event message), each exactly once, with the values as
    they stood at each of them; in the pre-time the filter decides nothing and evaluates no
    condition. The event message ends it, whatever the messages before it stamped with the
    same time: the filter records it and goes on as the event left it (an edge in its
    post-time, a level logging), and takes the event message's further signals as any
    message's. Other filters go on as if nothing happened. Where the trace files were split,
    and what their blocks say of their times, changes nothing;
  - recordings: the trace falls into recordings where its time goes back or jumps more than
    10 s forward. The message where one begins goes to no filter; every filter's span ends, the
    signals start without values and the filters take messages of any time again, so that each
    recording is filtered as a trace of its own (one that begins with a step back has its
    post-times checked from its start, as a trace has). A pre-time reaches back into its own
    recording only: the message that began it, with the values it sets, is the first it can
    record;
  - writers: a file per span; CSV: a step at the first recorded message, then the steps of the
    sampling grid strictly before each later recorded message with the values after that
    message; QDT: every recorded message; sorted MDF: as CSV with raw values; unsorted MDF: a
    record of the signal group of each recorded signal id; RAW: a record of every recorded bus
    or input message. CSV and MDF filters record only messages that fed one of their signals;
    QDT and RAW record every message of the span, once however many signals it fed. QDT files
    are read as a reader of the format reads them: the records after the leading ones.

Usage: complexfilteroracle.py SPEC.json TARGET_FOLDER CHAIN...
CHAIN: the trace files of one module in reading order, separated by commas.
SPEC: {"mainboard": "77",
       "signals": [{"key", "kind": "can"|"lin"|"analog"|"key", "label", "unit", "bits",
                    "type": "unsigned"|"signed", "scale", "offset", "channel", "frame": id,
                    "start": bit, "code": key code}],
       "filters": [{"name", "infix", "edge", "format": "CSV"|"QDT"|"MDF"|"RAW", "sample_ms",
                    "pre", "post", "event": [KEY, OP, VALUE] or a list of such that must
                    all hold, "signals": [KEY...]}]}
Prints one line per filter ("ok NAME FILES" or the first difference) and exits 1 on any
difference.
"""
import csv
import heapq
import json
import math
import os
import re
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import canmatrixdecode  # noqa: E402
import qdtread  # noqa: E402

import canmatrix  # noqa: E402
import canmatrix.formats  # noqa: E402

CYCLE_GAP = 10000000
CHECK_INTERVAL = 60000000
SORTED_RECORD_ID = 21930
KEY_STATES = {"released": 0, "pressed": 1, "pressed_long": 2}
TAKEN = {0x0B, 0x06, 0x15, 0x13, 0x12, 0x8031}


class Difference(Exception):
    pass


# ---- trace ----------------------------------------------------------------------------------

class Message:
    def __init__(self, time, msg_id, payload):
        self.time = time
        self.id = msg_id
        self.payload = payload


def chain_records(chain):
    """(ABS, ID, PAYLOADHEX) of a chain's records in file order; a file that breaks off ends
    there."""
    for name in chain.split(","):
        with open(name, "rb") as f:
            data = f.read()
        out = []
        try:
            qdtread.read(data, out)
        except qdtread.Bad:
            pass
        yield from qdtread.data_records(out)


def trace(chains):
    messages = []
    # The chain with the earliest next record goes first, the first given of equal ones.
    for abs_time, msg_id, payload in heapq.merge(*(chain_records(c) for c in chains), key=lambda row: row[0]):
        payload = b"" if payload == "-" else bytes.fromhex(payload)
        msg_id = int(msg_id, 16)
        if msg_id == 0x80 and not (payload[:1] == b"\x16"):
            continue
        if msg_id in TAKEN or msg_id == 0x80:
            messages.append(Message(int(abs_time), msg_id, payload))
    return messages


def can_frame(p):
    if len(p) < 8:
        return None
    channel, frame_type, _state, length, word = struct.unpack(">BBBBI", p[:8])
    data = p[8:8 + length]
    return {"channel": channel, "type": frame_type, "id": word & 0x1FFFFFFF, "extended": bool(word >> 31),
            "fd": bool((word >> 30) & 1), "data": data, "length": length}


def lin_frame(p):
    if len(p) < 4:
        return None
    channel, status = p[0], p[1]
    if status & 1:
        return {"channel": channel, "wakeup": True, "id": 0, "data": b""}
    if len(p) < 14:
        return None
    lin_id, count = p[12], p[13]
    return {"channel": channel, "wakeup": False, "id": lin_id & 0x3F, "data": p[14:14 + min(count, 9)]}


def analog_entry(p):
    if len(p) < 9:
        return None
    port, _flags, value, exponent = struct.unpack(">HBiB", p[:8])
    return {"port": port, "value": value, "exponent": struct.unpack("b", bytes([exponent]))[0]}


def gpio_entry(p):
    if len(p) < 7:
        return None
    port, _direction, _mask, data = struct.unpack(">HBHH", p[:7])
    return {"port": port, "data": data}


def flexray_frame(p):
    kind, channel = p[0], p[1]
    indicators = p[4] & 0x0F
    frame_id = struct.unpack(">H", p[5:7])[0] & 0x7FF
    words = p[7] & 0x7F
    cycle = p[10] & 0x3F
    payload = p[11:11 + 2 * words]
    return {"kind": kind, "channel": channel, "indicators": indicators, "id": frame_id, "cycle": cycle,
            "words": len(payload) // 2, "payload": payload[:2 * (len(payload) // 2)]}


def key_press(m):
    if m.id == 0x8031:
        return m.payload[0], m.payload[1]
    parts = m.payload[1:].decode("latin-1").split()
    numbers = []
    for part in parts[:2]:
        numbers.append(int(part) & 0xFFFF if part.isdigit() else 0)
    while len(numbers) < 2:
        numbers.append(0)
    return numbers[0], numbers[1]


# ---- signals --------------------------------------------------------------------------------

class Signals:
    """The values of the configured signals as the trace sets them, and their ids."""

    decoders_made = {}

    def __init__(self, specs):
        self.specs = {s["key"]: s for s in specs}
        self.raw = {k: 0 for k in self.specs}
        self.valid = {k: False for k in self.specs}
        self.changed = {k: True for k in self.specs}
        # One DBC per set of definitions: a batch of recordings shares its signals.
        made = json.dumps(specs, sort_keys=True)
        if made not in Signals.decoders_made:
            Signals.decoders_made[made] = self.decoders(specs)
        self.frames = Signals.decoders_made[made]

    def decoders(self, specs):
        """Signal key -> (canmatrix frame, signal name) of the CAN and LIN signals, read back from
        the DBC canmatrix wrote: one DBC per bus, one message per frame id with all its signals."""
        frames = {}
        for kind in ("can", "lin"):
            grouped = {}
            for s in specs:
                if s["kind"] == kind:
                    grouped.setdefault(s["frame"], []).append(s)
            if not grouped:
                continue
            model = {"messages": [{"name": "F_%d" % frame_id, "id": frame_id, "extended": False, "fd": False, "size": 8,
                                   "signals": [{"name": "S%d" % n, "start": s["start"], "length": s["bits"],
                                                "intel": True, "type": s["type"], "factor": "1", "offset": "0",
                                                "mux": ""} for n, s in enumerate(group)]}
                                  for frame_id, group in grouped.items()]}
            with tempfile.TemporaryDirectory() as folder:
                dbc = os.path.join(folder, "signals.dbc")
                canmatrix.formats.dumpp({"": canmatrixdecode.build(model)}, dbc, export_type="dbc")
                db = canmatrix.formats.loadp_flat(dbc, import_type="dbc")
            for frame_id, group in grouped.items():
                frame = db.frame_by_id(canmatrix.ArbitrationId(frame_id, extended=False))
                for n, s in enumerate(group):
                    frames[s["key"]] = (frame, "S%d" % n)
        return frames

    def reset(self):
        for k in self.specs:
            self.raw[k], self.valid[k], self.changed[k] = 0, False, True

    def write(self, key, raw, ids):
        self.changed[key] = not self.valid[key] or raw != self.raw[key]
        self.raw[key], self.valid[key] = raw, True
        ids.append(key)

    # (frame, signal, the 8 data bytes) -> raw value: canmatrix gives the same for the same
    # bytes, and a batch of recordings repeats its frames. The frames live in decoders_made.
    raw_values = {}

    def raw_value(self, key, data):
        frame, name = self.frames[key]
        known = Signals.raw_values.get((id(frame), name, data))
        if known is None:
            decoded = frame.decode(bytearray(data))
            known = int(decoded[name].raw_value) & 0xFFFFFFFFFFFFFFFF
            Signals.raw_values[(id(frame), name, data)] = known
        return known

    def decode(self, m):
        """The keys of the signals the message wrote, in definition order."""
        ids = []
        can = can_frame(m.payload) if m.id == 0x0B else None
        lin = lin_frame(m.payload) if m.id == 0x06 else None
        for key, s in self.specs.items():
            if s["kind"] == "can" and m.id == 0x0B:
                f = can
                if f and not f["extended"] and not f["fd"] and f["channel"] == s["channel"] and f["id"] == s["frame"]:
                    needed = (s["start"] + s["bits"] + 7) // 8
                    if len(f["data"]) < needed:
                        self.invalidate(key)
                        continue
                    data = bytes(f["data"]) + bytes(8 - min(8, len(f["data"])))
                    self.write(key, self.raw_value(key, data[:8]), ids)
            elif s["kind"] == "lin" and m.id == 0x06:
                f = lin
                if f and not f["wakeup"] and f["channel"] == s["channel"] and f["id"] == s["frame"] & 0x3F:
                    needed = (s["start"] + s["bits"] + 7) // 8
                    if len(f["data"]) < needed:
                        self.invalidate(key)
                        continue
                    data = bytes(f["data"][:8]) + bytes(8 - min(8, len(f["data"])))
                    self.write(key, self.raw_value(key, data[:8]), ids)
            elif s["kind"] == "analog" and m.id == 0x12:
                e = analog_entry(m.payload)
                if e and e["port"] == s["channel"]:
                    self.write(key, e["value"] & 0xFFFFFFFFFFFFFFFF, ids)
            elif s["kind"] == "key" and (m.id == 0x8031 or m.id == 0x80):
                code, state = key_press(m)
                if code == s["code"]:
                    self.write(key, state, ids)
        return ids

    def invalidate(self, key):
        self.changed[key] = self.valid[key]
        self.valid[key] = False

    def physical(self, key):
        if not self.valid[key]:
            return None
        s = self.specs[key]
        raw = self.raw[key]
        if s["type"] == "signed" and raw >= 1 << 63:
            raw -= 1 << 64
        return raw * s["scale"] + s["offset"]

    def snapshot(self):
        return (dict(self.raw), dict(self.valid), dict(self.changed))

    def restore(self, snap):
        self.raw, self.valid, self.changed = dict(snap[0]), dict(snap[1]), dict(snap[2])


# ---- writers --------------------------------------------------------------------------------

def fixed3(value):
    return "%.3f" % value


class Writer:
    def __init__(self, spec, signals):
        self.spec = spec
        self.signals = signals
        self.order = sorted(spec["signals"])  # by instance name
        self.files = []
        self.current = None

    def write(self, key, t, m):
        fmt = self.spec["format"]
        if self.current is None:
            self.current = {"start": t, "end": t, "steps": 0, "content": []}
        c = self.current
        if fmt == "QDT":
            c["end"] = t
            c["content"].append((m.time, m.id, m.payload))
        elif fmt == "RAW":
            c["end"] = t
            line = raw_line(m, t - c["start"] // 1000000 * 1000000)
            if line:
                c["content"].append(line)
        elif fmt == "MDF" and self.spec["sample_ms"] == 0:
            c["end"] = t
            groups = self.groups()
            if key in groups:
                number, keys = groups[key]
                c["content"].append("record id=%d %s" % (number, self.record_hex(t - c["start"] // 1000000 * 1000000,
                                                                                keys)))
        else:
            interval = self.spec["sample_ms"] * 1000
            while c["steps"] == 0 or (interval and c["end"] + interval < t):
                step = t if c["steps"] == 0 else c["end"] + interval
                c["end"] = step
                c["steps"] += 1
                relative = step - c["start"] // 1000000 * 1000000
                if fmt == "CSV":
                    c["content"].append(["Time Stamp", str(relative // 1000000)])
                    for k in self.order:
                        s = self.signals.specs[k]
                        label = "%s [%s]" % (s["label"], s["unit"])
                        value = self.signals.physical(k)
                        c["content"].append([label, " noValue" if value is None else fixed3(value)])
                else:
                    c["content"].append("record id=%d %s" % (SORTED_RECORD_ID, self.record_hex(relative, self.order)))

    def groups(self):
        """Signal key -> (record id, keys of its group): one group per signal, by signal id, and
        the ids of the kinds ascend analog, key, then CAN, LIN."""
        rank = {"analog": 0, "key": 1, "lin": 2, "can": 3}
        keys = sorted(self.spec["signals"], key=lambda k: (rank[self.signals.specs[k]["kind"]], k))
        return {k: (n + 1, [k]) for n, k in enumerate(keys)}

    def record_hex(self, relative, keys):
        data = struct.pack("<Q", relative)
        for k in keys:
            n = (self.signals.specs[k]["bits"] + 7) // 8
            raw = self.signals.raw[k] if self.signals.valid[k] else 0xFFFFFFFFFFFFFFFF
            data += (raw & 0xFFFFFFFFFFFFFFFF).to_bytes(8, "little")[:n]
        return data.hex()

    def close(self):
        if self.current is not None:
            self.files.append(self.current)
        self.current = None


def dlc_code(n):
    if n <= 8:
        return n
    for code, size in ((9, 12), (10, 16), (11, 20), (12, 24), (13, 32), (14, 48), (15, 64)):
        if n <= size:
            return code
    return 15


def raw_line(m, relative):
    if m.id == 0x0B:
        f = can_frame(m.payload)
        if f is None:
            return None
        word = f["id"] | (0x80000000 if f["extended"] else 0)
        return ("busrec group=CAN_DataFrame acq=CAN_DataFrame time=%d | BusChannel=%d | ID=%d | IDE=%d | DLC=%d | "
                "DataLength=%d | DataBytes=%s" % (relative, f["channel"], word, 1 if f["extended"] else 0,
                                                  dlc_code(len(f["data"])), len(f["data"]), f["data"].hex()))
    if m.id == 0x06:
        f = lin_frame(m.payload)
        if f is None:
            return None
        data = f["data"][:8]
        return ("busrec group=LIN_DataFrame acq=LIN_DataFrame time=%d | BusChannel=%d | ID=%d | "
                "ReceivedDataByteCount=%d | DataLength=%d | DataBytes=%s"
                % (relative, f["channel"], f["id"], len(data), len(data), data.hex()))
    if m.id == 0x15:
        f = flexray_frame(m.payload)
        return ("busrec group=Flexray_DataFrame acq=Flexray_DataFrame time=%d | BusChannel=%d | ID=%d | Cycle=%d | "
                "FlxChannel=%d | PayloadLength=%d | DataLength=%d | DataBytes=%s"
                % (relative, f["channel"], f["id"], f["cycle"], f["channel"] & 1, f["words"], 2 * f["words"],
                   f["payload"].hex()))
    if m.id == 0x12:
        e = analog_entry(m.payload)
        port, value = (e["port"], e["value"] / 10 ** -e["exponent"] if e["exponent"] < 0 else
                       e["value"] * 10 ** e["exponent"]) if e else (0, 0.0)
        return "busrec group=ANALOG_DataFrame acq=ANALOG_DataFrame time=%d | BusChannel=%d | Data=%r" % (
            relative, port & 0xFF, float(value))
    if m.id == 0x13:
        e = gpio_entry(m.payload)
        port, data = (e["port"], e["data"]) if e else (0, 0)
        return "busrec group=DIGITAL_DataFrame acq=DIGITAL_DataFrame time=%d | BusChannel=%d | Data=%d" % (
            relative, port & 0xFF, data & 0xFF)
    return None


# ---- triggers -------------------------------------------------------------------------------

class Filter:
    def __init__(self, spec, signals):
        self.spec = spec
        self.name = spec["name"]
        self.signals = signals
        self.writer = Writer(spec, signals)
        self.state = 0
        self.last = 0
        self.event_time = 0
        self.end = 0
        self.pre = spec["pre"] * 1000000
        self.post = spec["post"] * 1000000
        event = spec["event"]
        self.terms = [event] if isinstance(event[0], str) else event
        self.event_keys = [term[0] for term in self.terms]
        self.written = None  # the message a copying format wrote last within one delivery

    def condition(self):
        for key, op, value in self.terms:
            if isinstance(value, str):
                value = KEY_STATES[value]
            v = self.signals.physical(key)
            if v is None:
                return False
            if not {">": v > value, ">=": v >= value, "<": v < value, "<=": v <= value, "==": v == value,
                    "!=": v != value}[op]:
                return False
        return True

    def evaluation(self, key):
        """None (no evaluation), False or True."""
        if key not in self.event_keys or not self.signals.changed[key]:
            return None
        return self.condition()

    def new_message(self):
        self.written = None

    def write(self, key, t, m):
        if self.spec["format"] in ("QDT", "RAW"):
            if m is self.written:
                return
            self.written = m
        self.writer.write(key, t, m)

    def close(self):
        self.writer.close()
        self.written = None

    def end_edge_span(self):
        self.close()
        self.state = 0 if self.condition() else 1

    def record(self, key, t, m):
        if key in self.spec["signals"] or self.spec["format"] in ("QDT", "RAW"):
            self.write(key, t, m)

    def process(self, key, t, m):
        """The seconds to read again, 0 for none."""
        if t < self.last:
            return 0
        self.last = t
        edge = self.spec["edge"]
        if self.state == 0 and edge:
            if self.evaluation(key) is False:
                self.state = 1
        elif (self.state == 1 and edge) or (self.state == 0 and not edge):
            if self.evaluation(key) is not True:
                return 0
            self.event_time, self.end = t, t + self.post
            if self.pre:
                self.last = t - self.pre if t >= self.pre else 0
                self.state = 3
                return self.pre // 1000000
            self.write(key, t, m)
            if edge:
                if self.post:
                    self.state = 4
                else:
                    self.end_edge_span()
            else:
                self.state = 2
        elif self.state == 2:
            self.record(key, t, m)
            if self.evaluation(key) is False:
                if self.post:
                    self.state, self.end = 4, t + self.post
                else:
                    self.state = 0
                    self.close()
        elif self.state == 3:
            self.record(key, t, m)
            if t >= self.event_time:
                self.state = 4 if edge else 2
        elif self.state == 4:
            self.record(key, t, m)
            if not edge and self.evaluation(key) is True:
                self.state = 2
            if t >= self.end:
                if edge:
                    self.end_edge_span()
                else:
                    self.close()
                    self.state = 0
        return 0

    def replay(self, entries):
        """The pre-time read again: entries (time, message, keys, values after it) from its
        start to the event message, the last. Each is recorded with the values as they stood
        there; the event message ends the pre-time."""
        *before, (t, m, keys, values) = entries
        for ht, hm, hkeys, hvalues in before:
            self.signals.restore(hvalues)
            self.new_message()
            for key in hkeys:
                self.record(key, ht, hm)
        self.signals.restore(values)
        self.new_message()
        self.record(keys[0], t, m)
        self.state = 4 if self.spec["edge"] else 2
        self.last = t
        for key in keys[1:]:
            self.process(key, t, m)

    def check_post_time(self, t):
        if self.state == 4 and self.end < t:
            if self.spec["edge"]:
                self.end_edge_span()
            else:
                self.close()
                self.state = 0


def run(spec, messages):
    signals = Signals(spec["signals"])
    filters = sorted((Filter(f, signals) for f in spec["filters"]), key=lambda f: f.name.encode())
    history = []  # (time, message, keys, values after it)
    previous = 0
    last_check = 0
    for m in messages:
        keys = signals.decode(m)
        t = m.time
        if previous != 0 and not (t >= previous and t - previous <= CYCLE_GAP):
            for f in filters:
                f.close()
                f.state = 0
                f.last = 0
            if t < previous:
                last_check = 0
            # A pre-time replays this message as it comes after the signals' reset.
            signals.reset()
            keys = signals.decode(m) or [0]
            history = [(t, m, keys, signals.snapshot())]
            signals.reset()
            previous = t
            continue
        if last_check + CHECK_INTERVAL < t:
            for f in filters:
                f.check_post_time(t)
            last_check = t
        keys = keys or [0]
        history.append((t, m, keys, signals.snapshot()))
        requested = False
        at = 0
        for f in filters:
            f.new_message()
        for at, key in enumerate(keys):
            for f in filters:
                requested = f.process(key, t, m) != 0 or requested
            if requested:
                break
        if requested:
            replaying = [f for f in filters if f.last < t]
            for key in keys[at + 1:]:
                for f in filters:
                    if f.last >= t:
                        f.process(key, t, m)
                        if f.last < t:
                            replaying.append(f)
            now = signals.snapshot()
            for f in replaying:
                f.replay([h for h in history if h[0] >= f.last])
            signals.restore(now)
        previous = t
        # Only the longest pre-time back is ever read again.
        longest = max([f.pre for f in filters] + [0])
        while history and history[0][0] < t - longest:
            history.pop(0)
    for f in filters:
        f.close()
    return filters


# ---- outputs --------------------------------------------------------------------------------

def file_time(micros):
    import time as _time
    return _time.strftime("%Y%m%d_%H%M%S", _time.gmtime(micros // 1000000))


_mdf4read = []


def mdf_lines(path):
    """The independent MDF reader's lines of a file, read in this process."""
    if not _mdf4read:
        import mdf4read  # noqa: E402
        mdf4read.load_extensions()
        _mdf4read.append(mdf4read)
    reader = _mdf4read[0]
    try:
        return reader.read_file(path)
    except (reader.MdfError, struct.error, UnicodeDecodeError, OSError) as error:
        raise Difference("mdf4read.py of %s failed: %s" % (path, error))


def produced(target, mainboard, infix, extension):
    pattern = re.compile(r"krnx%s_%s_Block\d{5}-(\d{8}_\d{6})_(\d{8}_\d{6})\.%s$" % (re.escape(mainboard),
                                                                                    re.escape(infix), extension))
    files = []
    for folder, _dirs, names in os.walk(target):
        if "tmp_filter_#" in folder:
            raise Difference("a temporary filter folder is left: " + folder)
        for name in names:
            match = pattern.match(name)
            if match:
                files.append((match.group(1), match.group(2), os.path.join(folder, name)))
    return sorted(files)


def content_of(fmt, path, sample_ms):
    if fmt == "CSV":
        with open(path, newline="", encoding="cp1252") as f:
            return [row for row in csv.reader(f)][2:]
    if fmt == "QDT":
        with open(path, "rb") as f:
            data = f.read()
        out = []
        qdtread.read(data, out)
        return [(abs_time, int(msg_id, 16), b"" if payload == "-" else bytes.fromhex(payload))
                for abs_time, msg_id, payload in qdtread.data_records(out) if int(msg_id, 16) != 0xFF]
    lines = [line.strip() for line in mdf_lines(path)]
    if fmt == "RAW":
        return [line for line in lines if line.startswith("busrec ")]
    return [line for line in lines if line.startswith("record id=")]


def compare(spec, filters, target):
    extensions = {"CSV": "csv", "QDT": "qdt", "MDF": "mdf", "RAW": "log"}
    failed = False
    for f in filters:
        fmt = f.spec["format"]
        files = produced(target, spec["mainboard"], f.spec["infix"], extensions[fmt])
        # In the order of their names, as the produced ones: after a step back in time a span
        # can come before the one written first.
        expected = sorted(f.writer.files, key=lambda e: (file_time(e["start"]), file_time(e["end"])))
        try:
            if len(files) != len(expected):
                raise Difference("%d files, expected %d: %s / %s" % (
                    len(files), len(expected), [x[:2] for x in files],
                    [(file_time(e["start"]), file_time(e["end"])) for e in expected]))
            for (start, end, path), e in zip(files, expected):
                if (start, end) != (file_time(e["start"]), file_time(e["end"])):
                    raise Difference("%s spans %s to %s, expected %s to %s" % (
                        path, start, end, file_time(e["start"]), file_time(e["end"])))
                got = content_of(fmt, path, f.spec["sample_ms"])
                if got != e["content"]:
                    for n, (a, b) in enumerate(zip(got, e["content"])):
                        if a != b:
                            raise Difference("%s entry %d: %r, expected %r" % (path, n, a, b))
                    raise Difference("%s: %d entries, expected %d" % (path, len(got), len(e["content"])))
            print("ok %s %d" % (f.name, len(files)))
        except Difference as d:
            print("differs %s: %s" % (f.name, d))
            failed = True
    return failed


def check(spec, target, chains, need_spans=True):
    """Prints a line per filter; True when every output is as due."""
    filters = run(spec, trace(chains))
    if need_spans:
        for f in filters:
            if not f.writer.files:
                print("differs %s: the trace gives it no span; the test's recording must" % f.name)
                return False
    return not compare(spec, filters, target)


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    return 0 if check(spec, argv[2], argv[3:]) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
