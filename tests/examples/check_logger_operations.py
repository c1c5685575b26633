#!/usr/bin/python3
"""The logger operations host against the demo logger: every operation the client offers, each
answer checked by the host, and the files it wrote checked here.

  check_logger_operations.py --logger DEMOLOGGER --host KRNX_LOGGER_OPERATIONS_HOST --work DIR [--items N]

Checked besides the host's own checks:
  - the host exits 0;
  - the configuration the logger hands out after reconfigLogger (getConfig's archive, below etc/)
    holds the files of the archive installed, and after setDefaultConfig those of the logger's
    default configuration (read with Python's zipfile, entry by entry);
  - the bug report is a sound zip that holds the logger's messages.
Prints "N passed, 0 failed" when every check passed; exits 1 at the first failure.
"""

import json
import os
import re
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_demo  # noqa: E402  the demo's check starts and stops the demo logger
from check_demo import check  # noqa: E402


def entries(path, folder=""):
    """The files of a zip archive below the folder, by their names below it."""
    with zipfile.ZipFile(path) as archive:
        check(archive.testzip() is None, "%s is a sound zip" % path)
        return {info.filename[len(folder):]: archive.read(info) for info in archive.infolist()
                if not info.is_dir() and info.filename.startswith(folder)}


def main():
    arguments = check_demo.host_arguments(3000, with_source=False)
    host_work = os.path.join(arguments.work, "host")
    os.makedirs(host_work)

    logger, lines = check_demo.start_logger(arguments)
    try:
        address = [line[1] for line in lines if line[0] == "LISTENING"][0]
        served = os.path.join(arguments.work, "logger", "logger")
        with open(os.path.join(arguments.work, "logger", "expected.json"), encoding="utf-8") as f:
            markers = json.load(f)["counts"].get("marker", 0)
        # The configuration to install: the logger's own with another vehicle name.
        current = entries(os.path.join(served, "config.zip"))
        check("General.xml" in current, "the logger's configuration has General.xml: %s" % sorted(current))
        installed = dict(current)
        installed["General.xml"] = re.sub(rb"<name>[^<]*</name>", b"<name>Operations host car</name>",
                                          current["General.xml"], count=1)
        check(installed["General.xml"] != current["General.xml"], "a vehicle name to change")
        new_config = os.path.join(arguments.work, "new-config.zip")
        with zipfile.ZipFile(new_config, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, data in sorted(installed.items()):
                archive.writestr(name, data)

        result = subprocess.run([arguments.host, address, str(markers), new_config, host_work],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, errors="replace", timeout=600)
        print(result.stdout, end="")
        check(result.returncode == 0, "the operations host passed (exit %d)" % result.returncode)
    finally:
        check_demo.stop_logger(logger)

    # The client's configuration archive holds the logger's files below etc/.
    check(entries(os.path.join(host_work, "config-reconfigured.zip"), "etc/") == installed,
          "after reconfigLogger the logger hands out the installed configuration")
    check(entries(os.path.join(host_work, "config-default.zip"), "etc/") == entries(os.path.join(served, "default.zip")),
          "after setDefaultConfig the logger hands out its default configuration")
    check("messages.txt" in entries(os.path.join(host_work, "report.zip")), "the bug report holds the logger's messages")
    print("%d passed, 0 failed" % check_demo.checks)


if __name__ == "__main__":
    main()
