"""Independent reader and maker of the zip parts of offline data sets, for the tests.

  offlinezip.py check ZIP            test every entry's CRC; print "name<TAB>size" per entry
  offlinezip.py read ZIP ENTRY       print the entry's bytes
  offlinezip.py make ZIP SPEC...     write a zip: SPEC is NAME=PATH (file contents) or NAME:=TEXT
"""
import sys
import zipfile


def check(path):
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            print("bad entry", bad)
            return 1
        for info in z.infolist():
            print("%s\t%d" % (info.filename, info.file_size))
    return 0


def read(path, entry):
    with zipfile.ZipFile(path) as z:
        sys.stdout.buffer.write(z.read(entry))
    return 0


def make(path, specs):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for spec in specs:
            if ":=" in spec:
                name, text = spec.split(":=", 1)
                z.writestr(name, text)
            else:
                name, source = spec.split("=", 1)
                z.write(source, name)
    return 0


def main(argv):
    if argv[1] == "check":
        return check(argv[2])
    if argv[1] == "read":
        return read(argv[2], argv[3])
    if argv[1] == "make":
        return make(argv[2], argv[3:])
    print("unknown command", argv[1])
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
