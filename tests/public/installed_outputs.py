#!/usr/bin/python3
"""Inputs for, and independent checks of, the hosts the install test builds against a prefix.

usage: installed_outputs.py demo OUTPUT_FOLDER          the demo host's set (zipfile) and BLF (python-can)
       installed_outputs.py filter EXPECTED_JSON SETTINGS_FOLDER
                                                       a complex filter configuration (etc/ComplexFilter.xml,
                                                       no schema beside it) on a classic CAN frame of the
                                                       demo logger's recording
       installed_outputs.py csv EXPECTED_JSON TARGET   the filter's CSV (Python's csv module) holds that
                                                       frame's first two bytes, little-endian, as its value

The frame and its bytes come from what the demo logger recorded (expected.json), never from the
library. Prints what differs and exits with 1; prints "ok" and exits with 0 otherwise.
"""
import csv
import glob
import json
import os
import sys
import zipfile

NS = "http://www.ostrelin.com/krnx"


def fail(text):
    print(text)
    sys.exit(1)


def demo(folder):
    with zipfile.ZipFile(os.path.join(folder, "set.zip")) as archive:
        bad = archive.testzip()
        if bad is not None:
            fail("set.zip: damaged member " + bad)
        if not any(name.startswith("data/") for name in archive.namelist()):
            fail("set.zip holds no trace data")
    import can
    blf = glob.glob(os.path.join(folder, "converted", "*", "*.blf"))
    if len(blf) != 1:
        fail("BLF files: %s" % blf)
    frames = [m for m in can.BLFReader(blf[0]) if isinstance(m, can.Message) and not m.is_error_frame]
    if not frames:
        fail("python-can reads no CAN frame from " + blf[0])


def classic_frame(expected_json):
    """The first classic, standard-identifier CAN frame with two bytes or more: channel, id."""
    with open(expected_json) as f:
        recorded = json.load(f)
    for channel, identifier, extended, fd, data in recorded["can"]:
        if not extended and not fd and len(data) >= 4:
            return channel, identifier, recorded["can"]
    fail("the recording holds no classic CAN frame")


def write_filter(expected_json, settings):
    channel, identifier, _ = classic_frame(expected_json)
    os.makedirs(os.path.join(settings, "etc"), exist_ok=True)
    signal = ("<signal id=\"1\"><name>Value</name><channel>%d</channel><valueType>unsigned</valueType>"
              "<bits>16</bits><unit>raw</unit><scale>1</scale><offset>0</offset><positions><position>"
              "<startBit>0</startBit><canID>%d</canID><message>Frame</message></position></positions></signal>"
              % (channel, identifier))
    filter_element = ("<Filter><filterIsActive>true</filterIsActive><name>value</name>"
                      "<edgeTriggering>false</edgeTriggering><filenameInfix>value</filenameInfix><format>CSV</format>"
                      "<sampleRate>0</sampleRate><pre>0</pre><post>0</post><event>CAN.signal1 &gt;= 0</event>"
                      "<type><item bus=\"CAN\" signal=\"1\"/></type></Filter>")
    with open(os.path.join(settings, "etc", "ComplexFilter.xml"), "w") as f:
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ComplexFilterConfiguration xmlns=\"%s\">\n"
                "<isActive>true</isActive><CANSignals>%s</CANSignals>%s\n</ComplexFilterConfiguration>\n"
                % (NS, signal, filter_element))


def check_csv(expected_json, target):
    channel, identifier, frames = classic_frame(expected_json)
    values = {int.from_bytes(bytes.fromhex(data)[:2], "little")
              for c, i, extended, fd, data in frames if (c, i, extended, fd) == (channel, identifier, False, False)}
    files = glob.glob(os.path.join(target, "**", "*.csv"), recursive=True)
    if len(files) != 1:
        fail("CSV files: %s" % files)
    with open(files[0], newline="") as f:
        rows = list(csv.reader(f))
    read = {float(row[1]) for row in rows if row and row[0] == "Value [raw]"}
    if not read or not read <= {float(v) for v in values}:
        fail("%s: values %s, the recorded frames %d on %d hold %s" % (files[0], read, identifier, channel, values))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "demo":
        demo(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "filter":
        write_filter(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "csv":
        check_csv(sys.argv[2], sys.argv[3])
    else:
        fail(__doc__)
    print("ok")


if __name__ == "__main__":
    main()
