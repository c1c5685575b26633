#!/usr/bin/python3
"""Recordings for the complex filter's differential test, written by the independent trace
writer (qdtwrite.py), and the check of what a filter run made of them by the oracle
(complexfilteroracle.py).

  complexfiltercases.py write FOLDER SEED COUNT    COUNT random recordings, seeds SEED on
  complexfiltercases.py named FOLDER NAME          one of the named recordings (NAMED)
  complexfiltercases.py check FOLDER [--spans]     compares the output of every recording
                                                   below FOLDER with the oracle's; prints a
                                                   block per recording that differs, then
                                                   "checked N, differing M"; exit 1 when M > 0.
                                                   --spans: a filter that the oracle gives no
                                                   span differs too

A recording is a folder: its trace files, oracle.json (the oracle's spec with its chains) and
run.txt, what the filter run reads, a line each:
  source MODULE                          a module's chain of files follows
  file PATH DATA_START DATA_END          a file of it and the times its block row gives
  filter NAME EDGE FORMAT SAMPLE_MS PRE POST SIGNALS EXPRESSION
                                         EDGE 1 or 0 (level), FORMAT the configuration's code
                                         (0 MDF, 1 CSV, 2 RAW, 3 QDT), times in ms and s,
                                         SIGNALS the keys it records, comma-separated
The run writes its files into the folder's out/ (and work/ for the temporary ones). The signals
are always SIGNALS, defined in this order.

The random recordings: 1 to 3 modules, the frames of each signal on one of them; 1 to 5
stretches of time, one after another as the logger recorded them: gaps of up to 10 s that
continue a recording, longer ones that begin another, steps back in time (a clock set back),
a clock lost to 1970 and one set again; each module's records split into files at random
places, between frames of equal stamps as well; markers, which no filter takes, at their
frame's time or at one of a clock never set; end records that carry the time of the frame
before, of the next file's first, or a clock never set; block rows that give the file's first
and last times, its earliest and latest, its later recording's, or none; level rises on any
frame, the first and the last of a file or a recording included; edge and level filters of
every format on one bus or two, pre- and post-times including 0 and pre-times that reach
before the recording.
"""
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

import qdtwrite  # noqa: E402

BASE = 1700000000000000  # 2023-11-14 22:13:20 UTC
UNSET = 2000000          # a clock never set: two seconds after 1970 began
SECOND = 1000000
MS = 1000

# key, frame id, channel, start bit, bits: CAN signals, little endian, scale 1.
SIGNALS = [("CAN.level", 0x321, 0, 16, 8), ("CAN.mode", 0x100, 1, 0, 8), ("CAN.ramp", 0x321, 0, 0, 16),
           ("CAN.temp", 0x200, 2, 0, 16)]
FRAME_CHANNEL = {0x321: 0, 0x100: 1, 0x200: 2}
# A marker record (no filter takes it) where a record's frame id would be; its data the number.
MARKER = -1
FORMATS = {"MDF": 0, "CSV": 1, "RAW": 2, "QDT": 3}
EVENTS = [
    ("CAN.level == 1", ["CAN.level", "==", 1]),
    ("CAN.mode == 2", ["CAN.mode", "==", 2]),
    ("CAN.temp > 20", ["CAN.temp", ">", 20]),
    ("CAN.mode == 2 && CAN.temp > 20", [["CAN.mode", "==", 2], ["CAN.temp", ">", 20]]),
    ("CAN.level == 1 && CAN.mode != 0", [["CAN.level", "==", 1], ["CAN.mode", "!=", 0]]),
]


def f321(ramp, level):
    return (0x321, "%02x%02x%02x00a1b2c3d4" % (ramp & 0xFF, (ramp >> 8) & 0xFF, level & 0xFF))


def f100(mode):
    return (0x100, "%02x" % (mode & 0xFF))


def f200(temp):
    return (0x200, "%02x%02x" % (temp & 0xFF, (temp >> 8) & 0xFF))


def event_of(text):
    return next(spec for t, spec in EVENTS if t == text)


def filter_spec(name, edge, fmt, sample_ms, pre, post, event, signals=None):
    keys = [event[0]] if isinstance(event[0], str) else [term[0] for term in event]
    chosen = sorted(set(keys) | set(signals if signals is not None else [k for k, *_ in SIGNALS]))
    return {"name": name, "infix": name, "edge": edge, "format": fmt, "sample_ms": sample_ms, "pre": pre,
            "post": post, "event": event, "signals": chosen}


# ---- a recording: modules of files of records -------------------------------------------------
#
# {"modules": [[FILE, ...], ...], "filters": [...]}
# FILE: {"records": [(time, frame id, data hex)], "end": time of the end record or None (the last
#        record's), "rdb": (start, end) or None (the first and last record's)}

def write_recording(folder, recording):
    os.makedirs(folder, exist_ok=True)
    chains = []
    lines = []
    for m, files in enumerate(recording["modules"]):
        lines.append("source module%d" % m)
        names = []
        for n, f in enumerate(files):
            records = f["records"]
            path = os.path.join(folder, "m%d_f%d.qdt" % (m, n))
            times = [r[0] for r in records]
            spec = {"file_time": min(times) if times else BASE, "end": False,
                    "records": [{"kind": "marker", "time": t, "number": int(data)} if frame == MARKER else
                                {"kind": "can", "time": t, "channel": FRAME_CHANNEL[frame], "can_id": frame,
                                 "data": data} for t, frame, data in records]}
            end = f.get("end")
            spec["records"].append({"kind": "raw", "id": 0xFF, "payload": "00000000",
                                    "time": end if end is not None else (times[-1] if times else BASE)})
            qdtwrite.write(spec, path)
            rdb = f.get("rdb") or ((times[0], times[-1]) if times else (0, 0))
            lines.append("file %s %d %d" % (path, rdb[0], rdb[1]))
            names.append(path)
        chains.append(",".join(names))
    for s in recording["filters"]:
        text = next(t for t, e in EVENTS if e == s["event"])
        lines.append("filter %s %d %d %d %d %d %s %s" % (s["name"], 1 if s["edge"] else 0, FORMATS[s["format"]],
                                                         s["sample_ms"], s["pre"], s["post"], ",".join(s["signals"]),
                                                         text))
    spec = {"mainboard": "77", "filters": recording["filters"], "chains": chains,
            "signals": [{"key": k, "kind": "can", "label": k, "unit": "", "bits": bits, "type": "unsigned",
                         "scale": 1, "offset": 0, "channel": channel, "frame": frame, "start": start}
                        for k, frame, channel, start, bits in SIGNALS]}
    with open(os.path.join(folder, "oracle.json"), "w", encoding="utf-8") as out:
        json.dump(spec, out)
    with open(os.path.join(folder, "run.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


# ---- random recordings ----------------------------------------------------------------------

def random_recording(seed):
    rng = random.Random(seed)
    modules = rng.randint(1, 3)
    # The module that records each frame: the level's always the first, and every module some.
    others = [0x100, 0x200]
    rng.shuffle(others)
    home = {0x321: 0, others[0]: modules - 1, others[1]: rng.randrange(modules) if modules < 3 else 1}
    streams = [[] for _ in range(modules)]  # per module: records in the order recorded
    start = rng.choice([BASE, BASE, BASE, UNSET])
    ramp_base = 1000
    grid = 50 * MS
    for stretch in range(rng.randint(1, 5)):
        if stretch > 0:
            kind = rng.choice(["gap", "gap10", "back", "back", "lost", "set", "near"])
            if kind == "gap":
                start = end + rng.randint(10 * SECOND + 1, 25 * SECOND)
            elif kind == "gap10":
                start = end + 10 * SECOND
            elif kind == "back":
                start = max(SECOND, end - rng.randint(1, 40) * grid * 10)
            elif kind == "lost":
                start = UNSET + rng.randint(0, 4) * grid
            elif kind == "set":
                start = BASE + rng.randint(0, 100) * SECOND
            else:
                start = end + rng.randint(1, 10) * grid
        length = rng.randint(12, 60) * grid
        end = start + length
        step = rng.choice([grid, grid, 2 * grid])
        rises = set(rng.sample(range(length // step + 1), k=min(rng.randint(0, 3), length // step + 1)))
        if rng.random() < 0.3:
            rises.add(0)
        if rng.random() < 0.3:
            rises.add(length // step)
        high_for = rng.choice([1, 3, 10])
        high_until = -1
        per_module = [[] for _ in range(modules)]
        mode = rng.choice([0, 2, 2, 1])
        temp = rng.randint(0, 30)
        for n in range(length // step + 1):
            t = start + n * step
            if n in rises:
                high_until = n + high_for - 1
            entries = [(t, f321(ramp_base + n, 1 if n <= high_until else 0))]
            if n == 0 or rng.random() < 0.08:
                if rng.random() < 0.4:
                    mode = rng.choice([0, 1, 2, 2])
                entries.append((t, f100(mode)))
            if rng.random() < 0.3:
                temp = max(0, min(40, temp + rng.randint(-6, 6)))
                entries.append((t, f200(temp)))
            rng.shuffle(entries)
            for time, (frame, data) in entries:
                per_module[home[frame]].append((time, frame, data))
            if rng.random() < 0.03:
                # A record no filter takes, at its time or at one of a clock never set.
                when = t if rng.random() < 0.5 else UNSET + rng.randint(0, 40) * grid
                per_module[rng.randrange(modules)].append((when, MARKER, str(rng.randint(1, 3))))
        for m in range(modules):
            streams[m].extend(per_module[m])
        ramp_base += 1000
    recording = {"modules": [], "filters": []}
    for records in streams:
        if not records:
            continue
        cuts = sorted(rng.sample(range(1, len(records)), k=min(len(records) - 1, rng.randint(0, 3))))
        bounds = [0] + cuts + [len(records)]
        files = [{"records": records[a:b]} for a, b in zip(bounds, bounds[1:]) if b > a]
        for n, f in enumerate(files):
            times = [r[0] for r in f["records"]]
            choice = rng.random()
            if choice < 0.15:
                f["end"] = UNSET // 2
            elif choice < 0.3 and n + 1 < len(files):
                f["end"] = files[n + 1]["records"][0][0]
            choice = rng.random()
            if choice < 0.25:
                f["rdb"] = (min(times), max(times))
            elif choice < 0.5:
                # The times of the file's last recording: after its last step back.
                later = 0
                for k in range(1, len(times)):
                    if times[k] < times[k - 1]:
                        later = k
                f["rdb"] = (times[later], times[-1])
            elif choice < 0.6:
                f["rdb"] = (0, 0)
        recording["modules"].append(files)
    used = set()
    for k in range(rng.randint(2, 3)):
        fmt = rng.choice(["MDF", "MDF", "CSV", "QDT", "RAW"])
        sample = rng.choice([0, 50, 100]) if fmt == "MDF" else rng.choice([50, 100, 250, 0]) if fmt == "CSV" else 0
        edge = rng.random() < 0.5
        text, event = rng.choice(EVENTS)
        pre = rng.choice([0, 1, 1, 2, 3, 5, 7, 12, 30, 100000])
        post = rng.choice([0, 0, 1, 2, 5])
        others = [key for key, *_ in SIGNALS if rng.random() < 0.5]
        name = "f%d_%s_%s" % (k, "edge" if edge else "level", fmt.lower())
        used.add(name)
        recording["filters"].append(filter_spec(name, edge, fmt, sample, pre, post, event, others))
    return recording


# ---- named recordings -----------------------------------------------------------------------

def frames(first, last, step=50 * MS, ramp=1000, rises=(), high_for=10):
    """0x321 frames every step from first to last; the level is 1 for high_for frames from each
    rise (a time)."""
    out = []
    n = 0
    t = first
    while t <= last:
        high = any(r <= t < r + high_for * step for r in rises)
        out.append((t,) + f321(ramp + n, 1 if high else 0))
        n += 1
        t += step
    return out


def every(first, last, step, frame):
    return [(t,) + frame(t) for t in range(first, last + 1, step)]


def split(records, at):
    """Files of records cut before each index of at."""
    bounds = [0] + list(at) + [len(records)]
    return [{"records": records[a:b]} for a, b in zip(bounds, bounds[1:])]


def index_of(records, time, frame=0x321):
    return next(n for n, r in enumerate(records) if r[0] == time and r[1] == frame)


SAMPLED = [("mdfs", "MDF", 50), ("csv", "CSV", 50)]
ALL = [("mdf", "MDF", 0), ("mdfs", "MDF", 50), ("csv", "CSV", 50), ("qdt", "QDT", 0), ("raw", "RAW", 0)]


def filters_of(kinds, edges, pre, post, event="CAN.level == 1", signals=None):
    out = []
    for edge in edges:
        for suffix, fmt, sample in kinds:
            out.append(filter_spec("%s_%s" % ("edge" if edge else "level", suffix), edge, fmt, sample, pre, post,
                                   event_of(event), signals))
    return out


def lost_clock(back):
    """A file that holds the end of one recording and the start of a later one stamped earlier
    (a clock set back by `back`, or lost to 1970 when back is None); the event 12.05 s into the
    later one, 5 s of pre-time. A second module records in step with the first."""
    first = frames(BASE + 50 * MS, BASE + 20 * SECOND)
    later = BASE + 20 * SECOND - back if back is not None else UNSET
    second = frames(later + 50 * MS, later + 16 * SECOND, ramp=2000, rises=[later + 12050 * MS])
    a = first + second
    cut = index_of(a, later + 10050 * MS)
    files_a = split(a, [cut])
    # The block rows give the times of the later recording.
    files_a[0]["rdb"] = files_a[1]["rdb"] = (later + 50 * MS, later + 16 * SECOND)
    b = every(BASE + 100 * MS, BASE + 20 * SECOND, 500 * MS, lambda t: f100(2))
    b += every(later + 100 * MS, later + 16 * SECOND, 500 * MS, lambda t: f100(2))
    cut_b = next(n for n, r in enumerate(b) if r[0] >= later + 10 * SECOND)
    files_b = split(b, [cut_b])
    files_b[0]["rdb"] = files_b[1]["rdb"] = (later + 100 * MS, later + 16 * SECOND)
    return {"modules": [files_a, files_b], "filters": filters_of(ALL, [True, False], 5, 1)}


def equal_stamp_before_event(post):
    """A frame of another bus stamped like the event comes right before the event message."""
    rise = BASE + 6000 * MS
    a = frames(BASE + 50 * MS, BASE + 10 * SECOND, rises=[rise])
    at = index_of(a, rise)
    a.insert(at, (rise,) + f200(7))
    return {"modules": [split(a, [index_of(a, BASE + 3 * SECOND)])],
            "filters": filters_of(ALL, [True, False], 2, post, signals=["CAN.ramp", "CAN.temp"])}


def event_at_end_of_file(modules, edge_first):
    """The event message is the last record of a file whose end record carries a clock never
    set; the next file begins another recording, stamped earlier. With edge_first the event is
    the first message of its file as well."""
    rise = BASE + 8 * SECOND
    first = frames(BASE + 50 * MS, rise, rises=[rise])
    later = BASE - 30 * SECOND
    second = frames(later, later + 6 * SECOND, ramp=2000)
    if edge_first:
        files_a = [{"records": first[:-1]}, {"records": first[-1:], "end": UNSET // 2}, {"records": second}]
    else:
        files_a = [{"records": first, "end": UNSET // 2}, {"records": second}]
    out = [files_a]
    if modules > 1:
        b = every(BASE + 100 * MS, BASE + 7900 * MS, 400 * MS, lambda t: f100(2))
        b2 = every(later + 100 * MS, later + 6 * SECOND, 400 * MS, lambda t: f100(2))
        out.append([{"records": b, "end": UNSET // 2}, {"records": b2}])
    return {"modules": out, "filters": filters_of(ALL, [True, False], 3, 1)}


def runaway():
    """A recording of a clock never set whose event is the last record of its file (an end
    record of 1970 too); the next file begins an earlier recording of 1970, and the clock is
    set (2023) within it. A second module records beside the first. The sampled formats must
    write rows of the spans' own times only."""
    rise = UNSET + 6 * SECOND
    first = frames(UNSET + 50 * MS, rise, rises=[rise])
    later = UNSET - SECOND
    second = frames(later, later + 3 * SECOND, ramp=2000) + frames(BASE + SECOND, BASE + 4 * SECOND, ramp=3000,
                                                                  rises=[BASE + 2 * SECOND])
    # The second module's last frame of the first recording comes after the event, and its
    # first of the set clock before the first module's.
    b = every(UNSET + 100 * MS, UNSET + 6100 * MS, 400 * MS, lambda t: f100(2))
    b2 = every(later + 100 * MS, later + 2900 * MS, 400 * MS, lambda t: f100(2))
    b2 += every(BASE + 100 * MS, BASE + 3900 * MS, 400 * MS, lambda t: f100(2))
    return {"modules": [[{"records": first}, {"records": second}], [{"records": b}, {"records": b2}]],
            "filters": filters_of([("mdfs", "MDF", 100), ("csv", "CSV", 100)], [True, False], 2, 1)}


def mode_before_file(post):
    """A level on two buses: Mode sent once, in the file before the one the pre-time reads
    again; the event where Temp passes 20, a frame of the level's bus stamped like it right
    before it. Temp stays above 20 for five frames after it."""
    event = BASE + 6 * SECOND
    a = frames(BASE, BASE + 9 * SECOND, step=250 * MS)
    a.insert(1, (BASE + 50 * MS,) + f100(2))
    temps = [(BASE + 5000 * MS + k * 250 * MS,) + f200(v) for k, v in enumerate([10, 12, 15, 18, 25, 26, 27, 28, 29, 5])]
    merged = sorted(a + temps, key=lambda r: (r[0], r[1] == 0x200))
    cut = next(n for n, r in enumerate(merged) if r[0] >= BASE + 3 * SECOND)
    assert any(r[0] == event and r[1] == 0x200 for r in merged)
    return {"modules": [split(merged, [cut])],
            "filters": filters_of([("mdf", "MDF", 0), ("csv", "CSV", 250), ("qdt", "QDT", 0)], [False], 2, post,
                                  event="CAN.mode == 2 && CAN.temp > 20", signals=["CAN.temp"])}


def split_at_pre_time_start(after):
    """Two frames of one stamp, exactly event - pre-time, with the file split between them (or
    after both)."""
    rise = BASE + 7 * SECOND
    start = rise - 5 * SECOND
    a = frames(BASE + 50 * MS, BASE + 10 * SECOND, rises=[rise])
    at = index_of(a, start)
    a.insert(at, (start,) + f200(3))
    cut = at + 2 if after else at + 1
    return {"modules": [split(a, [cut])], "filters": filters_of(ALL, [True, False], 5, 1,
                                                                signals=["CAN.ramp", "CAN.temp"])}


NAMED = {
    "clock-lost-in-a-file": lambda: lost_clock(None),
    "clock-set-back-30s-in-a-file": lambda: lost_clock(30 * SECOND),
    "clock-set-back-15s-in-a-file": lambda: lost_clock(15 * SECOND),
    "equal-stamp-before-event-post-0": lambda: equal_stamp_before_event(0),
    "equal-stamp-before-event-post-1": lambda: equal_stamp_before_event(1),
    "event-at-end-of-file-one-module": lambda: event_at_end_of_file(1, False),
    "event-at-end-of-file-two-modules": lambda: event_at_end_of_file(2, False),
    "event-alone-in-its-file": lambda: event_at_end_of_file(1, True),
    "runaway": runaway,
    "mode-in-the-file-before-post-0": lambda: mode_before_file(0),
    "mode-in-the-file-before-post-1": lambda: mode_before_file(1),
    "split-between-equal-stamps-at-pre-time-start": lambda: split_at_pre_time_start(False),
    "split-after-equal-stamps-at-pre-time-start": lambda: split_at_pre_time_start(True),
}


# ---- check ----------------------------------------------------------------------------------

def check(folder, spans=False):
    import contextlib
    import io
    import complexfilteroracle  # noqa: E402
    cases = sorted(d for d in os.listdir(folder) if os.path.isfile(os.path.join(folder, d, "run.txt")))
    differing = 0
    for case in cases:
        path = os.path.join(folder, case)
        with open(os.path.join(path, "oracle.json"), encoding="utf-8") as f:
            spec = json.load(f)
        text = io.StringIO()
        try:
            with contextlib.redirect_stdout(text):
                same = complexfilteroracle.check(spec, os.path.join(path, "out"), spec["chains"], need_spans=spans)
        except Exception as error:  # noqa: BLE001 - a reader's failure is a difference too
            same = False
            text.write("failed: %r\n" % error)
        if not same:
            differing += 1
            print("case %s differs:" % case)
            for line in text.getvalue().splitlines():
                if not line.startswith("ok "):
                    print("  " + line)
    print("checked %d, differing %d" % (len(cases), differing))
    return 1 if differing else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "write":
        folder, first, count = argv[2], int(argv[3]), int(argv[4])
        for seed in range(first, first + count):
            write_recording(os.path.join(folder, "seed%07d" % seed), random_recording(seed))
        return 0
    if len(argv) == 4 and argv[1] == "named" and argv[3] in NAMED:
        write_recording(os.path.join(argv[2], argv[3]), NAMED[argv[3]]())
        return 0
    if len(argv) in (3, 4) and argv[1] == "check" and argv[3:] in ([], ["--spans"]):
        return check(argv[2], argv[3:] == ["--spans"])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
