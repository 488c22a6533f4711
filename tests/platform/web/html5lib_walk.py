#!/usr/bin/env python3
"""Prints, for each page given, "NAME<TAB>TAG TAG ..." : the element walk (document order,
HTML names upper case, foreign names as they are) of Python's html5lib over the page's bytes.
With --starttags FILE... it prints instead, per file, "NAME<TAB>TAG TAG ...": the start
tags Python's html.parser sees in it (upper case), those inside a TEMPLATE left out."""
import html.parser
import os
import sys

if sys.argv[1:2] == ["--starttags"]:
    class P(html.parser.HTMLParser):
        names = []
        # Tags inside a template belong to its content fragment, outside the walk.
        inside_template = 0

        def handle_starttag(self, tag, attrs):
            if not self.inside_template:
                self.names.append(tag.upper())
            if tag == "template":
                self.inside_template += 1

        def handle_startendtag(self, tag, attrs):
            if not self.inside_template:
                self.names.append(tag.upper())

        def handle_endtag(self, tag):
            if tag == "template" and self.inside_template:
                self.inside_template -= 1

    for path in sys.argv[2:]:
        p = P(convert_charrefs=True)
        p.names = []
        with open(path, encoding="utf-8") as f:
            p.feed(f.read())
        p.close()
        print(os.path.basename(path) + "\t" + " ".join(p.names))
    sys.exit(0)

import html5lib

XHTML = "http://www.w3.org/1999/xhtml"
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        root = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=True)
    names = []
    # A template's contents belong to its content fragment, outside the walk; this tree
    # builder hangs them under the element, so they are left out here.
    stack = [root]
    while stack:
        el = stack.pop()
        if isinstance(el.tag, str):
            ns, local = el.tag[1:].split("}", 1)
            names.append(local.upper() if ns == XHTML else local)
            if ns == XHTML and local == "template":
                continue
        stack.extend(reversed(list(el)))
    print(os.path.basename(path) + "\t" + " ".join(names))
