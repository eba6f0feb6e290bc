#!/usr/bin/env python3
# Parses HTML files with html5lib's strict parser, which follows the HTML5 parsing
# algorithm and stops at the first parse error that algorithm defines (missing doctype,
# stray or misnested tags, bad character references, ...). Exit 0 when every file parses
# cleanly; 77 when html5lib is not installed; 1 with the file and error otherwise.
import sys

try:
    import html5lib
except ImportError:
    print("html5lib is not installed (Debian: python3-html5lib)")
    sys.exit(77)

status = 0
for name in sys.argv[1:]:
    with open(name, "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        document = parser.parse(data)
    except html5lib.html5parser.ParseError as error:
        print("%s: %s" % (name, error))
        status = 1
        continue
    if not data.lstrip().lower().startswith(b"<!doctype html>"):
        print("%s: no HTML5 doctype" % name)
        status = 1
print("%d files parsed" % (len(sys.argv) - 1))
sys.exit(status)
