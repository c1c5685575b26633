#!/usr/bin/python3
"""Writes the seeds of the text-rendering fuzz target: a few records per kind of message, one file
per kind in fuzz/corpus/message_text/. Each file is one framing byte (0: records without sync
word) followed by the records. Kinds written by hand below come with field values chosen to reach
their branches (fallback names, empty lists, widest channels); the kinds whose records take more
building (MOST, CCP, XCP, containers, bus load, test-tool and meta records) are taken from the
record-factory corpus, up to three records of each ID.

Run from anywhere: scripts/make-text-fuzz-seeds.py
"""

import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus", "message_text")
FACTORY_CORPUS = os.path.join(ROOT, "fuzz", "corpus", "message_factory")

STAMP = 1614953229 * 1000000 + 42199


def record(msg_id, payload, stamp=STAMP):
    return struct.pack(">HHHQ", 12 + len(payload), msg_id, 0, stamp) + bytes(payload)


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def u64(v):
    return struct.pack(">Q", v)


def can(channel, kind, state, id_word, data, stamp=STAMP):
    if kind == 1:
        return record(0x0B, bytes([channel, kind, state, 0, 0, 0]), stamp)
    return record(0x0B, bytes([channel, kind, state, len(data)]) + u32(id_word) + bytes(data), stamp)


def lin_frame(channel, status, lin_id, data):
    return record(0x06, bytes([channel, status]) + u16(52) + u16(1234) + u16(700) + u16(50) + u16(2000)
                  + bytes([lin_id, len(data)]) + bytes(data))


def lin_wake_up(channel, pulse):
    return record(0x06, bytes([channel, 1]) + u16(52) + u16(pulse) + bytes(8))


def flexray(kind, channel_byte, slot, words):
    body = bytes([kind, channel_byte]) + u16(0) + bytes([2]) + u16(slot) + bytes([len(words)]) + u16(0x1F3) + bytes([5])
    return record(0x15, body + b"".join(u16(w) for w in words) + bytes([0x12, 0x34, 0x56]))


def flexray_invalid(valid, frame):
    return record(0x15, bytes([18, 0]) + u16(valid) + bytes([0xEE, 0xDD]) + bytes(frame))


def ethernet(msg_id, channel, protocol, frame, ecu_id=b"", status=None):
    body = bytes([channel, protocol]) + ecu_id
    if status is not None:
        body += bytes([0, 0, 0, status]) + u16(len(frame))
    return record(msg_id, body + bytes(frame))


def spy(channel, direction, frame):
    return record(0x0E, u16(0x1234) + bytes([channel, 0, direction, 0x7F, 0, 0, 0, 0x3C]) + u16(len(frame)) + bytes(frame))


def analog(*entries):
    body = b""
    for port, error, direction, value, exponent, unit in entries:
        body += u16(port) + bytes([error << 4 | direction]) + u32(value) + struct.pack(">bB", exponent, unit)
    return record(0x12, body)


def gpio(*entries):
    return record(0x13, b"".join(u16(p) + bytes([d]) + u16(m) + u16(v) for p, d, m, v in entries))


def serial(channel, protocol, errors, ecu_id, data):
    return record(0x03, bytes([channel, protocol, errors]) + u16(len(ecu_id) + len(data)) + ecu_id + data)


def tty(channel, protocol, data):
    return record(0x0D, bytes([channel, protocol]) + u16(len(data)) + data)


def phy(bus, channel, phy_type, registers):
    return record(0x1F, bytes([bus, channel, 0, phy_type]) + b"".join(u16(r) + u16(v) for r, v in registers))


def lost_ext(bus, channel, count):
    return record(0x95, bytes([bus, channel]) + u64(STAMP + 1000000) + u64(STAMP + 2000000) + u32(count))


def lost_send(bus, kind, count):
    return record(0x92, bytes([bus, kind]) + u16(0) + u64(STAMP + 1000000) + u64(STAMP + 2000000) + u32(count))


HAND_MADE = {
    "can": [can(0, 0, 0, 0x123, [1, 2]), can(9, 2, 0x06, 0x80000000 | 0x1ABCDEF0, []),
            can(255, 0, 0x40, 0x40000000 | 0x321, list(range(64))), can(0, 1, 3, 0, []), can(3, 3, 0x0F, 0x7FF, [0xAA])],
    "lin": [lin_frame(0, 0, 0x3C, [1, 2, 0xFE]), lin_frame(255, 0xF8, 0xC1, list(range(9))), lin_wake_up(1, 250)],
    "flexray": [flexray(16, 0, 17, [0x0102, 0xABCD]), flexray(17, 0xFF, 2047, []), flexray(4, 3, 0, []),
                flexray_invalid(11, [0x1A, 0x05, 0x02, 0x40, 0x87, 0xAB, 0xCD, 0, 1, 0x23, 0x99, 0x0E, 0x0F, 1, 2, 3, 4]),
                flexray_invalid(0xFFFF, [8, 1, 4])],
    "ethernet": [ethernet(0x04, 0, 1, [0x0A, 0xFF]), ethernet(0x08, 255, 9, [0]), ethernet(0x04, 0, 3, [0x35], b"EC\nU"),
                 ethernet(0x04, 1, 8, [0xAA, 0xBB], status=0xE0), ethernet(0x08, 0, 2, b"ok\n\x00\xc3\xa4")],
    "ethernet_spy": [spy(0, 0, [1, 2, 3]), spy(255, 1, [])],
    "gps": [record(0x16, b"$GPRMC,123519,A,4807.038,N\r\n$GPGGA,123519\n"), record(0x16, b"$GPVTG,1\r\r\r\n")],
    "analog": [analog((0, 0, 1, 1200, -3, 2)), analog((0, 0, 2, 7, 0, 1), (1, 8, 1, 99, 0, 2), (65535, 1, 0, 0xFFFFFFFF, -8, 3)),
               analog((2, 0, 1, 3, 127, 0))],
    "gpio": [gpio((0, 1, 0x00FF, 0x0012)), gpio((0, 2, 0xFFFF, 0xABCD), (65535, 0, 1, 0))],
    "ecl": [record(0x0A, bytes([0]) + u16(300)), record(0x0A, bytes([9, 0]) + u16(0x17) + u32(3)),
            record(0x0A, bytes([6, 0]) + u16(9) + u32(0xFFFFFFFF))],
    "ecu_log": [record(0x1E, bytes([4, 2, 0]) + b"A\tB"), record(0x1E, bytes([0, 5, 255]) + b"\xe4\x7f\r\n")],
    "serial": [serial(0, 0, 0, b"", b"AT\r\n"), serial(9, 3, 0x0F, b"ECU1", b"\t\x1b\xc4\x00"), serial(255, 2, 0xF0, b"", b"x")],
    "tty": [tty(0, 0, b"boot"), tty(11, 3, b"\xff"), tty(255, 2, b"\x00\x07")],
    "phy_status": [phy(6, 0, 1, [(1, 0x796D), (17, 0x0100)]), phy(19, 255, 5, [])],
    "system": [record(0x80, bytes([0]) + b"hello"), record(0x80, bytes([129]) + b"v\n\xe4"),
               record(0x81, b"[General]\nA=1"), record(0x81, b"x\r\n\xe4"), record(0x8A, b"CET-1CEST,M3.5.0,M10.5.0/3"),
               record(0x86, bytes([2, 7])), record(0x86, bytes([5, 0])), record(0x87, bytes([0xFF, 0xF4])),
               record(0xFE, bytes([0, 255, 16]))],
    "marker_and_captions": [record(0x00, u16(0)), record(0x00, u16(7)), record(0x00, u16(65535) + u64(STAMP + 1000000)),
                            record(0x83, b""), record(0x84, b""), record(0x85, b""), record(0x89, b"")],
    "file_records": [record(0xFF, u32(0xFFFFFFFE)), record(0x88, u64(STAMP)), record(0x88, u64(1)),
                     record(0x82, u64(1)), record(0x100, b"x")],
    "lost": [lost_ext(1, 0, 17), lost_ext(19, 255, 0xFFFFFFFF), lost_send(0, 0, 1), lost_send(2, 3, 5)],
    "wrapped_time": [can(0, 0, 0, 0x1, [1], stamp) for stamp in (0, (1 << 32) * 1000000 + 999999, 0xFFFFFFFFFFFFFFFF)],
}

# IDs taken from the record-factory corpus: MOST150, MOST25, CCP, XCP, container, bus load,
# extended bus load, extended PHY status, test tools, meta info, undecodable records.
TAKEN_IDS = {0x10: "most150", 0x14: "most25", 0x17: "ccp_command", 0x18: "ccp_answer", 0x19: "xcp",
             0x0C: "container", 0x8015: "bus_load", 0x8024: "bus_load_ext", 0x20: "phy_status_ext",
             0x93: "test_tools", 0x94: "meta_info", 0xFFFF: "undecodable", 0xFFFE: "undecodable"}
PER_ID = 3


def factory_records():
    """The records of the record-factory corpus, in file name order."""
    for name in sorted(os.listdir(FACTORY_CORPUS)):
        with open(os.path.join(FACTORY_CORPUS, name), "rb") as f:
            data = f.read()
        if not data:
            continue
        synced = data[0] & 1
        pos = 1
        while pos < len(data):
            if synced:
                if data[pos:pos + 2] != b"\x55\xaa":
                    break
                pos += 2
            if len(data) - pos < 4:
                break
            n = min(int.from_bytes(data[pos:pos + 2], "big") + 2, len(data) - pos)
            yield data[pos:pos + n]
            pos += n


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {name: list(records) for name, records in HAND_MADE.items()}
    taken = {}
    for rec in factory_records():
        msg_id = int.from_bytes(rec[2:4], "big")
        name = TAKEN_IDS.get(msg_id)
        if name is None or taken.get(msg_id, 0) >= PER_ID:
            continue
        taken[msg_id] = taken.get(msg_id, 0) + 1
        files.setdefault(name, []).append(rec)
    for name, records in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(b"\x00" + b"".join(records))
    print(f"{len(files)} seed files in {OUT}")


if __name__ == "__main__":
    main()
