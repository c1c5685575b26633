#!/usr/bin/python3
"""The CCP/XCP host against the demo logger with CCP/XCP traffic: the physical values a host's
conversions give it, read back by readers we did not write and compared with the CCP/XCP
oracle (tests/support/ccpxcporacle.py) decoding the same frames with the same device files.

  check_ccpxcp.py --logger DEMOLOGGER --host KRNX_CCPXCP_HOST --work DIR --source SOURCE_TREE [--items N]

The demo logger (--ccpxcp) records three measured ECUs (CCP device 1 "Engine", XCP on CAN
device 2 "Gearbox", XCP on Ethernet device 4 "Battery") and writes their frames in the oracle's form, the device files and the ECU log notes
below DIR/logger/ccpxcp/; the host (ccpxcp_host.c) converts both ECUs' channels straight from the
logger, then downloads the recording as a sorted and as an unsorted set and converts them
again. Checked, for each of the three:
  - every conversion succeeds;
  - the channels carry the ECUs' names from the device files; every file is written below the
    output folder of its conversion, each name a plain name (separators and ".." of the
    Gearbox's name do not reach a path);
  - "MDF_CCP_XCP_SIG": a file per ECU and session (Engine and Gearbox disconnect halfway,
    which starts a new output), named after the ECU; tests/support/mdf3read.py finds every signal the oracle
    decodes, the files together with the oracle's physical values (numbers to 1e-9, table
    texts as texts); each file's header starts at its first measured frame, and its times (10 us
    steps from there) put every value within 10 us before its frame's time;
  - "MDF_SIG_LOG_4_10": one file; tests/support/mdf4read.py (with its signal extension) finds
    the signals of both ECUs with the oracle's values, at the frames' own times (the header's
    start plus the record's time); tests/support/mdf4data.py finds every marker of the
    recording as an event at its time, the first of them from before the first measurement;
  - the ECU log side files, read by tests/support/qdascread.py: the MDF 3.3 ones of each ECU
    with notes (one per session) hold that ECU's notes but the informational ones, the MDF 4.1 one every
    note of both; each line is the line of the same record in the conversion into the maker's
    ASCII format, at the note's time.
Prints "N passed, 0 failed" when every check passed; exits 1 at the first failure.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_demo  # noqa: E402  (the demo logger's start and stop, the checks' counting)
from check_demo import check, run  # noqa: E402

PYTHON = "/usr/bin/python3"
DEVICES = {1: "Engine", 2: "Gearbox", 4: "Battery"}
# The names the demo's device files give the ECUs, and as they reach file names: the Gearbox's
# would climb out of the output folder and name others if it were taken as it stands.
CHANNEL_NAMES = {1: "Engine", 2: "../Gear/box\\x", 4: "Battery"}
FILE_NAMES = {1: "Engine", 2: ".._Gear_box_x", 4: "Battery"}
# Outputs per ECU: Engine and Gearbox disconnect halfway, the Battery measures throughout.
SESSIONS = {1: 2, 2: 2, 4: 1}
LOG_TYPES = ["INFO", "ERROR", "WARNING", "TX", "RX"]
PROTOCOLS = {1: "CCP", 2: "XCP"}


def support(source, script):
    return os.path.join(source, "tests", "support", script)


def files_of(folder):
    found = []
    for parent, _, names in os.walk(folder):
        found += [os.path.join(parent, name) for name in names]
    return sorted(found)


def oracle(source, ccp, device, absolute):
    """name -> values and "time:"name -> times, as the oracle prints them."""
    code, output = run([PYTHON, support(source, "ccpxcporacle.py")] + (["--absolute"] if absolute else []) +
                       [os.path.join(ccp, "CCPXCPMeasurement.xml"), os.path.join(ccp, "CCPXCPConfiguration.xml"),
                        str(device), os.path.join(ccp, "frames-%d.txt" % device)], merge=False)
    check(code == 0, "the oracle decodes device %d: %s" % (device, output[-2000:]))
    lines = {}
    for line in output.splitlines():
        fields = line.split()
        lines[fields[0]] = fields[1:]
    return lines


def same(ours, theirs):
    """Numbers to 1e-9, texts as texts."""
    try:
        return abs(float(ours) - float(theirs)) <= 1e-9 * max(1.0, abs(float(theirs)))
    except ValueError:
        return ours == theirs


def check_values(what, ours, theirs):
    check(len(ours) == len(theirs), "%s: %d values, the oracle %d" % (what, len(ours), len(theirs)))
    for i, (a, b) in enumerate(zip(ours, theirs)):
        check(same(a, b), "%s: value %d is %s, the oracle's %s" % (what, i, a, b))


def mdf3_signals(source, path):
    """(header start in ns, name -> values, "time:"name -> times) as mdf3read.py reads them."""
    code, text = run([PYTHON, support(source, "mdf3read.py"), path], merge=False)
    check(code == 0, "mdf3read reads %s: %s" % (path, text[-2000:]))
    names, time_of, values, start = {}, {}, {}, None
    for line in text.splitlines():
        fields = line.split()
        if fields[0] == "header":
            start = int([f for f in fields if f.startswith("ts=")][0][3:])
        elif fields[0] == "cn":
            names[fields[1]] = fields[2][len("name="):]
            if " type=time " in line:
                time_of[fields[1].rsplit(".", 1)[0]] = fields[1]
        elif fields[0] == "values":
            values[fields[1]] = fields[2:]
    found = {}
    for ident, name in names.items():
        time = time_of.get(ident.rsplit(".", 1)[0])
        if time == ident:
            continue
        found[name] = values.get(ident, [])
        found["time:" + name] = values.get(time, [])
    return start, found


def mdf4_signals(source, path):
    """(header start in ns, name -> [(record time in ns, physical value)]) as mdf4read.py's
    signal extension decodes them."""
    code, text = run([PYTHON, support(source, "mdf4read.py"), path], merge=False,
                     env=dict(os.environ, MDF4READ_SIGNALS="1"))
    check(code == 0, "mdf4read reads %s: %s" % (path, text[-2000:]))
    start, signals = None, {}
    for line in text.splitlines():
        fields = [f.strip() for f in line.strip().split(" | ")]
        if fields[0].startswith("hd "):
            start = int(fields[0].split("start_ns=")[1])
        elif fields[0].startswith("signal t="):
            name = fields[1][len("name="):]
            phys = fields[3][len("phys="):]
            if len(phys) >= 2 and phys[0] == "'" and phys[-1] == "'":
                # Texts with their blanks as "_", as the oracle and mdf3read show them.
                phys = phys[1:-1].replace(" ", "_")
            signals.setdefault(name, []).append((int(fields[0][len("signal t="):]), phys))
    return start, signals


def mdf4_markers(source, path):
    """[(number, time in ns after the header's start)] of the marker events mdf4data.py finds."""
    code, text = run([PYTHON, support(source, "mdf4data.py"), path], merge=False)
    check(code == 0, "mdf4data reads %s: %s" % (path, text[-2000:]))
    found = []
    for line in text.splitlines():
        if line.startswith("ev "):
            fields = dict(f.split("=", 1) for f in line.split(" name=")[0].split()[2:])
            name = line.split(" name=")[1].split(" base=")[0]
            check(name.startswith("Marker #") and fields["type"] == "6", "a marker event: %s" % line)
            found.append((int(name[len("Marker #"):]), int(line.split(" base=")[1].split()[0])))
    return found


def ecu_log_lines(source, path):
    """[(time in us, fields)] of the ECULOG lines that qdascread.py finds."""
    code, text = run([PYTHON, support(source, "qdascread.py"), path], merge=False)
    check(code == 0, "qdascread reads %s: %s" % (path, text[-2000:]))
    found = []
    for line in text.splitlines():
        if not line.startswith("line "):
            continue
        head, fields = line.split("\t", 1)
        number, us, digits, tag = head.split(" ", 4)[1:]
        if tag == "ECULOG MSG":
            found.append((int(us), fields))
    return found


def expected_lines(notes, channels, with_info):
    """The notes of those channels as the ASCII format shows them (times on its 100 us)."""
    return [(time // 100 * 100, "[%s, %s, %d] %s" % (LOG_TYPES[kind], PROTOCOLS[protocol], channel + 1, text))
            for time, kind, protocol, channel, text in notes
            if channel in channels and (with_info or kind != 0)]


def main():
    arguments = check_demo.host_arguments(3000)
    host_work = os.path.join(arguments.work, "host")
    ccp = os.path.join(arguments.work, "logger", "ccpxcp")

    logger, lines = check_demo.start_logger(arguments, ["--ccpxcp"])
    try:
        address = [line[1] for line in lines if line[0] == "LISTENING"][0]
        code, output = run([arguments.host, address, host_work] + [str(d) for d in DEVICES], merge=False)
    finally:
        check_demo.stop_logger(logger)
    check(code == 0, "the host ran (exit %d):\n%s" % (code, output[-4000:]))
    converts, names = {}, {}
    for line in output.splitlines():
        fields = line.split(" ")
        if fields[0] == "CHANNEL" and fields[2] == "17":
            names[(fields[1], int(fields[3]))] = " ".join(fields[6:])
        elif fields[0] == "CONVERT":
            converts[(fields[1], fields[2])] = {"result": int(fields[3]), "code": int(fields[4]),
                                                "text": " ".join(fields[5:])}
    with open(os.path.join(ccp, "notes.json"), encoding="utf-8") as f:
        notes = json.load(f)
    with open(os.path.join(ccp, "markers.json"), encoding="utf-8") as f:
        markers = json.load(f)
    relative = {d: oracle(arguments.source, ccp, d, False) for d in DEVICES}
    absolute = {d: oracle(arguments.source, ccp, d, True) for d in DEVICES}
    for d in DEVICES:
        check(relative[d], "the oracle decodes signals of %s" % DEVICES[d])
    out = os.path.join(host_work, "out")
    for kind in ("online", "sorted", "unsorted"):
        for device, name in CHANNEL_NAMES.items():
            check(names.get((kind, device)) == name, "%s: CCP/XCP channel %d is named %r: %r" % (
                kind, device, name, names.get((kind, device))))
    for path in files_of(host_work):
        relative_path = os.path.relpath(path, host_work)
        if relative_path == "sorted.zip" or relative_path.startswith("unsorted" + os.sep):
            continue
        parts = relative_path.split(os.sep)
        check(len(parts) in (4, 5) and parts[0] == "out" and parts[2] in ("mdf33", "mdf41", "qdasc"),
              "every output is written below its conversion's folder: %s" % relative_path)

    for kind in ("online", "sorted", "unsorted"):
        for case in ("mdf33", "mdf41", "qdasc"):
            result = converts.get((kind, case))
            check(result is not None and result["result"] == 1, "%s %s converts: %s" % (kind, case, result))
        written = files_of(os.path.join(out, kind, "qdasc"))
        traces = [p for p in written if os.path.basename(p).startswith("Trace_") and p.endswith(".txt")]
        check(len(traces) == 1, "%s: one file of the maker's ASCII format: %s" % (kind, written))
        ascii_lines = ecu_log_lines(arguments.source, traces[0])
        check(ascii_lines == expected_lines(notes, DEVICES, True),
              "%s: the maker's ASCII format holds the recorded notes: %s" % (kind, ascii_lines[:5]))

        # MDF 3.3, a file per ECU and session.
        written = files_of(os.path.join(out, kind, "mdf33"))
        for device, name in FILE_NAMES.items():
            sessions = sorted(p for p in written if p.endswith("_" + name + ".mdf"))
            check(len(sessions) == SESSIONS[device], "%s: an MDF 3.3 file of %s per session: %s" % (
                kind, name, written))
            frames = sorted({int(t) for s, times in absolute[device].items() if s.startswith("time:") for t in times})
            found = {}
            for path in sessions:
                start, signals = mdf3_signals(arguments.source, path)
                check(start % 1000 == 0 and start // 1000 in frames,
                      "%s %s: %s starts at a measured frame, not at %d ns" % (kind, name, path, start))
                check(sorted(signals) == sorted(relative[device]), "%s %s: %s holds the signals %s, the oracle's %s" % (
                    kind, name, path, sorted(signals), sorted(relative[device])))
                for signal, values in signals.items():
                    if signal.startswith("time:"):
                        values = [start // 1000 + round(float(v) * 1e6) for v in values]
                    found.setdefault(signal, []).extend(values)
            for signal, values in relative[device].items():
                if not signal.startswith("time:"):
                    check_values("%s %s MDF 3.3 %s" % (kind, name, signal), found[signal], values)
                    continue
                times = [int(t) for t in absolute[device][signal]]
                check(len(found[signal]) == len(times) and all(0 <= t - f < 10 for f, t in zip(found[signal], times)),
                      "%s %s MDF 3.3 %s: times %s, the frames' %s" % (kind, name, signal, found[signal][:5], times[:5]))
            sides = sorted(p for p in written if os.path.basename(p).startswith("ecuLogMessages_") and
                           p.endswith("_" + name + "mdf.txt"))
            wanted = expected_lines(notes, {device}, False)
            check(len(sides) == (SESSIONS[device] if wanted else 0),
                  "%s: an MDF 3.3 ECU log file of %s per session with notes: %s" % (kind, name, written))
            lines = [line for side in sides for line in ecu_log_lines(arguments.source, side)]
            check(lines == wanted, "%s %s: the MDF 3.3 ECU log files hold the notes but the informational ones: "
                                   "%s, wanted %s" % (kind, name, lines[:5], wanted[:5]))
            check(all(line in ascii_lines for line in lines),
                  "%s %s: the ECU log lines are the maker's ASCII lines of the same records" % (kind, name))

        # MDF 4.1 signal logging, one file for both ECUs.
        written = files_of(os.path.join(out, kind, "mdf41"))
        mf4 = [p for p in written if p.endswith(".mf4")]
        check(len(mf4) == 1, "%s: one MDF 4.1 file: %s" % (kind, written))
        start, signals = mdf4_signals(arguments.source, mf4[0])
        names = sorted(s for d in DEVICES for s in relative[d] if not s.startswith("time:"))
        check(sorted(signals) == names, "%s: MDF 4.1 signals %s, the oracle's %s" % (kind, sorted(signals), names))
        for device in DEVICES:
            for signal, values in relative[device].items():
                if signal.startswith("time:"):
                    continue
                check_values("%s MDF 4.1 %s" % (kind, signal), [v for _, v in signals[signal]], values)
                times = [start + t for t, _ in signals[signal]]
                wanted = [int(t) * 1000 for t in absolute[device]["time:" + signal]]
                check(times == wanted, "%s MDF 4.1 %s: times %s, the frames' %s" % (kind, signal, times[:5], wanted[:5]))
        first = min(int(t) for d in DEVICES for s, times in absolute[d].items() if s.startswith("time:") for t in times)
        check(markers and markers[0][0] < first, "a marker comes before the first measurement: %s" % markers[:1])
        events = mdf4_markers(arguments.source, mf4[0])
        wanted = [(number, time * 1000 - start) for time, number in markers]
        check(events == wanted, "%s: the MDF 4.1 file's marker events %s, recorded %s" % (kind, events, wanted))
        side = [p for p in written if os.path.basename(p).startswith("ecuLogMessages_")]
        ecus = "".join("_#%d_%s_" % (device + 1, FILE_NAMES[device]) for device in sorted(FILE_NAMES))
        check(len(side) == 1 and side[0].endswith(ecus + "mf4.txt"),
              "%s: one MDF 4.1 ECU log file named after both channels: %s" % (kind, written))
        lines = ecu_log_lines(arguments.source, side[0])
        check(lines == ascii_lines, "%s: the MDF 4.1 ECU log file holds every note as the maker's ASCII format shows "
                                    "it: %s, wanted %s" % (kind, lines[:5], ascii_lines[:5]))

    print("%d passed, 0 failed" % check_demo.checks)


if __name__ == "__main__":
    main()
