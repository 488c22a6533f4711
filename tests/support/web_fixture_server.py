#!/usr/bin/env python3
"""The web tests' fixture server: one HTTP server on 127.0.0.1 (an ephemeral port) per site
folder under --root, serving its files and a few routes, logging every request as a JSON
line (method, path, query, headers, body).

Start:   web_fixture_server.py --root DIR --log FILE [--https CERT KEY]
         prints one line {"site": port, ...} on stdout once every server listens.
Decode:  web_fixture_server.py --decode FILE
         prints each logged request as one tab-separated line of percent-encoded fields:
         method, path, query, cookie header, content type, the request's form entries
         (decoded by urllib.parse, or the email parser for multipart) as name=value&...

Routes on every site:
  /redirect?code=301&to=/x    a redirect with that status (301, 302, 303, 307, 308);
                              &hops=N makes a chain of N redirects
  /status?code=404            that status with a small HTML page
  /setcookie?name=value       sets the cookie and shows a page
  /echocookie                 a page showing the Cookie header it got
  /slow?seconds=N             the head of a page, then N seconds (at most 20) of nothing
  /trickle?seconds=N          a page sent a byte every tenth of a second for N seconds (at most 20)
  /late?seconds=N&file=F      the site's file F after N seconds (at most 20)
  /silent?seconds=N           the request read, then N seconds (at most 120) of silence, closed
  /nothttp                    a few bytes that are no HTTP answer, then the connection closed
  /probe?page=P               a page reporting page P's BODY and TBODY innerText as JSON
  anything else               the site folder's file (POST too), or 404; a file F with a
                              file F.status beside it is sent with that HTTP status (a
                              server error page that still holds the site's page); with
                              F.answer beside it holding "silent" (120 s) or "nothttp", as
                              those routes answer (a server that hangs or speaks no HTTP)

It stops by itself when its standard input closes, after 10 idle minutes, and after
10,000 requests. It touches no network but its own loopback ports.
"""
import email.parser
import email.policy
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IDLE_LIMIT = 600
REQUEST_LIMIT = 10000
SLOW_LIMIT = 20
# Longer than a client's wait for an answer (30 s), so that the client gives up first.
SILENT_LIMIT = 120

state = {"last": time.time(), "count": 0}
lock = threading.Lock()
log_file = None

TYPES = {".html": "text/html", ".htm": "text/html", ".txt": "text/plain", ".css": "text/css",
         ".png": "image/png", ".gif": "image/gif", ".jpg": "image/jpeg", ".jpeg": "image/jpeg",
         ".php": "text/html"}


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that went away (a stopped transfer) is no error of the server


def make_handler(site, folder):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def record(self, body):
            parts = urllib.parse.urlsplit(self.path)
            entry = {"site": site, "method": self.command, "path": parts.path, "query": parts.query,
                     "headers": {k: v for k, v in self.headers.items()},
                     "body": body.decode("latin-1")}
            with lock:
                state["last"] = time.time()
                state["count"] += 1
                log_file.write(json.dumps(entry) + "\n")
                log_file.flush()
                if state["count"] >= REQUEST_LIMIT:
                    threading.Thread(target=lambda: os._exit(0)).start()
            return parts

        def send(self, status, body, ctype="text/html", extra=()):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            for k, v in extra:
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(body)

        def silent(self, seconds):
            # Connected and heard, never answered: the client gives up first (or this ends).
            end = time.time() + min(seconds, SILENT_LIMIT)
            while time.time() < end:
                time.sleep(0.05)
            self.close_connection = True

        def not_http(self):
            try:
                self.wfile.write(b"SSH-2.0-Fixture\r\n\x00\x01\x02 no status line here\r\n\r\n")
                self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            parts = self.record(body)
            q = dict(urllib.parse.parse_qsl(parts.query))
            path = parts.path
            if path == "/redirect":
                hops = int(q.get("hops", "1"))
                to = q.get("to", "/")
                if hops > 1:
                    to = "/redirect?" + urllib.parse.urlencode({"code": q.get("code", "302"), "hops": hops - 1, "to": to})
                self.send(int(q.get("code", "302")), b"", extra=[("Location", to)])
            elif path == "/status":
                code = int(q.get("code", "404"))
                self.send(code, b"<html><head><title>Status %d</title></head><body><p>Server page %d</p></body></html>"
                          % (code, code))
            elif path == "/setcookie":
                cookies = [("Set-Cookie", "%s=%s; Path=/" % (k, v)) for k, v in q.items()]
                self.send(200, b"<html><head><title>Cookie set</title></head><body>set</body></html>", extra=cookies)
            elif path == "/echocookie":
                text = (self.headers.get("Cookie") or "").encode("latin-1")
                self.send(200, b"<html><head><title>Cookies</title></head><body><p id=c>" + text + b"</p></body></html>")
            elif path == "/probe":
                # A page that loads another page of the site in a frame and writes the frame's
                # BODY and TBODY innerText as JSON into #out (for the innerText goldens).
                page = json.dumps(q.get("page", "index.html"))
                self.send(200, ("<!DOCTYPE html><html><body><pre id=out></pre>"
                                "<iframe id=f style='width:1000px;height:800px'></iframe><script>"
                                "var f=document.getElementById('f');f.onload=function(){var d=f.contentDocument;"
                                "document.getElementById('out').textContent=JSON.stringify({body:d.body.innerText,"
                                "tbody:Array.from(d.getElementsByTagName('tbody')).map(function(t){return t.innerText})})};"
                                "f.src=%s;</script></body></html>" % page).encode())
            elif path == "/slow":
                seconds = min(float(q.get("seconds", "10")), SLOW_LIMIT)
                head = b"<html><head><title>Slow</title></head><body><p>slow start"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(head) + 1000))
                self.end_headers()
                self.wfile.write(head)
                self.wfile.flush()
                end = time.time() + seconds
                try:
                    while time.time() < end:
                        time.sleep(0.05)
                        self.wfile.write(b"")
                    self.wfile.write(b" " * 1000)
                except OSError:
                    pass
            elif path == "/silent":
                self.silent(float(q.get("seconds", "10")))
            elif path == "/nothttp":
                self.not_http()
            elif path == "/trickle":
                seconds = min(float(q.get("seconds", "10")), SLOW_LIMIT)
                count = int(seconds * 10)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(count))
                self.end_headers()
                try:
                    for _ in range(count):
                        self.wfile.write(b"x")
                        self.wfile.flush()
                        time.sleep(0.1)
                except OSError:
                    pass
            else:
                if path == "/late":
                    time.sleep(min(float(q.get("seconds", "1")), SLOW_LIMIT))
                    path = "/" + q.get("file", "")
                file = os.path.normpath(os.path.join(folder, urllib.parse.unquote(path).lstrip("/")))
                if os.path.isdir(file):
                    file = os.path.join(file, "index.html")
                if not file.startswith(os.path.abspath(folder)) or not os.path.isfile(file):
                    self.send(404, b"<html><head><title>Not found</title></head><body><p>Not found</p></body></html>")
                    return
                if os.path.exists(file + ".answer"):
                    with open(file + ".answer") as f:
                        answer = f.read().strip()
                    if answer == "silent":
                        self.silent(SILENT_LIMIT)
                        return
                    if answer == "nothttp":
                        self.not_http()
                        return
                with open(file, "rb") as f:
                    data = f.read()
                ctype = TYPES.get(os.path.splitext(file)[1].lower(), "application/octet-stream")
                charset_file = file + ".charset"
                if os.path.exists(charset_file):
                    with open(charset_file) as f:
                        ctype += "; charset=" + f.read().strip()
                status = 200
                if os.path.exists(file + ".status"):
                    with open(file + ".status") as f:
                        status = int(f.read().strip())
                self.send(status, data, ctype)

        do_GET = handle_any
        do_POST = handle_any

    return Handler


def decode(path):
    def q(s):
        # Bytes as they came (the log keeps them as latin-1 characters).
        return urllib.parse.quote(s.encode("latin-1", errors="replace"), safe="")

    with open(path, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            ctype = e["headers"].get("Content-Type", "")
            body = e["body"].encode("latin-1")
            if e["method"] == "POST" and ctype.startswith("multipart/form-data"):
                msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                    b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
                pairs = [(p.get_param("name", header="content-disposition"),
                          p.get_payload(decode=True).decode("latin-1")) for p in msg.iter_parts()]
            elif e["method"] == "POST" and ctype.startswith("application/x-www-form-urlencoded"):
                pairs = urllib.parse.parse_qsl(e["body"], keep_blank_values=True, encoding="latin-1")
            else:
                pairs = urllib.parse.parse_qsl(e["query"], keep_blank_values=True, encoding="latin-1")
            entries = "&".join(q(k) + "=" + q(v) for k, v in pairs)
            fields = [e["method"], e["path"], e["query"], e["headers"].get("Cookie", ""), ctype, entries]
            print("\t".join(q(x) for x in fields))


def main():
    global log_file
    args = sys.argv[1:]
    if args[:1] == ["--decode"]:
        decode(args[1])
        return
    root = args[args.index("--root") + 1]
    log_file = open(args[args.index("--log") + 1], "a", encoding="utf-8")
    context = None
    if "--https" in args:
        i = args.index("--https")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[i + 1], args[i + 2])
    ports = {}
    for site in sorted(os.listdir(root)):
        folder = os.path.join(root, site)
        if not os.path.isdir(folder):
            continue
        server = QuietServer(("127.0.0.1", 0), make_handler(site, os.path.abspath(folder)))
        if context:
            server.socket = context.wrap_socket(server.socket, server_side=True)
        ports[site] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps(ports), flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    while time.time() - state["last"] < IDLE_LIMIT:
        time.sleep(1)


if __name__ == "__main__":
    main()
