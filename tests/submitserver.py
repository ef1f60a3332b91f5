#!/usr/bin/env python3
"""A CDDB submit.cgi for the tests, with a reader of its own for what it is sent.

usage: submitserver.py LOG
Binds 127.0.0.1 on a free port, prints the port on stdout and serves POST /~cddb/submit.cgi
until killed. Every request is appended to LOG as one JSON line: its headers, the problems
found in it and the entry as read here ({"offsets", "length", "revision", "via", "discid",
"keys", "values"}). The entry is read without the program's own parser, strictly: the body is
UTF-8, every line ends in LF and is at most 256 bytes with it, no line is blank, the comment
head comes first, then the keywords in the order DISCID DTITLE DYEAR DGENRE TTITLE0.. EXTD
EXTT0.. PLAYORDER (a keyword repeated only on the lines right after it), and the disc id is
the one the offsets and the disc length give.

Answers (HTTP 200, one line as the servers write it): "500 Unknown developer email" for the
address unknown@example.org, "501 <problems>" for a malformed request, else "200 OK, test
submission accepted" (test mode) or "200 OK, submission has been sent" (submit mode)."""

import json
import re
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1]
CATEGORIES = {"blues", "classical", "country", "data", "folk", "jazz", "misc", "newage", "reggae", "rock",
              "soundtrack"}
UNKNOWN_EMAIL = "unknown@example.org"


def freedb_id(offsets, seconds):
    n = sum(sum(int(d) for d in str(off // 75)) for off in offsets)
    t = seconds - offsets[0] // 75
    return "%08x" % (((n % 0xff) << 24) | (t << 8) | len(offsets))


def unescape(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in "nt\\":
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def read_entry(body, problems):
    entry = {"offsets": [], "length": None, "revision": None, "via": None, "keys": [], "values": {}}
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append("not UTF-8: %s" % e)
        return entry
    if not text.endswith("\n"):
        problems.append("the last line has no line end")
    raw_lines = body.split(b"\n")[:-1] if body.endswith(b"\n") else body.split(b"\n")
    for number, raw in enumerate(raw_lines, 1):
        if len(raw) + 1 > 256:
            problems.append("line %d is %d bytes" % (number, len(raw) + 1))
        if raw == b"" or raw.strip() == b"":
            problems.append("line %d is blank" % number)
        if raw.endswith(b"\r"):
            problems.append("line %d ends in CR LF" % number)
    lines = text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")
    if not lines or lines[0] != "# xmcd":
        problems.append("the first line is not '# xmcd'")
    head = True
    in_offsets = False
    previous = None
    for line in lines:
        if line.startswith("#"):
            if not head:
                problems.append("a comment after the keywords: %r" % line)
            comment = line[1:].strip()
            if comment == "Track frame offsets:":
                in_offsets = True
            elif in_offsets and re.fullmatch(r"\d+", comment):
                entry["offsets"].append(int(comment))
            else:
                in_offsets = False
                m = re.fullmatch(r"Disc length: (\d+) seconds", comment)
                if m:
                    entry["length"] = int(m.group(1))
                m = re.fullmatch(r"Revision: (\d+)", comment)
                if m:
                    entry["revision"] = int(m.group(1))
                if comment.startswith("Submitted via: "):
                    entry["via"] = comment[len("Submitted via: "):]
            continue
        head = False
        key, eq, value = line.partition("=")
        if not eq:
            problems.append("a line without '=': %r" % line)
            continue
        if key != previous:
            if key in entry["values"]:
                problems.append("keyword %s comes back after another" % key)
            entry["keys"].append(key)
            entry["values"][key] = ""
        entry["values"][key] += value
        previous = key
    for key in entry["values"]:
        entry["values"][key] = unescape(entry["values"][key])
    tracks = len(entry["offsets"])
    expected = (["DISCID", "DTITLE", "DYEAR", "DGENRE"] + ["TTITLE%d" % n for n in range(tracks)] + ["EXTD"] +
                ["EXTT%d" % n for n in range(tracks)] + ["PLAYORDER"])
    if entry["keys"] != expected:
        problems.append("keywords %r, not %r" % (entry["keys"], expected))
    if not tracks or entry["length"] is None or entry["revision"] is None:
        problems.append("the comment head lacks offsets, disc length or revision")
    else:
        entry["discid"] = freedb_id(entry["offsets"], entry["length"])
        if entry["values"].get("DISCID") != entry["discid"]:
            problems.append("DISCID %r is not %s" % (entry["values"].get("DISCID"), entry["discid"]))
    if not (entry["via"] or "").startswith("RUNO "):
        problems.append("not submitted via RUNO: %r" % entry["via"])
    if entry["values"].get("PLAYORDER", None) != "":
        problems.append("PLAYORDER is not empty")
    return entry


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, line):
        body = (line + "\n").encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=UTF-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.send_error(405)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        headers = {name: self.headers.get(name) for name in
                   ("Category", "Discid", "User-Email", "Submit-Mode", "Charset", "Content-Type", "Expect")}
        problems = []
        if self.path != "/~cddb/submit.cgi":
            problems.append("path %s" % self.path)
        if headers["Category"] not in CATEGORIES:
            problems.append("category %r" % headers["Category"])
        if headers["Submit-Mode"] not in ("test", "submit"):
            problems.append("submit mode %r" % headers["Submit-Mode"])
        if headers["Charset"] != "UTF-8":
            problems.append("charset %r" % headers["Charset"])
        if headers["Content-Type"] != "text/plain":
            problems.append("content type %r" % headers["Content-Type"])
        if not re.fullmatch(r"[^@\s]+@[^@\s]+", headers["User-Email"] or ""):
            problems.append("e-mail %r" % headers["User-Email"])
        entry = read_entry(body, problems)
        if entry.get("discid") and headers["Discid"] != entry["discid"]:
            problems.append("Discid header %r is not %s" % (headers["Discid"], entry["discid"]))
        with open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"headers": headers, "problems": problems, "entry": entry},
                                 ensure_ascii=False) + "\n")
        if headers["User-Email"] == UNKNOWN_EMAIL:
            self.answer("500 Unknown developer email")
        elif problems:
            self.answer("501 " + "; ".join(problems)[:200])
        elif headers["Submit-Mode"] == "test":
            self.answer("200 OK, test submission accepted")
        else:
            self.answer("200 OK, submission has been sent")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
