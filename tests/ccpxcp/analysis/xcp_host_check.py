#!/usr/bin/python3
"""Runs the C host of the XCP device analysis (xcp_analysis_host) against the XCP slave of
tests/support/xcpslave.py in scenarios and checks, independently of the library, what the host
printed and every frame the slave received: LEN and CTR (little-endian), the PID and the
parameters in the slave's byte order. Runs inside a network namespace of its own, so the
analysis may bind the slave's port number on any address.

Usage: xcp_host_check.py HOST SLAVE_SCRIPT"""

import json
import os
import subprocess
import sys
import tempfile

ADDRESS = "127.0.0.2"
PORT = 5555
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED:", what)


def slave_script(extra):
    base = {
        "connect": {"resource": 0x15, "max_cto": 255, "max_dto": 1248},
        "daq_processor": {"properties": 0x03, "max_daq": 4, "max_event_channel": 3, "min_daq": 0,
                          "key_byte": 0xC0},
        "events": [{"properties": 0x04, "max_daq_list": 1, "time_cycle": 10, "time_unit": 6, "priority": 0},
                   {"properties": 0x48, "max_daq_list": 2, "time_cycle": 100, "time_unit": 6, "priority": 1},
                   {"properties": 0x0C, "max_daq_list": 3, "time_cycle": 1, "time_unit": 9, "priority": 2}],
    }
    base.update(extra)
    return base


def parse_frames(path):
    frames = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = dict(item.split("=", 1) for item in line.split())
            host, port = fields["from"].rsplit(":", 1)
            frames.append({"from": (host, int(port)), "size": int(fields["size"]),
                           "len": None if fields["len"] == "-" else int(fields["len"]),
                           "ctr": None if fields["ctr"] == "-" else int(fields["ctr"]),
                           "pid": None if fields["pid"] == "-" else int(fields["pid"], 16),
                           "params": bytes.fromhex(fields["params"])})
    return frames


def run(host, slave, name, extra, args):
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "script.json")
        log = os.path.join(scratch, "received.log")
        with open(script, "w", encoding="utf-8") as f:
            json.dump(slave_script(extra), f)
        peer = subprocess.Popen(["/usr/bin/python3", slave, "--address", ADDRESS, "--port", str(PORT), "--script",
                                 script, "--log", log, "--timeout", "30"], stdout=subprocess.PIPE, text=True)
        ready = peer.stdout.readline()
        check(ready.startswith("PORT "), f"{name}: slave started")
        result = subprocess.run([host, ADDRESS, str(PORT)] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=60)
        peer.terminate()
        peer.wait()
        check(result.returncode == 0, f"{name}: host exit code {result.returncode}: {result.stderr}")
        lines = result.stdout.splitlines()
        return lines, parse_frames(log)


def value(lines, key):
    for line in lines:
        if line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def expect_sequence(name, frames, motorola, channels, first_ctr=0, local_port=PORT):
    """The commands of one analysis, from first_ctr on."""
    expected = [(0xFF, b"\x00"), (0xFD, b""), (0xDA, b"")]
    for n in range(channels):
        expected.append((0xD7, b"\x00" + n.to_bytes(2, "big" if motorola else "little")))
    expected.append((0xFE, b""))
    check(len(frames) == len(expected), f"{name}: {len(frames)} frames, {len(expected)} expected")
    for i, (frame, (pid, params)) in enumerate(zip(frames, expected)):
        check(frame["pid"] == pid, f"{name}: frame {i} pid {frame['pid']:#x}, {pid:#x} expected")
        check(frame["params"] == params, f"{name}: frame {i} params {frame['params'].hex()}, {params.hex()} expected")
        check(frame["len"] == len(params) + 1, f"{name}: frame {i} LEN {frame['len']}")
        check(frame["size"] == len(params) + 5, f"{name}: frame {i} size {frame['size']}")
        check(frame["ctr"] == first_ctr + i, f"{name}: frame {i} CTR {frame['ctr']}, {first_ctr + i} expected")
        if local_port:
            check(frame["from"][1] == local_port, f"{name}: frame {i} from port {frame['from'][1]}")


def main():
    host, slave = sys.argv[1], sys.argv[2]

    lines, frames = run(host, slave, "matching", {}, ["--device", "1,255,1248,1,1,1,0,4,3,0,0,0,3,0,1,1,0,0,0"])
    check("analysis 1: result=1" in lines, "matching: analysis succeeds")
    check(value(lines, "errors") == "" and value(lines, "warnings") == "", f"matching: no texts {lines}")
    expect_sequence("matching", frames, False, 3)
    check(value(lines, "channels") == "3", "matching: three channels")
    check("channel 1: number=1 maxdaq=2 cycle=100 unit=6 priority=1" in lines, "matching: channel 1")
    check("ev chan 0x2" in lines, "matching: the channel line on standard output")
    check(value(lines, "past the end") == "null", "matching: index past the end")
    check("truncated granularity=44 max dto=4464 block flag 2=0 byte order flag -1=0 prescaler flag 1=1" in lines,
          "records: values truncated, flags only for 1")
    check("freed record max cto=0 foreign record max cto=0" in lines, "records: freed and foreign refused")
    check("record after foreign set max cto=255" in lines, "records: a foreign record is not read")
    check("released analyzer: result=0 hasErrors=0 list=null channel number=0" in lines, "released analyzer refused")
    for address in ("(null)", "", "999.1.2.3", "1.2.3", "localhost", "0.0.0.0", "255.255.255.255"):
        check(f"bad address {address} analyzer=null" in lines, f"no analyzer for the address '{address}'")
    check("logger list without a client=null" in lines, "no logger list without a client")
    check("client list=list size=0" in lines, "a live client's list")
    check("logger analysis without a logger=0 with a foreign record=0" in lines, "logger analysis refused")
    check("list of a released client size=0" in lines, "a released client's list refused")

    lines, frames = run(host, slave, "differences", {}, [])
    check("analysis 1: result=1" in lines, "differences: analysis succeeds")
    check(value(lines, "warnings") == "ECU says PRESCALER_SUPPORTED=true but false is configured. Wrong A2L file?\\n"
          "ECU says MAX_DAQ=4 but 0 is configured. Wrong A2L file?\\n"
          "ECU says MAX_EVENT_CHANNEL=3 but 64 is configured. Wrong A2L file?\\n",
          f"differences: warnings {value(lines, 'warnings')}")
    check(value(lines, "device") == "1,255,1248,1,1,1,0,4,3,0,0,0,3,0,1,1,0,0,0", "differences: values taken")
    expect_sequence("differences", frames, False, 3)

    lines, frames = run(host, slave, "motorola", {"byte_order": "motorola"},
                        ["--device", "1,255,1248,1,1,1,0,4,3,0,0,0,3,0,0,1,0,0,0"])
    check("analysis 1: result=1" in lines, f"motorola: analysis succeeds {lines}")
    expect_sequence("motorola", frames, True, 3)

    lines, frames = run(host, slave, "motorola configured as intel", {"byte_order": "motorola"}, [])
    check("analysis 1: result=0" in lines, "motorola as intel: fails")
    check(value(lines, "errors") == "ECU use byte order Motorola but Intel is configured. Wrong A2L file?\\n"
          "Analysis error\\n", f"motorola as intel: errors {value(lines, 'errors')}")
    check([f["pid"] for f in frames] == [0xFF], "motorola as intel: only CONNECT")

    lines, frames = run(host, slave, "skipped packets",
                        {"replies": {"CONNECT": [["negative", "event", "other_port", "positive"]]}}, [])
    check("analysis 1: result=1" in lines, "skipped: analysis succeeds")
    # Two packets skipped: the next command counts 3; the datagram from another port is no packet of
    # the slave's and moves nothing.
    check(frames[1]["ctr"] == 3, f"skipped: CTR of GET_STATUS {frames[1]['ctr']}")

    lines, frames = run(host, slave, "answer from elsewhere", {"replies": {"CONNECT": [["other_address"]]}}, [])
    check("analysis 1: result=0" in lines, "elsewhere: the command is not answered")
    check(value(lines, "errors") == "Timeout on receiving udp packet\\n", "elsewhere: time-out")

    lines, frames = run(host, slave, "silent", {"replies": {"CONNECT": [["silent"]]}}, [])
    check("analysis 1: result=0" in lines, "silent: fails")
    check(value(lines, "errors") == "Timeout on receiving udp packet\\n", "silent: time-out text")
    check(len(frames) == 1, "silent: one CONNECT")

    lines, frames = run(host, slave, "two analyses", {"stay": True},
                        ["--runs", "2", "--device", "1,255,1248,1,1,1,0,4,3,0,0,0,3,0,1,1,0,0,0"])
    check("analysis 2: result=1" in lines, "two analyses: second succeeds")
    check(value(lines, "channels") == "6", "two analyses: channels twice")
    expect_sequence("two analyses, first", frames[:7], False, 3)
    expect_sequence("two analyses, second", frames[7:], False, 3, first_ctr=7)

    lines, frames = run(host, slave, "free local port", {},
                        ["--local-port", "0", "--device", "1,255,1248,1,1,1,0,4,3,0,0,0,3,0,1,1,0,0,0"])
    check("analysis 1: result=1" in lines, "free local port: analysis succeeds")
    check(frames and frames[0]["from"][1] != PORT, "free local port: another port")
    expect_sequence("free local port", frames, False, 3, local_port=None)

    if FAILURES:
        print(f"{len(FAILURES)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
