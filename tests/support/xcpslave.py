#!/usr/bin/python3
"""An XCP slave on Ethernet over UDP, for tests of an XCP master.

Written from the public XCP-on-Ethernet frame: every datagram holds a header of LEN (length of
the XCP packet) and CTR (packet counter), both 16-bit little-endian, followed by the XCP packet
(PID and data). The slave answers CONNECT (0xFF), GET_STATUS (0xFD), GET_DAQ_PROCESSOR_INFO
(0xDA), GET_DAQ_EVENT_INFO (0xD7) and DISCONNECT (0xFE) from a JSON script; any other command gets
ERR_CMD_UNKNOWN. Positive responses start with PID 0xFF, errors with 0xFE, events with 0xFD,
service requests with 0xFC. Multi-byte values of the responses follow the slave's byte order
(COMM_MODE_BASIC bit 0: 0 Intel, 1 Motorola); the LEN/CTR header is always little-endian. The
slave keeps its own CTR, one per datagram it sends.

Usage: xcpslave.py --address A --port P --script FILE --log FILE [--timeout S]
Port 0 binds a free port; the line "PORT <n>" on standard output says which. Every datagram
received is logged as one line:
    from=ADDR:PORT size=N len=L ctr=C pid=PP params=HEX
(len, ctr and pid are "-" when the datagram is too short for them). The slave ends after it has
answered DISCONNECT (unless the script says "stay": true), after --timeout seconds, or on SIGTERM.

Script keys (all optional):
  byte_order        "intel" (default) or "motorola"
  connect           resource, address_granularity (bytes: 1, 2 or 4; "raw" code 3 with
                    granularity_code), slave_block, optional, max_cto, max_dto,
                    protocol_version, transport_version
  status            session, protection, reserved, config_id
  daq_processor     properties, max_daq, max_event_channel, min_daq, key_byte
  events            list by channel number: properties, max_daq_list, name_length, time_cycle,
                    time_unit, priority (a missing channel answers properties 0)
  replies           {"COMMAND": [[action, ...], ...]}: the actions for the first, second, ...
                    time the command arrives; later times (and commands not named) are answered
                    with "positive". Actions: "positive", "silent", "negative", "event",
                    "service", "empty", "short" (only the PID), "truncate:N" (positive response
                    with N data bytes), "other_port" (positive response sent from another port),
                    "other_address" (from 127.0.0.9), "raw:HEX", "delay:MS".
"""

import argparse
import json
import signal
import socket
import struct
import sys
import time

COMMANDS = {0xFF: "CONNECT", 0xFE: "DISCONNECT", 0xFD: "GET_STATUS", 0xDA: "GET_DAQ_PROCESSOR_INFO",
            0xD7: "GET_DAQ_EVENT_INFO"}
GRANULARITY_CODES = {1: 0, 2: 1, 4: 2}


class Slave:
    def __init__(self, address, port, script, log):
        self.script = script
        self.log = log
        self.motorola = script.get("byte_order", "intel") == "motorola"
        self.sock = self._bind(address, port)
        self.ctr = 0
        self.seen = {}
        self.others = {}

    @staticmethod
    def _bind(address, port):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # The master binds the same port number on any address.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((address, port))
        return sock

    def word(self, value):
        return struct.pack(">H" if self.motorola else "<H", value & 0xFFFF)

    def frame(self, packet):
        ctr = self.ctr
        self.ctr = (self.ctr + 1) & 0xFFFF
        return struct.pack("<HH", len(packet), ctr) + packet

    def positive(self, pid, params):
        s = self.script
        if pid == 0xFF:
            c = s.get("connect", {})
            if "granularity_code" in c:
                code = c["granularity_code"]
            else:
                code = GRANULARITY_CODES[c.get("address_granularity", 1)]
            mode = (1 if self.motorola else 0) | (code << 1)
            mode |= (0x40 if c.get("slave_block", False) else 0) | (0x80 if c.get("optional", False) else 0)
            return (bytes([0xFF, c.get("resource", 0x15), mode, c.get("max_cto", 255)]) + self.word(c.get("max_dto", 1248))
                    + bytes([c.get("protocol_version", 1), c.get("transport_version", 1)]))
        if pid == 0xFD:
            st = s.get("status", {})
            return bytes([0xFF, st.get("session", 0), st.get("protection", 0), st.get("reserved", 0)]) + self.word(
                st.get("config_id", 0))
        if pid == 0xDA:
            d = s.get("daq_processor", {})
            return (bytes([0xFF, d.get("properties", 0x01)]) + self.word(d.get("max_daq", 0))
                    + self.word(d.get("max_event_channel", 0)) + bytes([d.get("min_daq", 0), d.get("key_byte", 0xC0)]))
        if pid == 0xD7:
            number = (params[1] << 8 | params[2]) if self.motorola else (params[1] | params[2] << 8)
            events = s.get("events", [])
            e = events[number] if number < len(events) else {"properties": 0}
            return bytes([0xFF, e.get("properties", 0x04), e.get("max_daq_list", 1), e.get("name_length", 0),
                          e.get("time_cycle", 0), e.get("time_unit", 0), e.get("priority", 0)])
        if pid == 0xFE:
            return bytes([0xFF])
        return bytes([0xFE, 0x20])

    def other(self, kind):
        if kind not in self.others:
            address = "127.0.0.9" if kind == "other_address" else self.sock.getsockname()[0]
            self.others[kind] = self._bind(address, 0)
        return self.others[kind]

    def act(self, action, pid, params, sender):
        if action == "silent":
            return
        if action.startswith("delay:"):
            time.sleep(int(action[6:]) / 1000.0)
            return
        if action == "empty":
            self.sock.sendto(b"", sender)
            return
        if action.startswith("raw:"):
            self.sock.sendto(bytes.fromhex(action[4:]), sender)
            return
        if action == "negative":
            packet = bytes([0xFE, 0x20])
        elif action == "event":
            packet = bytes([0xFD, 0x00])
        elif action == "service":
            packet = bytes([0xFC, 0x00])
        elif action == "short":
            packet = bytes([0xFF])
        elif action.startswith("truncate:"):
            packet = self.positive(pid, params)[:1 + int(action[9:])]
        else:
            packet = self.positive(pid, params)
        source = self.other(action) if action in ("other_port", "other_address") else self.sock
        source.sendto(self.frame(packet), sender)

    def record(self, data, sender):
        size = len(data)
        if size >= 5:
            length, ctr = struct.unpack("<HH", data[:4])
            fields = f"len={length} ctr={ctr} pid={data[4]:02x} params={data[5:].hex()}"
        else:
            fields = "len=- ctr=- pid=- params=" + data.hex()
        self.log.write(f"from={sender[0]}:{sender[1]} size={size} {fields}\n")
        self.log.flush()

    def serve(self, deadline):
        while time.monotonic() < deadline:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data, sender = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            self.record(data, sender)
            if len(data) < 5:
                continue
            pid = data[4]
            params = data[5:]
            name = COMMANDS.get(pid, f"{pid:02X}")
            occurrence = self.seen.get(name, 0)
            self.seen[name] = occurrence + 1
            plans = self.script.get("replies", {}).get(name, [])
            actions = plans[occurrence] if occurrence < len(plans) else ["positive"]
            for action in actions:
                self.act(action, pid, params, sender)
            if pid == 0xFE and not self.script.get("stay", False) and "silent" not in actions:
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as f:
        script = json.load(f)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(args.log, "a", encoding="utf-8") as log:
        slave = Slave(args.address, args.port, script, log)
        print(f"PORT {slave.sock.getsockname()[1]}", flush=True)
        slave.serve(time.monotonic() + args.timeout)


if __name__ == "__main__":
    main()
