#!/usr/bin/env python3
"""Draws the program's small pictures and writes them as PNG strips into res/images.

Every strip is a row of square pictures on a key colour that the program turns
transparent when it loads the strip: magenta for the menu pictures, light grey for the
toolbars, dark red for the tree, disc and track pictures. Run it again after changing a
picture; the PNG files are checked in.
"""
import os
import struct
import sys
import zlib

COLOURS = {
    'k': (0, 0, 0), 'w': (255, 255, 255), 'g': (128, 128, 128), 'l': (192, 192, 192),
    'y': (255, 255, 0), 'o': (128, 128, 0), 'b': (0, 0, 255), 'n': (0, 0, 128),
    'r': (255, 0, 0), 'p': (128, 0, 128), 'P': (192, 96, 224), 'c': (0, 255, 255),
    't': (0, 128, 128), 'G': (0, 128, 0), 'B': (96, 160, 255), 'O': (208, 208, 64),
    'd': (96, 64, 0), 's': (224, 224, 224),
}
MAGENTA = (255, 0, 255)
GREY = (192, 192, 192)
DARK_RED = (128, 0, 0)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[None] * w for _ in range(h)]

    def set(self, x, y, c):
        # None clears the pixel back to the key colour.
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = COLOURS[c] if c else None

    def rect(self, x0, y0, x1, y1, outline=None, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge and outline:
                    self.set(x, y, outline)
                elif fill:
                    self.set(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def art(self, rows, x0=0, y0=0, subst=None):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch != '.':
                    self.set(x0 + x, y0 + y, (subst or {}).get(ch, ch))


def check(c):
    c.art(["..........k", ".........kk", "...k....kkk", "...kk..kkk.", "...kkkkkk..",
           "....kkkk...", ".....kk...."], 0, 4)


def page(c):
    c.rect(3, 1, 12, 14, 'k', 'w')
    for (x, y) in [(11, 1), (12, 1), (12, 2)]:
        c.set(x, y, None)
    c.line(10, 1, 12, 3, 'k')
    c.line(10, 1, 10, 3, 'k')
    c.line(10, 3, 12, 3, 'k')


def folder(c):
    c.art([".kkkk......",
           "kyyyyk.....",
           "kyyyykkkkkk",
           "kyyyyyyyyyk",
           "kyyyyyyyyyk"], 1, 2)
    rows = [
        "kyyykkkkkkkkkkk",
        "kyykoooooooook.",
        "kyykoooooooook.",
        "kykoooooooook..",
        "kykoooooooook..",
        "kkoooooooook...",
        "kkkkkkkkkkk....",
    ]
    c.art(rows, 1, 7)


def floppy(c):
    c.rect(1, 1, 14, 14, 'k', 'n')
    c.rect(4, 1, 11, 7, 'k', 'w')
    c.line(5, 3, 10, 3, 'l')
    c.line(5, 5, 10, 5, 'l')
    c.rect(4, 10, 11, 14, 'k', 'l')
    c.rect(8, 11, 9, 13, None, 'n')


def scissors(c):
    c.line(4, 1, 8, 9, 'k')
    c.line(11, 1, 7, 9, 'k')
    c.line(5, 1, 8, 8, 'g')
    c.line(10, 1, 7, 8, 'g')
    for cx in (4, 11):
        c.disc(cx, 12, 2.6, 'n')
        c.disc(cx, 12, 1.2, 'w')
    c.set(7, 9, 'k')
    c.set(8, 9, 'k')


def copy(c):
    c.rect(1, 1, 8, 10, 'k', 'w')
    for y in (3, 5, 7):
        c.line(3, y, 6, y, 'n')
    c.rect(6, 5, 14, 14, 'k', 'w')
    for y in (7, 9, 11):
        c.line(8, y, 12, y, 'n')


def clipboard(c):
    c.rect(2, 2, 13, 15, 'k', 'd')
    c.rect(4, 4, 11, 14, 'k', 'w')
    c.rect(5, 0, 10, 3, 'k', 'l')
    for y in (7, 9, 11):
        c.line(6, y, 9, y, 'n')


def question(c):
    c.disc(7.5, 7.5, 7.2, 'n')
    c.art(["..wwww..",
           ".ww..ww.",
           ".....ww.",
           "....ww..",
           "...ww...",
           "...ww...",
           "........",
           "...ww...",
           "...ww..."], 4, 3)


def book(c, cover='p', light='P'):
    c.rect(2, 1, 12, 13, 'k', cover)
    c.line(4, 2, 4, 12, light)
    c.line(3, 14, 13, 14, 'k')
    c.line(13, 2, 13, 14, 'k')
    c.line(3, 13, 12, 13, 'w')
    c.line(12, 2, 12, 13, 'w')
    c.rect(6, 4, 10, 6, None, light)


def book_open(c, cover='p', light='P'):
    c.art(["kk...........kk",
           "kwkk.......kkwk",
           "kwwwkk...kkwwwk",
           "kwwwwwk.kwwwwwk",
           "kwwwwwwkwwwwwwk",
           "kwwwwwwkwwwwwwk",
           "kwwwwwwkwwwwwwk",
           "kwwwwwwkwwwwwwk",
           "kwwwwwwkwwwwwwk",
           "kkkwwwwkwwwwkkk",
           "...kkkwkwkkk...",
           "......kkk......"], 0, 2)
    c.art(["X..............X",
           "XX............XX",
           ".XXXX......XXXX.",
           "....XXXXXXXX...."], 0, 11, {'X': cover})
    c.line(1, 3, 1, 9, light)
    c.line(14, 3, 14, 9, light)


def cd(c):
    c.disc(7.5, 7.5, 7.3, 'k')
    c.disc(7.5, 7.5, 6.4, 'l')
    for (x, y) in [(4, 3), (5, 3), (3, 4), (3, 5), (4, 4)]:
        c.set(x, y, 'c')
    for (x, y) in [(11, 12), (10, 12), (12, 11), (12, 10), (11, 11)]:
        c.set(x, y, 'y')
    c.disc(7.5, 7.5, 2.6, 'g')
    c.disc(7.5, 7.5, 1.3, None)


def form(c):
    c.rect(1, 1, 14, 14, 'k', 'l')
    c.rect(1, 1, 14, 3, 'k', 'n')
    for y in (6, 9, 12):
        c.line(3, y, 5, y, 'k')
        c.rect(7, y - 1, 12, y + 1, 'g', 'w')


def cross(c):
    for d in (0, 1):
        c.line(2 + d, 2, 13, 13 - d, 'r')
        c.line(2, 2 + d, 13 - d, 13, 'r')
        c.line(13 - d, 2, 2, 13 - d, 'r')
        c.line(13, 2 + d, 2 + d, 13, 'r')


def fullscreen(c):
    c.rect(0, 1, 15, 13, 'k', 'w')
    c.rect(0, 1, 15, 3, 'k', 'n')
    c.art(["kkk......kkk",
           "kk........kk",
           "k.k......k.k",
           "............",
           "k.k......k.k",
           "kk........kk",
           "kkk......kkk"], 2, 5)


def note(c):
    c.line(7, 2, 7, 11, 'k')
    c.line(8, 2, 11, 4, 'k')
    c.line(8, 3, 11, 5, 'k')
    c.line(11, 5, 11, 7, 'k')
    c.disc(5, 12, 2.2, 'b')


def picture(draw, size=(16, 16), **kw):
    c = Canvas(*size)
    draw(c, **kw)
    return c


def strip(pictures, key):
    h = max(p.h for p in pictures)
    w = sum(p.w for p in pictures)
    rows = [[key] * w for _ in range(h)]
    x0 = 0
    for p in pictures:
        for y in range(p.h):
            for x in range(p.w):
                if p.px[y][x] is not None:
                    rows[y][x0 + x] = p.px[y][x]
        x0 += p.w
    return w, h, rows


def write_png(path, w, h, rows):
    raw = b''.join(b'\x00' + bytes(v for px in row for v in px) for row in rows)
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'res', 'images')
    if len(sys.argv) > 1:
        out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    P = picture
    books = []
    for cover, light in (('p', 'P'), ('n', 'B'), ('o', 'O')):
        books += [P(book, cover=cover, light=light), P(book_open, cover=cover, light=light)]
    strips = {
        # Menu pictures: check mark, then the command pictures.
        'menu.png': ([P(check), P(page), P(folder), P(floppy), P(scissors), P(copy), P(clipboard),
                      P(question), P(book), P(cd), P(form), P(cross)], MAGENTA),
        # Main toolbar, in button order.
        'toolbar.png': ([P(page), P(folder), P(floppy), P(book), P(cd), P(form), P(cross),
                         P(scissors), P(copy), P(clipboard), P(question)], GREY),
        'fullscreen.png': ([P(fullscreen, size=(16, 15))], GREY),
        'tree.png': (books, DARK_RED),
        'disc.png': ([P(cd)], DARK_RED),
        'track.png': ([P(note)], DARK_RED),
    }
    for name, (pictures, key) in strips.items():
        write_png(os.path.join(out, name), *strip(pictures, key))


if __name__ == '__main__':
    main()
