#!/usr/bin/python3
"""Runs the README's example of streaming the demo logger, as a newcomer would paste it into a
shell, and checks that it streams and that it leaves nothing running.

The block is read from README.md (the indented lines under "Streaming the demo logger's buses
live"); its build line is left out, as the build under test has made both programs. It runs in a
scratch folder whose build/release is this build, under /bin/sh, as the README gives it.
Exit status 0 when every check holds; each failure is printed.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HEADING = "### Streaming the demo logger's buses live"


def readme_block(readme):
    """The first indented block after the heading, as lines without their indent."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    start = lines.index(HEADING)
    block = []
    for line in lines[start + 1:]:
        if line.startswith("    "):
            block.append(line[4:])
        elif block and line.strip() == "":
            break
        elif line.startswith("#"):
            break
    return block


def processes_in(folder):
    """Processes whose working folder is the scratch folder (what the block started)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % pid)
            command = open("/proc/%s/cmdline" % pid, "rb").read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if cwd == folder:
            found.append((int(pid), command.strip()))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--build", required=True, help="the build folder that holds both programs")
    args = parser.parse_args()

    failures = []
    block = readme_block(args.readme)
    if not block or not block[0].startswith("cmake --build build/release"):
        print("FAILED: the README's streaming block does not begin with its build line: %r" % block[:1])
        return 1
    script = "\n".join(block[1:]) + "\n"
    with tempfile.TemporaryDirectory(prefix="readme-streaming-") as scratch:
        scratch = os.path.realpath(scratch)
        os.makedirs(os.path.join(scratch, "build"))
        os.symlink(os.path.realpath(args.build), os.path.join(scratch, "build", "release"))
        # Into files, not pipes: a process the block leaves running would hold a pipe open.
        out_path = os.path.join(scratch, "stdout")
        err_path = os.path.join(scratch, "stderr")
        try:
            with open(out_path, "w") as out, open(err_path, "w") as err:
                status = subprocess.run(["/bin/sh", "-c", script], cwd=scratch, stdout=out, stderr=err,
                                        timeout=120).returncode
        except subprocess.TimeoutExpired:
            print("FAILED: the README's streaming block did not end within 120 s")
            for pid, _ in processes_in(scratch):
                os.kill(pid, 9)
            return 1
        stdout = open(out_path, encoding="utf-8", errors="replace").read()
        stderr = open(err_path, encoding="utf-8", errors="replace").read()
        if status != 0:
            failures.append("the block ended with status %d" % status)
        for text in ("No such process", "not found"):
            if text in stderr:
                failures.append("the block printed %r" % text)
        records = [line for line in stdout.splitlines() if line.strip()]
        if len(records) < 100:
            failures.append("the host printed %d lines, fewer than 100" % len(records))
        # A logger stopped by its process id is gone when the block returns; give the kernel a
        # moment to reap it all the same.
        left = processes_in(scratch)
        for _ in range(20):
            if not left:
                break
            time.sleep(0.1)
            left = processes_in(scratch)
        for pid, command in left:
            failures.append("still running after the block: %d %s" % (pid, command))
            os.kill(pid, 9)
        for failure in failures:
            print("FAILED: " + failure)
        if failures:
            print("---- stderr of the block\n" + stderr[-3000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
