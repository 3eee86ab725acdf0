#!/usr/bin/env python3
"""Writes testcard.png: the tool's bundled 480 x 272 sample picture.

Pure red in the top-left corner, pure green top right, pure blue bottom
left and white bottom right (16 x 16 markers), colour bars, grey and colour
ramps that show 5-6-5 banding, and a centre cross. Standard library only.
"""
import struct
import sys
import zlib

W, H = 480, 272
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]
CORNERS = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0),
           (0, 1): (0, 0, 255), (1, 1): (255, 255, 255)}


def pixel(x, y):
    marker = CORNERS.get((x // (W - 16) if x >= W - 16 or x < 16 else -1,
                          y // (H - 16) if y >= H - 16 or y < 16 else -1))
    if marker:
        return marker
    if x in (W // 2, W // 2 - 1) or y in (H // 2, H // 2 - 1):
        return (255, 255, 255)
    if y < 120:
        return BARS[x * len(BARS) // W]
    level = x * 255 // (W - 1)
    if y < 160:
        return (level, level, level)
    if y < 200:
        return (level, 0, 0)
    if y < 232:
        return (0, level, 0)
    return (0, 0, level)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main(path):
    rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "testcard.png")
