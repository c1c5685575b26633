#!/usr/bin/python3
"""Reads a CAN ASCII trace (".asc") with python-can's ASCReader and prints what it found.

One line per message, fields separated by blanks:

  msg T CH ID EXT FD BRS ESI ERR RX DLC DATA

  T     the time stamp as python-can gives it, 6 decimals
  CH    python-can's channel
  ID    the identifier in upper-case hex
  EXT, FD, BRS, ESI, ERR, RX   0 or 1: extended identifier, CAN FD, bit-rate switch, error
        state indicator, error frame, received
  DLC   python-can's dlc (the data length in bytes)
  DATA  the data bytes as upper-case hex, "-" for none

A file python-can cannot read prints "error TEXT" and exits with status 1.

With --absolute, T is the file's date line read as UTC plus the line's own time (python-can's
absolute time stamps) rather than the line time alone.

Usage: ascread.py [--absolute] FILE
"""

import os
import sys
import time

import can


def main(path, absolute=False):
    if absolute:
        # python-can reads the date line in the process's zone.
        os.environ["TZ"] = "UTC"
        time.tzset()
    try:
        with can.ASCReader(path, relative_timestamp=not absolute) as reader:
            for msg in reader:
                print("msg %.6f %s %X %d %d %d %d %d %d %d %s" % (
                    msg.timestamp, msg.channel, msg.arbitration_id, msg.is_extended_id, msg.is_fd,
                    msg.bitrate_switch, msg.error_state_indicator, msg.is_error_frame, msg.is_rx, msg.dlc,
                    bytes(msg.data).hex().upper() or "-"))
    except Exception as error:  # any failure of the reader is a finding
        print("error %s: %s" % (type(error).__name__, error))
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--absolute":
        sys.exit(main(sys.argv[2], absolute=True))
    sys.exit(main(sys.argv[1]))
