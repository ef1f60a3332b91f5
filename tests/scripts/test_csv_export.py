#!/usr/bin/env python3
"""The CSV export read back with Python's csv module.

usage: test_csv_export.py RUNO_TOOL

A catalogue is made through runo-tool import from an XML file whose texts hold Japanese,
CP932-only characters, commas, quotes, line breaks and carriage returns. Its CSV exports, per
disc and per track, are read with the csv module and compared field by field with the texts
that went in, and with the catalogue's own dump. The bytes must also be exactly what the csv
module writes for those rows with CRLF line ends (RFC 4180, quotes only where needed).

By default a cell that a spreadsheet would run as a formula (it begins with =, +, -, @, a tab or
a carriage return) carries a leading apostrophe; with --raw every text is exactly as it went in.
"""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

BOM = b"\xef\xbb\xbf"
DISC_COLUMNS = ["path", "title", "artist", "genre", "language", "label", "year", "tracks", "seconds", "mediaId", "toc",
                "notes"]
TRACK_COLUMNS = ["path", "disc", "title", "artist", "index", "track", "time"]

# Artists as (name, discs, sub-artists); a disc is a dict of its texts plus "tracks" as
# (index, title, time). Seconds per disc follow the m:ss reading: "3:7" and "1:60" count 0.
# The import trims the texts, so none starts or ends with a space.
CATALOGUE = [
    ("山田 太郎", [
        {"title": "青い空 ～ Blue Sky", "artist": "山田, \"タロウ\"", "genre": "J-Pop", "language": "日本語",
         "label": "Label, Inc.", "year": "1999", "mediaId": "4a0b9e0c", "toc": "150 23412 45078 201234",
         "notes": "notes, \"quoted\",\nover lines",
         "tracks": [("1", "①はじまり", "04:12"), ("2", "say \"hi\", then\nleave", "74:12"), ("3", "", "3:7")]},
        {"title": "改行\r\nと CR\rだけ", "artist": "", "genre": "", "language": "", "label": "", "year": "",
         "mediaId": "", "toc": "", "notes": "", "tracks": []},
    ], [
        ("ライブ, ①～", [
            {"title": "\"quoted\"", "artist": "ｶﾀｶﾅ", "genre": "ロック", "language": "English", "label": "",
             "year": "2001", "mediaId": "0", "toc": "", "notes": "",
             "tracks": [("01", "a,b", "1:60"), ("02", "Ⅱ ㈱ ～", "0:05")]},
        ], []),
    ]),
    ("Plain", [
        {"title": "Just text", "artist": "Someone", "genre": "Rock", "language": "English", "label": "L",
         "year": "1985", "mediaId": "ff", "toc": "150 300", "notes": "",
         "tracks": [("1", "two  spaces", "2:00")]},
        {"title": "=HYPERLINK(\"http://127.0.0.1/\",\"click\")", "artist": "+81 3 1234", "genre": "-",
         "language": "@SUM(A1)", "label": "=1+1", "year": "", "mediaId": "", "toc": "", "notes": "-note",
         "tracks": [("-1", "-intro-", "1:00"), ("2", "a = b", "0:30")]},
    ], []),
    ("=cmd|' /C calc'!A0", [
        {"title": "plain", "artist": "", "genre": "", "language": "", "label": "", "year": "", "mediaId": "",
         "toc": "", "notes": "", "tracks": []},
    ], []),
]

FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def guarded(rows):
    """The rows as the guarded export writes them."""
    return [["'" + cell if cell.startswith(FORMULA_STARTS) else cell for cell in row] for row in rows]


def xml_text(text):
    """Element content that survives XML's line-end normalisation: CR as a character reference."""
    return escape(text).replace("\r", "&#13;")


def artist_xml(name, discs, subs):
    parts = ["<ARTIST>", xml_text(name)]
    for sub in subs:
        parts.append(artist_xml(*sub))
    for disc in discs:
        parts.append("<DISC>")
        for element, key in (("MEDIAID", "mediaId"), ("TOC", "toc"), ("TITLE", "title"), ("ARTIST", "artist"),
                             ("GENRE", "genre"), ("LANGUAGE", "language"), ("LABEL", "label"), ("YEAR", "year"),
                             ("NOTES", "notes")):
            parts.append("<%s>%s</%s>" % (element, xml_text(disc[key]), element))
        for index, title, time in disc["tracks"]:
            parts.append("<TRACK><INDEX>%s</INDEX><TITLE>%s</TITLE><TIME>%s</TIME></TRACK>"
                         % (xml_text(index), xml_text(title), xml_text(time)))
        parts.append("</DISC>")
    parts.append("</ARTIST>")
    return "".join(parts)


def seconds(time):
    """The m:ss reading of a track time, as the program documents it."""
    text = time.strip(" \t")
    minutes, colon, secs = text.partition(":")
    if not colon or not minutes.isascii() or not minutes.isdigit() or len(secs) != 2:
        return 0
    if not secs.isascii() or not secs.isdigit() or secs[0] > "5":
        return 0
    return int(minutes) * 60 + int(secs)


def expected_rows(dump, per_track):
    """The CSV rows computed from the catalogue's dump, in dump order."""
    rows = []

    def walk(artist, path):
        for sub in artist["artists"]:
            walk(sub, sub["name"] if path is None else path + "/" + sub["name"])
        for number, disc in enumerate(artist["discs"], 1):
            if per_track:
                for track in disc["tracks"]:
                    rows.append([path or "", str(number), disc["title"], disc["artist"], track["index"],
                                 track["title"], track["time"]])
            else:
                rows.append([path or "", disc["title"], disc["artist"], disc["genre"], disc["language"],
                             disc["label"], disc["year"], str(len(disc["tracks"])),
                             str(sum(seconds(t["time"]) for t in disc["tracks"])), disc["mediaId"], disc["toc"],
                             disc["notes"]])

    walk(dump, None)
    return rows


def expected_from_input(per_track):
    """The same rows from the texts that went in."""
    rows = []

    def walk(name, discs, subs, path):
        for sub in subs:
            walk(*sub, path + "/" + sub[0])
        for number, disc in enumerate(discs, 1):
            if per_track:
                for index, title, time in disc["tracks"]:
                    rows.append([path, str(number), disc["title"], disc["artist"], index, title, time])
            else:
                rows.append([path, disc["title"], disc["artist"], disc["genre"], disc["language"], disc["label"],
                             disc["year"], str(len(disc["tracks"])),
                             str(sum(seconds(t[2]) for t in disc["tracks"])), disc["mediaId"], disc["toc"],
                             disc["notes"]])

    for artist in CATALOGUE:
        walk(*artist, artist[0])
    return rows


def rfc4180(rows):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL)
    writer.writerows(rows)
    return out.getvalue().encode("utf-8")


def run(*args):
    subprocess.run(args, check=True)


def main():
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        catalogue = os.path.join(tmp, "c.runo")
        for artist in CATALOGUE:
            source = os.path.join(tmp, "in.xml")
            with open(source, "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + artist_xml(*artist))
            run(tool, "import", catalogue, source)
        dump = json.loads(subprocess.run([tool, "dump", catalogue], check=True, capture_output=True).stdout)

        for per, columns, raw in (("disc", DISC_COLUMNS, False), ("track", TRACK_COLUMNS, False),
                                  ("disc", DISC_COLUMNS, True), ("track", TRACK_COLUMNS, True)):
            out = os.path.join(tmp, per + ".csv")
            run(tool, "export-csv", catalogue, out, "--per", per, *(["--raw"] if raw else []))
            per += " raw" if raw else ""
            with open(out, "rb") as f:
                data = f.read()
            if not data.startswith(BOM):
                failures.append("%s: no byte order mark" % per)
                continue
            with open(out, newline="", encoding="utf-8-sig") as f:
                rows = list(csv.reader(f, strict=True))
            if rows[0] != columns:
                failures.append("%s: columns %r" % (per, rows[0]))
            for source, expected in (("dump", expected_rows(dump, per.startswith("track"))),
                                     ("input", expected_from_input(per.startswith("track")))):
                if not raw:
                    expected = guarded(expected)
                if rows[1:] != expected:
                    failures.append("%s rows differ from the %s:\n  got      %r\n  expected %r"
                                    % (per, source, rows[1:], expected))
            if data[len(BOM):] != rfc4180(rows):
                failures.append("%s: bytes are not the RFC 4180 form of the rows:\n  %r" % (per, data))

        # The texts that matter most made it through unchanged.
        titles = [row[1] for row in expected_rows(dump, False)]
        for must in ("青い空 ～ Blue Sky", "改行\r\nと CR\rだけ", "\"quoted\""):
            if must not in titles:
                failures.append("the catalogue lost %r on its way in: %r" % (must, titles))

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("csv export: every field read back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
