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

Usage: ascread.py FILE
"""

import sys

import can


def main(path):
    try:
        with can.ASCReader(path) as reader:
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
    sys.exit(main(sys.argv[1]))
