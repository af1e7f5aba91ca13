#!/usr/bin/env python3
"""Font files for the font-list and subset tests, made with fontTools from the fonts CI installs,
and the checks that read our subsets back.

    FontFixtures.py fixtures FOLDER          writes the fixture fonts
    FontFixtures.py gids FONT TEXT           prints the glyph id of each character
    FontFixtures.py pdfsubset FONT SUBSET TEXT   checks a subset cut to the PDF tables
"""
import struct
import sys

from fontTools.ttLib import TTCollection, TTFont

LIB = "/usr/share/fonts/truetype/liberation2/"
PDF_TABLES = ["cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"]


def renamed(path, family, keep_postscript=True, only_windows=False):
    font = TTFont(path)
    name = font["name"]
    records = []
    for r in name.names:
        if only_windows and r.platformID != 3:
            continue
        if r.nameID in (1, 16):
            r.string = family
        if r.nameID == 6:
            if not keep_postscript:
                continue
            r.string = family.replace(" ", "") + "-" + str(font["head"].macStyle)
        records.append(r)
    name.names = records
    return font


def fixtures(folder):
    renamed(LIB + "LiberationSans-Regular.ttf", "Zex Solo").save(folder + "/solo.ttf")
    renamed(LIB + "LiberationSans-Regular.ttf", "Zex Pair").save(folder + "/pair-regular.ttf")
    renamed(LIB + "LiberationSans-Italic.ttf", "Zex Pair").save(folder + "/pair-italic.ttf")
    renamed(LIB + "LiberationSerif-Bold.ttf", "Zex NoPS", keep_postscript=False).save(folder + "/nops.ttf")
    # Only Windows records, family first: its string is the first of the storage, at offset 0.
    zero = renamed(LIB + "LiberationMono-Regular.ttf", "Zex Zero", only_windows=True)
    zero["name"].names = [r for r in zero["name"].names if r.nameID in (1, 2, 6)]
    zero.save(folder + "/zero.ttf")
    data = open(folder + "/zero.ttf", "rb").read()
    tables = struct.unpack(">H", data[4:6])[0]
    for i in range(tables):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"name":
            count = struct.unpack(">H", data[offset + 2:offset + 4])[0]
            for r in range(count):
                rec = struct.unpack(">6H", data[offset + 6 + 12 * r:offset + 18 + 12 * r])
                if rec[3] == 1:
                    assert rec[5] == 0, "the family name is not at offset 0"
    collection = TTCollection()
    collection.fonts = [renamed(LIB + "LiberationSans-Bold.ttf", "Zex Coll A"),
                        renamed(LIB + "LiberationSerif-Italic.ttf", "Zex Coll B")]
    collection.save(folder + "/two.ttc")


def gids(path, text):
    font = TTFont(path)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    print(" ".join(str(order.index(cmap[ord(c)])) for c in text))


def pdfsubset(path, subset_path, text):
    original = TTFont(path)
    data = open(subset_path, "rb").read()
    count, search, selector, shift = struct.unpack(">4H", data[4:12])
    power = 1
    while power * 2 <= count:
        power *= 2
    assert search == 16 * power and selector == power.bit_length() - 1 and shift == 16 * count - search, \
        (count, search, selector, shift)
    tags = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        assert offset % 4 == 0 and offset + length <= len(data), tag
        tags.append(tag.decode("latin-1"))
    expected = [t for t in PDF_TABLES if t in original]
    assert sorted(tags) == expected, (tags, expected)
    subset = TTFont(subset_path)
    cmap = original.getBestCmap()
    orig_order, sub_order = original.getGlyphOrder(), subset.getGlyphOrder()
    for c in text:
        gid = orig_order.index(cmap[ord(c)])
        assert gid < len(sub_order), "glyph ids moved"
        a = original["glyf"][orig_order[gid]]
        b = subset["glyf"][sub_order[gid]]
        ca = a.getCoordinates(original["glyf"])[0]
        cb = b.getCoordinates(subset["glyf"])[0]
        assert list(ca) == list(cb) and len(ca) > 0, c
        assert original["hmtx"][orig_order[gid]] == subset["hmtx"][sub_order[gid]], c
    dropped = orig_order.index(cmap[ord("Z")])
    assert subset["glyf"][sub_order[dropped]].numberOfContours == 0, "Z was kept"
    print("ok")


if __name__ == "__main__":
    {"fixtures": fixtures, "gids": gids, "pdfsubset": pdfsubset}[sys.argv[1]](*sys.argv[2:])
