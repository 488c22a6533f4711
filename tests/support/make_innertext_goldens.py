#!/usr/bin/env python3
"""Makes the innerText goldens of the web fixtures with headless Chromium (a developer's
tool, not a test dependency): for every page of tests/data/web/site it loads the fixture
server's probe page, which frames the page and reports the BODY's and every TBODY's
innerText, and writes them to tests/data/web/innertext/PAGE.body.txt and PAGE.tbodyN.txt.

Pages whose simplified rules differ from a browser on purpose are left out (SKIP); their
expected texts are written in docs/webview.md and in the test.

Usage: tests/support/make_innertext_goldens.py [PAGE.html ...]
"""
import html.parser
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "web")
OUT = os.path.join(DATA, "innertext")
SKIP = {"hidden_class.html", "controls.html"}


class OutText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.inside = False
        self.text = ""

    def handle_starttag(self, tag, attrs):
        self.inside = self.inside or (tag == "pre" and ("id", "out") in attrs)

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def main():
    pages = sys.argv[1:] or sorted(p for p in os.listdir(os.path.join(DATA, "site")) if p.endswith(".html"))
    os.makedirs(OUT, exist_ok=True)
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "web_fixture_server.py"), "--root", DATA,
                               "--log", "/dev/null"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        port = json.loads(server.stdout.readline())["site"]
        for page in pages:
            if page in SKIP:
                continue
            dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                  "--virtual-time-budget=5000", "--dump-dom",
                                  "http://127.0.0.1:%d/probe?page=%s" % (port, page)],
                                 capture_output=True, text=True, timeout=120).stdout
            parser = OutText()
            parser.feed(dom)
            result = json.loads(parser.text)
            stem = page[:-5]
            with open(os.path.join(OUT, stem + ".body.txt"), "w", encoding="utf-8", newline="") as f:
                f.write(result["body"])
            for i, text in enumerate(result["tbody"], 1):
                with open(os.path.join(OUT, "%s.tbody%d.txt" % (stem, i)), "w", encoding="utf-8", newline="") as f:
                    f.write(text)
            print(page, "body +", len(result["tbody"]), "tbody")
    finally:
        server.stdin.close()
        server.wait(timeout=10)


if __name__ == "__main__":
    main()
