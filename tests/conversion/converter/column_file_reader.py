"""Reads a table-column file with Python's own INI parser (keys without values allowed) and prints
each section as "[name]" followed by its keys, one per line, in file order. Exits with 2 when a
line does not end in CR LF."""
import configparser
import sys

raw = open(sys.argv[1], 'rb').read()
lines = raw.split(b'\n')
if lines[-1] != b'' or any(not line.endswith(b'\r') for line in lines[:-1]):
    sys.exit(2)
parser = configparser.ConfigParser(allow_no_value=True, interpolation=None, delimiters=('=',),
                                   comment_prefixes=('#',), strict=True, default_section='\x00none')
parser.optionxform = str
parser.read_string(raw.decode('utf-8'))
for section in parser.sections():
    print(f'[{section}]')
    for key in parser[section]:
        print(key)
