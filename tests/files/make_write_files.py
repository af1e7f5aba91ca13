#!/usr/bin/env python3
"""Writes the Windows Write test files into a folder: python3 make_write_files.py OUTDIR.

A Write file is a sequence of 128-byte pages: the header, the text from offset 128, the
character-property pages from the first page boundary after the text, the paragraph-property
pages and the font table. Each case below lists its paragraphs as (text bytes, paragraph
properties, [(run length, character properties)]); the text of a paragraph ends with CR LF unless
it is a picture paragraph.
"""
import os
import struct
import sys

PAGE = 128


def char_props(bold=False, italic=False, font=0, size=24, underline=False, vpos=0):
    """The six bytes of a character property (the first byte is not used)."""
    return bytes([1, (bold and 1) | (italic and 2) | ((font & 63) << 2), size,
                  1 if underline else 0, (font >> 6) & 7, vpos])


def par_props(align=0, left=0, right=0, first=0, spacing=240, special=0, tabs=()):
    """The paragraph property bytes: up to the special byte, and the tab stops when there are any."""
    b = bytearray(78)
    b[0], b[2], b[10] = 0x3D, 0x1E, 0xF0
    b[1] = align
    struct.pack_into('<hhhh', b, 4, right, left, first, spacing)
    b[16] = special
    for i, (pos, kind) in enumerate(tabs):
        struct.pack_into('<HB', b, 22 + 4 * i, pos, kind)
    return bytes(b[:22 + 4 * len(tabs)] if tabs else b[:17])


def wmf(width=100, height=50):
    """A small Windows metafile: the window extent, one rectangle and the end record."""
    records = [struct.pack('<IHhh', 5, 0x020C, height, width),
               struct.pack('<IHhhhh', 7, 0x041B, height, width, 0, 0),
               struct.pack('<IH', 3, 0)]
    body = b''.join(records)
    words = (18 + len(body)) // 2
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, words, 0, 7, 0)
    return header + body


def picture(mapping_mode=8, width=1440, height=720, xscale=1000, yscale=1000, data=None, size=None):
    """The bytes of a picture paragraph: the 40-byte header and the metafile bits."""
    data = wmf() if data is None else data
    head = bytearray(40)
    struct.pack_into('<HHH', head, 0, mapping_mode, 100, 50)
    struct.pack_into('<HH', head, 10, width, height)
    struct.pack_into('<I', head, 32, len(data) if size is None else size)
    struct.pack_into('<HH', head, 36, xscale, yscale)
    return bytes(head) + data


def property_pages(runs, first_offset):
    """Property pages for runs of (end offset, property bytes or None for the defaults)."""
    pages = []
    i = 0
    while i < len(runs):
        page = bytearray(PAGE)
        struct.pack_into('<I', page, 0, first_offset)
        prop_top = 127  # properties grow down from the count byte
        placed = {}
        n = 0
        while i < len(runs) and n < 20:
            end, props = runs[i]
            offset = 0xFFFF
            if props is not None:
                if props in placed:
                    offset = placed[props]
                else:
                    start = prop_top - 1 - len(props)
                    if start < 4 + 6 * (n + 1):
                        break
                    page[start] = len(props)
                    page[start + 1:start + 1 + len(props)] = props
                    prop_top = start
                    offset = start - 4
                    placed[props] = offset
            struct.pack_into('<IH', page, 4 + 6 * n, end, offset)
            n += 1
            i += 1
        page[127] = n
        pages.append(bytes(page))
        first_offset = runs[i - 1][0]
    return pages or [bytes(PAGE)]


def font_table(fonts):
    table = bytearray(struct.pack('<H', len(fonts)))
    for family, name in fonts:
        entry = bytes([family]) + name.encode('latin-1') + b'\0'
        table += struct.pack('<H', len(entry)) + entry
    table += struct.pack('<H', 0)
    pages = []
    while table:
        pages.append(bytes(table[:PAGE]).ljust(PAGE, b'\0'))
        table = table[PAGE:]
    return pages


def write_file(pars, fonts=(), font_page_beyond=False):
    text = bytearray()
    par_runs, char_runs = [], []
    for body, pprops, cruns in pars:
        start = PAGE + len(text)
        text += body
        if not (pprops and len(pprops) > 16 and pprops[16] & 0x10):
            text += b'\r\n'
        pos = start
        for length, cprops in cruns:
            pos += length
            char_runs.append((pos, cprops))
        end = PAGE + len(text)
        if pos < end:
            char_runs.append((end, None if not cruns else cruns[-1][1]))
        par_runs.append((end, pprops))
    text_end = PAGE + len(text)
    char_page = (text_end + PAGE - 1) // PAGE
    cpages = property_pages(char_runs, PAGE)
    par_page = char_page + len(cpages)
    ppages = property_pages(par_runs, PAGE)
    font_page = par_page + len(ppages)
    fpages = font_table(list(fonts))
    page_count = font_page + len(fpages)
    header = bytearray(PAGE)
    struct.pack_into('<HHH', header, 0, 0xBE31, 0, 0xAB00)
    struct.pack_into('<I', header, 14, text_end)
    struct.pack_into('<H', header, 18, par_page)
    struct.pack_into('<H', header, 28, page_count + 1 if font_page_beyond else font_page)
    struct.pack_into('<H', header, 96, page_count)
    body = bytes(text).ljust((char_page - 1) * PAGE, b'\0')
    return bytes(header) + body + b''.join(cpages) + b''.join(ppages) + b''.join(fpages)


FONTS = [(0x10, 'Times New Roman'), (0x20, 'Arial CE'), (0x20, 'Courier cyr')]


def cases():
    p = par_props
    c = char_props
    yield 'plain', write_file([(b'Hello world', None, [])], FONTS)
    yield 'nofonts', write_file([(b'No font table \xe4', None, [(6, c(bold=True, font=1))])], FONTS,
                                font_page_beyond=True)
    yield 'codepages', write_file([
        (b'\x8elu\x9dou\xe8k\xfd', None, [(9, c(font=1))]),
        (b'\xcf\xf0\xe8\xe2\xe5\xf2', None, [(6, c(font=2))]),
        (b'caf\xe9', None, [(4, c(font=0))])], FONTS)
    yield 'header', write_file([
        (b'Running head', p(special=0x02), []),
        (b'Body text', p(), [])], FONTS)
    yield 'ole', write_file([
        (b'Before', p(), []),
        (picture(mapping_mode=228), p(special=0x10), []),
        (b'After', p(), [])], FONTS)
    yield 'tabs', write_file([(b'a\tb\tc', p(tabs=[(720, 0), (1440, 0)]), [])], FONTS)
    yield 'characters', write_file([(b'bold italic under big sup sub', None, [
        (5, c(bold=True)), (7, c(italic=True)), (6, c(underline=True)), (4, c(size=48)),
        (4, c(vpos=12)), (3, c(vpos=200))])], FONTS)
    yield 'paragraphs', write_file([
        (b'Left', p(align=0, left=720), []),
        (b'Centred', p(align=1, right=360), []),
        (b'Right', p(align=2, first=-360, left=360), []),
        (b'Justified', p(align=3, spacing=480), [])], FONTS)
    yield 'pagebreak', write_file([(b'One\x0cTwo', None, [])], FONTS)
    yield 'picture', write_file([
        (b'Above', p(), []),
        (picture(width=2880, height=1440, xscale=500, yscale=750), p(special=0x10), []),
        (b'Below', p(), [])], FONTS)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in cases():
        with open(os.path.join(out, name + '.wri'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
