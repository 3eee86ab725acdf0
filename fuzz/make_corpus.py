#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus (fuzz/corpus/<target>/).

The committed files are the corpus; this records how they were made. The
pictures are made here (PNG, PPM, TGA) or with ImageMagick's convert (GIF,
JPEG, TIFF, BMP), never taken from elsewhere. Run from anywhere:
    fuzz/make_corpus.py
"""
import pathlib
import struct
import subprocess
import tempfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
WIDTH, HEIGHT = 480, 272

# --- display_list: text as VANTREL_DISPLAYS holds it ----------------------

DISPLAY_LISTS = {
    "tool_png": "png:/tmp/panel.png",
    "every_kind": "png:out/d0.png;raw:out/d1.raw,open=0;fb:/dev/fb0,open=-2147483648",
    "empty_entries": ";;raw:a.raw;;",
    "colon_in_target": "raw:c:/x:y.raw,open=1",
    "repeated_option": "raw:a,open=1,open=2",
    "unknown_kind": "bmp:x.bmp",
    "empty_target": "png:,open=1",
    "bad_numbers": "raw:a,open=+1;raw:b,open=2147483648",
    "no_value": "raw:a,open",
    "unknown_option": "raw:a,size=3",
}

# --- calls: operations as calls_fuzz.cpp reads them ------------------------

COUNT, CONFIGURE, OPEN, SET_ADDRESS, SET_FRAME_START, DRAW, CLOSE, TAMPER = range(8)
NULL = 4  # the buffer selector for a null pointer
COPY, WRITE, ZERO = range(3)


def small(value):
    """A number from -3 to 8."""
    assert -3 <= value <= 8
    return [value + 3]


def raw(value):
    return [0xF0] + list(struct.pack("<i", value))


def configure(index, buffer):
    return [CONFIGURE] + small(index) + [buffer]


def call(op, buffer, argument=small(0)):
    return [op, buffer] + argument


def draw(buffer, fill):  # a fill that is a multiple of 4 passes a null frame
    return [DRAW, buffer, fill]


def whole_sequence(index, buffer, fill):
    return (configure(index, buffer) + call(OPEN, buffer) + call(SET_ADDRESS, buffer) +
            call(SET_FRAME_START, buffer) + draw(buffer, fill) + [CLOSE, buffer])


CALLS = {
    "tool_sequence": [COUNT] + whole_sequence(0, 0, 0x11),
    "refusals": (call(OPEN, NULL) + draw(1, 0x11) + configure(6, 0) + configure(-1, 0) +
                 configure(0, NULL) + configure(0, 0) + call(OPEN, 0, small(3)) +
                 call(OPEN, 0) + call(OPEN, 0) + call(SET_ADDRESS, 0, small(-2)) +
                 call(SET_FRAME_START, 0, small(5)) + draw(0, 0x00) + [CLOSE, 0, CLOSE, 0]),
    "every_display": sum((whole_sequence(i, i % 4, 0x21 + i) for i in range(6)), []),
    "copied_record": (configure(0, 0) + [TAMPER, COPY, 1, 0] + call(OPEN, 1) + draw(0, 0x22) +
                      [CLOSE, 1] + draw(0, 0x23) + configure(1, 0) + [CLOSE, 0]),
    "every_record_taken": (sum((configure(0, 0) + [TAMPER, ZERO, 0] for _ in range(16)), []) +
                           configure(0, 0) + configure(0, 1)),
    "forged_record": (configure(0, 0) + call(OPEN, 0) + [TAMPER, WRITE, 0, 0, 3, 1, 2, 3, 4] +
                      draw(0, 0x31) + [TAMPER, WRITE, 1, 60, 7] + list(range(8)) +
                      [CLOSE, 1] + call(SET_ADDRESS, 0, raw(-2**31)) +
                      call(OPEN, 0, raw(2**31 - 1))),
}

# --- decode: an extension index, then the file ----------------------------

# As kExtensions in decode_fuzz.cpp.
EXTENSIONS = ["", ".png", ".bmp", ".jpg", ".tif", ".gif", ".ppm", ".pgm", ".pbm", ".tga", ".pcx",
              ".ico", ".psd", ".webp", ".exr", ".hdr", ".jp2", ".j2k", ".jxr", ".xpm", ".xbm",
              ".ras", ".iff", ".dds", ".pfm", ".pct", ".sgi", ".g3", ".wbmp", ".cut", ".raw",
              ".txt"]


def named(extension, data):
    return bytes([EXTENSIONS.index(extension)]) + data


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, bit_depth, colour_type, sample_bytes, rows=None):
    """A PNG of one colour: sample_bytes repeated over each row (or `rows`)."""
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    if rows is None:
        rows = (b"\x00" + sample_bytes * width) * height
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b""))


def ppm(width, height):
    pixels = b"".join(bytes([x * 60, y * 80, 200]) for y in range(height) for x in range(width))
    return b"P6\n%d %d\n255\n" % (width, height) + pixels


def tga_rle(width, height, bgr):
    """Run-length TGA (type 10) of one colour: no signature, found by name."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    packets, left = b"", width * height
    while left:
        run = min(left, 128)
        packets += bytes([0x80 | (run - 1)]) + bgr
        left -= run
    return header + packets


def tga_plain(width, height):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0x20)
    return header + bytes(range(width * height * 3))


def bmp_v5_alpha(width, height):
    """A BMP with the 124-byte header, 32-bit bit fields with alpha: read
    through the 40-byte header the decoder presents to FreeImage."""
    pixels = b"".join(bytes([x * 40, y * 60, 200, 255 - x]) for y in range(height)
                      for x in range(width))
    offset = 14 + 124
    header = struct.pack("<IiiHHIIiiII", 124, width, height, 1, 32, 3, len(pixels), 2835, 2835,
                         0, 0)
    header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += b"sRGB"[::-1] + bytes(48) + struct.pack("<IIII", 4, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels


def converted(extension, *arguments, writer=""):
    """A one-colour picture of the frame's size; `writer` as convert's "BMP3:"."""
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder) / ("out" + extension)
        subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "xc:#3070c0", "-strip",
                        *arguments, writer + str(out)], check=True)
        return out.read_bytes()


def decode_seeds():
    card = png(WIDTH, HEIGHT, 8, 2, b"\x30\x70\xc0")
    jpeg = converted(".jpg", "-quality", "50")
    return {
        "png_frame": named(".png", card),
        "png_grey16_frame": named(".png", png(WIDTH, HEIGHT, 16, 0, b"\x80\x40")),
        "png_named_bmp": named(".bmp", card),
        "png_giant_header": named(".png", png(100000, 100000, 8, 2, b"", rows=b"\x00")),
        "png_truncated": named(".png", card[:90]),
        "png_small": named(".png", png(4, 3, 8, 6, b"\x10\x20\x30\x40")),
        "gif_frame": named(".gif", converted(".gif")),
        "jpeg_frame": named(".jpg", jpeg),
        "jpeg_header_only": named(".jpg", jpeg[:200]),
        "tiff_frame": named(".tif", converted(".tif", "-compress", "zip")),
        "bmp_rle": named(".bmp", converted(".bmp", "-type", "palette", "-compress", "rle",
                                                 writer="BMP3:")),
        "ppm_small": named(".ppm", ppm(4, 3)),
        "tga_frame_by_name": named(".tga", tga_rle(WIDTH, HEIGHT, b"\xc0\x70\x30")),
        "tga_small_named_txt": named(".txt", tga_plain(4, 3)),
        # A header declaring the frame's size and no pixels after it.
        "tga_rle_no_data": named(".tga", tga_rle(WIDTH, HEIGHT, b"\x10\x20\x30")[:18]),
        "bmp_v5_alpha_small": named(".bmp", bmp_v5_alpha(4, 3)),
        "bmp_v5_cut": named("", converted(".bmp")[:300]),
    }


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data.encode() if isinstance(data, str) else bytes(data))


write("display_list", DISPLAY_LISTS)
write("calls", CALLS)
write("decode", decode_seeds())
