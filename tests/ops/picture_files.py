#!/usr/bin/python3
"""Writes the picture files of the picture-file tests into a folder.

Bitmaps are written by hand (1, 4, 8, 24 and 32 bits, and 8-bit run-length compressed) so that
every depth is covered; GIF, PNG and JPEG come from Pillow. Besides the good files: a PNG named
.jpg, a file shorter than the bytes that tell a kind, truncated and damaged files and headers
that claim huge sizes.
"""
import io
import os
import struct
import sys
import zlib

from PIL import Image


def bmp(width, height, bits, rows, palette=None, rle=False):
    """rows: per row (top first) the pixel values (palette indexes or (r, g, b))."""
    pal = b""
    if bits <= 8:
        pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    data = bytearray()
    if rle:
        for y in range(height - 1, -1, -1):
            row = rows[y]
            x = 0
            while x < width:
                n = 1
                while x + n < width and n < 255 and row[x + n] == row[x]:
                    n += 1
                data += bytes((n, row[x]))
                x += n
            data += b"\x00\x00"
        data += b"\x00\x01"
    else:
        stride = ((width * bits + 31) // 32) * 4
        for y in range(height - 1, -1, -1):
            row = rows[y]
            line = bytearray()
            if bits == 24 or bits == 32:
                for r, g, b in row:
                    line += bytes((b, g, r)) + (b"\x00" if bits == 32 else b"")
            else:
                acc, n = 0, 0
                for v in row:
                    acc = (acc << bits) | v
                    n += bits
                    if n == 8:
                        line.append(acc)
                        acc, n = 0, 0
                if n:
                    line.append(acc << (8 - n))
            line += b"\x00" * (stride - len(line))
            data += line
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if rle else 0, len(data), 2835, 2835,
                       len(palette) if palette else 0, 0)
    return header + info + pal + bytes(data)


def pillow(image, fmt, **kw):
    out = io.BytesIO()
    image.save(out, fmt, **kw)
    return out.getvalue()


def png_header(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\x00\x00\x00\x00")) + \
        chunk(b"IEND", b"")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    w, h = 7, 5
    pal2 = [(0, 0, 0), (255, 255, 255)]
    pal16 = [(i * 16, 255 - i * 16, (i * 40) % 256) for i in range(16)]
    pal256 = [(i, (i * 3) % 256, 255 - i) for i in range(256)]
    files = {
        "bits1.bmp": bmp(w, h, 1, [[(x + y) % 2 for x in range(w)] for y in range(h)], pal2),
        "bits4.bmp": bmp(w, h, 4, [[(x * 2 + y) % 16 for x in range(w)] for y in range(h)], pal16),
        "bits8.bmp": bmp(w, h, 8, [[(x * 30 + y) % 256 for x in range(w)] for y in range(h)], pal256),
        "bits24.bmp": bmp(w, h, 24, [[(x * 30, y * 40, 200) for x in range(w)] for y in range(h)]),
        "bits32.bmp": bmp(w, h, 32, [[(200, x * 30, y * 40) for x in range(w)] for y in range(h)]),
        "rle8.bmp": bmp(w, h, 8, [[0 if x < 3 else 5 for x in range(w)] for y in range(h)], pal256, rle=True),
    }
    rgb = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            rgb.putpixel((x, y), (x * 30, y * 40, 120))
    files["pic.gif"] = pillow(rgb.convert("P"), "GIF")
    files["pic.png"] = pillow(rgb, "PNG")
    files["pic.jpg"] = pillow(rgb, "JPEG", quality=90)
    files["png_named.jpg"] = files["pic.png"]
    files["pic.svg"] = (b'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">'
                        b'<rect width="40" height="30" fill="red"/></svg>')
    files["short.gif"] = b"GIF89a\x07\x00\x05\x00"
    files["truncated.png"] = files["pic.png"][:40]
    files["damaged.jpg"] = files["pic.jpg"][:20] + bytes(range(256)) * 4
    files["damaged.bmp"] = files["bits24.bmp"][:30] + b"\xff" * 40
    files["huge.png"] = png_header(100000, 100000)
    files["huge.bmp"] = struct.pack("<2sIHHI", b"BM", 70, 0, 0, 54) + \
        struct.pack("<IiiHHIIiiII", 40, 60000, 60000, 1, 24, 0, 0, 0, 0, 0, 0) + b"\x00" * 16
    files["zero.png"] = png_header(0, 5)
    files["text.txt"] = b"This is not a picture at all, only some words." * 3
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
