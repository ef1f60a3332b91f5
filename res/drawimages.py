#!/usr/bin/env python3
"""Draws the program's pictures: about.png (the about box, 198 x 198, 16 greys: a white disc
with the black silhouette of a band, on black) and runo.png (the desktop icon, 128 x 128).
Run it from this folder after changing a drawing; the PNG files are checked in."""
import math
import struct
import zlib

SUPER = 4  # samples per pixel side, for smooth edges


def png(path, width, height, rows, colour_type, bit_depth, palette=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    out += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def in_quad(x, y, top, bottom, y0, y1):
    """A trapezoid between rows y0 and y1 whose edges run from top=(l, r) to bottom=(l, r)."""
    if not y0 <= y <= y1:
        return False
    t = (y - y0) / (y1 - y0)
    left = top[0] + (bottom[0] - top[0]) * t
    right = top[1] + (bottom[1] - top[1]) * t
    return left <= x <= right


def in_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width


def figure(x, y, cx, base, height):
    """A standing person, feet on row base, of the given height, centred on column cx."""
    s = height / 100.0
    head = in_ellipse(x, y, cx, base - 88 * s, 8 * s, 9 * s)
    body = in_quad(x, y, (cx - 13 * s, cx + 13 * s), (cx - 10 * s, cx + 10 * s), base - 77 * s, base - 40 * s)
    legs = in_segment(x, y, cx - 5 * s, base - 42 * s, cx - 9 * s, base, 4.5 * s) or in_segment(
        x, y, cx + 5 * s, base - 42 * s, cx + 9 * s, base, 4.5 * s)
    return head or body or legs


def band(x, y):
    base = 160
    singer = figure(x, y, 99, base, 92) or in_segment(x, y, 99, base - 80, 99, base, 1.5) or in_segment(
        x, y, 93, base - 66, 112, base - 82, 3.5)
    guitar = figure(x, y, 62, base, 86) or in_ellipse(x, y, 66, base - 45, 11, 8) or in_segment(
        x, y, 66, base - 45, 86, base - 74, 2.2)
    bass = figure(x, y, 137, base, 88) or in_ellipse(x, y, 132, base - 44, 10, 8) or in_segment(
        x, y, 132, base - 44, 112, base - 80, 2.2)
    drums = in_ellipse(x, y, 99, base - 14, 26, 14) or in_segment(x, y, 72, base - 38, 84, base - 30, 2.5) or in_segment(
        x, y, 126, base - 38, 114, base - 30, 2.5)
    floor = in_quad(x, y, (28, 170), (34, 164), base - 1, base + 4)
    return singer or guitar or bass or drums or floor


def about():
    size = 198
    rows = []
    for py in range(size):
        row = bytearray()
        levels = []
        for px in range(size):
            white = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    x = px + (sx + 0.5) / SUPER
                    y = py + (sy + 0.5) / SUPER
                    r = math.hypot(x - 99, y - 99)
                    if r <= 95 and r >= 7 and not (r <= 20 and r >= 17) and not band(x, y):
                        white += 1
            levels.append(round(15 * white / (SUPER * SUPER)))
        for i in range(0, size, 2):
            hi = levels[i]
            lo = levels[i + 1] if i + 1 < size else 0
            row.append((hi << 4) | lo)
        rows.append(bytes(row))
    palette = [(17 * i, 17 * i, 17 * i) for i in range(16)]
    png("about.png", size, size, rows, 3, 4, palette)


def icon():
    size = 128
    c = size / 2
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    x = px + (sx + 0.5) / SUPER
                    y = py + (sy + 0.5) / SUPER
                    r = math.hypot(x - c, y - c)
                    if r > 60 or r < 8:
                        continue
                    a = math.atan2(y - c, x - c)
                    if r < 20:  # clear hub
                        col = (200, 205, 215)
                    else:  # silver with a coloured sheen that turns with the angle
                        sheen = 0.5 + 0.5 * math.cos(2 * a)
                        col = (170 + 60 * sheen * (0.5 + 0.5 * math.sin(a)),
                               180 + 50 * sheen,
                               200 + 45 * sheen * (0.5 + 0.5 * math.cos(a)))
                    if 58 <= r or 20 <= r <= 22:
                        col = (110, 115, 125)  # rim and hub edge
                    acc[0] += col[0]
                    acc[1] += col[1]
                    acc[2] += col[2]
                    acc[3] += 1
            n = SUPER * SUPER
            alpha = acc[3] / n
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(255 * alpha)))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    png("runo.png", size, size, rows, 6, 8)


if __name__ == "__main__":
    about()
    icon()
