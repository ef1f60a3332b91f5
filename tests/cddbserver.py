#!/usr/bin/env python3
"""A small CDDB server over HTTP for the tests: cddb query and cddb read through
/~cddb/cddb.cgi at protocol level 6, answered from a freedb-layout folder
(<category>/<discid>). Disc ids listed in the folder's `behaviours` file get a faulty
answer instead (server error, cut-off reply, slow reply, garbage).

usage: cddbserver.py DATABASE [--require-via]
Binds 127.0.0.1 on a free port, prints the port on stdout and serves until killed.
--require-via refuses requests that did not come through a proxy (no Via header)."""

import os
import re
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DATABASE = sys.argv[1]
REQUIRE_VIA = "--require-via" in sys.argv[2:]
CATEGORIES = sorted(c for c in os.listdir(DATABASE) if os.path.isdir(os.path.join(DATABASE, c)))
BEHAVIOURS = {}
with open(os.path.join(DATABASE, "behaviours"), encoding="ascii") as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            discid, behaviour = line.split()
            BEHAVIOURS[discid] = behaviour


def entry_path(category, discid):
    if category not in CATEGORIES or len(discid) != 8 or any(c not in "0123456789abcdef" for c in discid):
        return None
    path = os.path.join(DATABASE, category, discid)
    return path if os.path.isfile(path) else None


def dtitle(path):
    with open(path, "rb") as f:
        parts = [line[7:].rstrip(b"\r\n") for line in f if line.startswith(b"DTITLE=")]
    return b"".join(parts)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, body, declared_length=None):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=UTF-8")
        self.send_header("Content-Length", str(declared_length if declared_length else len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/~cddb/cddb.cgi":
            self.send_error(404)
            return
        query = urllib.parse.parse_qs(url.query)
        words = query.get("cmd", [""])[0].split()
        hello = query.get("hello", [""])[0].split()
        if REQUIRE_VIA and "Via" not in self.headers:
            self.reply(b"530 Requests are accepted only through the proxy.\n")
        elif len(hello) != 4 or not re.fullmatch(r"[^@\s]+@[^@\s]+\.[^@\s]+", hello[0]):
            self.reply(b"500 Unknown developer email, please use a valid email address.\n")
        elif query.get("proto", [""])[0] != "6":
            self.reply(b"501 Illegal protocol level.\n")
        elif words[:2] == ["cddb", "query"] and len(words) >= 4:
            self.query(words[2])
        elif words[:2] == ["cddb", "read"] and len(words) == 4:
            self.read(words[2], words[3])
        else:
            self.reply(b"500 Unrecognized command.\n")

    def query(self, discid):
        behaviour = BEHAVIOURS.get(discid)
        if behaviour == "error":
            self.reply(b"402 Server error.\n")
        elif behaviour == "cutoff":
            self.reply(b"200 rock " + discid.encode() + b" Cut / Off", declared_length=400)
        elif behaviour == "cutlist":
            self.reply(b"210 Found exact matches, list follows (until terminating `.')\r\n"
                       b"rock " + discid.encode() + b" One / Two\r\n")
        elif behaviour == "slow":
            time.sleep(5)
            self.reply(b"202 No match for disc ID " + discid.encode() + b".\n")
        elif behaviour == "garbage":
            self.reply(b"<html>It works!</html>\n")
        elif behaviour == "bare200":
            self.reply(b"200\r\n")
        elif behaviour == "inexact":
            # Close matches under other disc ids, as a server offers them for a disc it does
            # not know by its own id.
            lines = [c.encode() + b" " + d.encode() + b" " + dtitle(entry_path(c, d))
                     for c, d in (("rock", "10007803"), ("jazz", "1b021304"))]
            self.reply(b"211 Found inexact matches, list follows (until terminating `.')\r\n"
                       + b"\r\n".join(lines) + b"\r\n.\r\n")
        else:
            found = [(c, entry_path(c, discid)) for c in CATEGORIES]
            found = [(c, p) for c, p in found if p]
            if behaviour == "reversed":
                # Matches listed against the order of the category names, as a server may.
                found.reverse()
            if not found:
                self.reply(b"202 No match for disc ID " + discid.encode() + b".\r\n")
            elif len(found) == 1:
                c, p = found[0]
                self.reply(b"200 " + c.encode() + b" " + discid.encode() + b" " + dtitle(p) + b"\r\n")
            else:
                lines = [c.encode() + b" " + discid.encode() + b" " + dtitle(p) for c, p in found]
                self.reply(b"210 Found exact matches, list follows (until terminating `.')\r\n"
                           + b"\r\n".join(lines) + b"\r\n.\r\n")

    def read(self, category, discid):
        path = entry_path(category, discid)
        if not path:
            self.reply(b"401 " + category.encode() + b" " + discid.encode() + b" No such CD entry in database.\r\n")
            return
        with open(path, "rb") as f:
            entry = f.read()
        self.reply(b"210 " + category.encode() + b" " + discid.encode()
                   + b" CD database entry follows (until terminating `.')\r\n" + entry + b".\r\n")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
