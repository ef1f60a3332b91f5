#!/usr/bin/env python3
"""A small MusicBrainz-like web service for the tests: GET /ws/2/discid/<id>?...&fmt=json
answered from <DATABASE>/<id>.json, and the fuzzy form /ws/2/discid/-?toc=1+N+... from
<DATABASE>/fuzzy/<toc with + as _>.json; 404 with the service's error body otherwise.
Disc ids listed in <DATABASE>/behaviours get a fault instead (busy: 503 twice, then the
reply; always503; garbage; cutoff; oversize: 50 MB; slow: the reply after two seconds;
retryafter: 503 with Retry-After: 3 once, then the reply; retrylong: 503 with Retry-After:
120 always; drip: the reply in small pieces over about three seconds).
The release search GET /ws/2/release?query=<query>&limit=25&fmt=json answers the queries
listed in <DATABASE>/search/queries.json from the reply file named there, any other query with
no release (a barcode nobody entered); the release form GET /ws/2/release/<id>?inc=...discids
answers from <DATABASE>/release/<id>.json, 404 otherwise.
Artists' "aliases" are in a reply only when the request's inc names aliases, as the
service gives them.
Every request is logged to LOG as "<User-Agent>\t<path>" lines, and to LOG.times as
"<seconds on the monotonic clock when it came>\t<path>" lines; a User-Agent that does not
name RUNO is refused with 403.

usage: mbserver.py DATABASE LOG
Binds 127.0.0.1 on a free port, prints the port on stdout and serves until killed."""

import json
import os
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DATABASE = sys.argv[1]
LOG = open(sys.argv[2], "a", encoding="utf-8")
TIMES = open(sys.argv[2] + ".times", "a", encoding="utf-8")
BEHAVIOURS = {}
with open(os.path.join(DATABASE, "behaviours"), encoding="ascii") as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            discid, behaviour = line.split()
            BEHAVIOURS[discid] = behaviour
SEEN = {}
LOCK = threading.Lock()
with open(os.path.join(DATABASE, "search", "queries.json"), encoding="utf-8") as f:
    QUERIES = json.load(f)
RELEASE_ID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
SAFE = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+")


def without_aliases(value):
    """The reply with every "aliases" member taken out."""
    if isinstance(value, dict):
        return {k: without_aliases(v) for k, v in value.items() if k != "aliases"}
    if isinstance(value, list):
        return [without_aliases(v) for v in value]
    return value


def as_asked(body, query):
    """The reply as the service gives it for the includes asked."""
    if "aliases" in query.get("inc", [""])[0].split(" "):
        return body
    try:
        reply = json.loads(body)
    except ValueError:
        return body
    return json.dumps(without_aliases(reply), ensure_ascii=False).encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send(self, code, body, declared=None, retry_after=None):
        self.send_response(code)
        if retry_after is not None:
            self.send_header("Retry-After", str(retry_after))
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(declared if declared is not None else len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        came = time.monotonic()
        agent = self.headers.get("User-Agent", "")
        with LOCK:
            LOG.write(agent + "\t" + self.path + "\n")
            LOG.flush()
            TIMES.write("%.6f\t%s\n" % (came, self.path))
            TIMES.flush()
        if not agent.startswith("RUNO/"):
            return self.send(403, b'{"error":"a User-Agent naming the application is required"}')
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if query.get("fmt") == ["json"] and url.path == "/ws/2/release":
            return self.search(query)
        if query.get("fmt") == ["json"] and url.path.startswith("/ws/2/release/"):
            return self.release(url.path[len("/ws/2/release/"):], query)
        if not url.path.startswith("/ws/2/discid/") or query.get("fmt") != ["json"]:
            return self.send(400, b'{"error":"bad request"}')
        discid = url.path[len("/ws/2/discid/"):]
        if discid == "-":
            # parse_qs turns the '+' of the toc into spaces
            toc = query.get("toc", [""])[0].replace(" ", "_")
            if query.get("cdstubs") != ["no"] or any(c not in SAFE for c in toc):
                return self.send(400, b'{"error":"bad toc"}')
            path = os.path.join(DATABASE, "fuzzy", toc + ".json")
            if not os.path.isfile(path):
                return self.send(200, b'{"release-count":0,"release-offset":0,"releases":[]}')
            with open(path, "rb") as f:
                return self.send(200, f.read())
        if any(c not in SAFE for c in discid) or "recordings" not in query.get("inc", [""])[0]:
            return self.send(400, b'{"error":"bad request"}')
        behaviour = BEHAVIOURS.get(discid)
        with LOCK:
            SEEN[discid] = SEEN.get(discid, 0) + 1
            count = SEEN[discid]
        if behaviour == "always503" or (behaviour == "busy" and count <= 2):
            return self.send(503, b'{"error":"rate limit"}')
        if behaviour == "retryafter" and count <= 1:
            return self.send(503, b'{"error":"rate limit"}', retry_after=3)
        if behaviour == "retrylong":
            return self.send(503, b'{"error":"rate limit"}', retry_after=120)
        if behaviour == "garbage":
            return self.send(200, b"<html>not json at all")
        if behaviour == "oversize":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            chunk = b" " * (1 << 20)
            try:
                self.wfile.write(b'{"releases":[')
                for _ in range(50):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        path = os.path.join(DATABASE, discid + ".json")
        if not os.path.isfile(path):
            return self.send(404, b'{"error":"Not Found","help":"For usage, please see: https://musicbrainz.org/development/mmd"}')
        with open(path, "rb") as f:
            body = f.read()
        body = as_asked(body, query)
        if behaviour == "cutoff":
            return self.send(200, body[: len(body) // 2], declared=len(body))
        if behaviour == "slow":
            time.sleep(2)
        if behaviour == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            step = max(1, len(body) // 30)
            try:
                for i in range(0, len(body), step):
                    self.wfile.write(body[i:i + step])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        return self.send(200, body)

    def search(self, query):
        if query.get("limit") != ["25"] or len(query.get("query", [])) != 1:
            return self.send(400, b'{"error":"bad search"}')
        name = QUERIES.get(query["query"][0])
        if name is None:
            return self.send(200, b'{"created":"2027-01-01T00:00:00.000Z","count":0,"offset":0,"releases":[]}')
        with open(os.path.join(DATABASE, "search", name + ".json"), "rb") as f:
            return self.send(200, f.read())

    def release(self, release_id, query):
        includes = query.get("inc", [""])[0].split(" ")  # parse_qs turns '+' into spaces
        if not RELEASE_ID.match(release_id) or "recordings" not in includes or "discids" not in includes:
            return self.send(400, b'{"error":"bad request"}')
        path = os.path.join(DATABASE, "release", release_id + ".json")
        if not os.path.isfile(path):
            return self.send(404, b'{"error":"Not Found"}')
        with open(path, "rb") as f:
            return self.send(200, as_asked(f.read(), query))


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
