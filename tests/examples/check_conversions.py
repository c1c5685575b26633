#!/usr/bin/python3
"""The conversion host against the demo logger: what a host's conversions give it, read back by
readers we did not write (python-can for BLF, tests/support/mdf3read.py for MDF 3.3).

  check_conversions.py --logger DEMOLOGGER --host KRNX_CONVERSION_HOST --work DIR --source SOURCE_TREE [--items N]

The demo logger makes its recording and writes what converted files must hold (expected.json);
the host (conversion_host.c) downloads it as a sorted and as an unsorted set and converts each.
Checked, for both sets:
  - a channel carries the same mainboard number online, in the sorted and in the unsorted set;
  - every CAN channel into BLF: python-can's frames are the recorded ones, the same from both
    sets; the BLF header starts at the second of the file's first frame (not 1970);
  - CAN index 0 with number offset 2 is CAN #2: its file holds the frames of the logger's second
    CAN channel and is named after that channel;
  - an unknown format, CAN into GPX and MDF 3.3 signals without a bus database fail with an
    error code and a text that names them, and leave no file;
  - MDF 3.3 signals with a database hold a record per frame the database defines that holds a
    signal, MDF 4.1 signal logging one per frame the database defines;
  - progress of every CAN channel into BLF and of every channel into the maker's ASCII format
    (a conversion of some seconds): only onProgressText, every percentage once and rising,
    within 0..100, at least every percent or every 250 ms (whichever is rarer, with room for a
    loaded machine), the last call 100. A longer silence counts only where the process had the
    processors for it: a machine that gives them to others for a while stalls the conversion's
    threads alike, and the percentage rises in one step when they run again.
Prints "N passed, 0 failed" when every check passed; exits 1 at the first failure.
"""

import json
import os
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_demo  # noqa: E402  (the demo logger's start and stop, the checks' counting)
from check_demo import check, run  # noqa: E402

PYTHON = "/usr/bin/python3"
# A host's 250 ms, with room for a machine that runs other builds and tests beside this one:
# of the wall clock, and of processor time the process's threads used in it together.
PROGRESS_GAP_MS = 1000


def parse(output):
    channels, converts, progress = {}, {}, {}
    for line in output.splitlines():
        fields = line.split(" ")
        if fields[0] == "CHANNEL":
            channels.setdefault(fields[1], []).append(
                {"type": int(fields[2]), "index": int(fields[3]), "offset": int(fields[4]), "mainboard": int(fields[5]),
                 "name": " ".join(fields[6:])})
        elif fields[0] == "CONVERT":
            converts[(fields[1], fields[2])] = {"result": int(fields[3]), "code": int(fields[4]),
                                                "text": " ".join(fields[5:])}
        elif fields[0] == "PROGRESS":
            progress.setdefault((fields[1], fields[2]), []).append(
                {"callback": fields[3], "ms": int(fields[4]), "cpu_ms": int(fields[5]), "percent": int(fields[6]),
                 "text": " ".join(fields[7:])})
    return channels, converts, progress


def files_of(folder):
    found = []
    for parent, _, names in os.walk(folder):
        found += [os.path.join(parent, name) for name in names]
    return sorted(found)


def blf_frames(source, path):
    """python-can's CAN frames of a BLF file (channel, id, extended, fd, data) and its header."""
    code, output = run([PYTHON, os.path.join(source, "tests", "support", "blfcanread.py"), path])
    check(code == 0, "blfcanread reads %s: %s" % (path, output[-2000:]))
    frames, header = [], None
    for line in output.splitlines():
        fields = line.split()
        if fields[0] == "header":
            header = fields
        elif fields[0] == "frame" and fields[2] in ("0", "1"):
            frames.append((int(fields[1]), [int(fields[2]), fields[3], int(fields[4]), int(fields[5]),
                                            "" if fields[12] == "-" else fields[12].upper()]))
    return frames, header


def write_dbc(path, frames):
    """A DBC of the three most frequent classic standard ids on the first CAN channel that always
    come with the same length; returns those ids and their lengths."""
    lengths = {}
    for channel, ident, extended, fd, data in frames:
        if channel == 0 and not extended and not fd:
            lengths.setdefault(ident, set()).add(len(data) // 2)
    counts = Counter(f[1] for f in frames if f[0] == 0 and f[1] in lengths and len(lengths[f[1]]) == 1)
    chosen = {ident: lengths[ident].pop() for ident, _ in counts.most_common(3)}
    text = 'VERSION ""\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n'
    for ident, length in chosen.items():
        text += "BO_ %d MSG_%s: %d ECU\n SG_ FIRST_%s : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n\n" % (
            int(ident, 16), ident, max(length, 1), ident)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return chosen


def check_progress(calls, what):
    check(calls, what + ": the conversion reported progress")
    check(all(c["callback"] == "onProgressText" and c["text"] == "-" for c in calls),
          what + ": progress comes through onProgressText with an empty text: %s" % calls)
    percents = [c["percent"] for c in calls]
    check(all(0 <= p <= 100 for p in percents), what + ": percentages within 0..100: %s" % percents)
    check(all(a < b for a, b in zip(percents, percents[1:])), what + ": every percentage once, rising: %s" % percents)
    check(percents[-1] == 100, what + ": the last call is 100: %s" % percents)
    for a, b in zip(calls, calls[1:-1]):
        check(b["percent"] - a["percent"] <= 1 or b["ms"] - a["ms"] <= PROGRESS_GAP_MS
              or b["cpu_ms"] - a["cpu_ms"] <= PROGRESS_GAP_MS,
              what + ": a report at least every percent or every 250 ms of work: %s then %s" % (a, b))


def main():
    arguments = check_demo.host_arguments(30000)
    host_work = os.path.join(arguments.work, "host")
    dbc = os.path.join(arguments.work, "first.dbc")

    logger, lines = check_demo.start_logger(arguments)
    try:
        with open(os.path.join(arguments.work, "logger", "expected.json"), encoding="utf-8") as f:
            expected = json.load(f)
        recorded = [[f[0], "%X" % f[1], int(f[2]), int(f[3]), f[4].upper()] for f in expected["can"]]
        defined = write_dbc(dbc, recorded)
        address = [line[1] for line in lines if line[0] == "LISTENING"][0]
        code, output = run([arguments.host, address, host_work, dbc], merge=False)
    finally:
        check_demo.stop_logger(logger)
    check(code == 0, "the host ran (exit %d):\n%s" % (code, output[-4000:]))
    channels, converts, progress = parse(output)
    out = os.path.join(host_work, "out")

    # One channel, one mainboard number, however the set was made.
    for kind in ("sorted", "unsorted"):
        check(channels.get(kind) == channels.get("online"),
              "the %s set's channels are the logger's: %s, online %s" % (kind, channels.get(kind), channels.get("online")))
    can = sorted((c for c in channels["online"] if c["type"] == 2), key=lambda c: c["index"])
    check(len(can) >= 2, "the recording has two CAN channels: %s" % can)

    seen = {}
    for kind in ("sorted", "unsorted"):
        # Every CAN channel into BLF: the recorded frames, and a header of the first frame's time.
        result = converts[(kind, "can-blf")]
        check(result["result"] == 1, "%s: every CAN channel into BLF converts: %s" % (kind, result))
        frames = []
        for path in files_of(os.path.join(out, kind, "can-blf")):
            if not path.endswith(".blf"):
                continue
            found, header = blf_frames(arguments.source, path)
            check(found, "%s holds frames" % path)
            check(int(header[4]) == found[0][0] // 1000000 * 1000,
                  "%s: the header starts at its first frame's second, not at %s ms" % (path, header[4]))
            frames += [f for _, f in found]
        # A file per channel: each channel's frames in their order (frames of two channels in
        # one 10 µs step of BLF's clock come in either order across the files).
        by_channel = {c: [f for f in frames if f[0] == c] for c in (0, 1)}
        check(len(frames) == len(recorded), "%s: BLF holds %d CAN frames, recorded %d" % (kind, len(frames), len(recorded)))
        for c in (0, 1):
            check(by_channel[c] == [f for f in recorded if f[0] == c],
                  "%s: BLF's frames of CAN channel %d are the recorded ones" % (kind, c))
        seen[kind] = by_channel
        check_progress(progress.get((kind, "can-blf"), []), kind + " can-blf")
        result = converts[(kind, "all-qdasc")]
        check(result["result"] == 1, "%s: every channel into the maker's ASCII format converts: %s" % (kind, result))
        check_progress(progress.get((kind, "all-qdasc"), []), kind + " all-qdasc")

        # Offset 2 on index 0 is CAN #2: its frames, its name.
        result = converts[(kind, "offset2")]
        check(result["result"] == 1, "%s: CAN index 0 with offset 2 converts: %s" % (kind, result))
        written = [p for p in files_of(os.path.join(out, kind, "offset2")) if p.endswith(".blf")]
        check(len(written) == 1, "%s: one BLF for offset 2: %s" % (kind, written))
        check(written[0].endswith("_" + can[1]["name"] + ".blf"),
              "%s: the file is named after CAN #2 (%s): %s" % (kind, can[1]["name"], written[0]))
        found, _ = blf_frames(arguments.source, written[0])
        second = [f for f in recorded if f[0] == 1]
        check([f for _, f in found] == second,
              "%s: the file holds CAN #2's %d frames (%d found)" % (kind, len(second), len(found)))

        # Requests that cannot be met: a code, a text that names them, no file.
        for name, code_wanted, words in (("nosuch", 43, ["NO_SUCH_FORMAT", "CAN #1"]),
                                         ("gpx-can", 43, ["GPX", "CAN"]),
                                         ("mdf33-nodb", 43, ["MDF_CAN_SIG", "bus database", "CAN #1"])):
            result = converts[(kind, name)]
            check(result["result"] == 0 and result["code"] == code_wanted,
                  "%s %s fails with %d: %s" % (kind, name, code_wanted, result))
            check(all(w in result["text"] for w in words), "%s %s names %s: %s" % (kind, name, words, result["text"]))
            check(not files_of(os.path.join(out, kind, name)), "%s %s leaves no file: %s" % (
                kind, name, files_of(os.path.join(out, kind, name))))

        # MDF 3.3 signals with a database: a record per frame it defines that holds a signal (a
        # frame of no data bytes holds none: MDF 3.3 has no invalidation bits, so it is reported
        # rather than recorded with values it did not carry).
        result = converts[(kind, "mdf33-db")]
        check(result["result"] == 1, "%s: MDF 3.3 signals with a database convert: %s" % (kind, result))
        records = 0
        for path in files_of(os.path.join(out, kind, "mdf33-db")):
            if not path.endswith(".mdf"):
                continue
            code, text = run([PYTHON, os.path.join(arguments.source, "tests", "support", "mdf3read.py"), path])
            check(code == 0, "mdf3read reads %s: %s" % (path, text[-2000:]))
            for line in text.splitlines():
                if line.startswith("cg ") and " records=" in line:
                    records += int(line.split(" records=")[1].split()[0])
        wanted = sum(1 for f in recorded if f[0] == 0 and f[1] in defined and not f[2] and not f[3])
        holding = sum(1 for f in recorded if f[0] == 0 and f[1] in defined and not f[2] and not f[3] and f[4])
        check(records == holding, "%s: MDF 3.3 holds %d records, the database defines %d frames that hold a signal"
              % (kind, records, holding))

        # MDF 4.1 signal logging with the same database: every frame it defines, by the MDF 4
        # reader (the samples a frame did not carry are marked invalid).
        result = converts[(kind, "mdf41-db")]
        check(result["result"] == 1, "%s: MDF 4.1 signal logging with a database converts: %s" % (kind, result))
        cycles = 0
        for path in files_of(os.path.join(out, kind, "mdf41-db")):
            if not path.endswith(".mf4"):
                continue
            code, text = run([PYTHON, os.path.join(arguments.source, "tests", "support", "mdf4read.py"), path])
            check(code == 0, "mdf4read reads %s: %s" % (path, text[-2000:]))
            for line in text.splitlines():
                fields = line.strip()
                if fields.startswith("cg ") and " cycles=" in fields:
                    cycles += int(fields.split(" cycles=")[1].split()[0])
        check(cycles == wanted, "%s: MDF 4.1 holds %d records, the database defines %d frames" % (kind, cycles, wanted))

    check(seen["sorted"] == seen["unsorted"], "the unsorted set converts to the sorted set's frames")
    print("%d passed, 0 failed" % check_demo.checks)


if __name__ == "__main__":
    main()
