#!/usr/bin/env python3
"""Prints the tables of a flat OpenDocument text, one line per row and cell, as
    table
    row
    cell WORD WORD ...
    covered
Nested tables are printed where they stand, inside their cell's line. Usage: fodt_cells.py FILE
"""
import sys
import xml.etree.ElementTree as ET

TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"


def q(ns, name):
    return "{%s}%s" % (ns, name)


def text_of(element):
    """The words of an element's paragraphs; a paragraph ends a word."""
    words = []
    for p in element.iter():
        if p.tag in (q(TEXT, "p"), q(TEXT, "h")):
            words.extend("".join(p.itertext()).split())
    return words


def rows_of(table):
    for child in table:
        if child.tag == q(TABLE, "table-row"):
            yield child
        elif child.tag in (q(TABLE, "table-header-rows"), q(TABLE, "table-rows"), q(TABLE, "table-row-group")):
            yield from rows_of(child)


def main(path):
    root = ET.parse(path).getroot()
    out = []
    for table in root.iter(q(TABLE, "table")):
        out.append("table")
        for row in rows_of(table):
            out.append("row")
            for cell in row:
                if cell.tag == q(TABLE, "table-cell"):
                    out.append(" ".join(["cell"] + text_of(cell)))
                elif cell.tag == q(TABLE, "covered-table-cell"):
                    out.append("covered")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
