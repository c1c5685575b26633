#!/usr/bin/python3
"""Validates XML files against an XML schema with python3-xmlschema, a validator independent of
the library's own. Usage: xsdvalidate.py SCHEMA FILE... Exit 0 when every file is valid, 1 with
the reasons on standard output otherwise, 2 when the schema itself is not usable."""

import sys

import xmlschema


def main(argv):
    if len(argv) < 3:
        print("usage: xsdvalidate.py SCHEMA FILE...")
        return 2
    try:
        schema = xmlschema.XMLSchema(argv[1])
    except Exception as error:  # the schema is broken: say so, never pass
        print(f"schema {argv[1]}: {error}")
        return 2
    failed = False
    for path in argv[2:]:
        errors = list(schema.iter_errors(path))
        for error in errors:
            print(f"{path}: {error.reason} at {error.path}")
        failed = failed or bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
