#!/usr/bin/python3
"""Reads a CSV file with Python's csv module and prints each row as a JSON list, one per line.

The file is read as bytes decoded in Windows-1252 (the code page the complex filter's block
layout writes its units in), with the line ends as they are, so that a stray carriage return
shows in the last field.

Usage: csvrows.py FILE
"""
import csv
import json
import sys


def main(argv):
    with open(argv[1], "r", encoding="cp1252", errors="replace", newline="") as f:
        for row in csv.reader(f):
            print(json.dumps(row, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
