"""Reads a client settings file with Python's own INI parser and prints every entry as
"section/key=value", one per line, in file order; entries before the first section header
appear under the section name "-". Exits with 2 when a line does not end in CR LF. Duplicate
sections or keys are an error unless a second argument "lenient" is given (the last one counts)."""
import configparser
import sys

raw = open(sys.argv[1], 'rb').read()
lines = raw.split(b'\n')
if lines[-1] != b'' or any(not line.endswith(b'\r') for line in lines[:-1]):
    sys.exit(2)
parser = configparser.ConfigParser(interpolation=None, delimiters=('=',), comment_prefixes=('#',),
                                   strict=len(sys.argv) < 3 or sys.argv[2] != 'lenient', default_section='\x00none')
parser.optionxform = str
parser.read_string('[-]\n' + raw.decode('utf-8'))
for section in parser.sections():
    for key, value in parser.items(section, raw=True):
        print(f'{section}/{key}={value}')
