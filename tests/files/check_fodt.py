#!/usr/bin/env python3
"""Finds formatting in a flat OpenDocument text (as LibreOffice writes it from our RTF).

Usage: check_fodt.py FILE CHECK...  Each check is one argument, its words separated by "|":
  span|TEXT|ATTR=VALUE...      a text span holding TEXT has these text properties
  par|TEXT|ATTR=VALUE...       a paragraph holding TEXT has these paragraph or text properties
  parstyle|TEXT|NAME           a paragraph holding TEXT has the named paragraph style, or a
                               style based on it
  style|NAME|ATTR=VALUE...     the style of that name (or display name) has these paragraph or
                               text properties, its parents' included
  page|ATTR=VALUE...           some page layout has these properties (or attributes, such as
                               style:page-usage)
  columns|N                    some section or page has N columns
  table|ROWS|CELLS             a table with ROWS rows, the first with CELLS cells
  cell|TEXT|ATTR=VALUE...      a table cell holding TEXT (empty: any cell) whose cell style has
                               these properties (fo:border-left=..., fo:background-color=...)
  merged                       a cell spans rows (a vertical merge)
  spanned                      a cell spans columns (a horizontal merge)
  wrap|WRAP|ATTR=VALUE...      a drawing frame whose graphic style wraps text as WRAP (none,
                               parallel, run-through ...) and has these graphic properties
  list|TEXT|LEVEL|LABEL        a list item holding TEXT at LEVEL (from 1); its level's label
                               ends with LABEL (number suffix or bullet)
  note|TEXT                    a footnote or endnote holding TEXT
  header|TEXT / footer|TEXT    a header (footer) holding TEXT, for odd, even or first pages
  master|TEXT|ATTR=VALUE...    a master page with a header or footer holding TEXT whose page
                               layout has these properties (a section's headers and its page)
  tabs|TEXT|POS[|TYPE]         a paragraph holding TEXT has a tab stop at POS (a length), of
                               TYPE (left when absent, center, right, char) when given
  bookmark|NAME                a bookmark named NAME
  link|URL                     a hyperlink to URL
  not|CHECK...                 the check after "not" fails (not|span|TEXT|fo:font-weight=bold:
                               no span or paragraph holding TEXT is bold)
A value ending in "tw" is a length in twips, compared with the file's length within 20 twips.
Prints each failed check and exits with 1 when any failed.
"""
import re
import sys
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
}


def q(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (NS[prefix], local)


UNITS = {"in": 1440.0, "cm": 1440 / 2.54, "mm": 144 / 2.54, "pt": 20.0, "pc": 240.0}


def twips(value):
    m = re.fullmatch(r"(-?[0-9.]+)(in|cm|mm|pt|pc)", value or "")
    return float(m.group(1)) * UNITS[m.group(2)] if m else None


def same(actual, wanted):
    if actual is None:
        return False
    if wanted.endswith("tw"):
        t = twips(actual)
        return t is not None and abs(t - float(wanted[:-2])) <= 20
    return actual.lower() == wanted.lower()


class Doc:
    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        self.styles = {}
        for family_root in self.root.iter(q("style:style")):
            self.styles[(family_root.get(q("style:family")), family_root.get(q("style:name")))] = family_root
        self.parent = {c: p for p in self.root.iter() for c in p}

    def props(self, family, name, kinds):
        """The properties of a style and its parents, nearest first."""
        out = {}
        seen = set()
        while name and (family, name) not in seen:
            seen.add((family, name))
            st = self.styles.get((family, name))
            if st is None:
                break
            for kind in kinds:
                for p in st.findall(q("style:" + kind)):
                    for k, v in p.attrib.items():
                        out.setdefault(k, v)
            name = st.get(q("style:parent-style-name"))
        return out

    def text(self, el):
        return "".join(el.itertext())

    def body(self):
        return self.root.find(q("office:body"))


def attrs_match(props, wanted):
    for w in wanted:
        key, value = w.split("=", 1)
        if not same(props.get(q(key)), value):
            return False
    return True


def check(doc, words):
    kind = words[0]
    body = doc.body()
    if kind == "span":
        for span in body.iter(q("text:span")):
            if words[1] in doc.text(span):
                props = doc.props("text", span.get(q("text:style-name")), ["text-properties"])
                if attrs_match(props, words[2:]):
                    return True
        # A paragraph whose own style carries the text properties counts as well.
        return check(doc, ["par"] + words[1:])
    if kind == "par":
        for tag in ("text:p", "text:h"):
            for p in doc.root.iter(q(tag)):
                if words[1] in doc.text(p):
                    props = doc.props("paragraph", p.get(q("text:style-name")), ["paragraph-properties", "text-properties"])
                    if attrs_match(props, words[2:]):
                        return True
        return False
    if kind == "parstyle":
        for tag in ("text:p", "text:h"):
            for p in doc.root.iter(q(tag)):
                if words[1] not in doc.text(p):
                    continue
                name, seen = p.get(q("text:style-name")), set()
                while name and name not in seen:
                    seen.add(name)
                    st = doc.styles.get(("paragraph", name))
                    if st is None:
                        break
                    if words[2] in (st.get(q("style:name")), st.get(q("style:display-name"))):
                        return True
                    name = st.get(q("style:parent-style-name"))
        return False
    if kind == "style":
        for st in doc.root.iter(q("style:style")):
            if words[1] in (st.get(q("style:name")), st.get(q("style:display-name"))):
                props = doc.props(st.get(q("style:family")), st.get(q("style:name")),
                                  ["paragraph-properties", "text-properties"])
                if attrs_match(props, words[2:]):
                    return True
        return False
    if kind == "page":
        for layout in doc.root.iter(q("style:page-layout")):
            for p in layout.findall(q("style:page-layout-properties")):
                # The layout's own attributes (style:page-usage) count with its properties'.
                if attrs_match({**layout.attrib, **p.attrib}, words[1:]):
                    return True
        return False
    if kind == "columns":
        return any(c.get(q("fo:column-count")) == words[1] for c in doc.root.iter(q("style:columns")))
    if kind == "table":
        for t in body.iter(q("table:table")):
            rows = list(t.iter(q("table:table-row")))
            if len(rows) == int(words[1]):
                first = [c for c in rows[0] if c.tag in (q("table:table-cell"), q("table:covered-table-cell"))]
                if len(first) == int(words[2]):
                    return True
        return False
    if kind == "cell":
        for c in body.iter(q("table:table-cell")):
            if words[1] and words[1] not in doc.text(c):
                continue
            props = doc.props("table-cell", c.get(q("table:style-name")), ["table-cell-properties"])
            if attrs_match(props, words[2:]):
                return True
        return False
    if kind == "merged":
        return any(int(c.get(q("table:number-rows-spanned"), "1")) > 1 for c in body.iter(q("table:table-cell")))
    if kind == "spanned":
        return any(int(c.get(q("table:number-columns-spanned"), "1")) > 1 for c in body.iter(q("table:table-cell")))
    if kind == "wrap":
        for frame in body.iter(q("draw:frame")):
            props = doc.props("graphic", frame.get(q("draw:style-name")), ["graphic-properties"])
            if same(props.get(q("style:wrap")), words[1]) and attrs_match(props, words[2:]):
                return True
        return False
    if kind == "list":
        for item in body.iter(q("text:list-item")):
            if words[1] not in doc.text(item):
                continue
            level, el, style = 0, item, None
            while el is not None:
                if el.tag == q("text:list"):
                    level += 1
                    style = el.get(q("text:style-name")) or style
                el = doc.parent.get(el)
            if level != int(words[2]):
                continue
            for ls in doc.root.iter(q("text:list-style")):
                if style and ls.get(q("style:name")) != style:
                    continue
                for lv in ls:
                    if lv.get(q("text:level")) == words[2]:
                        label = (lv.get(q("style:num-suffix")) or "") + (lv.get(q("text:bullet-char")) or "")
                        if label.endswith(words[3]):
                            return True
        return False
    if kind == "note":
        return any(words[1] in doc.text(n.find(q("text:note-body"))) for n in body.iter(q("text:note")))
    if kind in ("header", "footer"):
        return any(words[1] in doc.text(h) for tag in ("", "-left", "-first")
                   for h in doc.root.iter(q("style:" + kind + tag)))
    if kind == "master":
        layouts = {l.get(q("style:name")): l for l in doc.root.iter(q("style:page-layout"))}
        for m in doc.root.iter(q("style:master-page")):
            if not any(words[1] in doc.text(h) for h in m):
                continue
            layout = layouts.get(m.get(q("style:page-layout-name")))
            if layout is not None and any(attrs_match(p.attrib, words[2:])
                                          for p in layout.findall(q("style:page-layout-properties"))):
                return True
        return False
    if kind == "tabs":
        for tag in ("text:p", "text:h"):
            for p in doc.root.iter(q(tag)):
                if words[1] not in doc.text(p):
                    continue
                name, seen = p.get(q("text:style-name")), set()
                # The nearest style with tab stops sets them all.
                while name and name not in seen:
                    seen.add(name)
                    st = doc.styles.get(("paragraph", name))
                    if st is None:
                        break
                    stops = [t for pp in st.findall(q("style:paragraph-properties"))
                             for ts in pp.findall(q("style:tab-stops")) for t in ts.findall(q("style:tab-stop"))]
                    if stops:
                        for t in stops:
                            kind_ok = len(words) < 4 or (t.get(q("style:type")) or "left") == words[3]
                            if kind_ok and same(t.get(q("style:position")), words[2]):
                                return True
                        break
                    name = st.get(q("style:parent-style-name"))
        return False
    if kind == "bookmark":
        return any(b.get(q("text:name")) == words[1]
                   for tag in ("text:bookmark", "text:bookmark-start") for b in body.iter(q(tag)))
    if kind == "link":
        return any(a.get(q("xlink:href")) == words[1] for a in body.iter(q("text:a")))
    if kind == "not":
        return not check(doc, words[1:])
    raise SystemExit("unknown check " + kind)


def main():
    doc = Doc(sys.argv[1])
    failed = [c for c in sys.argv[2:] if not check(doc, c.split("|"))]
    for c in failed:
        print("not found: " + c)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
