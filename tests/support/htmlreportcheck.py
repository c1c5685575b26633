#!/usr/bin/python3
"""Checks the links of an HTML page against the folder it lies in.

Usage: htmlreportcheck.py PAGE

Every src and href of the page that is not an absolute http(s) address must, once percent-decoded
and resolved against the page's folder, name an existing file inside that folder (no way out by
"..", an absolute path or a symbolic link). Prints one line per link, "ok <path>" or
"bad <reason> <link>", and "scripts <n>" for the inline event handlers found; exits 1 when a link
is bad. Written from the HTML and URL standards, with Python's own parser.
"""
import os
import sys
import urllib.parse
from html.parser import HTMLParser


class Links(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.handlers = 0

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href") and value is not None:
                self.links.append(value)
            if name.startswith("on"):
                self.handlers += 1


def main():
    page = os.path.realpath(sys.argv[1])
    root = os.path.dirname(page)
    parser = Links()
    with open(page, encoding="utf-8") as f:
        parser.feed(f.read())
    bad = 0
    for link in parser.links:
        parts = urllib.parse.urlsplit(link)
        if parts.scheme in ("http", "https"):
            print("external", link)
            continue
        if parts.scheme or parts.netloc or link.startswith("/"):
            print("bad absolute", link)
            bad += 1
            continue
        path = os.path.realpath(os.path.join(root, urllib.parse.unquote(parts.path)))
        if os.path.commonpath([root, path]) != root:
            print("bad outside", link)
            bad += 1
        elif not os.path.isfile(path):
            print("bad missing", link)
            bad += 1
        else:
            print("ok", os.path.relpath(path, root))
    print("scripts", parser.handlers)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
