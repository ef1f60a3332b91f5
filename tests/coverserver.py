#!/usr/bin/env python3
"""A small Cover Art Archive-like service over https for the tests, with the certificate and
key it is given. GET /release/<id>/front-500 answers by the release id:
  11111111-1111-1111-1111-111111111111  307 to /images/front.jpg, which serves IMAGE
  22222222-2222-2222-2222-222222222222  404 (no cover)
  33333333-3333-3333-3333-333333333333  503
  44444444-4444-4444-4444-444444444444  200 with an image of 11 MB (past the limit)
  55555555-5555-5555-5555-555555555555  307 to the same path over plain http
  66666666-6666-6666-6666-666666666666  307 to itself, for ever
  77777777-7777-7777-7777-777777777777  200 with a page that is no image
  88888888-8888-8888-8888-888888888888  200 with a valid PNG of under 6 MB that declares
                                        45,000 x 45,000 pixels
  any other id                          as 11111111 (the releases of the MusicBrainz fixtures)
Every request's path is logged to LOG, one line each.

usage: coverserver.py CERT KEY IMAGE LOG
Binds 127.0.0.1 on a free port, prints the port on stdout and serves until killed."""

import ssl
import struct
import sys
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CERT, KEY, IMAGE, LOG_PATH = sys.argv[1:5]
with open(IMAGE, "rb") as f:
    PICTURE = f.read()
LOG = open(LOG_PATH, "a", encoding="utf-8")
LOCK = threading.Lock()
BOMB = []


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pixel_bomb(side=45000):
    """An 8-bit RGB PNG of side x side black pixels, every row in its compressed data (under
    6 MB); made once, at the first request for it. The data is zeros alone: a piece of zeros
    compressed after a full flush stands for every such piece, and the checksum is that of
    all the zeros."""
    with LOCK:
        if not BOMB:
            total = side * (1 + side * 3)
            piece = 4 << 20
            packer = zlib.compressobj(9)
            zeros = b"\0" * piece
            first = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
            again = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
            count, rest = divmod(total, piece)
            last = packer.compress(b"\0" * rest) + packer.flush()
            adler = (total % 65521) << 16 | 1
            data = first + again * (count - 1) + last[:-4] + struct.pack(">I", adler)
            header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
            BOMB.append(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
                        chunk(b"IEND", b""))
        return BOMB[0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send(self, code, body, kind="text/plain", location=None):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if location:
            self.send_header("Location", location)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with LOCK:
            LOG.write(self.path + "\n")
            LOG.flush()
        port = self.server.server_address[1]
        if self.path == "/images/front.jpg":
            return self.send(200, PICTURE, "image/jpeg")
        parts = self.path.split("/")
        if len(parts) != 4 or parts[1] != "release" or parts[3] != "front-500":
            return self.send(400, b"bad request")
        kind = parts[2][:8]
        if kind == "22222222":
            return self.send(404, b"Not Found")
        if kind == "33333333":
            return self.send(503, b"Service Unavailable")
        if kind == "44444444":
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.end_headers()
            try:
                self.wfile.write(PICTURE[:4])
                chunk = b"\0" * (1 << 20)
                for _ in range(11):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        if kind == "55555555":
            return self.send(307, b"", location="http://127.0.0.1:%d%s" % (port, self.path))
        if kind == "66666666":
            return self.send(307, b"", location=self.path)
        if kind == "77777777":
            return self.send(200, b"<html><body>no cover here</body></html>", "text/html")
        if kind == "88888888":
            return self.send(200, pixel_bomb(), "image/png")
        return self.send(307, b"", location="/images/front.jpg")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
