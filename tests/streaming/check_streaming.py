#!/usr/bin/python3
"""Streams the demo logger's recording (one logger, or a cluster of two) to the C host over the
streaming library's public header, and checks what the host received against the recording,
read by independent readers: the trace files the simulated logger streams from (qdtread.py),
the records the raw listener got (streamread.py), and the maker's ASCII writer's conversion of
those records (qdasc_convert) against the text listener's lines. The modes "exit" and
"exit-stages" run a host that ends without releasing its streaming object instead, at each stage
of their table (EXIT_STAGES).

Runs in a network namespace of its own (the loggers' fixed ports: discovery, bus, FTP and the
streaming ports 11300 on). Exit status 0 when every check holds; each failure is printed.
"""

import argparse
import collections
import glob
import os
import selectors
import shutil
import socket
import subprocess
import sys
import threading
import time

PYTHON = "/usr/bin/python3"
# The buses the checks stream (CH_ codes): CAN, LIN, serial, Ethernet, FlexRay.
TYPES = "2,3,4,5,6"
# Record IDs of those buses and the streaming port each comes on in the demo logger.
PORT_OF_ID = {0x0B: 0, 0x06: 0, 0x15: 0, 0x04: 1, 0x08: 1, 0x03: 3}
# CH_ code of a record ID's bus.
TYPE_OF_ID = {0x0B: 2, 0x06: 3, 0x03: 4, 0x04: 5, 0x08: 5, 0x15: 6}
# Where the channel byte of those records lies (from the length word).
CHANNEL_AT = {0x0B: 14, 0x06: 14, 0x03: 14, 0x04: 14, 0x08: 14, 0x15: 15}

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAILED: " + text)
    return condition


def start_logger(args, work, address, extra):
    folder = os.path.join(work, "logger-" + address)
    shutil.rmtree(folder, ignore_errors=True)
    log = open(os.path.join(work, "logger-%s.out" % address), "w")
    process = subprocess.Popen([args.logger, "--address", address, "--items", str(args.items), "--folder", folder] +
                               extra, stdout=subprocess.PIPE, stderr=log, text=True)
    for line in process.stdout:
        if line.startswith("LISTENING"):
            return process, folder
    raise RuntimeError("the demo logger on %s did not start" % address)


def stop(process):
    process.terminate()
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def recorded(args, folder):
    """The logger's records of the checked buses, in the order it streams them: by time, file
    after file for equal times. Each as (absolute time, id, flags, payload bytes)."""
    records = []
    files = sorted(glob.glob(os.path.join(folder, "recording", "**", "*.qdt"), recursive=True))
    for path in files:
        out = subprocess.run([PYTHON, os.path.join(args.source, "tests/support/qdtread.py"), path],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if fields[0] != "record":
                continue
            msg_id = int(fields[2], 16)
            if msg_id not in PORT_OF_ID:
                continue
            payload = b"" if fields[6] == "-" else bytes.fromhex(fields[6])
            records.append((int(fields[5]), msg_id, int(fields[3]), payload))
    # The simulated logger counts its times from the first of all its records.
    first = None
    for path in files:
        out = subprocess.run([PYTHON, os.path.join(args.source, "tests/support/qdtread.py"), path],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if fields[0] == "record" and int(fields[2], 16) not in (0x88, 0xFF, 0x80):
                first = int(fields[5]) if first is None else min(first, int(fields[5]))
    records.sort(key=lambda r: r[0])
    return records, first


def received(args, path):
    out = subprocess.run([PYTHON, os.path.join(args.source, "tests/support/streamread.py"), path],
                         capture_output=True, text=True).stdout
    records = []
    for line in out.splitlines():
        fields = line.split()
        if fields[0] == "error":
            check(False, "raw records unreadable: " + line)
            break
        payload = b"" if fields[6] == "-" else bytes.fromhex(fields[6])
        records.append((int(fields[4]), int(fields[2], 16), int(fields[3]), payload))
    return records


def run_host(args, work, loggers, cluster=None, seconds=20, records=None):
    """Streams until the host has `records` records (args.records unless told; 0: no count) or
    `seconds` have passed."""
    raw = os.path.join(work, "raw.bin")
    ascii_path = os.path.join(work, "ascii.txt")
    wanted = args.records if records is None else records
    command = [args.host, "--seconds", str(seconds), "--records", str(wanted), "--delay", "400", "--types", TYPES,
               "--raw", raw, "--ascii", ascii_path]
    for logger in loggers:
        command += ["--logger", logger]
    if cluster:
        command += ["--cluster", cluster]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    print(result.stdout)
    check(result.returncode == 0, "host exit status %d: %s" % (result.returncode, result.stderr))
    return result.stdout.splitlines(), raw, ascii_path


def moved(record, shift):
    """The recorded record as a cluster member's channel start moves it."""
    time_, msg_id, flags, payload = record
    at = CHANNEL_AT[msg_id] - 14
    payload = payload[:at] + bytes([(payload[at] + shift) % 256]) + payload[at + 1:]
    return time_, msg_id, flags, payload


def compare(name, got, expected, first):
    """got: received records of one logger; expected: its recorded ones (channels moved)."""
    check(len(got) > 0, name + ": nothing received")
    if not got:
        return
    by_port = collections.defaultdict(list)
    for g in got:
        by_port[PORT_OF_ID[g[1]]].append(g)
    want_by_port = collections.defaultdict(list)
    for e in expected:
        want_by_port[PORT_OF_ID[e[1]]].append(e)
    # Each port's records come whole and in order; one time base for all of the logger's.
    base = None
    for port, records in sorted(by_port.items()):
        want = want_by_port[port][:len(records)]
        check(len(want) == len(records), "%s port %d: more records than recorded" % (name, port))
        for i, (g, e) in enumerate(zip(records, want)):
            if base is None:
                base = g[0] - e[0]
            if not check((g[1], g[2], g[3]) == (e[1], e[2], e[3]) and g[0] - e[0] == base,
                         "%s port %d record %d: got %s, recorded %s (time base %d)" %
                         (name, port, i, (g[0], hex(g[1]), g[2], g[3].hex()), (e[0], hex(e[1]), e[2], e[3].hex()),
                          base)):
                break
    # The time base is the logger's clock: within an hour of now.
    now = time.time() * 1e6
    check(base is not None and abs(first + base - now) < 3600e6, name + ": time base %s not the logger's clock" % base)
    # With the forwarding delay, records leave in time order across ports.
    times = [g[0] for g in got]
    check(times == sorted(times), name + ": records not in time order")


def compare_text(args, work, raw, ascii_path):
    converted = os.path.join(work, "converted.txt")
    subprocess.run([args.convert, raw, converted], check=True)
    with open(converted, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    with open(ascii_path, "rb") as f:
        heard = [line.split("\t", 1)[1] for line in f.read().decode("latin-1").splitlines()]
    # The converted file opens with its header line.
    check(lines[1:] == heard, "text lines differ from the ASCII writer's: %d against %d lines, first difference %s" %
          (len(heard), len(lines) - 1, next(((a, b) for a, b in zip(lines[1:], heard) if a != b), None)))


def channels_of(output):
    return [line.split() for line in output if line.startswith("CHANNEL ")]


def single(args, work):
    process, folder = start_logger(args, work, "127.0.0.42", [])
    try:
        output, raw, ascii_path = run_host(args, work, ["127.0.0.42:26"])
    finally:
        stop(process)
    check("CLIENT DemoLogger 26" in output, "the client library did not find the logger beside the streaming one")
    channels = channels_of(output)
    listed = {(int(c[1]), int(c[2])) for c in channels if c[1] in TYPES.split(",")}
    check({(2, 0), (2, 1), (3, 0), (4, 2), (5, 101), (6, 0)} <= listed, "channels listed: %s" % channels)
    check("STOPPED 1" in output and "LASTERROR 0" in output, "stop or last error")
    records, first = recorded(args, folder)
    got = received(args, raw)
    check(len(got) >= args.records, "received %d records of %d wanted" % (len(got), args.records))
    expected = [r for r in records if (TYPE_OF_ID[r[1]], r[3][CHANNEL_AT[r[1]] - 14]) in listed]
    compare("single", got, expected, first)
    compare_text(args, work, raw, ascii_path)


def cluster(args, work):
    first_logger, first_folder = start_logger(args, work, "127.0.0.42", ["--cluster", "Bench"])
    second_logger, second_folder = start_logger(
        args, work, "127.0.0.43", ["--mainboard", "27", "--cluster", "Bench", "--channel-start", "11", "--no-discovery"])
    # Records leave in time order across the members: both members' time bases are their clocks
    # when the streaming was set up, so their records share one time line. The stop drops what is
    # still held back, so the host streams for a time that reaches well into both members'
    # recordings rather than up to a count of records.
    try:
        output, raw, _ = run_host(args, work, ["127.0.0.42:26", "127.0.0.43:27"], "Bench", seconds=4, records=0)
    finally:
        stop(first_logger)
        stop(second_logger)
    channels = channels_of(output)
    listed = {(int(c[1]), int(c[2]), int(c[3])) for c in channels}
    # The second member's channels in the cluster's numbering: ten above its own.
    check({(2, 0, 26), (2, 1, 26), (2, 10, 27), (2, 11, 27), (5, 101, 26), (5, 111, 27), (4, 12, 27)} <= listed,
          "cluster channels listed: %s" % channels)
    got = received(args, raw)
    check(len(got) >= args.records, "received %d records of %d wanted" % (len(got), args.records))
    def first_member(g):
        return g[3][CHANNEL_AT[g[1]] - 14] < 10 or 100 <= g[3][CHANNEL_AT[g[1]] - 14] < 110
    mine = [g for g in got if first_member(g)]
    theirs = [g for g in got if not first_member(g)]
    check(len(mine) > 0 and len(theirs) > 0, "both members streamed: %d and %d" % (len(mine), len(theirs)))
    for name, records_of, member, shift in (("member 26", mine, first_folder, 0), ("member 27", theirs, second_folder,
                                                                                  10)):
        records, first = recorded(args, member)
        own = {(t, i) for (t, i, m) in listed if m == (26 if shift == 0 else 27)}
        expected = [moved(r, shift) for r in records]
        expected = [e for e in expected if (TYPE_OF_ID[e[1]], e[3][CHANNEL_AT[e[1]] - 14]) in own]
        compare(name, records_of, expected, first)


def example(args, work):
    """The example host: a text line per record for a few seconds, then the count per channel."""
    process, _ = start_logger(args, work, "127.0.0.42", [])
    try:
        result = subprocess.run([args.host, "127.0.0.42", "3"], capture_output=True, text=True, timeout=120)
    finally:
        stop(process)
    check(result.returncode == 0, "example host exit status %d: %s" % (result.returncode, result.stderr))
    lines = result.stdout.splitlines()
    check("records per channel:" in lines, "no counts per channel")
    if "records per channel:" not in lines:
        return
    at = lines.index("records per channel:")
    records, counts = lines[:at], lines[at + 1:]
    per_channel = {}
    for line in counts:
        name, _, count = line.strip().rpartition(": ")
        if name != "dropped":
            per_channel[name] = int(count)
    check(len(records) >= 100, "only %d records in 3 s" % len(records))
    check(sum(per_channel.values()) == len(records), "counts %s do not add up to %d lines" % (per_channel, len(records)))
    check({"CAN 1", "CAN 2", "LIN 1", "FlexRay 1"} <= set(per_channel), "channels counted: %s" % per_channel)
    # Each line is a text line of the maker's ASCII format with its source channel behind it.
    bad = [line for line in records if not (len(line) > 27 and line[2] == "." and line[5] == "." and " | " in line
                                            and line.endswith("]"))]
    check(not bad, "lines not in the text form: %s" % bad[:3])
    print("%d records, per channel %s" % (len(records), per_channel))


# The exit host's stages (streaming_exit_host.c) by mode. Each row: the stage, its logger
# (address:mainboard, or None), the status the host must end with, and how many lines of its
# output begin with each text. Every run must also end without a sanitizer's report, and with a
# logger each of the two libraries' logs, which the host opens, must be closed exactly once, by
# the process that opened it, at its end.
EXIT_STAGES = {
    # The host ends at each stage of its use with its streaming object alive: its own status, also
    # while its records are still being delivered.
    "exit": [
        ("created", None, 42, {}),
        ("connect-failed", "127.0.0.43:26", 42, {}),
        ("connected", "127.0.0.42:26", 42, {}),
        ("stopped", "127.0.0.42:26", 42, {"HEARD some": 1}),
        ("streaming", "127.0.0.42:26", 42, {"HEARD some": 1}),
        ("elsewhere", "127.0.0.42:26", 42, {"HEARD some": 1}),
    ],
    "exit-stages": [
        # A child's exit stops nothing of its parent's: each child ends with its own status, the
        # parent hears records after each, and no child closes or writes the parent's logs.
        ("forked", "127.0.0.42:26", 42, {"CHILD 4": 4, "AFTER CHILD some": 4}),
        # The exit does not wait for a connect to a logger that has hung.
        ("in-connect", "127.0.0.44:26", 9, {"EXITING": 1, "CONNECT RETURNED": 0}),
        # A connect that returns during the exit is handed what the live object says (the host
        # ends with 47 when it is handed 47 with no text, as for an object that is not live).
        ("in-connect-ends", "127.0.0.44:26", 9, {"EXITING": 1, "CONNECT RETURNED": 1}),
        # The same with a connect that is past the bus link and the FTP login, waiting for the
        # answer to a request when the exit begins: what it uses from then on must still be there.
        ("in-connect-ends", "127.0.0.45:26", 9, {"EXITING": 1, "CONNECT RETURNED": 1}),
    ],
}
EXIT_RUNS = 3


class BusThatNeverAnswers:
    """A logger whose FTP server logs in and whose bus takes connections and requests but answers
    none: a connect gets past the bus link and the FTP login, then waits for an answer. Discovery
    datagrams are taken and never answered. While a connection to its port 11400 is open it has
    gone away: it closes the connections it holds, and every new one at once."""

    FTP_REPLIES = {"USER": "331 Password required", "PASS": "230 Logged in", "PWD": '257 "/" is the folder',
                   "CWD": "250 Folder changed", "TYPE": "200 Type set", "SYST": "215 UNIX Type: L8",
                   "NOOP": "200 OK", "QUIT": "221 Bye"}

    def __init__(self, address):
        self.selector = selectors.DefaultSelector()
        self.wake_read, self.wake_write = os.pipe()
        self.selector.register(self.wake_read, selectors.EVENT_READ, ("wake", None))
        self.kinds = {}
        self.ftp_lines = {}
        self.gone = 0
        ports = [(21, "ftp"), (20010, "bus"), (11400, "gone")] + [(port, "stream") for port in range(11300, 11311)]
        for port, kind in ports:
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((address, port))
            listener.listen(64)
            listener.setblocking(False)
            self.selector.register(listener, selectors.EVENT_READ, ("listener", kind))
        for port in (11104, 11001):
            # Beside another logger's discovery socket, which may be bound to every address.
            datagrams = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            datagrams.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            datagrams.bind((address, port))
            datagrams.setblocking(False)
            self.selector.register(datagrams, selectors.EVENT_READ, ("datagrams", None))
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def drop(self, connection):
        self.selector.unregister(connection)
        if self.kinds.pop(connection) == "gone":
            self.gone -= 1
        self.ftp_lines.pop(connection, None)
        connection.close()

    def accept(self, listener, kind):
        try:
            connection, _ = listener.accept()
        except (BlockingIOError, InterruptedError):
            return
        if self.gone and kind != "gone":
            connection.close()
            return
        if kind == "gone":
            self.gone += 1
            for held in [c for c, k in self.kinds.items() if k != "gone"]:
                self.drop(held)
        connection.setblocking(False)
        self.kinds[connection] = kind
        self.selector.register(connection, selectors.EVENT_READ, ("connection", kind))
        if kind == "ftp":
            self.ftp_lines[connection] = b""
            connection.sendall(b"220 Logger ready\r\n")

    def read(self, connection, kind):
        try:
            data = connection.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self.drop(connection)
            return
        if kind != "ftp":
            return
        lines = (self.ftp_lines[connection] + data).split(b"\r\n")
        self.ftp_lines[connection] = lines.pop()
        for line in lines:
            command = line.decode("latin-1").split(" ", 1)[0].upper()
            connection.sendall((self.FTP_REPLIES.get(command, "502 Not implemented") + "\r\n").encode())

    def serve(self):
        while True:
            for key, _ in self.selector.select():
                role, kind = key.data
                if role == "wake":
                    return
                if role == "listener":
                    self.accept(key.fileobj, kind)
                elif role == "datagrams":
                    try:
                        key.fileobj.recv(65536)
                    except (BlockingIOError, InterruptedError):
                        pass
                else:
                    self.read(key.fileobj, kind)

    def stop(self):
        os.write(self.wake_write, b"x")
        self.thread.join()
        for key in list(self.selector.get_map().values()):
            if key.data[0] != "wake":
                key.fileobj.close()
        self.selector.close()
        os.close(self.wake_read)
        os.close(self.wake_write)


class ExitStageLoggers:
    """The loggers the stages of a mode name: the demo logger (on .44 in its silent mode, a logger
    that has hung) and, on .45, a bus that never answers."""

    def __init__(self, args, work, stages):
        self.processes = []
        self.peers = []
        addresses = sorted({logger.split(":")[0] for _, logger, _, _ in stages if logger})
        try:
            for address in addresses:
                if address == "127.0.0.45":
                    self.peers.append(BusThatNeverAnswers(address))
                elif address in ("127.0.0.42", "127.0.0.44"):
                    extra = ["--silent"] if address == "127.0.0.44" else []
                    self.processes.append(start_logger(args, work, address, extra)[0])
        except BaseException:
            self.stop()
            raise

    def stop(self):
        for process in self.processes:
            stop(process)
        for peer in self.peers:
            peer.stop()
        self.processes, self.peers = [], []


def log_closings(path):
    """The numbers of the lines of a log that tell it was closed."""
    if not os.path.exists(path):
        return None
    with open(path, errors="replace") as text:
        return [number for number, line in enumerate(text, 1) if "Logfile closed" in line]


def exit_stages(args, work):
    """The exit host ends at each stage of the mode's table without releasing its streaming
    object: its own status, no report of a sanitizer, the lines each stage owes, and each log
    closed once."""
    stages = EXIT_STAGES[args.mode]
    # The host leaves its objects to the process's end on purpose: their threads are not
    # joined, which ThreadSanitizer would report as leaked; races it still reports.
    env = dict(os.environ)
    env["TSAN_OPTIONS"] = env.get("TSAN_OPTIONS", "") + ":report_thread_leaks=0"
    loggers = ExitStageLoggers(args, work, stages)
    try:
        for number, (stage, logger, status, lines) in enumerate(stages, 1):
            for run in range(EXIT_RUNS):
                name = "%s (%s), run %d" % (stage, logger, run + 1)
                logs = [os.path.join(work, "%d-%s-%d.%s.log" % (number, stage, run + 1, library))
                        for library in ("streaming", "client")]
                command = [args.host, stage] + ([logger] + logs if logger else [])
                try:
                    result = subprocess.run(command, capture_output=True, text=True, timeout=90, env=env)
                except subprocess.TimeoutExpired as hung:
                    check(False, "%s: no end within %d s, output %s" % (name, hung.timeout, hung.stdout))
                    continue
                output = result.stdout.splitlines()
                check(result.returncode == status and "Sanitizer" not in result.stderr,
                      "%s: exit status %d (%d expected), output %s %s" % (name, result.returncode, status, output,
                                                                         result.stderr[-3000:]))
                for begin, count in lines.items():
                    found = sum(1 for line in output if line.startswith(begin))
                    check(found == count, "%s: %d lines \"%s...\" (%d expected), output %s" % (name, found, begin,
                                                                                             count, output))
                if logger:
                    for path in logs:
                        closings = log_closings(path)
                        check(closings is not None and len(closings) == 1,
                              "%s: %s closed at lines %s (once expected)" % (name, os.path.basename(path), closings))
    finally:
        loggers.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--logger", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--items", type=int, default=4000)
    parser.add_argument("--records", type=int, default=400)
    parser.add_argument("mode", choices=["single", "cluster", "example"] + sorted(EXIT_STAGES))
    args = parser.parse_args()
    work = os.path.join(args.work, args.mode)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    modes = {"single": single, "cluster": cluster, "example": example}
    modes.get(args.mode, exit_stages)(args, work)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
