#!/usr/bin/python3
"""Makes the picture corpus for the picture tests and checks pictures the program wrote.

make DIR      writes PNG, GIF, JPEG and SVG cases into DIR with, for each, the pixels that a
              reader must produce (raw R, G, B bytes, composited over white) and a manifest.
compare IMAGE RAW WIDTH HEIGHT TOLERANCE
              opens IMAGE with Pillow, composites it over white and compares it with RAW.
"""
import io
import math
import os
import random
import struct
import subprocess
import sys
import zlib

from PIL import Image


def chunk(kind, data):
    c = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", c)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out[i] = (x - pred) & 0xFF
    return bytes([kind]) + bytes(out)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def pack_row(samples, depth):
    """samples: flat list of sample values of one row."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(samples), per):
        byte = 0
        group = samples[i:i + per]
        for j, s in enumerate(group):
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]


def make_png(width, height, depth, ctype, pixels, palette=None, trns=None, gamma=None,
             interlace=False, idat_parts=1, bad_crc=False, no_iend=False):
    """pixels[y][x] is a tuple of samples for the colour type."""
    ch = CHANNELS[ctype]
    bpp = max(1, depth * ch // 8)
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    n = 0
    for (r0, c0, rs, cs) in passes:
        cols = list(range(c0, width, cs))
        rows = list(range(r0, height, rs))
        if not cols or not rows:
            continue
        prev = bytes(len(pack_row([0] * (len(cols) * ch), depth)))
        for y in rows:
            samples = []
            for x in cols:
                samples.extend(pixels[y][x])
            row = pack_row(samples, depth)
            raw += filter_row(n % 5, row, prev, bpp)
            n += 1
            prev = row
    data = zlib.compress(bytes(raw), 9)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, 1 if interlace else 0))
    if gamma is not None:
        out += chunk(b"gAMA", struct.pack(">I", gamma))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", bytes(trns))
    part = max(1, (len(data) + idat_parts - 1) // idat_parts)
    for i in range(0, len(data), part):
        c = chunk(b"IDAT", data[i:i + part])
        if bad_crc:
            c = c[:-4] + b"\0\0\0\0"
        out += c
    if not no_iend:
        out += chunk(b"IEND", b"")
    return out


def over_white(rgba):
    r, g, b, a = rgba
    return tuple((c * a + (255 - a) * 255) // 255 for c in (r, g, b))


def pillow_pixels(data, frame=0):
    im = Image.open(io.BytesIO(data))
    im.seek(frame)
    if im.mode in ("I;16", "I;16B", "I"):
        vals = list(im.getdata())
        return [(v >> 8, v >> 8, v >> 8) for v in vals], im.size
    return [over_white(p) for p in im.convert("RGBA").getdata()], im.size


def write_case(folder, manifest, name, data, pixels, size, kind, extra=""):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, name + ".rgb"), "wb") as f:
        f.write(bytes(c for p in pixels for c in p))
    manifest.append("%s %s %d %d %s" % (kind, name, size[0], size[1], extra))


def gamma_table(g):
    e = 45454.545455 / g
    return [int(math.floor(255 * (i / 255) ** e + 0.5)) for i in range(256)]


def make_pngs(folder, manifest):
    rnd = random.Random(7)
    w, h = 13, 11
    for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            for interlace in (False, True):
                ch = CHANNELS[ctype]
                top = (1 << depth) - 1
                palette = trns = None
                if ctype == 3:
                    count = min(1 << depth, 200)
                    palette = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(count)]
                    trns = [rnd.randrange(256) for _ in range(count // 2)]
                    top = count - 1
                pixels = [[tuple(rnd.randint(0, top) for _ in range(ch)) for x in range(w)] for y in range(h)]
                data = make_png(w, h, depth, ctype, pixels, palette, trns, interlace=interlace)
                expected, size = pillow_pixels(data)
                name = "png_c%d_d%d%s.png" % (ctype, depth, "_i" if interlace else "")
                write_case(folder, manifest, name, data, expected, size, "png")
    # Three IDAT chunks, a wrong CRC and no IEND.
    pixels = [[(x * 20 % 256, y * 20 % 256, (x + y) * 9 % 256) for x in range(w)] for y in range(h)]
    data = make_png(w, h, 8, 2, pixels, idat_parts=3, bad_crc=True, no_iend=True)
    expected, size = pillow_pixels(make_png(w, h, 8, 2, pixels))
    write_case(folder, manifest, "png_three_idat.png", data, expected, size, "png")
    # gAMA applies to RGB samples (Pillow ignores it, so the table is applied here).
    data = make_png(w, h, 8, 2, pixels, gamma=100000)
    table = gamma_table(100000)
    expected = [tuple(table[c] for c in p) for p in pillow_pixels(data)[0]]
    write_case(folder, manifest, "png_gamma.png", data, expected, (w, h), "png")
    # A picture saved by Pillow itself.
    im = Image.new("RGB", (40, 30))
    for y in range(30):
        for x in range(40):
            im.putpixel((x, y), (x * 6, y * 8, (x * y) % 256))
    buf = io.BytesIO()
    im.save(buf, "PNG")
    write_case(folder, manifest, "png_pillow.png", buf.getvalue(), pillow_pixels(buf.getvalue())[0], (40, 30), "png")
    # Adam7 written by ImageMagick.
    src = os.path.join(folder, "png_pillow.png")
    dst = os.path.join(folder, "png_magick_adam7.png")
    if subprocess.call(["/usr/bin/convert", src, "-interlace", "PNG", dst], stderr=subprocess.DEVNULL) == 0:
        data = open(dst, "rb").read()
        write_case(folder, manifest, "png_magick_adam7.png", data, pillow_pixels(data)[0], (40, 30), "png")


def make_gifs(folder, manifest):
    rnd = random.Random(11)
    w, h = 23, 17
    palette = []
    for i in range(16):
        palette += [rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)]

    def frame(seed):
        im = Image.new("P", (w, h))
        im.putpalette(palette)
        r = random.Random(seed)
        im.putdata([r.randrange(16) for _ in range(w * h)])
        return im

    for name, kwargs in (("gif_plain.gif", {"interlace": False}), ("gif_interlaced.gif", {"interlace": True}),
                         ("gif_transparent.gif", {"transparency": 3, "interlace": False})):
        buf = io.BytesIO()
        frame(1).save(buf, "GIF", **kwargs)
        data = buf.getvalue()
        write_case(folder, manifest, name, data, pillow_pixels(data)[0], (w, h), "gif", "1")
    buf = io.BytesIO()
    frames = [frame(i) for i in range(3)]
    frames[0].save(buf, "GIF", save_all=True, append_images=frames[1:], duration=100, loop=0)
    data = buf.getvalue()
    write_case(folder, manifest, "gif_animated.gif", data, pillow_pixels(data)[0], (w, h), "gif", "3")
    # A large picture compressed with full code tables, then truncated inside its data.
    big = Image.new("P", (200, 150))
    big.putpalette([(i * 37) % 256 for i in range(768)])
    r = random.Random(5)
    big.putdata([r.randrange(256) for _ in range(200 * 150)])
    buf = io.BytesIO()
    big.save(buf, "GIF")
    data = buf.getvalue()
    write_case(folder, manifest, "gif_big.gif", data, pillow_pixels(data)[0], (200, 150), "gif", "1")
    with open(os.path.join(folder, "gif_truncated.gif"), "wb") as f:
        f.write(data[: len(data) // 2])
    manifest.append("giftrunc gif_truncated.gif 200 150")


def make_jpegs(folder, manifest):
    im = Image.new("RGB", (64, 48))
    for y in range(48):
        for x in range(64):
            im.putpixel((x, y), (x * 4, y * 5, 128 + int(60 * math.sin(x / 6.0))))
    for name, kwargs in (("jpeg_baseline.jpg", {}), ("jpeg_progressive.jpg", {"progressive": True})):
        buf = io.BytesIO()
        im.save(buf, "JPEG", quality=92, **kwargs)
        data = buf.getvalue()
        write_case(folder, manifest, name, data, pillow_pixels(data)[0], (64, 48), "jpeg")
    gray = im.convert("L")
    buf = io.BytesIO()
    gray.save(buf, "JPEG", quality=92)
    write_case(folder, manifest, "jpeg_gray.jpg", buf.getvalue(), pillow_pixels(buf.getvalue())[0], (64, 48), "jpeg")


def make_bmps(folder, manifest):
    base = Image.new("RGB", (37, 21))
    for y in range(21):
        for x in range(37):
            base.putpixel((x, y), ((x * 7) % 256, (y * 12) % 256, 255 if (x // 6 + y // 5) % 2 else 40))
    few = base.quantize(16)
    cases = [("bmp_rgb.bmp", base, {}), ("bmp_l.bmp", base.convert("L"), {}), ("bmp_1.bmp", base.convert("1"), {}),
             ("bmp_p.bmp", few, {}), ("bmp_rgba.bmp", base.convert("RGBA"), {})]
    for name, im, kwargs in cases:
        buf = io.BytesIO()
        im.save(buf, "BMP", **kwargs)
        data = buf.getvalue()
        write_case(folder, manifest, name, data, [p[:3] for p in Image.open(io.BytesIO(data)).convert("RGBA").getdata()],
                   im.size, "bmp")
    # Run-length and 16-bit files from ImageMagick.
    src_few = os.path.join(folder, "bmp_src_few.png")
    few.save(src_few)
    src_rgb = os.path.join(folder, "bmp_src_rgb.png")
    base.save(src_rgb)
    for name, src, args in (("bmp_rle8.bmp", src_few, ["-type", "Palette", "-compress", "RLE", "BMP3:"]),
                            ("bmp_565.bmp", src_rgb, ["-define", "bmp:subtype=RGB565", ""])):
        dst = os.path.join(folder, name)
        cmd = ["/usr/bin/convert", src] + args[:-1] + [args[-1] + dst]
        if subprocess.call(cmd, stderr=subprocess.DEVNULL) != 0:
            continue
        data = open(dst, "rb").read()
        write_case(folder, manifest, name, data, [p[:3] for p in Image.open(io.BytesIO(data)).convert("RGBA").getdata()],
                   (37, 21), "bmp")


SVG = b"""<svg xmlns="http://www.w3.org/2000/svg" width="50" height="20.6">
<rect x="0" y="0" width="25" height="10" fill="#ff0000"/>
<circle cx="35" cy="12" r="7" fill="#0000ff"/>
<path d="M2 18 L48 14" stroke="#008000" stroke-width="2"/>
</svg>
"""


def make_svgs(folder, manifest):
    path = os.path.join(folder, "svg_shapes.svg")
    with open(path, "wb") as f:
        f.write(SVG)
    for size in ((50, 21), (100, 100)):
        out = os.path.join(folder, "svg_shapes_%dx%d.png" % size)
        subprocess.check_call(["rsvg-convert", "-w", str(size[0]),
                               "-h", str(size[1]), "-o", out, path])
        im = Image.open(out)
        pixels = [over_white(p) for p in im.convert("RGBA").getdata()]
        with open(out + ".rgb", "wb") as f:
            f.write(bytes(c for p in pixels for c in p))
        manifest.append("svg svg_shapes.svg %d %d %s" % (im.size[0], im.size[1], os.path.basename(out)))


def make(folder):
    os.makedirs(folder, exist_ok=True)
    manifest = []
    make_pngs(folder, manifest)
    make_gifs(folder, manifest)
    make_jpegs(folder, manifest)
    make_bmps(folder, manifest)
    make_svgs(folder, manifest)
    with open(os.path.join(folder, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


def compare(image, raw, width, height, tolerance):
    data = open(image, "rb").read()
    pixels, size = pillow_pixels(data)
    if size != (width, height):
        print("size %r, expected %dx%d" % (size, width, height))
        return 1
    want = open(raw, "rb").read()
    worst = 0
    for i, p in enumerate(pixels):
        for c in range(3):
            worst = max(worst, abs(p[c] - want[i * 3 + c]))
    if worst > tolerance:
        print("largest difference %d" % worst)
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    if sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])))
    sys.exit(2)
