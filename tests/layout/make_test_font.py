"""Writes the layout test font: fixed advances per class of glyph, known vertical metrics and two
kerning pairs, so that line breaks can be checked against exact numbers.

Units per em 1024. Advances: letters 512, digits 640, space and punctuation 256, dashes 384,
ideographs (U+4E00..U+4E3F) and the one supplementary character U+10400 1024, marks 512.
hhea: ascender 800, descender -224, line gap 128. Kerning: A V -128, T o -64.
"""
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1024
classes = []
classes += [(c, 512) for c in range(ord("A"), ord("Z") + 1)]
classes += [(c, 512) for c in range(ord("a"), ord("z") + 1)]
classes += [(c, 512) for c in (0xC0, 0xC9, 0xDF, 0xE0, 0xE9, 0x130, 0x131)]
classes += [(c, 640) for c in range(ord("0"), ord("9") + 1)]
classes += [(c, 256) for c in (0x20, 0xA0, 0x2E, 0x2C, 0x21, 0x3F, 0x3B, 0x3A, 0x27, 0x2019, 0x28, 0x29)]
classes += [(c, 384) for c in (0x2D, 0x2010, 0x2011, 0x2013, 0x2014, 0x2015)]
classes += [(c, 1024) for c in range(0x4E00, 0x4E40)]
classes += [(0x10400, 1024)]
classes += [(c, 512) for c in (0xB6, 0xA4)]

names = [".notdef"]
cmap = {}
metrics = {".notdef": (512, 0)}
for code, advance in classes:
    name = "u%04X" % code
    names.append(name)
    cmap[code] = name
    metrics[name] = (advance, 0)


def box(advance):
    pen = TTGlyphPen(None)
    if advance > 0:
        pen.moveTo((32, 0))
        pen.lineTo((32, 600))
        pen.lineTo((advance - 32, 600))
        pen.lineTo((advance - 32, 0))
        pen.closePath()
    return pen.glyph()


glyphs = {n: box(metrics[n][0]) for n in names}
for code in (0x20, 0xA0):
    glyphs[cmap[code]] = TTGlyphPen(None).glyph()

fb = FontBuilder(UPEM, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap(cmap)
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics(metrics)
fb.setupHorizontalHeader(ascent=800, descent=-224, lineGap=128)
fb.setupNameTable({"familyName": "Zex Layout Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-224, sTypoLineGap=128, usWinAscent=900, usWinDescent=300,
            xAvgCharWidth=512)
fb.setupPost()
addOpenTypeFeaturesFromString(fb.font, "feature kern { pos u0041 u0056 -128; pos u0054 u006F -64; } kern;")
fb.save(sys.argv[1])
