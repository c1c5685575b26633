#!/usr/bin/python3
"""The download host (download_host.c) against the demo logger: the progress a host draws, and a
logger that goes away in the middle of a download and comes back.

  check_downloads.py --logger DEMOLOGGER --host KRNX_DOWNLOAD_HOST --work DIR [--items N]

Runs the host in its three modes (progress, dies, cancel) against the demo logger on 127.0.0.42.
When the host says "KILL" the logger (its whole process group: bus, discovery and FTP server) is
killed, a second later, as a caller on a loaded machine may be late; when it says "RESTART" a new
one is started on the same recording. Until then the loopback link is slowed (a token bucket on
lo, in the namespace the test runs in): unslowed, the whole recording is fetched within a few
hundred milliseconds, as early as the host's first report with data, and the logger would go away
from a download that no longer needs it. Where the kernel has no token bucket for the namespace,
lo keeps its speed and the logger is killed at once. The library's reconnect time-out is set to 3 s through
its hidden settings file, and its temporary folder lies below DIR. Prints "N passed, 0 failed"
when every run passed; exits 1 at the first failure.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

ADDRESS = "127.0.0.42"
RECONNECT_TIMEOUT = 3
KILL_DELAY = 1.0
# About 8 MB/s: the recording takes seconds to fetch. The burst holds a whole packet of lo.
SLOW_LINK = ["tbf", "rate", "64mbit", "burst", "256kb", "latency", "1s"]


def logger_scratch(arguments):
    """The logger's own scratch folders (its FTP server's state among them) lie below DIR: a
    logger killed with SIGKILL cannot remove them itself."""
    return os.path.join(arguments.work, "logger-tmp")


def start_logger(arguments):
    os.makedirs(logger_scratch(arguments), exist_ok=True)
    logger = subprocess.Popen([arguments.logger, "--address", ADDRESS, "--folder", os.path.join(arguments.work, "logger"),
                               "--items", str(arguments.items)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True, start_new_session=True,
                              env=dict(os.environ, TMPDIR=logger_scratch(arguments)))
    watchdog = threading.Timer(180, lambda: os.killpg(logger.pid, signal.SIGKILL))
    watchdog.start()
    try:
        for line in logger.stdout:
            if line.startswith("LISTENING "):
                return logger
    finally:
        watchdog.cancel()
    sys.exit("FAILED: the demo logger did not come up")


def kill_logger(logger):
    try:
        os.killpg(logger.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    logger.wait()


def slow_loopback(on):
    """Slows lo down or gives it back its speed; True when done. A kernel without the token
    bucket (a namespace cannot load its module) leaves lo as it is: the host's hold on the
    library's threads from KILL on still keeps the download from finishing first."""
    command = ["tc", "qdisc", "replace" if on else "del", "dev", "lo", "root"] + (SLOW_LINK if on else [])
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        print("note: lo keeps its speed (%s: %s)" % (" ".join(command), done.stderr.strip()), flush=True)
    return done.returncode == 0


def run_host(arguments, mode, environment, logger):
    work = os.path.join(arguments.work, mode)
    os.makedirs(work)
    slow = mode in ("dies", "cancel") and slow_loopback(True)
    host = subprocess.Popen([arguments.host, ADDRESS, work, mode], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=environment)
    # A host that hangs is stopped, which ends the reading below.
    watchdog = threading.Timer(300, host.kill)
    watchdog.start()
    output = []
    for line in host.stdout:
        output.append(line)
        word = line.strip()
        if word == "KILL":
            if slow:
                time.sleep(KILL_DELAY)
            kill_logger(logger)
            host.stdin.write("go\n")
            host.stdin.flush()
        elif word == "RESTART":
            if slow:
                slow_loopback(False)
                slow = False
            logger = start_logger(arguments)
            host.stdin.write("go\n")
            host.stdin.flush()
    code = host.wait()
    watchdog.cancel()
    if slow:
        slow_loopback(False)
    text = "".join(output)
    if code != 0 or ("ok " + mode) not in text:
        print("FAILED: the host in mode %s (exit %d):\n%s" % (mode, code, text[-4000:]), flush=True)
        kill_logger(logger)
        sys.exit(1)
    return logger


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--logger", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--items", type=int, default=600000)
    arguments = parser.parse_args()
    shutil.rmtree(arguments.work, ignore_errors=True)
    os.makedirs(arguments.work)
    settings = os.path.join(arguments.work, "appdata", "Ferrowyn_2_Client")
    os.makedirs(settings)
    with open(os.path.join(settings, "hidden.ini"), "w") as hidden:
        hidden.write("reconnectTimeOut=%d\n" % RECONNECT_TIMEOUT)
    temporary = os.path.join(arguments.work, "tmp")
    os.makedirs(temporary)
    environment = dict(os.environ, KRNX_COMMON_APPDATA_DIR=os.path.join(arguments.work, "appdata"), TMPDIR=temporary)

    passed = 0
    logger = start_logger(arguments)
    for mode in ("progress", "dies", "cancel"):
        started = time.monotonic()
        logger = run_host(arguments, mode, environment, logger)
        print("%s passed (%.1f s)" % (mode, time.monotonic() - started), flush=True)
        passed += 1
    kill_logger(logger)
    shutil.rmtree(logger_scratch(arguments), ignore_errors=True)
    print("%d passed, 0 failed" % passed)


if __name__ == "__main__":
    main()
