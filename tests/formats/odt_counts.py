#!/usr/bin/env python3
"""Counts what an OpenDocument text, flat or packed (as LibreOffice writes it), holds, one "name=N" line each:
paragraphs with text (body, tables and lists; not notes, headers or footers), list items, table
cells (covered ones apart), footnotes, endnotes, pictures, hyperlinks and header or footer
paragraphs with text.

Usage: odt_counts.py FILE
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


def text_of(e):
    # The paragraph's own text without that of the notes it anchors.
    out = [e.text or ""]
    for c in e:
        if c.tag != q("text:note"):
            out.append(text_of(c))
        out.append(c.tail or "")
    return "".join(out)


def body_paragraphs(e, out):
    for c in e:
        if c.tag == q("text:note"):
            continue
        if c.tag in (q("text:p"), q("text:h")):
            out.append(c)
        body_paragraphs(c, out)


def parts(path):
    # The flat file is one tree; a package keeps its body in content.xml and its page styles
    # (headers and footers) in styles.xml.
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as z:
            return ET.fromstring(z.read("content.xml")), ET.fromstring(z.read("styles.xml"))
    root = ET.parse(path).getroot()
    return root, root


def main():
    root, styles_root = parts(sys.argv[1])
    body = root.find(q("office:body"))
    pars = []
    body_paragraphs(body, pars)
    counts = {
        "paragraphs": sum(1 for p in pars if text_of(p).strip()),
        "list items": sum(1 for i in body.iter(q("text:list-item")) if i.find(q("text:p")) is not None),
        "cells": sum(1 for _ in body.iter(q("table:table-cell"))),
        "footnotes": sum(1 for n in body.iter(q("text:note")) if n.get(q("text:note-class")) == "footnote"),
        "endnotes": sum(1 for n in body.iter(q("text:note")) if n.get(q("text:note-class")) == "endnote"),
        "pictures": sum(1 for _ in body.iter(q("draw:image"))),
        "links": sum(1 for _ in body.iter(q("text:a"))),
    }
    heads = 0
    styles = styles_root.find(q("office:master-styles"))
    if styles is not None:
        for kind in ("header", "footer", "header-left", "footer-left", "header-first", "footer-first"):
            for h in styles.iter(q("style:" + kind)):
                heads += sum(1 for p in h.iter() if p.tag in (q("text:p"), q("text:h")) and text_of(p).strip())
    counts["header and footer paragraphs"] = heads
    for k, v in counts.items():
        print("%s=%d" % (k, v))


main()
