#!/usr/bin/python3
"""The example host against the demo logger, twice into one folder, every output read back by a
reader we did not write and compared with the recording.

  check_demo.py --logger DEMOLOGGER --host KRNX_DEMO_HOST --work DIR --source SOURCE_TREE [--items N]

The demo logger makes its recording and writes what converted files must hold
(expected.json); the host downloads and converts. Checked:
  - the host asks nothing (its standard input is closed) and exits 0, both runs;
  - after the second run the output folder holds exactly the files that run listed (nothing
    of the first run, no half-made set or folder), each with the size it listed, and no file
    of messages that no chosen format took;
  - set.zip is a sound zip (unzip -t);
  - BLF: python-can's CAN frames equal the recording's (channel, id, extended, FD, data);
  - BLF, by blfobjects.py: the LIN frames have valid parity and checksums (classic for the
    diagnostic frames 0x3C and 0x3D, enhanced for the others) and the FlexRay frames valid header
    and frame CRCs, computed here from the public LIN and FlexRay rules, but for the recording's
    deliberate errors, which are the file's checksum-error and receive-error objects and its
    frames flagged with a CRC error, as many of each as recorded;
  - ASC: python-can's CAN frames equal the recording's (id, extended, FD, data); ascbusread.py's
    LIN lines and FlexRay frames are sound and in error as in the BLF file;
  - pcapng: tshark's frames have the lengths of the recorded Ethernet frames; with the SOME/IP
    ports decoded they are SOME/IP (and service discovery) over UDP over IPv4, IPv6 and VLANs,
    and with checksums checked tshark has no expert info on them, also with its default
    decoding;
  - GPX: gpsbabel's track points are the recorded fixes;
  - MDF 4.1 bus logging: mdf4read.py's bus records, by group, number the recorded frames and
    samples of the buses the format takes;
  - the maker's ASCII format: qdascread.py's lines, by tag, number the recorded items;
  - every message count the host printed is what the reader counted.
Prints "N passed, 0 failed" when every check passed; exits 1 at the first failure.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading

import crcmod

PYTHON = "/usr/bin/python3"
LINE = re.compile(r"^(\S+)\s+(\d+|-)\s+(\d+)\s+(.+)$")

checks = 0


def check(condition, what):
    global checks
    if not condition:
        print("FAILED: " + what, flush=True)
        sys.exit(1)
    checks += 1


def run(arguments, merge=True, **kwargs):
    """Exit status and output (standard error too unless merge is false, for readers whose
    warnings would spoil their fields)."""
    result = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                            text=True, errors="replace", timeout=600, **kwargs)
    return result.returncode, result.stdout if merge else result.stdout + ("" if result.returncode == 0 else result.stderr)


def reader(source, script, path):
    code, output = run([PYTHON, os.path.join(source, "tests", "support", script), path])
    check(code == 0, "%s reads %s: %s" % (script, path, output[-2000:]))
    return output.splitlines()


def start_logger(arguments, options=()):
    logger = subprocess.Popen([arguments.logger, "--folder", os.path.join(arguments.work, "logger"),
                               "--items", str(arguments.items)] + list(options),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    # A logger that never comes up is stopped, which ends the reading below.
    watchdog = threading.Timer(180, logger.kill)
    watchdog.start()
    lines = []
    try:
        for line in logger.stdout:
            lines.append(line.split())
            if line.startswith("LISTENING "):
                return logger, lines
    finally:
        watchdog.cancel()
    logger.kill()
    logger.wait()
    check(False, "the demo logger came up: %s" % lines)


def stop_logger(logger):
    logger.send_signal(signal.SIGTERM)
    try:
        logger.wait(timeout=30)
    except subprocess.TimeoutExpired:
        logger.kill()
        logger.wait()


def host_run(arguments, address, output):
    code, text = run([arguments.host, address, output], stdin=subprocess.DEVNULL)
    check(code == 0, "the host ran (exit %d):\n%s" % (code, text[-4000:]))
    check("\r" not in text, "no progress bar without a terminal")
    listed = []
    table = False
    for line in text.splitlines():
        if line.startswith("format "):
            table = True
            continue
        if not table:
            continue
        match = LINE.match(line)
        if match is None:
            continue
        listed.append({"format": match.group(1), "messages": match.group(2), "bytes": int(match.group(3)),
                       "file": match.group(4)})
    check(any(entry["file"] == "set.zip" for entry in listed), "the host listed the set:\n" + text)
    return listed, text


# ---- LIN and FlexRay frames, checked by the rules of the buses -----------------------------

LIN_DIAGNOSTIC = (0x3C, 0x3D)


def lin_pid(identifier):
    """The protected identifier: P0 = ID0^ID1^ID2^ID4 in bit 6, P1 = !(ID1^ID3^ID4^ID5) in bit 7."""
    bit = [(identifier >> n) & 1 for n in range(6)]
    p0 = bit[0] ^ bit[1] ^ bit[2] ^ bit[4]
    p1 = 1 ^ bit[1] ^ bit[3] ^ bit[4] ^ bit[5]
    return identifier & 0x3F | p0 << 6 | p1 << 7


def lin_checksum(data, pid=None):
    """The inverted sum with carry: over the protected identifier and the data (enhanced) or the
    data alone (classic)."""
    total = 0 if pid is None else pid
    for byte in data:
        total += byte
        if total > 0xFF:
            total -= 0xFF
    return ~total & 0xFF


def lin_sound(identifier, data, checksum):
    """Whether a frame's checksum is the one its identifier calls for."""
    pid = None if identifier in LIN_DIAGNOSTIC else lin_pid(identifier)
    return checksum == lin_checksum(data, pid)


def flexray_header_crc(sync, startup, frame_id, words):
    """11 bits, polynomial 0x385, initial value 0x1A, over sync, startup, frame id and payload
    length, most significant bit first."""
    value = sync << 19 | startup << 18 | (frame_id & 0x7FF) << 7 | (words & 0x7F)
    crc = 0x1A
    for n in range(19, -1, -1):
        top = (crc >> 10) & 1
        crc = (crc << 1) & 0x7FF
        if (value >> n) & 1 != top:
            crc ^= 0x385
    return crc


FLEXRAY_FRAME_CRC = {1: crcmod.mkCrcFun(0x15D6DCB, initCrc=0xFEDCBA, rev=False, xorOut=0),  # channel A
                     2: crcmod.mkCrcFun(0x15D6DCB, initCrc=0xABCDEF, rev=False, xorOut=0)}  # channel B


def flexray_frame_crc(mask, indicators, frame_id, header_crc, cycle, payload):
    """24 bits over the five header bytes as the bus carries them (reserved bit, payload preamble,
    null frame, sync and startup indicators, frame id, payload length, header CRC, cycle) and
    the payload."""
    words = len(payload) // 2
    header = bytes([(indicators & 0x0F) << 3 | (frame_id >> 8) & 7, frame_id & 0xFF,
                    (words & 0x7F) << 1 | (header_crc >> 10) & 1, (header_crc >> 2) & 0xFF,
                    (header_crc & 3) << 6 | cycle & 0x3F])
    return FLEXRAY_FRAME_CRC[mask](header + bytes(payload))


def flexray_indicators(flags):
    """The indicator bits (payload preamble, null frame, sync, startup) of the frame flags of BLF
    and ASC: 0x01 set for a null frame (its indicator clear), 0x04 sync, 0x08 startup, 0x10
    payload preamble."""
    return (8 if flags & 0x10 else 0) | (0 if flags & 0x01 else 4) | (2 if flags & 0x04 else 0) | (1 if flags & 0x08 else 0)


def check_lin_flexray_counts(what, lin, flexray, counts):
    """Sound frames and each kind of error as many as recorded."""
    errors = {key: counts.get(key, 0) for key in
              ("linChecksumError", "linParityError", "flexrayHeaderCrcError", "flexrayFrameCrcError")}
    wanted_lin = {"sound": counts.get("lin", 0) - errors["linChecksumError"] - errors["linParityError"],
                  "checksum": errors["linChecksumError"], "receive": errors["linParityError"]}
    check(lin == wanted_lin, "%s's LIN frames %s, recorded %s" % (what, lin, wanted_lin))
    wanted_flexray = {"sound": counts.get("flexray", 0) - errors["flexrayHeaderCrcError"] - errors["flexrayFrameCrcError"],
                      "header": errors["flexrayHeaderCrcError"], "frame": errors["flexrayFrameCrcError"]}
    check(flexray == wanted_flexray, "%s's FlexRay frames %s, recorded %s" % (what, flexray, wanted_flexray))


def check_blf_lin_flexray(objects, counts):
    """LIN and FlexRay objects of a BLF file (blfobjects.py lines: type and body after the
    object header)."""
    lin = {"sound": 0, "checksum": 0, "receive": 0}
    flexray = {"sound": 0, "header": 0, "frame": 0}
    for fields in objects:
        kind, body = int(fields[1]), bytes.fromhex(fields[7]) if len(fields) > 7 and fields[7] != "-" else b""
        if kind == 57:  # LIN message: id at 37, DLC at 38, data at 112, checksum at 120
            identifier, dlc = body[37], body[38]
            check(lin_sound(identifier, body[112:112 + dlc], body[120]),
                  "BLF LIN frame %X with checksum %02X is sound" % (identifier, body[120]))
            lin["sound"] += 1
        elif kind == 12:  # LIN checksum error
            lin["checksum"] += 1
        elif kind == 14:  # LIN receive error
            lin["receive"] += 1
        elif kind == 66:  # FlexRay frame: mask 4, frame id 16, header CRC 18, bytes 22, cycle 26,
            # tag 28, error data 32, flags 36, frame CRC 44, payload 84
            mask, frame_id, header_crc = (int.from_bytes(body[o:o + 2], "little") for o in (4, 16, 18))
            count, cycle = (int.from_bytes(body[o:o + 2], "little") for o in (22, 26))
            tag, errors, flags, frame_crc = (int.from_bytes(body[o:o + 4], "little") for o in (28, 32, 36, 44))
            indicators = flexray_indicators(flags)
            payload = body[84:84 + count]
            header_ok = header_crc == flexray_header_crc((indicators >> 1) & 1, indicators & 1, frame_id, count // 2)
            frame_ok = frame_crc == flexray_frame_crc(mask, indicators, frame_id, header_crc, cycle, payload)
            check((tag == 0) == (header_ok and frame_ok) and errors == (0 if header_ok else 0x100) | (0 if frame_ok else 0x200),
                  "BLF FlexRay frame %d flags its CRC errors as computed here" % frame_id)
            flexray["sound" if header_ok and frame_ok else "header" if not header_ok else "frame"] += 1
    check_lin_flexray_counts("BLF", lin, flexray, counts)


def check_asc_lin_flexray(lines, counts):
    """LIN and FlexRay lines of an ASC file (ascbusread.py lines)."""
    lin = {"sound": 0, "checksum": 0, "receive": 0}
    flexray = {"sound": 0, "header": 0, "frame": 0}
    for fields in lines:
        if fields[:2] == ["lin", "frame"]:
            identifier, data, checksum = int(fields[4], 16), bytes.fromhex(fields[6].replace("-", "")), int(fields[7], 16)
            check(lin_sound(identifier, data, checksum), "ASC LIN frame %X with checksum %02X is sound" % (identifier, checksum))
            check(fields[8] == ("classic" if identifier in LIN_DIAGNOSTIC else "enhanced"),
                  "ASC LIN frame %X: checksum model %s" % (identifier, fields[8]))
            lin["sound"] += 1
        elif fields[:2] == ["lin", "csum"]:
            lin["checksum"] += 1
        elif fields[:2] == ["lin", "rcverr"]:
            lin["receive"] += 1
        elif fields[:2] == ["flexray", "frame"]:
            slot, flags, state, bitmask, header_crc = (int(v, 16) for v in (fields[5], fields[7], fields[8], fields[9], fields[10]))
            payload = bytes.fromhex(fields[11].replace("-", ""))
            indicators = flexray_indicators(flags)
            header_ok = header_crc == flexray_header_crc((indicators >> 1) & 1, indicators & 1, slot, len(payload) // 2)
            # The line carries no frame CRC: its frame state tells.
            check(header_ok == (bitmask & 0x100 == 0) and (state == 0) == (bitmask == 0),
                  "ASC FlexRay frame %X: header CRC %X against its state %X %X" % (slot, header_crc, state, bitmask))
            flexray["sound" if bitmask == 0 else "header" if bitmask & 0x100 else "frame"] += 1
    check_lin_flexray_counts("ASC", lin, flexray, counts)


# tshark decodes SOME/IP on the ports of the vehicle network when told to.
SOMEIP = ["-d", "udp.port==30490,someip", "-d", "udp.port==30501,someip"]
CHECKSUMS = ["-o", "ip.check_checksum:TRUE", "-o", "udp.check_checksum:TRUE"]


def check_vehicle_network(path):
    """The frames of a pcapng file, by tshark."""
    code, out = run(["tshark", "-r", path] + SOMEIP + ["-T", "fields", "-e", "frame.protocols"], merge=False)
    check(code == 0, "tshark decodes SOME/IP in %s: %s" % (path, out[-2000:]))
    stacks = {}
    for line in out.split():
        stacks[line] = stacks.get(line, 0) + 1
    wanted = {"eth:ethertype:ip:udp:someip", "eth:ethertype:vlan:ethertype:ip:udp:someip", "eth:ethertype:ipv6:udp:someip"}
    check(set(stacks) == wanted, "SOME/IP over UDP over IPv4, IPv6 and VLANs only: %s" % stacks)
    code, out = run(["tshark", "-r", path] + SOMEIP + ["-Y", "someipsd"], merge=False)
    check(code == 0 and out.strip() != "", "service discovery among the frames of " + path)
    for decoding in (SOMEIP, []):
        code, out = run(["tshark", "-r", path] + decoding + CHECKSUMS + ["-Y", "_ws.expert || _ws.malformed"], merge=False)
        check(code == 0 and out.strip() == "", "no expert info on %s (%s): %s" % (
            path, "SOME/IP" if decoding else "default decoding", out[:2000]))


def files_below(folder):
    found = set()
    for parent, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(parent, name), folder))
    return found


def by_format(listed, format_id):
    return [entry for entry in listed if entry["format"] == format_id]


def host_arguments(items, with_source=True):
    """The arguments every check of an example host takes, with its work folder made anew."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--logger", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    if with_source:
        parser.add_argument("--source", required=True)
    parser.add_argument("--items", type=int, default=items)
    arguments = parser.parse_args()
    shutil.rmtree(arguments.work, ignore_errors=True)
    os.makedirs(arguments.work)
    return arguments


def main():
    arguments = host_arguments(30000)
    for program in ("tshark", "gpsbabel", "unzip"):
        check(shutil.which(program) is not None, program + " is installed (scripts/setup.sh)")
    output = os.path.join(arguments.work, "out")

    logger, lines = start_logger(arguments)
    try:
        address = [line[1] for line in lines if line[0] == "LISTENING"][0]
        host_run(arguments, address, output)
        listed, text = host_run(arguments, address, output)
    finally:
        stop_logger(logger)
    with open(os.path.join(arguments.work, "logger", "expected.json"), encoding="utf-8") as f:
        expected = json.load(f)
    counts = expected["counts"]

    # The second run's outputs and nothing else.
    on_disk = files_below(output)
    check(on_disk == {entry["file"] for entry in listed},
          "the folder holds what the second run listed: only on disk %s, only listed %s" % (
              sorted(on_disk - {e["file"] for e in listed}), sorted({e["file"] for e in listed} - on_disk)))
    for entry in listed:
        check(os.path.getsize(os.path.join(output, entry["file"])) == entry["bytes"], "size of " + entry["file"])
    # Every output's name spans its part of the one recording, in the one time of the names.
    spans = {}
    for entry in listed:
        found = re.search(r"_(\d{8}_\d{6})_(\d{8}_\d{6})_#", os.path.basename(entry["file"]))
        if found:
            spans[entry["file"]] = (found.group(1), found.group(2))
    whole = [span for name, span in spans.items() if name.endswith(".blf")]
    check(len(whole) == 1, "one BLF file spans the recording: %s" % sorted(spans))
    for name, (begin, end) in spans.items():
        check(whole[0][0] <= begin <= end <= whole[0][1],
              "%s lies within the recording's %s to %s" % (name, whole[0][0], whole[0][1]))
    code, unzip = run(["unzip", "-tq", os.path.join(output, "set.zip")])
    check(code == 0, "set.zip is a sound zip: " + unzip)
    for format_id in ("BLF", "CANOE", "MDF_BUS_LOG_4_10", "PCAPNG", "GPX", "QDASC"):
        check(by_format(listed, format_id), "an output of " + format_id + " in\n" + text)
    # Every recorded message has a format that takes it: nothing went to the side file.
    check(not by_format(listed, "unwritten"), "no unwritten messages in\n" + text)

    def path(entry):
        return os.path.join(output, entry["file"])

    def frames_of(channels):
        return [[frame[0] if channels else 0, "%X" % frame[1], int(frame[2]), int(frame[3]), frame[4].upper()]
                for frame in expected["can"]]

    # BLF, by python-can: the CAN frames (markers come as frames of no bus channel).
    seen = []
    for entry in by_format(listed, "BLF"):
        objects = None
        for line in reader(arguments.source, "blfcanread.py", path(entry)):
            fields = line.split()
            if fields[0] == "header":
                objects = int(fields[1])
            elif fields[0] == "frame" and fields[2] in ("0", "1"):
                seen.append([int(fields[2]), fields[3], int(fields[4]), int(fields[5]),
                             "" if fields[12] == "-" else fields[12].upper()])
        check(str(objects) == entry["messages"], "the BLF header's object count is the host's count")
    check(len(seen) == len(expected["can"]), "BLF holds %d CAN frames, recorded %d" % (len(seen), len(expected["can"])))
    check(seen == frames_of(True), "BLF's CAN frames are the recorded ones")

    # BLF's LIN and FlexRay objects, by the layout reader.
    objects = []
    for entry in by_format(listed, "BLF"):
        objects += [line.split() for line in reader(arguments.source, "blfobjects.py", path(entry))
                    if line.startswith("object ")]
    check_blf_lin_flexray(objects, counts)

    # ASC, by python-can.
    seen = []
    for entry in by_format(listed, "CANOE"):
        for line in reader(arguments.source, "ascread.py", path(entry)):
            fields = line.split()
            if fields[0] == "msg":
                seen.append([0, fields[3], int(fields[4]), int(fields[5]), "" if fields[11] == "-" else fields[11]])
    check(len(seen) == len(expected["can"]), "ASC holds %d CAN frames, recorded %d" % (len(seen), len(expected["can"])))
    check(seen == frames_of(False), "ASC's CAN frames are the recorded ones")
    bus_lines = []
    for entry in by_format(listed, "CANOE"):
        bus_lines += [line.split() for line in reader(arguments.source, "ascbusread.py", path(entry))]
    check_asc_lin_flexray(bus_lines, counts)

    # pcapng, by tshark.
    lengths = []
    for entry in by_format(listed, "PCAPNG"):
        code, out = run(["tshark", "-r", path(entry), "-T", "fields", "-e", "frame.len"], merge=False)
        check(code == 0, "tshark reads " + entry["file"] + ": " + out[-2000:])
        frames = [int(v) for v in out.split()]
        check(str(len(frames)) == entry["messages"], "tshark's frames are the host's count of " + entry["file"])
        lengths += frames
        check_vehicle_network(path(entry))
    check(lengths == expected["ethernetSpy"], "pcapng holds the recorded Ethernet frames (%d, recorded %d)" % (
        len(lengths), len(expected["ethernetSpy"])))

    # GPX, by gpsbabel.
    points = []
    for entry in by_format(listed, "GPX"):
        code, out = run(["gpsbabel", "-t", "-i", "gpx", "-f", path(entry), "-o", "unicsv", "-F", "-"], merge=False)
        check(code == 0, "gpsbabel reads " + entry["file"] + ": " + out[-2000:])
        found = []
        for row in out.splitlines()[1:]:
            fields = row.split(",")
            if len(fields) >= 3:
                found.append("%.4f %.4f" % (float(fields[1]), float(fields[2])))
        check(str(len(found)) == entry["messages"], "gpsbabel's points are the host's count of " + entry["file"])
        points += found
    check(points == ["%.4f %.4f" % (p[0], p[1]) for p in expected["positions"]],
          "GPX holds the recorded fixes (%d, recorded %d)" % (len(points), len(expected["positions"])))

    # MDF 4.1 bus logging, by the MDF reader: a bus record per recorded frame or sample of the
    # buses it takes, in the group of its bus.
    groups = {}
    for entry in by_format(listed, "MDF_BUS_LOG_4_10"):
        found = 0
        for line in reader(arguments.source, "mdf4read.py", path(entry)):
            fields = line.split()
            if fields and fields[0] == "busrec":
                group = fields[1][len("group="):]
                groups[group] = groups.get(group, 0) + 1
                found += 1
        check(str(found) == entry["messages"], "the MDF reader's records are the host's count of " + entry["file"])
    # LIN frames in error have groups of their own: a wrong checksum, and a reception error for
    # an identifier without its parity bits.
    lin_checksum, lin_parity = counts.get("linChecksumError", 0), counts.get("linParityError", 0)
    wanted = {"CAN_DataFrame": counts.get("can", 0) + counts.get("canfd", 0),
              "LIN_Frame": counts.get("lin", 0) - lin_checksum - lin_parity,
              "LIN_ChecksumError": lin_checksum, "LIN_ReceiveError": lin_parity,
              "FLX_Frame": counts.get("flexray", 0), "ETH_Frame": counts.get("ethernetSpy", 0),
              "Analog_DataFrame": counts.get("analog", 0), "Digital_DataFrame": counts.get("digital", 0)}
    wanted = {group: count for group, count in wanted.items() if count}
    check(groups == wanted, "MDF's bus records by group %s, recorded %s" % (sorted(groups.items()), sorted(wanted.items())))

    # The maker's ASCII format, by its reader: every recorded item, by its tag.
    tags = {}
    for entry in by_format(listed, "QDASC"):
        lines_read = 0
        for line in reader(arguments.source, "qdascread.py", path(entry)):
            if line.startswith("line "):
                # The tag without its channel: "CAN #2", "ANALOG DATA", "MOST CTRL".
                tag = line.split("\t", 1)[0].split(" ", 4)[4].split(" ")[0]
                tags[tag] = tags.get(tag, 0) + 1
                lines_read += 1
        check(str(lines_read) == entry["messages"], "qdascread's lines are the host's count of " + entry["file"])
    wanted = {"CAN": counts.get("can", 0) + counts.get("canfd", 0), "LIN": counts.get("lin", 0),
              "FLEXRAY": counts.get("flexray", 0), "ETHERNET": counts.get("ethernetSpy", 0),
              "SERIAL": counts.get("serial", 0), "MOST": counts.get("most25", 0), "GPS": counts.get("gps", 0),
              "ANALOG": counts.get("analog", 0), "GPIO": counts.get("digital", 0), "MARKER": counts.get("marker", 0)}
    found = dict(tags)
    found["CAN"] = found.get("CAN", 0) + found.pop("CANExt", 0) + found.pop("CANFD", 0)
    check(all(found.get(tag, 0) == count for tag, count in wanted.items()),
          "the maker's ASCII lines by tag %s, recorded %s" % (sorted(found.items()), sorted(wanted.items())))

    print("%d passed, 0 failed" % checks)


if __name__ == "__main__":
    main()
