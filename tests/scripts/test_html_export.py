#!/usr/bin/env python3
"""The HTML export in a real browser: headless Chromium driven over the DevTools protocol.

usage: test_html_export.py RUNO_TOOL OUTPUT_FOLDER

A catalogue made through runo-tool import is exported with runo-tool export-html and opened
from file:// in headless Chromium, driven through --remote-debugging-pipe (commands on fd 3,
replies and events on fd 4, each message JSON ended by a NUL byte). The page must load without
a script error or console error; typing into the filter field hides the discs that do not hold
the text (and the artist sections left empty) and shows the ones that do; "#q=" in the address
filters the page as it opens and when the fragment changes; the print style hides the field.
A screenshot is written to OUTPUT_FOLDER/html_export.png.

Exits 77 (reported as skipped) when no Chromium is installed.
"""

import base64
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
from xml.sax.saxutils import escape

SKIPPED = 77
TIMEOUT = 60.0

# (name, [(title, notes)], [sub-artists])
CATALOGUE = [
    ("Alpha Band", [("Sunrise ①", ""), ("月の歌～", "")], [("Live", [("Sunrise Live", "")], [])]),
    ("Beta", [("<script>alert('x')</script> & \"more\"", ""), ("Quiet", "a hidden word: zebra")], []),
    ("Gamma", [("ガンマ", "")], []),
]


def artist_xml(name, discs, subs):
    parts = ["<ARTIST>", escape(name)]
    for sub in subs:
        parts.append(artist_xml(*sub))
    for title, notes in discs:
        parts.append("<DISC><TITLE>%s</TITLE><ARTIST>%s</ARTIST><GENRE>Pop</GENRE><YEAR>2001</YEAR>"
                     "<NOTES>%s</NOTES><TRACK><INDEX>1</INDEX><TITLE>Track of %s</TITLE><TIME>03:25</TIME></TRACK>"
                     "<TRACK><INDEX>2</INDEX><TITLE>Second</TITLE><TIME>04:00</TIME></TRACK></DISC>"
                     % (escape(title), escape(name), escape(notes), escape(title)))
    parts.append("</ARTIST>")
    return "".join(parts)


def all_titles():
    titles = []

    def walk(name, discs, subs):
        titles.extend(title for title, _ in discs)
        for sub in subs:
            walk(*sub)

    for artist in CATALOGUE:
        walk(*artist)
    return sorted(titles)


class Browser:
    """Chromium with its DevTools pipe: commands out, replies and events in."""

    def __init__(self, executable, profile, log):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire_fds():
            # The browser reads commands on fd 3 and writes to fd 4.
            r, w = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.process = subprocess.Popen(
            [executable, "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-background-networking", "--disable-sync", "--mute-audio", "--hide-scrollbars",
             "--window-size=1000,800", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, preexec_fn=wire_fds, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        return self.next_id

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError("the browser did not answer")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=True):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + TIMEOUT
        while True:
            message = self.receive(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, method):
        for i, event in enumerate(self.events):
            if event["method"] == method:
                return self.events.pop(i)
        deadline = time.monotonic() + TIMEOUT
        while True:
            message = self.receive(deadline)
            if message.get("method") == method:
                return message
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url):
        self.events = [e for e in self.events if e["method"] != "Page.loadEventFired"]
        self.call("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired")

    def problems(self):
        """Script exceptions and console errors seen so far."""
        found = []
        for event in self.events:
            params = event.get("params", {})
            if event["method"] == "Runtime.exceptionThrown":
                found.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:500])
            elif event["method"] == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console.%s: %s" % (params["type"], json.dumps(params.get("args"))[:500]))
            elif event["method"] == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                found.append("log: " + params["entry"].get("text", ""))
            elif event["method"] == "Page.javascriptDialogOpening":
                found.append("a dialog opened: " + params.get("message", ""))
        return found

    def close(self):
        try:
            self.send("Browser.close", session=False)
            self.process.wait(timeout=15)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


# The page's state: each disc's title with whether it is shown, the sections that are shown,
# the index entries that are shown, and the filter field's value.
STATE = """(() => ({
  discs: Array.from(document.querySelectorAll('.disc')).map(d => [d.querySelector('h3').textContent,
                                                                   d.offsetParent !== null]),
  sections: Array.from(document.querySelectorAll('main > section'))
                 .filter(s => s.offsetParent !== null).map(s => s.querySelector('h2').textContent),
  index: Array.from(document.querySelectorAll('nav li')).filter(l => l.offsetParent !== null)
              .map(l => l.querySelector('a').textContent),
  value: document.getElementById('q').value,
  count: document.getElementById('count').textContent
}))()"""


def type_into_filter(text):
    return ("(() => { const q = document.getElementById('q'); q.value = %s;"
            " q.dispatchEvent(new Event('input', {bubbles: true})); return %s; })()" % (json.dumps(text), STATE))


def shown(state):
    return sorted(title for title, visible in state["discs"] if visible)


def main():
    tool, output = sys.argv[1], sys.argv[2]
    executable = shutil.which("chromium") or shutil.which("chromium-browser")
    if not executable:
        print("chromium is not installed: skipped")
        return SKIPPED
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        catalogue = os.path.join(tmp, "c.runo")
        for artist in CATALOGUE:
            source = os.path.join(tmp, "in.xml")
            with open(source, "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + artist_xml(*artist))
            subprocess.run([tool, "import", catalogue, source], check=True)
        page = os.path.join(tmp, "ページ.html")
        subprocess.run([tool, "export-html", catalogue, page], check=True)
        url = "file://" + urllib.parse.quote(page)

        with open(os.path.join(tmp, "chromium.log"), "wb") as log:
            browser = Browser(executable, os.path.join(tmp, "profile"), log)
            try:
                target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)
                browser.session = browser.call("Target.attachToTarget", {"targetId": target["targetId"],
                                                                        "flatten": True}, session=False)["sessionId"]
                for domain in ("Runtime", "Page", "Log"):
                    browser.call(domain + ".enable")
                browser.call("Emulation.setDeviceMetricsOverride", {"width": 1000, "height": 800,
                                                                    "deviceScaleFactor": 1, "mobile": False})
                browser.open(url)

                state = browser.evaluate(STATE)
                everything = all_titles()
                check(shown(state) == everything, "not every disc is shown at first: %r" % state)
                check(state["sections"] == ["Alpha Band", "Alpha Band/Live", "Beta", "Gamma"],
                      "sections: %r" % state["sections"])
                check(state["index"] == ["Alpha Band", "Live", "Beta", "Gamma"], "index: %r" % state["index"])
                check(browser.evaluate("document.title") == "CD", "title")
                # The escaped title is text, not markup: the page's one script is its own.
                check(browser.evaluate("document.scripts.length") == 1, "a catalogue text became a script")
                check(browser.evaluate("document.characterSet") == "UTF-8", "character set")
                check(browser.evaluate("document.querySelector('a[href=\"#a3\"]').textContent") == "Beta",
                      "index link to the third section")
                check(browser.evaluate("document.getElementById('a3').querySelector('h2').textContent") == "Beta",
                      "the third section's id")

                # Case does not matter; the section left without discs goes, with its index entry.
                state = browser.evaluate(type_into_filter("SUNRISE"))
                check(shown(state) == ["Sunrise Live", "Sunrise ①"], "filter SUNRISE: %r" % state)
                check(state["sections"] == ["Alpha Band", "Alpha Band/Live"], "sections for SUNRISE: %r" % state)
                check(state["index"] == ["Alpha Band", "Live"], "index for SUNRISE: %r" % state)
                check(state["count"] == "2 / %d 枚" % len(everything), "count for SUNRISE: %r" % state["count"])
                # Japanese, a note's text, a track title.
                for text, expected in (("月の歌", ["月の歌～"]), ("zebra", ["Quiet"]),
                                       ("track of ガンマ", ["ガンマ"]), ("<script>", [everything[0]]),
                                       ("nothing like this", [])):
                    state = browser.evaluate(type_into_filter(text))
                    check(shown(state) == expected, "filter %r: %r" % (text, state))
                state = browser.evaluate(type_into_filter(""))
                check(shown(state) == everything and len(state["sections"]) == 4, "cleared filter: %r" % state)

                # The fragment filters the page as it opens, and when it changes.
                browser.open("about:blank")
                browser.open(url + "#q=" + urllib.parse.quote("月"))
                state = browser.evaluate(STATE)
                check(state["value"] == "月" and shown(state) == ["月の歌～"], "#q=月 on opening: %r" % state)
                state = browser.evaluate(
                    "new Promise(done => { addEventListener('hashchange', () => done(%s), {once: true});"
                    " location.hash = '#q=beta'; })" % STATE)
                check(shown(state) == sorted(["Quiet", everything[0]]), "#q=beta: %r" % state)
                browser.evaluate("location.hash = '#q='; 0")
                browser.evaluate(type_into_filter(""))

                # Printed: no search field, no link decoration, no page break inside a disc.
                browser.call("Emulation.setEmulatedMedia", {"media": "print"})
                printed = browser.evaluate(
                    "(() => ({field: getComputedStyle(document.getElementById('q')).display,"
                    " link: getComputedStyle(document.querySelector('nav a')).textDecorationLine,"
                    " disc: getComputedStyle(document.querySelector('.disc')).breakInside}))()")
                check(printed == {"field": "none", "link": "none", "disc": "avoid"}, "print style: %r" % printed)
                browser.call("Emulation.setEmulatedMedia", {"media": ""})
                check(browser.evaluate("getComputedStyle(document.getElementById('q')).display") != "none",
                      "the field is hidden on screen")

                shot = base64.b64decode(browser.call("Page.captureScreenshot", {"format": "png"})["data"])
                os.makedirs(output, exist_ok=True)
                with open(os.path.join(output, "html_export.png"), "wb") as f:
                    f.write(shot)
                check(shot.startswith(b"\x89PNG\r\n\x1a\n") and shot[12:16] == b"IHDR", "the screenshot is no PNG")
                if len(shot) >= 24:
                    width, height = struct.unpack(">II", shot[16:24])
                    check(width == 1000 and height == 800, "screenshot size %dx%d" % (width, height))

                for problem in browser.problems():
                    failures.append(problem)
            except Exception as e:  # a dead or silent browser is a failure with its log
                failures.append("%s: %s" % (type(e).__name__, e))
            finally:
                browser.close()
        if failures:
            with open(os.path.join(tmp, "chromium.log"), "rb") as log:
                sys.stdout.write(log.read().decode("utf-8", "replace")[-4000:])

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("html export: loads cleanly, filters, prints; screenshot in", os.path.join(output, "html_export.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
