#!/usr/bin/env python3
"""The MusicBrainz release seeding page in a real browser.

usage: test_release_seed.py RUNO_TOOL RUNO_SEEDPAGE

A catalogue disc is made through runo-tool import, with texts that try to break out of the
page (quotes, markup, script) beside Japanese and code page 932's own characters; runo-seedpage
writes its seeding page for a loopback server (127.0.0.1) standing in for <server>/release/add.
The page is read by Python's HTML parser (its one script is the page's own, its inputs are the
form's fields and nothing else), then opened from file:// in headless Chromium: the page must
POST the form to the server by itself, and the POSTed fields and their UTF-8 bytes must be what
the disc holds. No other request may reach the server (an injected script or image would make
one).

Exits 77 (reported as skipped) when no Chromium is installed.
"""

import html.parser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SKIPPED = 77
TIMEOUT = 60.0


class Recorder:
    def __init__(self):
        self.posts = []
        self.stray = []
        self.posted = threading.Event()


def make_handler(recorder):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def reply(self, status):
            body = b"<!DOCTYPE html><title>ok</title>"
            self.send_response(status)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if self.path != "/favicon.ico":
                recorder.stray.append("GET " + self.path)
            self.reply(404)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            if self.path == "/release/add":
                recorder.posts.append((self.headers.get("Content-Type"), body))
                recorder.posted.set()
            else:
                recorder.stray.append("POST " + self.path)
            self.reply(200)

    return Handler


class PageReader(html.parser.HTMLParser):
    """The elements of the page: the scripts' texts, the inputs and every attribute name."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.scripts = []
        self.inputs = []
        self.attributes = set()
        self.forms = []
        self.in_script = False

    def handle_starttag(self, tag, attrs):
        self.attributes.update(name for name, _ in attrs)
        if tag == "script":
            self.in_script = True
            self.scripts.append("")
        elif tag == "input":
            self.inputs.append(dict(attrs))
        elif tag == "form":
            self.forms.append(dict(attrs))

    def handle_endtag(self, tag):
        if tag == "script":
            self.in_script = False

    def handle_data(self, data):
        if self.in_script:
            self.scripts[-1] += data


def main():
    tool, seedpage = sys.argv[1], sys.argv[2]
    executable = shutil.which("chromium") or shutil.which("chromium-browser")
    if not executable:
        print("chromium is not installed: skipped")
        return SKIPPED
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    recorder = Recorder()
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(recorder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    here = "http://127.0.0.1:%d" % server.server_address[1]

    title = '夜明け "<script>fetch(\'%s/injected-title\')</script>" & ①～ \'' % here
    artist = "A&B <img src=%s/injected-artist> ﾃｽﾄ" % here
    label = "レーベル' onmouseover='fetch(\"%s/injected-label\")" % here
    tracks = [("First Light", "00:30"), ('</form><script>location="%s/injected-track"</script>' % here, "00:40"),
              ("三曲目 ～ &amp;", "00:50")]
    barcode = "4988002526745"
    toc = "150 2400 5400 9150"
    track_xml = "".join("<TRACK><INDEX>%d</INDEX><TITLE>%s</TITLE><TIME>%s</TIME></TRACK>" % (n, escape(t), time)
                        for n, (t, time) in enumerate(tracks, 1))
    disc_xml = ("<DISC><MEDIAID>10007803</MEDIAID><TOC>%s</TOC><TITLE>%s</TITLE><ARTIST>%s</ARTIST>"
                "<GENRE>ロック</GENRE><LANGUAGE>日本語</LANGUAGE><LABEL>%s</LABEL><YEAR>1999/3/21</YEAR>%s</DISC>"
                % (toc, escape(title), escape(artist), escape(label), track_xml))
    # The fields the form must send, in its order; lengths from the table of contents.
    expected = [("name", title), ("artist_credit.names.0.name", artist), ("barcode", barcode),
                ("labels.0.name", label), ("events.0.date.year", "1999"), ("events.0.date.month", "3"),
                ("events.0.date.day", "21"), ("language", "jpn"), ("script", "Jpan"), ("mediums.0.format", "CD")]
    for n, (length, (name, _)) in enumerate(zip((30000, 40000, 50000), tracks)):
        expected += [("mediums.0.track.%d.name" % n, name), ("mediums.0.track.%d.length" % n, str(length))]

    with tempfile.TemporaryDirectory() as tmp:
        catalogue = os.path.join(tmp, "c.runo")
        source = os.path.join(tmp, "in.xml")
        with open(source, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ARTIST>歌手%s</ARTIST>' % disc_xml)
        subprocess.run([tool, "import", catalogue, source], check=True)
        page = os.path.join(tmp, "リリース.html")
        subprocess.run([seedpage, catalogue, "歌手", "1", here + "/", page, barcode], check=True)

        with open(page, "rb") as f:
            text = f.read().decode("utf-8")
        reader = PageReader()
        reader.feed(text)
        reader.close()
        check(reader.scripts == ['document.getElementById("seed").submit();'], "scripts: %r" % reader.scripts)
        check(reader.forms == [{"id": "seed", "method": "post", "action": here + "/release/add",
                                "accept-charset": "utf-8"}], "form: %r" % reader.forms)
        check(all(set(i) == {"type", "name", "value"} and i["type"] == "hidden" for i in reader.inputs),
              "inputs: %r" % reader.inputs)
        fields = [(i["name"], i["value"]) for i in reader.inputs]
        check(fields[:-1] == expected, "the page's fields: %r" % fields)
        check(fields and fields[-1][0] == "edit_note" and fields[-1][1].startswith("Seeded from the CD by RUNO "),
              "edit note: %r" % fields[-1:])
        check(not any(a.startswith("on") for a in reader.attributes), "event attributes: %r" % reader.attributes)

        profile = os.path.join(tmp, "profile")
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        with open(os.path.join(tmp, "chromium.log"), "wb") as log:
            browser = subprocess.Popen([executable] + flags + ["file://" + urllib.parse.quote(page)],
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            try:
                check(recorder.posted.wait(TIMEOUT), "the page posted nothing within %d s" % TIMEOUT)
            finally:
                os.killpg(browser.pid, signal.SIGTERM)
                try:
                    browser.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    os.killpg(browser.pid, signal.SIGKILL)
                    browser.wait()
        server.shutdown()

        check(len(recorder.posts) == 1, "posts: %d" % len(recorder.posts))
        if recorder.posts:
            content_type, body = recorder.posts[0]
            check(content_type == "application/x-www-form-urlencoded", "content type %r" % content_type)
            pairs = [pair.split("=", 1) for pair in body.decode("ascii").split("&")]
            posted = [(urllib.parse.unquote_to_bytes(n.replace("+", " ")),
                       urllib.parse.unquote_to_bytes(v.replace("+", " "))) for n, v in pairs]
            wanted = [(n.encode("utf-8"), v.encode("utf-8")) for n, v in fields]
            check(posted == wanted, "posted %r, not %r" % (posted, wanted))
            check(posted[:-1] == [(n.encode("utf-8"), v.encode("utf-8")) for n, v in expected],
                  "posted fields are not the disc's")
        check(recorder.stray == [], "requests beside the form: %r" % recorder.stray)
        if failures:
            with open(os.path.join(tmp, "chromium.log"), "rb") as log:
                sys.stdout.write(log.read().decode("utf-8", "replace")[-4000:])

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("release seed: the page posts the disc's fields as UTF-8, nothing injected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
