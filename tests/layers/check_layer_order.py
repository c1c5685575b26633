#!/usr/bin/python3
"""Checks that every folder library of src/ includes only from itself and from the libraries
added before it in src/CMakeLists.txt: the layer order, bottom-up.

The order comes from the build lists themselves: src/CMakeLists.txt and, where it adds them,
each folder's CMakeLists.txt with the folders that one adds in turn. A folder with a build list
of its own is a library of its own (src/device/base is not src/device); its place in the order
is where its build list first defines a library. A source, and an include rooted at src/,
belongs to the deepest such folder above it (src/messages/can/X.h belongs to src/messages).
Includes that no folder library owns (the public headers of include/, generated files, system
headers) have no layer.

Allowed exceptions are the table EXCEPTIONS, each with its reason; one that no include needs any
longer is reported too, so the table stays true.

Usage: check_layer_order.py [PROJECT_ROOT]   (default: two folders up from this script)
Prints one line per violation and exits with 1 when there is any.
"""

import os
import re
import sys

# (folder of the including source, included header, why the lower layer may include it)
EXCEPTIONS = [
    ("common", "messages/core/QDException.h",
     "the message exceptions are header-only (krnx_messages_headers): the foundation throws them "
     "without linking the message library, which itself links the foundation for the client log"),
    ("common", "messages/core/QdSimpleException.h", "as messages/core/QDException.h"),
    ("common", "messages/core/MessageIds.h",
     "the channel mapping maps record kinds to bus kinds with the message ids' enumeration only "
     "(through krnx_messages_headers, no function of the message library)"),
    ("common", "messages/core/BusTypeNames.h",
     "the channel mapping's bus codes: the enumeration only, as messages/core/MessageIds.h"),
    ("messages", "rdb/IRdbEvent.h",
     "splitEventText reads a reference-database event through this header-only interface, which "
     "names the message layer's own event types (messages/system/NgEventTypes.h); the interface "
     "belongs below the messages and is to move there"),
]

SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc", ".l", ".ll", ".y", ".yy")

_BRACKET_ARGUMENT = re.compile(r"\[(=*)\[.*?\]\1\]", re.DOTALL)
_COMMENT = re.compile(r"#.*$", re.MULTILINE)
_COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(([^()]*)\)")
_LIBRARY_COMMANDS = {"add_library", "krnx_add_folder_library"}
_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def _commands(cmake_file):
    """The commands of a build list in order, as (lower-case name, first argument)."""
    with open(cmake_file, encoding="utf-8") as f:
        text = _COMMENT.sub("", _BRACKET_ARGUMENT.sub(" ", f.read()))
    for match in _COMMAND.finditer(text):
        args = match.group(2).split()
        yield match.group(1).lower(), (args[0] if args else "")


def layer_order(src):
    """The folder libraries below src (paths relative to it, "" for src itself) in the order
    their build lists first define a library; problems with the build lists."""
    order, problems = [], []

    def visit(folder):
        cmake_file = os.path.join(src, folder, "CMakeLists.txt")
        for name, first in _commands(cmake_file):
            if name in _LIBRARY_COMMANDS and folder not in order:
                order.append(folder)
            elif name == "add_subdirectory":
                child = os.path.normpath(os.path.join(folder, first)).replace(os.sep, "/")
                if os.path.isfile(os.path.join(src, child, "CMakeLists.txt")):
                    visit(child)
                else:
                    problems.append("src/%s: adds %s, which has no CMakeLists.txt" %
                                    (os.path.join(folder, "CMakeLists.txt"), child))

    visit("")
    return order, problems


def _owner(path, rank):
    """The deepest folder library above a path relative to src; None when there is none."""
    parts = path.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in rank:
            return candidate
        parts.pop()
    return None


def check(root, exceptions=EXCEPTIONS):
    """The layer order (bottom-up) and every violation, as texts."""
    src = os.path.join(root, "src")
    order, problems = layer_order(src)
    rank = {folder: i for i, folder in enumerate(order) if folder}
    allowed = {(folder, header) for folder, header, _ in exceptions}
    used = set()
    for dirpath, _, files in os.walk(src):
        here = os.path.relpath(dirpath, src).replace(os.sep, "/")
        if "CMakeLists.txt" in files and here != "." and here not in rank:
            problems.append("src/%s/CMakeLists.txt: defines no library that src/CMakeLists.txt reaches" % here)
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = name if here == "." else here + "/" + name
            mine = _owner(path, rank)
            if mine is None:
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = _INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    theirs = _owner(header, rank)
                    if theirs is None or rank[theirs] <= rank[mine]:
                        continue
                    if (mine, header) in allowed:
                        used.add((mine, header))
                        continue
                    problems.append("src/%s:%d: includes %s of %s, which src/CMakeLists.txt adds after %s" %
                                    (path, number, header, theirs, mine))
    for folder, header in sorted(allowed - used):
        problems.append("exception (%s, %s) is needed no longer: take it out of the table" % (folder, header))
    return [folder for folder in order if folder], problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    order, problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    print("layers bottom-up: " + ", ".join(order))
    if problems:
        print("%d layer problem(s)" % len(problems))
        return 1
    print("%d folder libraries, every include from the same layer or one below" % len(order))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
